// An audio device that plays nothing and remembers what it was asked to do, for running the game
// where no sound is to be heard (the headless replay tool).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Platform.h"

class CSoundRecorder : public IVelSoundDevice {
  public:
    bool CreateBuffer(int slot, const uint8_t* samples, size_t size) override;
    bool Play(int slot, bool loop) override;
    bool Stop(int slot) override;
    void ReleaseBuffer(int slot) override;
    bool SetGain(int slot, float gain) override;

    bool HasBuffer(int slot) const { return Valid(slot) && m_buffer[slot].exists; }
    size_t SizeOf(int slot) const { return Valid(slot) ? m_buffer[slot].size : 0; }
    bool IsPlaying(int slot) const { return Valid(slot) && m_buffer[slot].playing; }
    bool IsLooping(int slot) const { return Valid(slot) && m_buffer[slot].looping; }
    float GainOf(int slot) const { return Valid(slot) ? m_buffer[slot].gain : 1.0f; }

  private:
    struct Buffer {
        bool exists = false;
        size_t size = 0;
        bool playing = false;
        bool looping = false;
        float gain = 1.0f;
    };
    static bool Valid(int slot) { return slot >= 0 && slot < 8; }

    Buffer m_buffer[8];
};
