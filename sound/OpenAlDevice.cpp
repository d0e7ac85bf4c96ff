#include "sound/OpenAlDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

constexpr ALsizei kRate = 22050;
// How long after a one-shot sound's computed end the device looks whether it has ended.
constexpr int kQuietCheckSlackMs = 50;

ALCdevice* Dev(void* p) {
    return static_cast<ALCdevice*>(p);
}
ALCcontext* Ctx(void* p) {
    return static_cast<ALCcontext*>(p);
}

// Clears an error left over from an earlier call so that the next check sees only its own.
void ClearError() {
    alGetError();
}
bool Ok() {
    return alGetError() == AL_NO_ERROR;
}

}  // namespace

COpenAlDevice::COpenAlDevice() = default;

std::unique_ptr<COpenAlDevice> COpenAlDevice::Open() {
    std::unique_ptr<COpenAlDevice> d(new COpenAlDevice);
    d->m_device = alcOpenDevice(nullptr);
    if (!d->m_device) return nullptr;
    const std::vector<int> attributes = ContextAttributes(d->m_device);
    d->m_context = alcCreateContext(Dev(d->m_device), attributes.data());
    if (!d->m_context || !d->MakeCurrent()) return nullptr;
    ClearError();
    alGenSources(8, d->m_source);
    if (!Ok()) return nullptr;
    d->m_haveSources = true;
    if (alcIsExtensionPresent(Dev(d->m_device), "ALC_SOFT_pause_device")) {
        d->m_pause = alcGetProcAddress(Dev(d->m_device), "alcDevicePauseSOFT");
        d->m_resume = alcGetProcAddress(Dev(d->m_device), "alcDeviceResumeSOFT");
        if (!d->m_pause || !d->m_resume) d->m_pause = d->m_resume = nullptr;
    }
    // The quiet check's timer is made by the first sound that needs it, on the thread that plays:
    // the device may be opened on another, and a timer belongs to the thread that makes it.
    d->RestWhenQuiet();  // nothing plays yet
    return d;
}

COpenAlDevice::~COpenAlDevice() {
    m_pause = m_resume = nullptr;  // the device is closed, not paused
    m_quietCheck.reset();
    if (m_context && MakeCurrent()) {
        for (int i = 0; i < 8; ++i)
            ReleaseBuffer(i);
        if (m_haveSources) alDeleteSources(8, m_source);
        alcMakeContextCurrent(nullptr);
    }
    if (m_context) alcDestroyContext(Ctx(m_context));
    if (m_device) alcCloseDevice(Dev(m_device));
}

