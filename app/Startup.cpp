/*
 * Turns the command line into options, settles where the game is read from and where its saves go,
 * and lets a copy find out whether another already runs for the same game folder. ParseOptions
 * yields the root and save folder that SetUpFolders and SetUpSaveFolder take; the latter reads
 * app.m_exeDir and so must run once that is set. For the lock, SingleCopyFolder picks the folder
 * and InstanceName the name that CInstanceLock::Acquire takes. GameFolderProblem, GameProblem and
 * CopySaveFile return a text that is empty when nothing is wrong.
 */
#include "app/Startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/Files.h"
#include "engine/UserData.h"
#include "engine/VelApp.h"

// Starts from fresh options, so nothing of an earlier call remains, and walks the arguments once.
// A bad option ends it at once with *error set; the number of files is judged only after the loop,
// since options may follow them.
VelParse ParseOptions(VelProgram program, const std::vector<std::string>& args, VelOptions* out,
                      std::string* error) {
    *out = VelOptions();
    bool help = false, version = false, rootSeen = false, onlyFiles = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument count as files, and the empty test also guards a[0].
        // After "--" even "-x" is taken as a file.
        if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "-r" || a == "--root" || a.rfind("--root=", 0) == 0) {
            // In "--root=/games/a" the "=" is at index 6 and the folder starts at 7. "-r" and
            // "--root" take the next argument instead, and ++i keeps the loop from reading it
            // again as a file.
            std::string value;
            if (a.size() > 7 && a[6] == '=') {
                value = a.substr(7);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                *error = "option " + a + " needs a folder";
                return VelParse::Error;
            }
            if (value.empty()) {
                *error = "option " + a + " needs a folder";
                return VelParse::Error;
            }
            if (rootSeen) {
                *error = "the game folder is given twice";
                return VelParse::Error;
            }
            rootSeen = true;
            out->root = value;
        } else if (a == "--save-dir" || a.rfind("--save-dir=", 0) == 0) {
            std::string value;
            // The name has 10 characters, so "=" sits at index 10 and the value begins at 11.
            // "--save-dir=" gives an empty value and ends in the error below, as does a missing
            // next argument.
            if (a.size() > 10 && a[10] == '=') {
                value = a.substr(11);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            }
            if (value.empty()) {
                *error = "option --save-dir needs a folder";
                return VelParse::Error;
            }
            if (!out->saveDir.empty()) {
                *error = "the save folder is given twice";
                return VelParse::Error;
            }
            out->saveDir = value;
        } else if (a == "--demo") {
            if (rootSeen) {
                *error = "the game folder is given twice";
                return VelParse::Error;
            }
            rootSeen = true;
            out->root = InstalledDemoFolder(ExecutablePath(""));
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--audio" && program == VelProgram::Replay) {
            out->audio = true;
        } else if (a == "--dev" && program == VelProgram::Game) {
            out->dev = true;
        } else if (a == "--text-hook") {
            out->textHook = true;
        } else {
            *error = "unknown option " + a;
            return VelParse::Error;
        }
    }
    // Looked at only after the whole line was parsed: "--help" with an unknown option is still an
    // error. Help wins over version, and neither needs an events file.
    if (help) return VelParse::Help;
    if (version) return VelParse::Version;
    if (program == VelProgram::Game) {
        if (!files.empty()) {
            *error = "unexpected argument " + files.front();
            return VelParse::Error;
        }
    } else {
        if (files.empty()) {
            *error = "no events file given";
            return VelParse::Error;
        }
        if (files.size() > 1) {
            *error = "unexpected argument " + files[1];
            return VelParse::Error;
        }
        out->events = files.front();
    }
    return VelParse::Run;
}

