#include "sound/SoundBank.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "engine/Files.h"
#include "engine/VelApp.h"

namespace {

constexpr int kSlots = 8;

// Reads the whole of a sound file, which may not be larger than kMaxSoundFileBytes: no more is read
// than the file held when it was opened, however it grows meanwhile.
VelResult<void> ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    struct stat st;
    VelResult<int> opened = OpenGameFile(path, &st);
    if (!opened)
        return VelError{"cannot be opened: " + opened.error().reason, opened.error().sysErrno};
    const int fd = opened.value();
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMaxSoundFileBytes) {
        ::close(fd);
        std::string text = "the file is ";
        text += std::to_string(st.st_size);
        text += " bytes long; a sound may be at most ";
        text += std::to_string(kMaxSoundFileBytes);
        text += " bytes";
        return VelError{text};
    }
    bytes->resize(S_ISREG(st.st_mode) ? size_t(st.st_size) : 0);
    size_t got = 0;
    int err = 0;
    while (got < bytes->size()) {
        ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        got += size_t(n);
    }
    // A folder of the name: its read fails, as the system has it.
    if (!S_ISREG(st.st_mode)) {
        uint8_t probe;
        if (::read(fd, &probe, 1) < 0) err = errno;
    }
    ::close(fd);
    if (err != 0) return VelError{"cannot be read: " + SystemError(err), err};
    bytes->resize(got);  // a file that shrank meanwhile holds what could be read
    return {};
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

VelResult<uint16_t> CSoundBank::Load(const std::string& path) {
    if (!m_pDevice) return VelError{"no sound device"};
    std::vector<uint8_t> file;
    if (VelResult<void> read = ReadWholeFile(path, &file); !read) return read.error();
    VelResult<WavData> parsed = ParseWav(file.data(), file.size());
    if (!parsed) return parsed.error();
    const WavData& wav = parsed.value();
    if (wav.dataSize == 0) return VelError{"data chunk is empty"};
    int slot = FindFreeSlot();
    if (slot < 0) return VelError{"no free sound slot (all 8 in use)"};

    if (!m_pDevice->CreateBuffer(slot, file.data() + wav.dataOffset, wav.dataSize))
        return VelError{"the sound device refused the buffer"};
    m_inUse[slot] = true;
    m_playing[slot] = false;
    m_looping[slot] = false;
    m_volume[slot] = 100;
    m_path[slot] = path;
    return uint16_t(slot);
}

VelResult<void> CSoundBank::Play(uint16_t slot, int loop) {
    if (!InUse(slot)) return {};
    bool looping = loop == 1;
    if (!m_pDevice->Play(slot, looping)) return VelError{"the sound device refused to play it"};
    m_playing[slot] = true;
    m_looping[slot] = looping;
    return {};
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
    m_volume[slot] = 100;
    m_path[slot].clear();
}

void CSoundBank::SetVolume(uint16_t slot, int percent) {
    if (!InUse(slot)) return;
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (percent == m_volume[slot]) return;
    // Like a stop, a gain that does not take is no reason to stop the game.
    m_pDevice->SetGain(slot, float(percent) / 100.0f);
    m_volume[slot] = percent;
}
