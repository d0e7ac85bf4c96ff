// The save file: eight slots of saved variables and the persistent marks kept in block 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Files.h"
#include "engine/Grammar.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"
#include "sound/SoundBank.h"

namespace {
using VelVar::kMarkCount;
using VelVar::kMarksFirst;

VelError SaveFileError(int err) {
    return VelError{"セーブファイルが開けません: " + SystemError(err), err};
}

// Tells what kept the save file from being read or written, and passes the result on.
VelResult<void> Reported(VelResult<void> result) {
    if (!result && !result.error().reason.empty()) {
        VelReport r;
        r.text = result.error().reason;
        ReportDiagnostic(r);
    }
    return result;
}

// Opens the save file for reading and writing. A file marked read-only is refused even where the
// system would let this process write it (as for the superuser): read-only means read-only.
int OpenSaveFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return -1;
    }
    return ::open(path.c_str(), O_RDWR);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}
}  // namespace

bool (*g_beforeSaveRename)(const std::string& tempPath) = nullptr;

std::string CVelDoc::SavePath() const {
    return FindNoCase(m_app.m_exeDir, "SVDAT.SAV");
}

VelResult<void> CVelDoc::ReadSaveFile() {
    // Opened for writing too, as every later save will be: a file that cannot be written fails
    // here already.
    int fd = OpenSaveFile(SavePath());
    if (fd < 0) return Reported(SaveFileError(errno));
    size_t got = 0;
    while (got < kSaveSize) {
        ssize_t n = ::read(fd, m_saveImage + got, kSaveSize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    const CSaveImage image(m_saveImage);
    for (int k = 0; k < kSaveSlots; ++k) {
        const uint8_t* block = image.Slot(k);
        char label[64];
        std::snprintf(label, sizeof label, Sjis("%d月%d日").c_str(), block[VelVar::kMonth],
                      block[VelVar::kDay]);
        m_app.m_slotLabels[k] = label;
    }
    return {};
}

VelResult<void> CVelDoc::WriteSaveFile() {
    return Reported(WriteSaveImage());
}

VelResult<void> CVelDoc::WriteSaveImage() {
    // The new image goes to a file beside the old one and is renamed over it, so that the save
    // file is always either the old image or the new one, whatever happens while saving. A file
    // that does not exist yet is created; one that exists but may not be written is left alone.
    const std::string path = SavePath();
    std::vector<uint8_t> tail;
    mode_t mode = 0644;
    int old = OpenSaveFile(path);
    if (old < 0 && errno != ENOENT) {
        return SaveFileError(errno);
    }
    if (old >= 0) {
        struct stat st;
        if (::fstat(old, &st) == 0) {
            mode = st.st_mode & 07777;
            // Bytes beyond the image are not the game's, but they are kept.
            if (st.st_size > off_t(kSaveSize)) {
                tail.resize(size_t(st.st_size) - kSaveSize);
                if (::pread(old, tail.data(), tail.size(), off_t(kSaveSize)) !=
                    ssize_t(tail.size())) {
                    int err = errno ? errno : EIO;
                    ::close(old);
                    return SaveFileError(err);
                }
            }
        }
        ::close(old);
    }

    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return SaveFileError(errno);
    }
    bool ok = WriteAll(fd, m_saveImage, kSaveSize) &&
              (tail.empty() || WriteAll(fd, tail.data(), tail.size())) && ::fchmod(fd, mode) == 0 &&
              ::fsync(fd) == 0;
    int err = errno ? errno : EIO;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // The tests' hook cuts the save short here, as a crash would: nothing is told.
    if (ok && g_beforeSaveRename && !g_beforeSaveRename(temp)) return VelError{};
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return SaveFileError(err);
    }
    std::string dir = m_app.m_exeDir.empty() ? "." : m_app.m_exeDir;
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

VelResult<void> CVelDoc::SaveSlot(int slot) {
    if (slot < 0 || slot >= kSaveSlots) return VelError{"no save slot " + std::to_string(slot)};
    const CSaveImage image(m_saveImage);
    // The persistent marks only ever grow: block 0 keeps what it held, also when slot 0 itself is
    // overwritten.
    uint8_t marks[kMarkCount];
    std::memcpy(marks, image.Marks(), sizeof marks);
    image.SetUsed(slot);
    std::memcpy(image.Slot(slot), m_flags, kFlagCount);
    for (int i = 0; i < kMarkCount; ++i)
        image.Marks()[i] = uint8_t(marks[i] | m_flags[kMarksFirst + i]);
    VelResult<void> written = WriteSaveFile();
    if (written) KeepSlotRecord(slot);
    return written;
}

VelResult<void> CVelDoc::RecordPersistentFlags() {
    (void)ReadSaveFile();  // when it cannot be read, what is in memory is written
    const CSaveImage image(m_saveImage);
    for (int i = 0; i < kMarkCount; ++i)
        image.Marks()[i] |= m_flags[kMarksFirst + i];
    return WriteSaveFile();
}

void CVelDoc::LoadSlot(int slot) {
    const CSaveImage image(m_saveImage);
    if (slot < 0 || slot >= kSaveSlots || !image.Used(slot)) return;
    std::memcpy(m_flags, image.Slot(slot), kFlagCount);
    std::memcpy(m_flags + kMarksFirst, image.Marks(), kMarkCount);
    int scene = image.Scene(slot);
    m_scriptBroken = 0;
    m_nextScene = scene;
    m_curScene = scene;
    m_sceneBody = SceneStart(scene);

    StopAndRelease(&m_loopVoice);
    StopAndRelease(&m_clipVoice);

    m_newPagePending = 0;
    m_lineCount = 0;
    for (std::string& line : m_textLines)
        line.clear();
    m_bgTransition = 4;
    m_bgLoaded = 0;
    m_awaitingChoice = 0;
    m_choiceMode = 0;
    m_choiceIndex = -1;
    m_app.m_skipHeld = 0;
    m_textWindowShown = 1;
    m_gameStarted = 0;
    m_resumeAt = kNoPos;
    m_waitTicks = 0;
    for (int& fade : m_spriteFade)
        fade = 5;
    std::memset(m_flags + VelVar::kShownFirst, 0, kSlotCount);
    m_flags[VelVar::kSaveAllowed] = 1;

    if (m_sceneBody == kNoPos) {
        m_jumpFrom = kNoPos;
        // The slot is what names the scene: the save file is the one to blame (or it belongs to
        // another script). Reported here; Malformed only stops the story.
        VelReport r;
        r.severity = VelSeverity::Error;
        r.file = SavePath();
        r.text = "save slot " + std::to_string(slot) + " resumes scene " + std::to_string(scene) +
                 ", which has no label in " + m_scriptName;
        r.tail = "; the story stops here";
        ReportDiagnostic(r);
        m_scriptBroken = 1;
        Malformed(kNoPos, "");
        Invalidate(m_app.m_pChoiceWnd);
        return;
    }
    m_sceneChanges = 0;
    EnterScene(m_sceneBody);
    Invalidate(m_app.m_pChoiceWnd);
    if (m_resumeAt == kNoPos) {
        RunUntilWait();
        Invalidate(m_app.m_pChoiceWnd);
    }
}

// Shows `chooser` until the player picks a slot and confirms it with `confirmation`; returns the
// slot, or -1 when the player cancelled.
int CVelDoc::RunChooser(int chooser, int confirmation) {
    // The slots as they are on disk, or as last known.
    if (ReadSaveFile()) RefreshSlotRecords();
    IVelDialogHost* host = m_app.m_pDialogHost;
    if (!host) return -1;
    PlayerWaitedInRun();
    while (!m_app.m_ending) {
        int result = host->DoModal(chooser);
        if (result == VelDlg::kCancel) return -1;
        if (result < VelDlg::kSlotFirst || result > VelDlg::kSlotLast) continue;
        if (host->DoModal(confirmation) == VelDlg::kCancel) continue;
        return result - VelDlg::kSlotFirst;
    }
    return -1;
}

void CVelDoc::OnGameSave() {
    int slot = RunChooser(IDD_SAVE_DATA, IDD_SAVE_YESNO);
    if (slot < 0) return;
    if (!SaveSlot(slot))
        m_app.MessageBox(
            Sjis("セーブファイルに書き込めませんでした。ゲームはセーブされていません。"));
}

void CVelDoc::OnGameLoad() {
    int slot = RunChooser(IDD_DATA_LOAD, IDD_LOAD_YESNO);
    if (slot < 0) return;
    LoadSlot(slot);
    m_flags[VelVar::kSaveAllowed] = 1;
}

VelPos CVelDoc::CmdSave(const CommandArgs& a) {
    OnGameSave();
    return a.next;
}

VelPos CVelDoc::CmdLoad(const CommandArgs& a) {
    int slot = RunChooser(IDD_DATA_LOAD, IDD_LOAD_YESNO);
    if (slot < 0) return a.next;
    bool used = CSaveImage(m_saveImage).Used(slot);
    LoadSlot(slot);
    m_flags[VelVar::kSaveAllowed] = 1;
    // An empty slot restores nothing: the story goes on after the command as if cancelled.
    if (!used) return a.next;
    m_loadedDuringRun = 1;
    m_awaitingChoice = 0;
    return kNoPos;
}
