// The WAV reader and the sound bank on any file. The input is the file.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzCommon.h"

namespace {

// Every slot taken, then one more: the ninth is refused, and nothing is lost. What the bank does
// with its slots does not depend on the file that fills them, so this is done once, with the
// folder's own sound.
void CheckSlots() {
    static const bool checked = [] {
        const std::string path = FuzzFolder() + "sound/LOOP.WAV";
        CVelApp app;
        FakeSoundDevice device;
        CSoundBank bank(app, &device);
        for (uint16_t i = 0; i < 8; ++i)
            FUZZ_CHECK(bank.Load(path).value() == i);
        FUZZ_CHECK(!bank.Load(path));
        for (uint16_t i = 0; i < 8; ++i) {
            bank.Stop(i);
            bank.Release(i);
        }
        FUZZ_CHECK(bank.Load(path).value() == 0);
        return true;
    }();
    (void)checked;
}

// A number from 0 to 15 that follows from a few of the input's bytes and its length.
unsigned RefusedSample(const uint8_t* data, size_t size) {
    uint32_t h = uint32_t(size) * 0x9E3779B1u;
    if (size > 0) h ^= uint32_t(data[0]) << 8 | data[size - 1];
    if (size > 8) h ^= uint32_t(data[size / 2]) << 16 | uint32_t(data[8]) << 24;
    h *= 0x85EBCA6Bu;
    return h >> 28;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckSlots();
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

    // The bank reads the file and hands the device the samples the reader finds in it. Every file
    // the reader takes goes through the bank. Of the files it refuses, which the bank refuses in
    // turn, for the same reason and from the same bytes, without calling the device, one in
    // sixteen does, picked by the input's bytes so that an input always takes the same path:
    // writing and reading a file costs many times what the reader does.
    const bool playable = ok && wav.dataSize > 0;
    if (!playable && RefusedSample(data, size) != 0) return 0;

    FuzzWrite("sound/FUZZ.WAV", data, size);
    static const std::string path = FuzzFolder() + "sound/FUZZ.WAV";
    CVelApp app;
    FakeSoundDevice device;
    CSoundBank bank(app, &device);
    const VelResult<uint16_t> loaded = bank.Load(path);
    const uint16_t slot = loaded ? loaded.value() : kNoSoundSlot;
    if (!playable) {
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
    return 0;
}
