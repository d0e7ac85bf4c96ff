// One running copy of the game per game folder: vel itself, on Qt's offscreen platform.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/Startup.h"
#include "tests/replay/ReplayGame.h"

namespace {

const char* kScript = "I{G\"BG01.BMP\"}P\"one\"W0X";
// "GAME END" tells that the game runs: a copy prints it after taking the lock and listening.
const char* kEndsAtOnce = "I{G\"BG01.BMP\"}P\"one\"X";

// A runtime folder of the test's own, as a session would set it; the lock does not depend on it.
struct Runtime {
    TempDir dir;
    std::string Path() const { return dir.path().substr(0, dir.path().size() - 1); }
    std::string Env() const {
        return "XDG_RUNTIME_DIR=" + ShellQuote(Path()) +
               " XDG_CONFIG_HOME=" + ShellQuote(Path() + "/config") +
               " XDG_DATA_HOME=" + ShellQuote(Path() + "/data") +
               " QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null ";
    }
};

// Where the copies of this user keep the lock and socket of a game folder.
std::string Instance(const std::string& gameRoot) {
    std::string error;
    const std::string name = InstanceName(gameRoot, &error);
    EXPECT_FALSE(name.empty()) << error;
    return SingleCopyFolder() + "/" + name;
}

// Removes the lock and socket files that a copy of the game stopped by the test leaves behind;
// made before that copy starts, so that it goes after it. The names come from the folder's
// device and inode, which a later folder may be given again: files an earlier copy killed
// elsewhere left under the same names go first, or the test would take them for its own copy's.
class LeftBehind {
  public:
    explicit LeftBehind(const std::string& gameRoot) : m_instance(Instance(gameRoot)) { Remove(); }
    ~LeftBehind() { Remove(); }

