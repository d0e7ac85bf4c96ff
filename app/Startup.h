// What the program settles before any window exists: its options, its folders, the optical disc
// and the lock that keeps a second copy from running the same game folder.
#pragma once

#include <string>
#include <vector>

class CVelApp;

enum class VelProgram {
    Game,    // vel: the game in a window
    Replay,  // vel-replay: the game headless, driven by an events file
};

struct VelOptions {
    std::string root;  // -r / --root; empty: the executable's folder
    bool help = false;
    bool version = false;
    bool audio = false;     // vel-replay --audio
    bool dev = false;       // vel --dev: the development menu
    bool textHook = false;  // --text-hook: each new page goes to the clipboard
    std::string events;     // vel-replay's events file
};

enum class VelParse {
    Run,
    Help,
    Version,
    Error,
};

// Parses the arguments after the program name. On Error, *error says what is wrong.
VelParse ParseOptions(VelProgram program, const std::vector<std::string>& args, VelOptions* out,
                      std::string* error);
std::string Usage(VelProgram program);
constexpr const char* kVersionText = "Vel Version 1.0";

// The running executable's full path (/proc/self/exe), or `fallback` when the system does not say.
std::string ExecutablePath(const std::string& fallback);
// The folder part of a path, ending in "/": "/opt/vel/vel" gives "/opt/vel/"; a bare name "./".
std::string FolderOf(const std::string& path);
// The last component of a path: "/opt/vel/vel" gives "vel".
std::string BaseNameOf(const std::string& path);

// A field of the mount table with its octal escapes (\040 for a blank, \011, \012, \134) undone.
std::string DecodeMountField(const std::string& field);
// The mount point, ending in "/", of the first iso9660 or udf file system listed in the mount
// table at `mountTable`, or an empty string when there is none or the table cannot be read.
std::string FindOpticalDisc(const std::string& mountTable);

// Sets the folders of `app`: the game folder is `root` when given, else the folder of `exePath`;
// data and sound folders below it; the optical disc from `mountTable`.
void SetUpFolders(CVelApp& app, const std::string& exePath, const std::string& root,
                  const std::string& mountTable = "/proc/self/mounts");

// The folder of the per-user runtime files: $XDG_RUNTIME_DIR, else /tmp.
std::string RuntimeDir();
// The name shared by the lock file and the local socket of one game folder: the executable's
// name and a hash of the folder's canonical path, e.g. "vel-3f9a0c12d4e5b678".
std::string InstanceName(const std::string& exeName, const std::string& gameFolder);

// An exclusive advisory lock (flock) on a file, held until the object goes or the process ends.
class CInstanceLock {
  public:
    enum class Result {
        Acquired,
        Busy,    // another process holds it
        Failed,  // the file cannot be opened or locked; *error says why
    };
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    Result Acquire(const std::string& path, std::string* error);

  private:
    int m_fd = -1;
};
