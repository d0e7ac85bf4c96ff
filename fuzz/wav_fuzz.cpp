// The WAV reader and the sound bank on any file. The input is the file.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const VelResult<WavData> parsed = ParseWav(data, size);
    const bool ok = bool(parsed);
    const WavData wav = ok ? parsed.value() : WavData{};
    if (ok) {
        FUZZ_CHECK(wav.formatTag == 1);
        FUZZ_CHECK(wav.dataOffset >= 28 && wav.dataOffset <= size);
        FUZZ_CHECK(wav.dataSize <= size - wav.dataOffset);
    } else {
        FUZZ_CHECK(!parsed.error().reason.empty());
    }
    FUZZ_CHECK(!ParseWav(nullptr, size));

    FuzzWrite("sound/FUZZ.WAV", data, size);
    const std::string path = FuzzFolder() + "sound/FUZZ.WAV";
    CVelApp app;
    FakeSoundDevice device;
    CSoundBank bank(app, &device);
    const VelResult<uint16_t> loaded = bank.Load(path);
    const uint16_t slot = loaded ? loaded.value() : kNoSoundSlot;
    if (!ok || wav.dataSize == 0) {
        FUZZ_CHECK(slot == kNoSoundSlot);
        FUZZ_CHECK(device.calls.empty());
        return 0;
    }
    FUZZ_CHECK(slot == 0 && bank.InUse(0) && !bank.IsPlaying(0));
    FUZZ_CHECK(device.samples[0].size() == wav.dataSize &&
               std::memcmp(device.samples[0].data(), data + wav.dataOffset, wav.dataSize) == 0);

    const int loop = size > 0 ? data[size - 1] % 3 : 0;
    FUZZ_CHECK(bool(bank.Play(slot, loop)));
    FUZZ_CHECK(bank.IsPlaying(slot) && bank.IsLooping(slot) == (loop == 1));
    bank.Stop(slot);
    FUZZ_CHECK(bool(bank.Play(slot, 1 - loop)));
    bank.Stop(slot);
    bank.Release(slot);
    FUZZ_CHECK(!bank.InUse(slot));

    // Every slot taken, then one more: the ninth is refused, and nothing is lost.
    for (uint16_t i = 0; i < 8; ++i)
        FUZZ_CHECK(bank.Load(path).value() == i);
    FUZZ_CHECK(!bank.Load(path));
    for (uint16_t i = 0; i < 8; ++i) {
        bank.Stop(i);
        bank.Release(i);
    }
    FUZZ_CHECK(bank.Load(path).value() == 0);
    return 0;
}
