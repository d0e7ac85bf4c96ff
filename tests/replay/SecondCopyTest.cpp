// One running copy of the game per game folder: vel itself, on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/Startup.h"
#include "tests/replay/ReplayGame.h"

namespace {

const char* kScript = "I{G\"BG01.BMP\"}P\"one\"W0X";

// A private runtime folder, so that the test meets no copy of the game but its own.
struct Runtime {
    TempDir dir;
    std::string Path() const { return dir.path().substr(0, dir.path().size() - 1); }
    std::string Instance(const std::string& gameRoot) const {
        return Path() + "/" + InstanceName(BaseNameOf(VEL_GAME_EXE), gameRoot);
    }
    std::string Env() const {
        return "XDG_RUNTIME_DIR=" + ShellQuote(Path()) +
               " XDG_CONFIG_HOME=" + ShellQuote(Path() + "/config") +
               " XDG_DATA_HOME=" + ShellQuote(Path() + "/data") +
               " QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null ";
    }
};

// vel running in the background until the object goes.
class Running {
  public:
    Running(const Runtime& runtime, const std::string& root) {
        m_pid = fork();
        if (m_pid == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
            setenv("XDG_CONFIG_HOME", (runtime.Path() + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (runtime.Path() + "/data").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            const std::string log = runtime.dir.path() + "first.log";
            freopen(log.c_str(), "w", stdout);
            freopen(log.c_str(), "a", stderr);
            execl(VEL_GAME_EXE, "vel", "--root", root.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Running() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    bool Alive() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

  private:
    pid_t m_pid = -1;
};

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(SecondCopy, BringsTheFirstForwardAndLeaves) {
    Runtime runtime;
    ReplayGame game(kScript), other(kScript);
    Running first(runtime, game.Root());
    ASSERT_TRUE(WaitForFile(runtime.Instance(game.Root()) + ".sock"))
        << runtime.dir.Read("first.log");

    const auto begin = std::chrono::steady_clock::now();
    const ReplayResult second =
        RunCommandLine(runtime.Env() + ShellQuote(VEL_GAME_EXE) + " --root " +
                           ShellQuote(game.Root() + "."),  // the same folder, spelt otherwise
                       runtime.dir.path());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("Could not find"), std::string::npos) << second.err;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    EXPECT_TRUE(first.Alive());

    // Another game folder is another game.
    Running third(runtime, other.Root());
    EXPECT_TRUE(WaitForFile(runtime.Instance(other.Root()) + ".sock"));
    EXPECT_TRUE(third.Alive());
}

TEST(SecondCopy, SaysSoWhenTheFirstDoesNotAnswer) {
    Runtime runtime;
    ReplayGame game(kScript);
    // The lock is taken, but nobody listens.
    CInstanceLock lock;
    std::string error;
    ASSERT_EQ(lock.Acquire(runtime.Instance(game.Root()) + ".lock", &error),
              CInstanceLock::Result::Acquired)
        << error;
    const ReplayResult second = RunCommandLine(
        runtime.Env() + ShellQuote(VEL_GAME_EXE) + " --root " + ShellQuote(game.Root()),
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

}  // namespace