std::string Usage(VelProgram program) {
    if (program == VelProgram::Game) {
        return "usage: vel [-r DIR | --root DIR | --demo] [--save-dir DIR] [--dev]\n"
               "\n"
               "Runs the game of DIR, or of the program's own folder; where that holds no\n"
               "game, asks for the game folder.\n"
               "  -r, --root DIR  the game folder (script, save file, data/ and sound/)\n"
               "  --demo          the demo game installed with the program\n"
               "                  (PREFIX/share/vel/demo beside PREFIX/bin/vel)\n"
               "  --save-dir DIR  keeps the save file SVDAT.SAV in DIR (made when missing;\n"
               "                  a copy of the game folder's when DIR holds none). Without\n"
               "                  it saves stay in the game folder, or, when that cannot be\n"
               "                  written, go to $XDG_DATA_HOME/vel/GAME-DIGEST/\n"
               "  --dev           adds the menu for script authors: reload the plain script\n"
               "                  \"IP_TEXT.TXT\" (F5), which starts it from its beginning\n"
               "  --text-hook     puts each new page on the clipboard, for this run\n"
               "  --help          this text\n"
               "  --version       the program's version\n";
    }
    return "usage: vel-replay [--root DIR | --demo] [--save-dir DIR] [--audio] EVENTS\n"
           "\n"
           "Runs the game of DIR (or of the program's own folder) without a screen and plays the\n"
           "events of the file EVENTS to it, one a line:\n"
           "  tick [N]         N timer ticks (default 1), each with its paint\n"
           "  click X Y        left button pressed and released at client point (X, Y)\n"
           "  move X Y         the mouse moved to (X, Y)\n"
           "  rclick           right button released\n"
           "  ctrl down|up     the Ctrl key pressed or released\n"
           "  answer CODE [T]  the next dialog ends with CODE (10001..10008, 1, 2; the file\n"
           "                   and printing dialogs 1 or 2),\n"
           "                   after T timer ticks while it is up (default 0)\n"
           "  command ID       a command: 32771..32777 of the game, 57600 (new game),\n"
           "                   57601 (open), 57606..57609 (print set-up, print, print without\n"
           "                   its dialog, print preview), 57664 (about), 57665 (exit),\n"
           "                   32790..32792 (backlog, auto mode, skip of read text),\n"
           "                   57634 (copy the page), 32793 (page to the clipboard), 32794\n"
           "                   (read aloud), 32795 (settings; answered 1 or 2)\n"
           "  resize W H       the view's client area becomes W x H\n"
           "  shot FILE        the client area as last painted, as PNG\n"
           "  state FILE       the game state as JSON (- for standard output)\n"
           "  print FILE       the next print job writes FILE (PDF) instead of the printer\n"
           "  echo TEXT        TEXT on standard output\n"
           "'#' at the start of a word begins a comment. What the game would put on the\n"
           "clipboard or read aloud is printed as 'Clipboard: TEXT' or 'Say: TEXT' (TEXT as a\n"
           "JSON string). The settings are the defaults; the player's file is not read.\n"
           "  -r, --root DIR  the game folder\n"
           "  --demo          the demo game installed with the program\n"
           "  --save-dir DIR  the folder of the save file, as for vel\n"
           "  --audio         play the sound on the audio device (default: record it silently)\n"
           "  --text-hook     put each new page on the clipboard\n"
           "Exit status: 0 at the end of the events, 2 for a bad events line, 3 for a dialog\n"
           "without an answer, 4 for answers left over; the game's own status when it ends.\n";
}

std::string ExecutablePath(const std::string& fallback) {
    char buf[PATH_MAX];
    // readlink adds no closing zero, so the string is built from the returned length. A failure,
    // as where /proc is not mounted, gives the fallback.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fallback;
    return std::string(buf, size_t(n));
}

// Goes from the program's folder to the one above: "/usr/bin/vel" gives "/usr/bin/", then "/usr/",
// then "/usr/share/vel/demo". The closing slash must come off in between, or FolderOf would return
// the same folder again.
std::string InstalledDemoFolder(const std::string& exePath) {
    std::string bin = FolderOf(exePath);
    // Nothing is above "/", and the parent of "./" cannot be found by cutting the text, so both
    // are answered directly.
    if (bin == "/") return "/share/vel/demo";
    if (bin == "./") return "../share/vel/demo";
    bin.pop_back();
    return FolderOf(bin) + "share/vel/demo";
}

// The result ends in a slash, so a file name can be added straight to it. "/vel" gives "/", and a
// path without a slash gives the current folder, "./".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Mount tables write blanks and some other characters as a backslash and three octal digits: \040
// is 0*64 + 4*8 + 0 = 32, a space. Anything not of that form is copied unchanged, a lone backslash
// included.
std::string DecodeMountField(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // The first digit stops at 3 because \377 is 255, the largest value a byte holds.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Takes the first disc in the table's order and gives its folder with a slash at the end. A table
// that cannot be opened, like one without a disc, gives an empty string. Fields are split at
// blanks before they are decoded, as a decoded mount point may hold blanks itself.
std::string FindOpticalDisc(const std::string& mountTable) {
    std::ifstream in(mountTable);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        if (type != "iso9660" && type != "udf") continue;
        std::string dir = DecodeMountField(mountPoint);
        if (dir.empty()) continue;
        if (dir.back() != '/') dir += '/';
        return dir;
    }
    return std::string();
}

