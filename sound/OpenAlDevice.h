// The audio device over OpenAL: eight sources, each with at most one buffer of mono 8-bit samples
// played at 22050 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Platform.h"

class QTimer;

class COpenAlDevice : public IVelSoundDevice {
  public:
    // Opens the default output device and a context on it, mixing at the sounds' own 22050 Hz
    // where the device takes that rate; nullptr when there is no device, and the game then plays
    // silently.
    static std::unique_ptr<COpenAlDevice> Open();
    // The attributes of the context made on an OpenAL device (an ALCdevice*), ending in 0: the
    // sounds' rate, no output limiter, no effect sends.
    static std::vector<int> ContextAttributes(void* device);
    ~COpenAlDevice() override;
    COpenAlDevice(const COpenAlDevice&) = delete;
    COpenAlDevice& operator=(const COpenAlDevice&) = delete;

    bool CreateBuffer(int slot, const uint8_t* samples, size_t size) override;
    bool Play(int slot, bool loop) override;
    bool Stop(int slot) override;
    void ReleaseBuffer(int slot) override;
    bool SetGain(int slot, float gain) override;

    // The OpenAL source name of a slot (0 for a slot out of range), for looking at its state.
    unsigned SourceOf(int slot) const { return Valid(slot) ? m_source[slot] : 0; }
    // The rate the device mixes at.
    int MixRate() const;
    // Whether the device mixes now. It rests while none of its sources plays (where OpenAL can
    // pause a device): from a stop or a release, and once a one-shot sound has played to its end,
    // which is looked at with the event loop's timer when the sound should be over.
    bool Mixing() const { return !m_resting; }

  private:
    COpenAlDevice();
    static bool Valid(int slot) { return slot >= 0 && slot < 8; }
    bool MakeCurrent() const;
    void Wake();
    void RestWhenQuiet();

    void* m_device = nullptr;   // ALCdevice*
    void* m_context = nullptr;  // ALCcontext*
    unsigned m_source[8] = {};
    unsigned m_buffer[8] = {};  // 0: the slot has no buffer
    size_t m_samples[8] = {};   // of the slot's buffer
    bool m_haveSources = false;
    // alcDevicePauseSOFT and alcDeviceResumeSOFT, when the device has them.
    void* m_pause = nullptr;
    void* m_resume = nullptr;
    bool m_resting = false;
    std::unique_ptr<QTimer> m_quietCheck;
};