  private:
    void Remove() const {
        std::remove((m_instance + ".lock").c_str());
        std::remove((m_instance + ".sock").c_str());
    }
    std::string m_instance;
};

// vel running in the background until the object goes, its standard output and error in
// `log` of the runtime folder. `inChild` runs in the new process before vel starts; when it
// fails, the process ends with status 77.
class Running {
  public:
    Running(const Runtime& runtime, const std::string& root, const std::string& xdgRuntime = "",
            const std::function<bool()>& inChild = nullptr, const std::string& log = "first.log") {
        m_pid = fork();
        if (m_pid == 0) {
            setenv("XDG_RUNTIME_DIR", (xdgRuntime.empty() ? runtime.Path() : xdgRuntime).c_str(),
                   1);
            setenv("XDG_CONFIG_HOME", (runtime.Path() + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (runtime.Path() + "/data").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            const std::string path = runtime.dir.path() + log;
            freopen(path.c_str(), "w", stdout);
            dup2(fileno(stdout), fileno(stderr));  // one file offset: the lines keep their order
            if (inChild && !inChild()) _exit(77);
            execl(VEL_GAME_EXE, "vel", "--root", root.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Running() {
        if (m_pid <= 0 || !Alive()) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    bool Alive() {
        if (m_pid <= 0 || m_status >= 0) return false;
        int raw = 0;
        if (waitpid(m_pid, &raw, WNOHANG) == 0) return true;
        m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
        return false;
    }
    // The exit status once the process has ended (128 for a signal), else -1.
    int Status() {
        Alive();
        return m_status;
    }

  private:
    pid_t m_pid = -1;
    int m_status = -1;
};

bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 200; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool WaitForFile(const std::string& path) {
    return WaitFor([&] { return std::filesystem::exists(path); });
}

// Waits until the file at `path` holds `text`.
bool WaitForText(const std::string& path, const std::string& text) {
    return WaitFor([&] {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str().find(text) != std::string::npos;
    });
}

TEST(SecondCopy, BringsTheFirstForwardAndLeaves) {
    Runtime runtime;
    ReplayGame game(kScript), other(kScript);
    const LeftBehind files(game.Root()), otherFiles(other.Root());
    Running first(runtime, game.Root());
    ASSERT_TRUE(WaitForFile(Instance(game.Root()) + ".sock")) << runtime.dir.Read("first.log");

    const auto begin = std::chrono::steady_clock::now();
    const ReplayResult second =
        RunCommandLine(runtime.Env() + "timeout 20 " + ShellQuote(VEL_GAME_EXE) + " --root " +
                           ShellQuote(game.Root() + "."),  // the same folder, spelt otherwise
                       runtime.dir.path());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("Could not find"), std::string::npos) << second.err;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    EXPECT_TRUE(first.Alive());

    // Another game folder is another game.
    Running third(runtime, other.Root());
    EXPECT_TRUE(WaitForFile(Instance(other.Root()) + ".sock"));
    EXPECT_TRUE(third.Alive());
}

// A connection to the first copy's socket, or -1.
int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// The socket is this user's alone; a connection that sends what no copy sends is let go, one
// that sends nothing is kept waiting, and neither keeps the first copy from answering the next.
TEST(SecondCopy, OnlyItsOwnRequestIsAnswered) {
    Runtime runtime;
    ReplayGame game(kScript);
    const LeftBehind files(game.Root());
    Running first(runtime, game.Root());
    const std::string socketPath = Instance(game.Root()) + ".sock";
    ASSERT_TRUE(WaitForFile(socketPath)) << runtime.dir.Read("first.log");
    struct stat st {};
    ASSERT_EQ(stat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;

    const int silent = ConnectTo(socketPath);
    const int noisy = ConnectTo(socketPath);
    ASSERT_GE(silent, 0);
    ASSERT_GE(noisy, 0);
    const std::string junk = "hello\n" + std::string(300, 'x');
    ASSERT_EQ(send(noisy, junk.data(), junk.size(), MSG_NOSIGNAL), ssize_t(junk.size()));
    // The first copy closes the noisy connection without an answer.
    timeval wait{5, 0};
    setsockopt(noisy, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    const ssize_t got = recv(noisy, &byte, 1, 0);
    const int why = errno;
    EXPECT_TRUE(got == 0 || (got < 0 && why == ECONNRESET)) << got << " " << std::strerror(why);
    close(noisy);

    const ReplayResult second =
        RunCommandLine(runtime.Env() + "timeout 20 " + ShellQuote(VEL_GAME_EXE) + " --root " +
                           ShellQuote(game.Root()),
                       runtime.dir.path());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(first.Alive());
    close(silent);
}

// The second copy finds the first though its environment differs from the first's, though the
// first's runtime folder is too deep for a socket path (107 bytes), and under another name.
TEST(SecondCopy, FindsTheFirstWhateverItsEnvironmentOrName) {
    Runtime runtime;
    ReplayGame game(kEndsAtOnce);
    const std::string deep = runtime.dir.path() + std::string(110, 'd');
    std::filesystem::create_directory(deep);
    const LeftBehind files(game.Root());
    Running first(runtime, game.Root(), deep);
    // The first copy holds the lock and listens before its first scene runs.
    ASSERT_TRUE(WaitForText(runtime.dir.path() + "first.log", "GAME END"))
        << runtime.dir.Read("first.log");

    const std::string renamed = runtime.dir.path() + "lantern";
    std::error_code linked;
    std::filesystem::create_hard_link(VEL_GAME_EXE, renamed, linked);
    if (linked) std::filesystem::copy_file(VEL_GAME_EXE, renamed);
    const std::string offscreen = "QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null ";
    struct Case {
        const char* what;
        std::string env;
        std::string program;
    };
    const Case cases[] = {
        {"the first's runtime folder", "XDG_RUNTIME_DIR=" + ShellQuote(deep) + " " + offscreen,
         VEL_GAME_EXE},
        {"another runtime folder", runtime.Env(), VEL_GAME_EXE},
        {"no runtime folder", "env -u XDG_RUNTIME_DIR " + offscreen, VEL_GAME_EXE},
        {"another name", runtime.Env(), renamed},
    };
    for (const Case& c : cases) {
        // A copy that missed the first would run a second game; it is stopped after a while.
        const ReplayResult second = RunCommandLine(
            c.env + "timeout 20 " + ShellQuote(c.program) + " --root " + ShellQuote(game.Root()),
            runtime.dir.path());
        EXPECT_EQ(second.status, 0) << c.what << "\n" << second.err;
        EXPECT_EQ(second.out, "") << c.what;  // no second game
        EXPECT_EQ(second.err, "") << c.what;
    }
    EXPECT_TRUE(first.Alive());
}

// vel in a mount namespace of its own, where `planted` is seen in the place of the per-user
// folder `folder`. False when the system gives no such namespace to this user.
bool SeePlantedFolder(const std::string& planted, const std::string& folder) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        const std::string uidMap = std::to_string(uid) + " " + std::to_string(uid) + " 1";
        const std::string gidMap = std::to_string(gid) + " " + std::to_string(gid) + " 1";
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uidMap;
        std::ofstream("/proc/self/gid_map") << gidMap;
    } else if (unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Nothing mounted here may reach the rest of the system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount(planted.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Another user made the per-user folder first, open to all, and holds the game folder's lock in
// it: the game does not trust the folder, says so, and runs without the check for a second copy.
TEST(SecondCopy, RunsWithoutTheCheckWhenItsFolderCannotBeTrusted) {
    Runtime runtime;
    ReplayGame game(kEndsAtOnce);
    const std::string planted = runtime.dir.path() + "planted";
    ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
    ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
    std::string error;
    const std::string name = InstanceName(game.Root(), &error);
    ASSERT_FALSE(name.empty()) << error;
    const int squat =
        open((planted + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(squat, 0);
    ASSERT_EQ(flock(squat, LOCK_EX | LOCK_NB), 0);
    // The real folder, the mount point, is as the game would make it.
    const std::string folder = SingleCopyFolder();
    ASSERT_TRUE(mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) << folder;

    Running vel(runtime, game.Root(), "", [&] { return SeePlantedFolder(planted, folder); });
    ASSERT_TRUE(WaitFor([&] {
        return vel.Status() >= 0 ||
               runtime.dir.Read("first.log").find("GAME END") != std::string::npos;
    })) << runtime.dir.Read("first.log");
    close(squat);
    if (vel.Status() == 77) GTEST_SKIP() << "no mount namespace for this user here";
    const std::string log = runtime.dir.Read("first.log");
    EXPECT_TRUE(vel.Alive()) << log;
    // The platform's own chatter may follow.
    EXPECT_EQ(log.substr(0, log.find("GAME END\n") + 9),
              "vel: " + folder +
                  ": other users can enter it (mode 0777, not 0700); running without the check "
                  "for a second copy\nGAME END\n");
}

TEST(SecondCopy, SaysSoWhenTheFirstDoesNotAnswer) {
    Runtime runtime;
    ReplayGame game(kScript);
    // The lock is taken, but nobody listens.
    CInstanceLock lock;
    std::string error;
    std::string name = InstanceName(game.Root(), &error);
    ASSERT_EQ(lock.Acquire(SingleCopyFolder(), name, &error), CInstanceLock::Result::Acquired)
        << error;
    const ReplayResult second =
        RunCommandLine(runtime.Env() + "timeout 20 " + ShellQuote(VEL_GAME_EXE) + " --root " +
                           ShellQuote(game.Root()),
                       runtime.dir.path());
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("Could not find previous instance main window!"), std::string::npos)
        << second.err;
}

TEST(SecondCopy, OptionsOfTheGame) {
    Runtime runtime;
    const std::string vel = runtime.Env() + ShellQuote(VEL_GAME_EXE);
    const ReplayResult version = RunCommandLine(vel + " --version", runtime.dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Vel Version 1.0\n");
    const ReplayResult help = RunCommandLine(vel + " --help", runtime.dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vel ", 0), 0u) << help.out;
    const ReplayResult bad = RunCommandLine(vel + " --fullscreen", runtime.dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("usage: vel "), std::string::npos) << bad.err;
}

// Where nobody could see a folder chooser (Qt's offscreen platform), a start without a game says
// so and ends, rather than wait for an answer that never comes.
TEST(SecondCopy, WithoutAGameAndWhereNobodySeesTheWindowTheGameSaysSoAndEnds) {
    Runtime runtime;
    const std::string bin = runtime.dir.path() + "bin/";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(VEL_GAME_EXE, bin + "vel");
    std::filesystem::permissions(bin + "vel", std::filesystem::perms::owner_all);
    const ReplayResult r =
        RunCommandLine(runtime.Env() + "timeout 20 " + ShellQuote(bin + "vel"), runtime.dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vel: the game folder " + bin +
                         " cannot be opened: it holds no game (no script file IPTXT.DAT); name one "
                         "with --root\n");
}

TEST(SecondCopy, WithoutADisplayTheGameSaysHowToPlayAndEnds) {
    Runtime runtime;
    const ReplayResult r =
        RunCommandLine("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=" +
                           ShellQuote(runtime.Path()) + " " + ShellQuote(VEL_GAME_EXE) +
                           " --root " + ShellQuote(VEL_DEMO_GAME_DIR),
                       runtime.dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "vel: there is no display to open the window on (neither DISPLAY nor "
              "WAYLAND_DISPLAY is set); play headlessly with vel-replay (vel-replay --help), or on "
              "a virtual display with xvfb-run -a vel\n");
    // --help and --version need no display.
    const std::string bare =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + ShellQuote(VEL_GAME_EXE);
    EXPECT_EQ(RunCommandLine(bare + " --version", runtime.dir.path()).status, 0);
    EXPECT_EQ(RunCommandLine(bare + " --help", runtime.dir.path()).status, 0);
}

}  // namespace
