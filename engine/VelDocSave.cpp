// The save file: eight slots of saved variables and the persistent marks kept in block 0.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Files.h"
#include "engine/Grammar.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"
#include "sound/SoundBank.h"

namespace {
using VelVar::kMarkCount;
using VelVar::kMarksFirst;

// A file of the temporary files' pattern beside the save file that has not been written to for
// this long was left by a save that was cut short; a younger one may be another running copy's
// save in flight.
constexpr time_t kStaleTempSeconds = 60;

VelError SaveFileError(int err) {
    return VelError{"セーブファイルが開けません: " + SystemError(err), err};
}

VelError NotARegularFile() {
    return VelError{"セーブファイルが開けません: not a regular file"};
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

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int Release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd = -1;
};

// Opens the save file for reading and writing. Only a regular file will do: a named pipe would
// keep the game waiting for ever, and a device is not the player's save; either (or a link to
// one) is refused and left as it is. The file is opened without waiting, in case it became a pipe
// after all. A file marked read-only is refused even where the system would let this process
// write it (as for the superuser): read-only means read-only.
VelResult<int> OpenSaveFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        return NotARegularFile();  // a folder is refused by the system, with its own reason
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return SaveFileError(errno);
    if (::fstat(fd.Get(), &st) != 0) return SaveFileError(errno);
    if (!S_ISREG(st.st_mode)) return NotARegularFile();
    if ((st.st_mode & 0222) == 0) return SaveFileError(EACCES);
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return SaveFileError(errno);
    }
    return fd.Release();
}

// Takes the lock that keeps two running copies from writing the save file at once, or one from
// reading it while the other writes it in place (`how`: LOCK_SH or LOCK_EX), on the file open in
// *fd. Another copy may have renamed its new file over the one opened: the new one is then opened
// and locked instead. A save holds the lock for a moment; one that cannot be had within five
// seconds (a process that holds on to it, a file system without locks) is gone without rather
// than keeping the player waiting.
VelResult<void> LockSaveFile(const std::string& path, UniqueFd* fd, int how) {
    for (int waits = 0, reopened = 0; waits < 500 && reopened < 100;) {
        if (::flock(fd->Get(), how | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return {};
            ++waits;
            ::usleep(10000);
            continue;
        }
        struct stat held, now;
        if (::fstat(fd->Get(), &held) != 0 || ::stat(path.c_str(), &now) != 0 ||
            (held.st_dev == now.st_dev && held.st_ino == now.st_ino)) {
            return {};
        }
        const VelResult<int> opened = OpenSaveFile(path);
        if (!opened) return opened.error();
        fd->Reset(opened.value());
        ++reopened;
    }
    return {};
}

// Reads the image's bytes from the start of the file into `image`; a shorter file fills only its
// own length. Returns how many bytes were read, or -1 when reading failed.
ssize_t ReadImage(int fd, uint8_t* image) {
    size_t got = 0;
    while (got < kSaveSize) {
        const ssize_t n = ::pread(fd, image + got, kSaveSize - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

bool WriteAll(int fd, const uint8_t* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

// Copies bytes [at, end) of one file to the same place in another: in the kernel where it can,
// else through a small buffer.
bool CopyRange(int in, int out, off_t at, off_t end) {
    bool inKernel = true;
    std::vector<uint8_t> buffer;
    while (at < end) {
        const size_t want = size_t(std::min<off_t>(end - at, off_t(1) << 30));
        ssize_t n;
        if (inKernel) {
            off_t inAt = at, outAt = at;
            n = ::copy_file_range(in, &inAt, out, &outAt, want, 0);
            if (n <= 0) {
                if (n == 0 || errno != EINTR) inKernel = false;  // the buffer tells what is wrong
                continue;
            }
        } else {
            buffer.resize(size_t(1) << 16);
            n = ::pread(in, buffer.data(), std::min(want, buffer.size()), at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (n > 0 && !WriteAll(out, buffer.data(), size_t(n), at))) return false;
        }
        if (n == 0) {
            errno = EIO;  // the old file was cut short meanwhile
            return false;
        }
        at += n;
    }
    return true;
}

// Gives the new file what the old one holds beyond the image, `size` bytes in all. None of it is
// the game's, but it is kept, piece by piece rather than in memory: the file may be huge. Holes
// stay holes.
bool CopyTail(int in, int out, off_t size) {
    for (off_t at = off_t(kSaveSize); at < size;) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // nothing but a hole to the end
        if (data < 0) data = at;
        if (data >= size) break;
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole <= data || hole > size) hole = size;
        if (!CopyRange(in, out, data, hole)) return false;
        at = hole;
    }
    return ::ftruncate(out, size) == 0;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);  // "" for a bare name
}

// The file that a save replaces: the save file, or where its symbolic links lead, so that a save
// file kept elsewhere on purpose goes on receiving the saves. A link may lead to a file that does
// not exist yet.
VelResult<std::string> FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> target(PATH_MAX);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return SaveFileError(errno);
        if (n == 0 || size_t(n) >= target.size())
            return SaveFileError(n == 0 ? ENOENT : ENAMETOOLONG);
        std::string next(target.data(), size_t(n));
        path = next[0] == '/' ? next : FolderOf(path) + next;
    }
    return SaveFileError(ELOOP);
}

