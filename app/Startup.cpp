#include "app/Startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/Files.h"
#include "engine/VelApp.h"

VelParse ParseOptions(VelProgram program, const std::vector<std::string>& args, VelOptions* out,
                      std::string* error) {
    *out = VelOptions();
    bool help = false, version = false, rootSeen = false, onlyFiles = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "-r" || a == "--root" || a.rfind("--root=", 0) == 0) {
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
        return "usage: vel [-r DIR | --root DIR] [--dev]\n"
               "\n"
               "Runs the game of DIR, or of the program's own folder.\n"
               "  -r, --root DIR  the game folder (script, save file, data/ and sound/)\n"
               "  --dev           adds the menu for script authors: reload the plain script\n"
               "                  \"IP_TEXT.TXT\" (F5), which starts it from its beginning\n"
               "  --text-hook     puts each new page on the clipboard, for this run\n"
               "  --help          this text\n"
               "  --version       the program's version\n";
    }
    return "usage: vel-replay [--root DIR] [--audio] EVENTS\n"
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
           "                   57634 (copy the page), 32790 (page to the clipboard), 32791\n"
           "                   (read aloud), 32792 (settings; answered 1 or 2)\n"
           "  resize W H       the view's client area becomes W x H\n"
           "  shot FILE        the client area as last painted, as PNG\n"
           "  state FILE       the game state as JSON (- for standard output)\n"
           "  print FILE       the next print job writes FILE (PDF) instead of the printer\n"
           "  echo TEXT        TEXT on standard output\n"
           "'#' at the start of a word begins a comment. What the game would put on the\n"
           "clipboard or read aloud is printed as 'Clipboard: TEXT' or 'Say: TEXT' (TEXT as a\n"
           "JSON string). The settings are the defaults; the player's file is not read.\n"
           "  -r, --root DIR  the game folder\n"
           "  --audio         play the sound on the audio device (default: record it silently)\n"
           "  --text-hook     put each new page on the clipboard\n"
           "Exit status: 0 at the end of the events, 2 for a bad events line, 3 for a dialog\n"
           "without an answer, 4 for answers left over; the game's own status when it ends.\n";
}

std::string ExecutablePath(const std::string& fallback) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fallback;
    return std::string(buf, size_t(n));
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DecodeMountField(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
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

std::string RuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir && access(dir, W_OK | X_OK) == 0) {
        std::string d(dir);
        while (d.size() > 1 && d.back() == '/')
            d.pop_back();
        return d;
    }
    return "/tmp";
}

std::string InstanceName(const std::string& exeName, const std::string& gameFolder) {
    // The same folder reached by another spelling (a symbolic link, "./", a trailing slash) must
    // give the same name.
    std::string canonical = gameFolder;
    if (char* real = realpath(gameFolder.c_str(), nullptr)) {
        canonical = real;
        std::free(real);
    }
    while (canonical.size() > 1 && canonical.back() == '/')
        canonical.pop_back();
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : canonical) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    std::string name = exeName.empty() ? std::string("vel") : exeName;
    return name + "-" + hex;
}

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0) close(m_fd);
}

CInstanceLock::Result CInstanceLock::Acquire(const std::string& path, std::string* error) {
    if (m_fd >= 0) return Result::Acquired;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = path + ": " + SystemError(errno);
        return Result::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) return Result::Busy;
        *error = path + ": " + SystemError(err);
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}
