// The WAV reader and the sound bank on any file. The input is the file.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WavData wav;
    std::string error;
    const bool ok = ParseWav(data, size, &wav, &error);
    if (ok) {
        FUZZ_CHECK(wav.formatTag == 1);
        FUZZ_CHECK(wav.dataOffset >= 28 && wav.dataOffset <= size);
        FUZZ_CHECK(wav.dataSize <= size - wav.dataOffset);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    FUZZ_CHECK(!ParseWav(nullptr, size, &wav, nullptr));

    FuzzWrite("sound/FUZZ.WAV", data, size);
    const std::string path = FuzzFolder() + "sound/FUZZ.WAV";
    CVelApp app;
    FakeSoundDevice device;
    CSoundBank bank(app, &device);
    const uint16_t slot = bank.Load(path);
    if (!ok || wav.dataSize == 0) {
        FUZZ_CHECK(slot == kNoSoundSlot);
        FUZZ_CHECK(device.calls.empty());
        return 0;
    }
    FUZZ_CHECK(slot == 0 && bank.InUse(0) && !bank.IsPlaying(0));
    FUZZ_CHECK(device.samples[0].size() == wav.dataSize &&
               std::memcmp(device.samples[0].data(), data + wav.dataOffset, wav.dataSize) == 0);

    const int loop = size > 0 ? data[size - 1] % 3 : 0;
    bank.Play(slot, loop);
    FUZZ_CHECK(bank.IsPlaying(slot) && bank.IsLooping(slot) == (loop == 1));
    bank.Stop(slot);
    bank.Play(slot, 1 - loop);
    bank.Stop(slot);
    bank.Release(slot);
    FUZZ_CHECK(!bank.InUse(slot));

    // Every slot taken, then one more: the ninth is refused, and nothing is lost.
    for (uint16_t i = 0; i < 8; ++i)
        FUZZ_CHECK(bank.Load(path) == i);
    FUZZ_CHECK(bank.Load(path) == kNoSoundSlot);
    for (uint16_t i = 0; i < 8; ++i) {
        bank.Stop(i);
        bank.Release(i);
    }
    FUZZ_CHECK(bank.Load(path) == 0);
    return 0;
}