// The umask, read without changing it where the system tells it ("Umask:" is near the start of
// the process's status).
mode_t CurrentUmask() {
    char status[512];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : ::read(fd, status, sizeof status - 1);
    if (fd >= 0) ::close(fd);
    if (n > 0) {
        status[n] = '\0';
        unsigned mask = 0;
        const char* line = std::strstr(status, "\nUmask:");
        if (line && std::sscanf(line + 1, "Umask: %o", &mask) == 1) return mode_t(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Puts the new file where no save file was, unless one has appeared there since.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    return ::rename(from.c_str(), to.c_str());  // a file system that cannot tell
}

void SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes the new images that saves cut short left beside the save file `name` in `folder`: files
// named exactly `name`, a dot and the six letters or digits mkstemp makes, regular, with one name,
// this user's and not written to for a minute (at `now`). Nothing else is touched.
void RemoveStaleTemps(const std::string& folder, const std::string& name, time_t now) {
    const int dfd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (entry.size() != name.size() + 7 || entry.substr(0, name.size()) != name ||
            entry[name.size()] != '.') {
            continue;
        }
        const std::string_view suffix = entry.substr(name.size() + 1);
        if (!std::all_of(suffix.begin(), suffix.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            })) {
            continue;
        }
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_nlink != 1 || st.st_uid != user || now - st.st_mtime < kStaleTempSeconds) {
            continue;
        }
        ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

// Writes the image over the start of the save file itself, for a file that no new file can take
// the place of. Such a write is not crash-safe, and the player is told so first.
VelResult<void> WriteInPlace(int fd, const uint8_t* image, const std::string& path,
                             const std::string& why) {
    VelReport r;
    r.severity = VelSeverity::Warning;
    r.file = path;
    r.text = why;
    r.text += ", so this save writes it in place, which is not crash-safe";
    ReportDiagnostic(r);
    if (!WriteAll(fd, image, kSaveSize, 0) || ::fsync(fd) != 0) {
        return SaveFileError(errno ? errno : EIO);
    }
    return {};
}
}  // namespace

bool (*g_beforeSaveRename)(const std::string& tempPath) = nullptr;

std::string CVelDoc::SavePath() const {
    return FindNoCase(m_app.m_saveDir.empty() ? m_app.m_exeDir : m_app.m_saveDir, "SVDAT.SAV");
}

VelResult<void> CVelDoc::ReadSaveFile() {
    // Opened for writing too, as every later save will be: a file that cannot be written fails
    // here already.
    const std::string path = SavePath();
    const VelResult<int> opened = OpenSaveFile(path);
    if (!opened) return Reported(opened.error());
    UniqueFd fd(opened.value());
    // Not while another running copy writes it in place.
    if (VelResult<void> locked = LockSaveFile(path, &fd, LOCK_SH); !locked) {
        return Reported(locked);
    }
    (void)ReadImage(fd.Get(), m_saveImage);  // what could be read is kept, as for a short file
    fd.Reset();
    const CSaveImage image(m_saveImage);
    static const std::string labelFormat = Sjis("%d月%d日");
    for (int k = 0; k < kSaveSlots; ++k) {
        const uint8_t* block = image.Slot(k);
        char label[64];
        std::snprintf(label, sizeof label, labelFormat.c_str(), block[VelVar::kMonth],
                      block[VelVar::kDay]);
        m_app.m_slotLabels[k] = label;
    }
    return {};
}

VelResult<void> CVelDoc::WriteSaveFile() {
    return Reported(WriteSaveImage(nullptr));
}

