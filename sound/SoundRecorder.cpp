/*
 * Keeps eight slots of playback state instead of making sound: a slot must be created before Play,
 * Stop or SetGain accepts it, and CreateBuffer refuses an occupied slot until ReleaseBuffer resets
 * it to the defaults.
 */
#include "sound/SoundRecorder.h"

bool CSoundRecorder::CreateBuffer(int slot, const uint8_t*, size_t size) {
    if (!Valid(slot) || m_buffer[slot].exists) return false;
    m_buffer[slot] = {true, size, false, false, 1.0f};
    return true;
}

bool CSoundRecorder::Play(int slot, bool loop) {
    if (!HasBuffer(slot)) return false;
    m_buffer[slot].playing = true;
    m_buffer[slot].looping = loop;
    return true;
}

bool CSoundRecorder::Stop(int slot) {
    if (!HasBuffer(slot)) return false;
    m_buffer[slot].playing = false;
    return true;
}

void CSoundRecorder::ReleaseBuffer(int slot) {
    if (Valid(slot)) m_buffer[slot] = {};
}

bool CSoundRecorder::SetGain(int slot, float gain) {
    if (!HasBuffer(slot)) return false;
    m_buffer[slot].gain = gain;
    return true;
}