void SetUpFolders(CVelApp& app, const std::string& exePath, const std::string& root,
                  const std::string& mountTable) {
    app.SetGameRoot(root.empty() ? FolderOf(exePath) : root);
    app.m_cdRoot = FindOpticalDisc(mountTable);
}

namespace {

// lstat does not follow links, so a link whose target is gone counts as existing too: its name is
// taken, and link() in CopySaveFile would fail on it.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A file descriptor closed when it goes.
struct ClosedFd {
    int fd;
    explicit ClosedFd(int f) : fd(f) {}
    ~ClosedFd() {
        if (fd >= 0) ::close(fd);
    }
    ClosedFd(const ClosedFd&) = delete;
    ClosedFd& operator=(const ClosedFd&) = delete;
};

// write may take only part of the data, so the rest is offered again until nothing is left. An
// interrupting signal is no failure; a result of 0 is, or the loop might never end.
bool WriteFully(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

// Tests the rights of the effective user, the ones later opens go by. Making a file needs both
// write and search rights in its folder. An existing save file must be writable itself; a missing
// one (ENOENT) is fine, and another error counts as no.
bool GameFolderWritable(const std::string& gameRoot) {
    if (::faccessat(AT_FDCWD, gameRoot.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    const std::string save = FindNoCase(WithSlash(gameRoot), "SVDAT.SAV");
    struct stat st;
    if (::stat(save.c_str(), &st) != 0) return errno == ENOENT;
    return ::faccessat(AT_FDCWD, save.c_str(), W_OK, AT_EACCESS) == 0;
}

// Fills a temporary file beside the target and gives it the real name only once it is complete, so
// a crash midway leaves no partial SVDAT.SAV. dir must end in a slash. Returns an empty string on
// success, else what failed; an existing target counts as a failure and stays as it is.
std::string CopySaveFile(const std::string& from, const std::string& dir) {
    // Not blocking on a pipe that has been put in the save file's place.
    ClosedFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.fd < 0) return from + ": " + SystemError(errno);
    struct stat st;
    if (::fstat(in.fd, &st) != 0) return from + ": " + SystemError(errno);
    if (!S_ISREG(st.st_mode)) return from + ": not a regular file";
    const std::string target = dir + "SVDAT.SAV";
    // A name the save code knows as its own temporary file, so that one left by a crash goes.
    std::string temp = target + ".XXXXXX";
    ClosedFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.fd < 0) return dir + ": " + SystemError(errno);
    std::string failed;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = from + ": " + SystemError(errno);
            break;
        }
        if (n == 0) break;
        // A write that returns 0 sets no errno. With errno cleared first, that case is reported as
        // EIO and not as some older error.
        errno = 0;
        if (!WriteFully(out.fd, buf, size_t(n))) {
            failed = temp + ": " + SystemError(errno ? errno : EIO);
            break;
        }
    }
    // Must come before link, or the final name could reach the disk ahead of the contents.
    if (failed.empty() && ::fsync(out.fd) != 0) failed = temp + ": " + SystemError(errno);
    // link, unlike rename, never replaces a save file made meanwhile.
    if (failed.empty() && ::link(temp.c_str(), target.c_str()) != 0) {
        failed = target + ": " + SystemError(errno);
    }
    ::unlink(temp.c_str());
    if (failed.empty()) {
        // Helps the new directory entry outlast a power cut. The copy already has its name, so a
        // failure here is ignored.
        ClosedFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.fd >= 0) (void)::fsync(folder.fd);
    }
    return failed;
}