VelResult<void> CVelDoc::WriteSaveImage(const std::function<void(uint8_t*)>& change) {
    // The new image goes to a file beside the old one and is renamed over it, so that the save
    // file is always either the old image or the new one, whatever happens while saving. A file
    // that does not exist yet is created; one that exists but may not be written is left alone.
    // A symbolic link is followed, and the file it leads to is replaced. A file that no new file
    // can take the place of is written in place instead, with a warning.
    const VelResult<std::string> followed = FollowLinks(SavePath());
    if (!followed) return followed.error();
    const std::string& path = followed.value();
    const std::string folder = FolderOf(path);
    uint8_t image[kSaveSize];
    const auto saved = [&](VelResult<void> result) {
        if (result && change) std::memcpy(m_saveImage, image, kSaveSize);
        return result;
    };

    for (int attempt = 0;; ++attempt) {
        UniqueFd old;
        struct stat st {};
        const VelResult<int> opened = OpenSaveFile(path);
        if (opened) {
            old.Reset(opened.value());
            if (VelResult<void> locked = LockSaveFile(path, &old, LOCK_EX); !locked) return locked;
            if (::fstat(old.Get(), &st) != 0) return SaveFileError(errno);
        } else if (opened.error().sysErrno != ENOENT) {
            return opened.error();
        }
        std::memcpy(image, m_saveImage, kSaveSize);
        if (change) {
            // Another running copy may have saved since this one read the file: what it wrote
            // stays, and only this save's own change is made to it.
            if (old && ReadImage(old.Get(), image) < 0) return SaveFileError(errno);
            change(image);
        }
        if (old && st.st_nlink > 1) {
            // A new file would take the place of this name only, and part it from the others.
            std::string why = "the file has ";
            why += std::to_string(st.st_nlink);
            why += " hard links";
            return saved(WriteInPlace(old.Get(), image, path, why));
        }

        std::string temp = path + ".XXXXXX";
        const int made = ::mkostemp(temp.data(), O_CLOEXEC);
        if (made < 0) {
            const int err = errno;
            if (old && (err == EACCES || err == EPERM)) {
                std::string why = "no new file can be made beside it (";
                why += SystemError(err);
                why += ')';
                return saved(WriteInPlace(old.Get(), image, path, why));
            }
            return SaveFileError(err);
        }
        UniqueFd fd(made);
        const mode_t mode = (old ? st.st_mode : 0644) & 0666 & ~CurrentUmask();
        bool ok = WriteAll(fd.Get(), image, kSaveSize, 0) &&
                  (st.st_size <= off_t(kSaveSize) || CopyTail(old.Get(), fd.Get(), st.st_size)) &&
                  ::fchmod(fd.Get(), mode) == 0 && ::fsync(fd.Get()) == 0;
        int err = errno ? errno : EIO;
        if (::close(fd.Release()) != 0 && ok) {
            ok = false;
            err = errno;
        }
        // The tests' hook cuts the save short here, as a crash would: nothing is told.
        if (ok && g_beforeSaveRename && !g_beforeSaveRename(temp)) return VelError{};
        if (ok && (old ? ::rename(temp.c_str(), path.c_str()) : RenameNoReplace(temp, path)) != 0) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            ::unlink(temp.c_str());
            // Another copy made the file meanwhile: this save goes into it.
            if (!old && err == EEXIST && attempt < 3) continue;
            if (old && (err == EACCES || err == EPERM || err == EBUSY)) {
                std::string why = "it cannot be replaced (";
                why += SystemError(err);
                why += ')';
                return saved(WriteInPlace(old.Get(), image, path, why));
            }
            return SaveFileError(err);
        }
        SyncFolder(folder);
        // What a save cut short leaves is stale only after a minute: looking once a minute (and at
        // the first save) finds it all the same.
        const time_t now = std::time(nullptr);
        if (m_staleTempsSeen == 0 || now < m_staleTempsSeen ||
            now - m_staleTempsSeen >= kStaleTempSeconds) {
            m_staleTempsSeen = now;
            RemoveStaleTemps(folder, path.substr(folder.size()), now);
        }
        // Another copy may save only once the new file has taken the old one's place.
        old.Reset();
        return saved({});
    }
}

VelResult<void> CVelDoc::SaveSlot(int slot) {
    if (slot < 0 || slot >= kSaveSlots) return VelError{"no save slot " + std::to_string(slot)};
    const auto store = [this, slot](uint8_t* bytes) {
        const CSaveImage image(bytes);
        // The persistent marks only ever grow: block 0 keeps what it held, also when slot 0
        // itself is overwritten.
        uint8_t marks[kMarkCount];
        std::memcpy(marks, image.Marks(), sizeof marks);
        image.SetUsed(slot);
        std::memcpy(image.Slot(slot), m_flags, kFlagCount);
        for (int i = 0; i < kMarkCount; ++i)
            image.Marks()[i] = uint8_t(marks[i] | m_flags[kMarksFirst + i]);
    };
    store(m_saveImage);  // kept in memory also when the file cannot be written
    VelResult<void> written = Reported(WriteSaveImage(store));
    if (written) KeepSlotRecord(slot);
    return written;
}

VelResult<void> CVelDoc::RecordPersistentFlags() {
    (void)ReadSaveFile();  // when it cannot be read, what is in memory is written
    const auto merge = [this](uint8_t* bytes) {
        const CSaveImage image(bytes);
        for (int i = 0; i < kMarkCount; ++i)
            image.Marks()[i] |= m_flags[kMarksFirst + i];
    };
    merge(m_saveImage);
    return Reported(WriteSaveImage(merge));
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
    if (!m_backlog.empty()) AddBacklogEntry(BacklogEntry::Kind::Separator, std::string());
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