std::vector<int> COpenAlDevice::ContextAttributes(void* device) {
    // Every sound is 22050 Hz: mixing at that rate costs half of 44100 Hz, and the samples go out
    // as they are rather than through OpenAL's resampler. A device that cannot take the rate
    // mixes at its own.
    std::vector<int> a = {ALC_FREQUENCY, kRate};
    // No output limiter: it costs a third of the mixer's time while a loop plays, and what it does
    // is hold the sum of sounds that passes full scale down (one sound alone never does; it only
    // comes out a millisecond later through the limiter). Without it such a sum is clipped where
    // the samples are converted for the device, as a plain mixer does.
    if (alcIsExtensionPresent(Dev(device), "ALC_SOFT_output_limiter"))
        a.insert(a.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
    // The game has no effects: no source needs a send to an effect slot.
    a.insert(a.end(), {ALC_MAX_AUXILIARY_SENDS, 0});
    a.push_back(0);
    return a;
}

bool COpenAlDevice::MakeCurrent() const {
    if (alcGetCurrentContext() == Ctx(m_context)) return true;
    return alcMakeContextCurrent(Ctx(m_context)) == ALC_TRUE;
}

int COpenAlDevice::MixRate() const {
    ALCint rate = 0;
    alcGetIntegerv(Dev(m_device), ALC_FREQUENCY, 1, &rate);
    return rate;
}

// The device mixes again before a source is started: the sound is then heard from its start.
void COpenAlDevice::Wake() {
    if (!m_resting) return;
    reinterpret_cast<LPALCDEVICERESUMESOFT>(m_resume)(Dev(m_device));
    m_resting = false;
}

// Pauses the device when none of its sources plays: a device that mixes silence still costs a
// share of a core. While one-shot sounds play (and no loop), looks again when they should be over.
void COpenAlDevice::RestWhenQuiet() {
    if (!m_pause || m_resting || !MakeCurrent()) return;
    bool playing = false, looping = false;
    int64_t longest = 0;  // samples still to play
    for (int i = 0; i < 8; ++i) {
        if (!m_buffer[i]) continue;
        ALint state = AL_STOPPED, loop = AL_FALSE, offset = 0;
        alGetSourcei(m_source[i], AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) continue;
        playing = true;
        alGetSourcei(m_source[i], AL_LOOPING, &loop);
        alGetSourcei(m_source[i], AL_SAMPLE_OFFSET, &offset);
        if (loop == AL_TRUE) looping = true;
        longest = std::max(longest, int64_t(m_samples[i]) - int64_t(std::max(offset, 0)));
    }
    ClearError();
    if (!playing) {
        if (m_quietCheck) m_quietCheck->stop();
        reinterpret_cast<LPALCDEVICEPAUSESOFT>(m_pause)(Dev(m_device));
        m_resting = true;
        return;
    }
    if (looping) {
        // A loop plays on until it is stopped, which looks again.
        if (m_quietCheck) m_quietCheck->stop();
        return;
    }
    if (!m_quietCheck) {
        m_quietCheck = std::make_unique<QTimer>();
        m_quietCheck->setSingleShot(true);
        m_quietCheck->callOnTimeout([this] { RestWhenQuiet(); });
    }
    const int64_t ms = longest * 1000 / kRate + kQuietCheckSlackMs;
    m_quietCheck->start(int(std::min<int64_t>(ms, INT_MAX)));
}

bool COpenAlDevice::CreateBuffer(int slot, const uint8_t* samples, size_t size) {
    if (!Valid(slot) || m_buffer[slot] || size > size_t(INT_MAX) || !MakeCurrent()) return false;
    ClearError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (!Ok()) return false;
    // The samples go in as they are: every sound of the game is 22050 Hz 8-bit mono, whatever
    // its file says.
    alBufferData(buffer, AL_FORMAT_MONO8, samples, ALsizei(size), kRate);
    if (Ok()) {
        alSourcei(m_source[slot], AL_BUFFER, ALint(buffer));
        alSourcef(m_source[slot], AL_GAIN, 1.0f);
        if (Ok()) {
            m_buffer[slot] = buffer;
            m_samples[slot] = size;
            return true;
        }
    }
    alSourcei(m_source[slot], AL_BUFFER, 0);
    alDeleteBuffers(1, &buffer);
    ClearError();
    return false;
}

bool COpenAlDevice::Play(int slot, bool loop) {
    if (!Valid(slot) || !m_buffer[slot] || !MakeCurrent()) return false;
    Wake();
    ALuint source = m_source[slot];
    ClearError();
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A source that is playing already goes on (alSourcePlay would rewind it); a paused one
    // resumes where it was; a one-shot that has ended starts again from the beginning.
    if (state != AL_PLAYING) alSourcePlay(source);
    const bool ok = Ok();
    RestWhenQuiet();
    return ok;
}

bool COpenAlDevice::Stop(int slot) {
    if (!Valid(slot) || !m_buffer[slot] || !MakeCurrent()) return false;
    ClearError();
    alSourcePause(m_source[slot]);
    const bool ok = Ok();
    RestWhenQuiet();
    return ok;
}

void COpenAlDevice::ReleaseBuffer(int slot) {
    if (!Valid(slot) || !m_buffer[slot] || !MakeCurrent()) return;
    ALuint source = m_source[slot];
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteBuffers(1, &m_buffer[slot]);
    m_buffer[slot] = 0;
    m_samples[slot] = 0;
    ClearError();
    RestWhenQuiet();
}

bool COpenAlDevice::SetGain(int slot, float gain) {
    if (!Valid(slot) || !m_buffer[slot] || !MakeCurrent()) return false;
    ClearError();
    alSourcef(m_source[slot], AL_GAIN, std::clamp(gain, 0.0f, 1.0f));
    return Ok();
}
