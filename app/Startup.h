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
    std::string root;  // -r / --root, or --demo's folder; empty: the executable's folder
    bool help = false;
    bool version = false;
    bool audio = false;     // vel-replay --audio
    bool dev = false;       // vel --dev: the development menu
    bool textHook = false;  // --text-hook: each new page goes to the clipboard
    std::string events;     // vel-replay's events file
    std::string saveDir;    // --save-dir: the folder of the save file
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
// The demo game installed with the program: PREFIX/share/vel/demo for PREFIX/bin/vel.
std::string InstalledDemoFolder(const std::string& exePath);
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

// Whether this user may make a new file in the game folder `gameRoot` and, when it holds a save
// file, write that file, as the system judges it (a read-only mount refuses even root).
bool GameFolderWritable(const std::string& gameRoot);

// Where the save file of the game folder `gameRoot` lives.
struct VelSaveFolder {
    std::string dir;    // ending in "/"; empty: the game folder
    std::string note;   // what to say on standard error at start (lines); empty: nothing
    std::string error;  // why the program cannot start (the named folder is unusable); else empty
};
// `named` is the folder of --save-dir, or empty; `userDir` the player's folder of the game
// (UserDataDir). Saves stay where they were begun: a save file in `userDir` is used even once the
// game folder can be written again. A folder taken instead of the game folder that holds no save
// file yet gets a copy of the game folder's.
VelSaveFolder ChooseSaveFolder(const std::string& gameRoot, const std::string& userDir,
                               const std::string& named,
                               bool (*writable)(const std::string&) = GameFolderWritable);
// Copies the save file `from` to "SVDAT.SAV" in `dir`, complete or not at all, and never over a
// file that is there. Empty when done, else why not.
std::string CopySaveFile(const std::string& from, const std::string& dir);
// ChooseSaveFolder for `app` (its game folder set), its note written to standard error after
// "`program`: ". False, with the error written, when the program cannot start.
bool SetUpSaveFolder(CVelApp& app, const std::string& named, const char* program);

// Why `root`, named by --root, cannot be the game folder ("no such folder", "not a folder", or
// the system's description of the error, "File name too long" say); empty when it can.
std::string GameFolderProblem(const std::string& root);
// GameFolderProblem, or that `root` holds no game: "it holds no game (no script file IPTXT.DAT)".
// A folder the player names or chooses that holds no script is no game at all: that is what to
// say, rather than the script's own message for a game that lost it.
std::string GameProblem(const std::string& root);

// The per-user folder of the single-copy locks and sockets, found from the user id alone, so that
// every copy of one user finds the same folder whatever its environment or its name: "vel" in
// the user's runtime folder `runUser`/UID when the system keeps one that only the user can
// enter, else `tmp`/vel-UID. It is not made, nor its own owner and mode checked, here.
std::string SingleCopyFolder(const std::string& runUser = "/run/user",
                             const std::string& tmp = "/tmp");
// The name shared by the lock file and the local socket of one game folder, from the folder's
// own identity (its device and inode), so that every path to it, a symbolic link or a bind
// mount, gives the same name: e.g. "game-803-1a2b3c". Empty, with *error, when the folder cannot
// be looked at.
std::string InstanceName(const std::string& gameFolder, std::string* error);

// An exclusive advisory lock (flock) on a file of the per-user folder, held until the object goes
// (which removes the file) or the process ends.
class CInstanceLock {
  public:
    enum class Result {
        Acquired,
        Busy,    // another process holds it; it listens at SocketPath()
        Failed,  // the folder cannot be trusted, or the lock cannot be taken; *error says why
    };
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock `name`.lock in `folder`. The folder is made (mode 0700) when it is missing;
    // it must be a real folder (not a symbolic link) of this user that no other user can enter,
    // and the lock a regular file in it, opened without following a link.
    Result Acquire(const std::string& folder, const std::string& name, std::string* error);
    // Where the holder of the lock listens: `name`.sock in the folder. Set by Acquire unless it
    // failed.
    const std::string& SocketPath() const { return m_socketPath; }

  private:
    int m_fd = -1;
    int m_dir = -1;
    std::string m_lockName;
    std::string m_socketPath;
};
