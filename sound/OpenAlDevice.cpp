#include "sound/OpenAlDevice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <climits>

namespace {

constexpr ALsizei kRate = 22050;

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

std::unique_ptr<COpenAlDevice> COpenAlDevice::Open() {
    std::unique_ptr<COpenAlDevice> d(new COpenAlDevice);
    d->m_device = alcOpenDevice(nullptr);
    if (!d->m_device) return nullptr;
    d->m_context = alcCreateContext(Dev(d->m_device), nullptr);
    if (!d->m_context || !d->MakeCurrent()) return nullptr;
    ClearError();
    alGenSources(8, d->m_source);
    if (!Ok()) return nullptr;
    d->m_haveSources = true;
    return d;
}

COpenAlDevice::~COpenAlDevice() {
    if (m_context && MakeCurrent()) {
        for (int i = 0; i < 8; ++i)
            ReleaseBuffer(i);
        if (m_haveSources) alDeleteSources(8, m_source);
        alcMakeContextCurrent(nullptr);
    }
    if (m_context) alcDestroyContext(Ctx(m_context));
    if (m_device) alcCloseDevice(Dev(m_device));
}

bool COpenAlDevice::MakeCurrent() const {
    if (alcGetCurrentContext() == Ctx(m_context)) return true;
    return alcMakeContextCurrent(Ctx(m_context)) == ALC_TRUE;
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
            return true;
        }
    }
    alDeleteBuffers(1, &buffer);
    ClearError();
    return false;
}

bool COpenAlDevice::Play(int slot, bool loop) {
    if (!Valid(slot) || !m_buffer[slot] || !MakeCurrent()) return false;
    ALuint source = m_source[slot];
    ClearError();
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A source that is playing already goes on (alSourcePlay would rewind it); a paused one
    // resumes where it was; a one-shot that has ended starts again from the beginning.
    if (state != AL_PLAYING) alSourcePlay(source);
    return Ok();
}

bool COpenAlDevice::Stop(int slot) {
    if (!Valid(slot) || !m_buffer[slot] || !MakeCurrent()) return false;
    ClearError();
    alSourcePause(m_source[slot]);
    return Ok();
}

void COpenAlDevice::ReleaseBuffer(int slot) {
    if (!Valid(slot) || !m_buffer[slot] || !MakeCurrent()) return;
    ALuint source = m_source[slot];
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteBuffers(1, &m_buffer[slot]);
    m_buffer[slot] = 0;
    ClearError();
}

bool COpenAlDevice::SetGain(int slot, float gain) {
    if (!Valid(slot) || !m_buffer[slot] || !MakeCurrent()) return false;
    ClearError();
    alSourcef(m_source[slot], AL_GAIN, std::clamp(gain, 0.0f, 1.0f));
    return Ok();
}