// An empty dir in the result means that saves stay in the game folder. The order of choice is the
// named folder, then userDir if it already holds a save, then the game folder if writable, then
// userDir newly made. error is set only for a named folder that cannot be used; other trouble goes
// into note, and SetUpSaveFolder still succeeds.
VelSaveFolder ChooseSaveFolder(const std::string& gameRoot, const std::string& userDir,
                               const std::string& named, bool (*writable)(const std::string&)) {
    VelSaveFolder choice;
    const std::string root = WithSlash(gameRoot);
    std::string dir;
    std::string why;
    if (!named.empty()) {
        dir = WithSlash(named);
        // For a plain file, stat of "/tmp/x/" fails with ENOTDIR, so the closing slashes come off
        // to see what is there. "/" itself is kept.
        std::string bare = dir;
        while (bare.size() > 1 && bare.back() == '/')
            bare.pop_back();
        struct stat st;
        if (::stat(bare.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            choice.error = "the save folder ";
            choice.error += named;
            choice.error += " is not a folder";
            return choice;
        }
        if (VelResult<void> made = MakePrivateFolder(dir); !made) {
            choice.error = "the save folder ";
            choice.error += named;
            choice.error += " cannot be made: ";
            choice.error += SystemError(made.error().sysErrno);
            return choice;
        }
        why = "as --save-dir says";
    } else {
        dir = WithSlash(userDir);
        // Asked before the game folder's rights, so that saves begun here are still used if that
        // folder becomes writable later.
        if (FileExists(FindNoCase(dir, "SVDAT.SAV"))) {
            why = "where they were begun";
        } else if (writable(root)) {
            return choice;  // the game folder's own file, as always
        } else {
            if (VelResult<void> made = MakePrivateFolder(dir); !made) {
                choice.note = "the game folder ";
                choice.note += root;
                choice.note += " cannot be written, nor the folder ";
                choice.note += dir;
                choice.note += " made (";
                choice.note += SystemError(made.error().sysErrno);
                choice.note += "); saves stay in the game folder\n";
                return choice;
            }
            why = "as the game folder cannot be written";
        }
    }
    choice.dir = dir;
    // The same file reached twice is no reason to copy.
    const std::string own = FindNoCase(root, "SVDAT.SAV");
    // A save already in dir is kept. When --save-dir names the game folder itself, the first test
    // finds its own file and no copy is tried. A failed copy is only noted, and dir is used all
    // the same.
    if (!FileExists(FindNoCase(dir, "SVDAT.SAV")) && FileExists(own)) {
        const std::string failed = CopySaveFile(own, dir);
        if (!failed.empty()) {
            choice.note += "the game folder's save file cannot be copied: ";
            choice.note += failed;
            choice.note += '\n';
        }
    }
    choice.note += "saves go to ";
    choice.note += dir;
    choice.note += "SVDAT.SAV, ";
    choice.note += why;
    choice.note += '\n';
    return choice;
}

// False means the named folder cannot be used; m_saveDir is then left as it was. On success
// m_saveDir may be empty, which stands for the game folder.
bool SetUpSaveFolder(CVelApp& app, const std::string& named, const char* program) {
    const VelSaveFolder choice = ChooseSaveFolder(app.m_exeDir, UserDataDir(app.m_exeDir), named);
    if (!choice.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, choice.error.c_str());
        return false;
    }
    // Gives each line of the note its own program prefix. Each must end in a line break, as
    // ChooseSaveFolder sees to: without one, find gives npos, end + 1 wraps to 0 and the loop
    // starts over.
    size_t start = 0;
    while (start < choice.note.size()) {
        const size_t end = choice.note.find('\n', start);
        std::fprintf(stderr, "%s: %s\n", program, choice.note.substr(start, end - start).c_str());
        start = end + 1;
    }
    std::fflush(stderr);
    app.m_saveDir = choice.dir;
    return true;
}

