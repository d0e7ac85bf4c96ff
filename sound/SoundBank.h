// The sound bank: WAV files loaded into eight slots of the audio device, played once or looping.
// The bank knows nothing of what a slot is used for; the document keeps the slot numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Result.h"

class CVelApp;
class IVelSoundDevice;

constexpr uint16_t kNoSoundSlot = 0xFFFF;

// The largest sound file the bank reads: a 22050 Hz 8-bit mono sound is 1.3 MB a minute, so no
// game comes near this; a file beyond it (or a link to a device) would only use up the memory.
constexpr uint64_t kMaxSoundFileBytes = 64 * 1024 * 1024;

// Where the samples of a WAV file lie, or why the file cannot be played.
struct WavData {
    size_t dataOffset = 0;
    size_t dataSize = 0;
    uint16_t formatTag = 0;
};

// Walks the RIFF chunks of a WAV file held in memory: the RIFF chunk of form "WAVE"; its first
// chunk, taken as the format chunk whatever its name, of which 18 bytes are read and the format
// tag must be 1 (PCM); then the "data" chunk, other chunks skipped. Fails with a short description
// of what is wrong.
VelResult<WavData> ParseWav(const uint8_t* bytes, size_t size);

class CSoundBank {
  public:
    // With no device (nullptr) the application's m_noSound is set and callers leave the bank alone.
    CSoundBank(CVelApp& app, IVelSoundDevice* device);
    ~CSoundBank();
    CSoundBank(const CSoundBank&) = delete;
    CSoundBank& operator=(const CSoundBank&) = delete;

    // Loads the WAV file at `path` (a file-system path) into the lowest free slot, ready and
    // silent, and returns the slot; or what is wrong, for the caller to tell with the file's name.
    VelResult<uint16_t> Load(const std::string& path);
    // Loops only for loop == 1. A slot not in use is left alone, and is no failure.
    VelResult<void> Play(uint16_t slot, int loop);
    void Stop(uint16_t slot);
    void Release(uint16_t slot);
    // The loudness of a slot in use, 0 (silent) to 100 % (as recorded; where a slot starts). The
    // device hears of it only when it changes, so that a slot left at 100 % costs nothing.
    void SetVolume(uint16_t slot, int percent);
    int VolumeOf(uint16_t slot) const { return slot < 8 ? m_volume[slot] : 100; }

    bool InUse(uint16_t slot) const { return slot < 8 && m_inUse[slot]; }
    const std::string& PathOf(uint16_t slot) const;
    bool IsPlaying(uint16_t slot) const { return slot < 8 && m_playing[slot]; }
    bool IsLooping(uint16_t slot) const { return slot < 8 && m_looping[slot]; }

  private:
    int FindFreeSlot() const;

    CVelApp& m_app;
    IVelSoundDevice* m_pDevice;
    bool m_inUse[8] = {};
    bool m_playing[8] = {};
    bool m_looping[8] = {};
    int m_volume[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    std::string m_path[8];
};
