#include "sound/SoundBank.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "engine/Files.h"
#include "engine/VelApp.h"

namespace {

constexpr int kSlots = 8;

// A sound that cannot be played is reported and skipped; the game goes on silently rather than
// disappearing without a word.
void Complain(const std::string& path, const std::string& what) {
    VelReport r;
    r.file = path;
    r.text = what;
    ReportDiagnostic(r);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot be opened: " + SystemError(errno);
        return false;
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    bool failed = std::ferror(f) != 0;
    int err = errno;
    std::fclose(f);
    if (failed) {
        *error = "cannot be read: " + SystemError(err);
        return false;
    }
    return true;
}

}  // namespace

CSoundBank::CSoundBank(CVelApp& app, IVelSoundDevice* device) : m_app(app), m_pDevice(device) {
    if (!m_pDevice) m_app.m_noSound = 1;
}

// The device's buffers are left to the device, which may already be gone when the bank goes.
CSoundBank::~CSoundBank() = default;

const std::string& CSoundBank::PathOf(uint16_t slot) const {
    static const std::string none;
    return slot < kSlots ? m_path[slot] : none;
}

int CSoundBank::FindFreeSlot() const {
    for (int i = 0; i < kSlots; ++i)
        if (!m_inUse[i]) return i;
    return -1;
}

uint16_t CSoundBank::Load(const std::string& path) {
    if (!m_pDevice) {
        Complain(path, "no sound device");
        return kNoSoundSlot;
    }
    std::vector<uint8_t> file;
    std::string error;
    if (!ReadWholeFile(path, &file, &error)) {
        Complain(path, error);
        return kNoSoundSlot;
    }
    WavData wav;
    if (!ParseWav(file.data(), file.size(), &wav, &error)) {
        Complain(path, error);
        return kNoSoundSlot;
    }
    if (wav.dataSize == 0) {
        Complain(path, "data chunk is empty");
        return kNoSoundSlot;
    }
    int slot = FindFreeSlot();
    if (slot < 0) {
        Complain(path, "no free sound slot (all 8 in use)");
        return kNoSoundSlot;
    }

    if (!m_pDevice->CreateBuffer(slot, file.data() + wav.dataOffset, wav.dataSize)) {
        Complain(path, "the sound device refused the buffer");
        return kNoSoundSlot;
    }
    m_inUse[slot] = true;
    m_playing[slot] = false;
    m_looping[slot] = false;
    m_path[slot] = path;
    return uint16_t(slot);
}

void CSoundBank::Play(uint16_t slot, int loop) {
    if (!InUse(slot)) return;
    bool looping = loop == 1;
    if (!m_pDevice->Play(slot, looping)) {
        Complain(m_path[slot], "the sound device refused to play it");
        return;
    }
    m_playing[slot] = true;
    m_looping[slot] = looping;
}

void CSoundBank::Stop(uint16_t slot) {
    if (!InUse(slot)) return;
    m_pDevice->Stop(slot);  // a buffer that will not stop is no reason to stop the game
    m_playing[slot] = false;
}

void CSoundBank::Release(uint16_t slot) {
    if (!InUse(slot)) return;
    m_pDevice->ReleaseBuffer(slot);
    m_inUse[slot] = false;
    m_playing[slot] = false;
    m_looping[slot] = false;
    m_path[slot].clear();
}