std::string GameFolderProblem(const std::string& root) {
    struct stat st;
    if (::stat(root.c_str(), &st) != 0) {
        if (errno == ENOENT) return "no such folder";
        return SystemError(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    return std::string();
}

std::string GameProblem(const std::string& root) {
    std::string problem = GameFolderProblem(root);
    if (!problem.empty()) return problem;
    struct stat st;
    if (::stat(FindNoCase(WithSlash(root), "IPTXT.DAT").c_str(), &st) != 0)
        return "it holds no game (no script file IPTXT.DAT)";
    return std::string();
}

namespace {

// Why a folder, as fstat or lstat saw it, is not one this user alone can enter; empty when it is.
std::string UntrustedFolder(const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid != geteuid()) {
        std::string why = "belongs to user ";
        why += std::to_string(st.st_uid);
        why += ", not to this user (";
        why += std::to_string(geteuid());
        why += ")";
        return why;
    }
    // 077 picks out the rights of group and others: 0750 leaves 050 and is refused, 0700 leaves 0.
    // The message masks with 07777, so that the sticky and set-id bits show too.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        std::string why = "other users can enter it (mode ";
        why += mode;
        why += ", not 0700)";
        return why;
    }
    return std::string();
}

// The per-user folder, made when missing and checked on the open folder itself, so that nothing
// can be put in its place between the check and its use. -1 with *error when it cannot be trusted.
int OpenPrivateFolder(const std::string& path, std::string* error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = path + ": cannot be made: " + SystemError(errno);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept because lstat may change errno. The lstat is needed since Linux can answer ENOTDIR,
        // not ELOOP, for a link opened with both O_DIRECTORY and O_NOFOLLOW.
        const int err = errno;
        struct stat st;
        if (err == ELOOP || (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
            *error = path + ": a symbolic link, not a folder";
        } else if (err == ENOTDIR) {
            *error = path + ": not a folder";
        } else {
            *error = path + ": " + SystemError(err);
        }
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *error = path + ": " + SystemError(errno);
        ::close(fd);
        return -1;
    }
    const std::string why = UntrustedFolder(st);
    if (!why.empty()) {
        *error = path + ": " + why;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Only names the folder; OpenPrivateFolder makes it. For user 1000, with "/run/user" and "/tmp"
// passed in, the result is "/run/user/1000/vel", or "/tmp/vel-1000" if the runtime folder is
// missing, another user's or open to others. Copies must come to the same answer to meet at one
// lock.
std::string SingleCopyFolder(const std::string& runUser, const std::string& tmp) {
    const std::string uid = std::to_string(geteuid());
    // The runtime folder the system makes for each user at login (the usual $XDG_RUNTIME_DIR,
    // found here without the environment, which another session may set otherwise).
    const std::string runtime = runUser + "/" + uid;
    struct stat st;
    if (::lstat(runtime.c_str(), &st) == 0 && UntrustedFolder(st).empty()) return runtime + "/vel";
    return tmp + "/vel-" + uid;
}

// Built from device and inode, so that two paths to one folder, through a link for instance, give
// the same name. Device 0x801 and inode 0x1a2b become "game-801-1a2b". An empty result means
// failure, with *error set.
std::string InstanceName(const std::string& gameFolder, std::string* error) {
    struct stat st;
    if (::stat(gameFolder.c_str(), &st) != 0) {
        *error = gameFolder + ": " + SystemError(errno);
        return std::string();
    }
    char name[64];
    std::snprintf(name, sizeof name, "game-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

CInstanceLock::~CInstanceLock() {
    // m_dir is held only together with m_fd, so an object that did not get the lock has nothing to
    // let go.
    if (m_fd < 0) return;
    // Gone before the lock is let go: a copy that opened it meanwhile finds, once it has the lock,
    // that the file is no longer the one of that name, and opens that one instead.
    ::unlinkat(m_dir, m_lockName.c_str(), 0);
    ::close(m_fd);
    ::close(m_dir);
}

// The lock is a flock on a file in folder and lasts while its descriptor is open, so the system
// drops it even after a crash. Acquired and Busy both leave the socket's path in m_socketPath;
// Failed sets *error and leaves the members alone. An object that already holds a lock returns at
// once without looking at the arguments.
CInstanceLock::Result CInstanceLock::Acquire(const std::string& folder, const std::string& name,
                                             std::string* error) {
    if (m_fd >= 0) return Result::Acquired;
    const int dir = OpenPrivateFolder(folder, error);
    if (dir < 0) return Result::Failed;
    const std::string lockName = name + ".lock";
    const std::string lockPath = folder + "/" + lockName;
    const std::string socketPath = folder + "/" + name + ".sock";
    std::string why;
    // Bounded, since a retry happens only when the file was removed or replaced just then; why
    // stays empty only if all the tries went that way.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // No blocking open either: nothing but a regular file is used.
        const int fd = ::openat(dir, lockName.c_str(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            why = err == ELOOP ? std::string("a symbolic link") : SystemError(err);
            break;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            why = "not a regular file";
            ::close(fd);
            break;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved before close can change errno. EWOULDBLOCK alone means that another holds the
            // lock; any other error is a failure.
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) {
                ::close(dir);
                m_socketPath = socketPath;
                return Result::Busy;
            }
            why = SystemError(err);
            break;
        }
        // The holder before may have removed the file between the open and the lock.
        struct stat now;
        // Without this test one copy could lock the removed file while another locks a new one of
        // the same name, and both would count as first. The comparison holds because an inode
        // number is not given out again while fd keeps the old file open. The next try opens or
        // makes the file that bears the name now.
        if (::fstatat(dir, lockName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_dir = dir;
        m_lockName = lockName;
        m_socketPath = socketPath;
        return Result::Acquired;
    }
    *error = lockPath + ": " +
             (why.empty() ? std::string("replaced again and again while being locked") : why);
    ::close(dir);
    return Result::Failed;
}
