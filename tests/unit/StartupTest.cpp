// Start-up before any window: options, folders, the optical disc and the single-copy lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/Startup.h"
#include "engine/VelApp.h"
#include "tests/support/Fakes.h"

namespace {

TEST(StartupFolders, FollowTheExecutable) {
    CVelApp app;
    TempDir none;  // an empty mount table: no disc
    none.Write("mounts", "");
    SetUpFolders(app, "/opt/lantern/vel", "", none.path() + "mounts");
    EXPECT_EQ(app.m_exeDir, "/opt/lantern/");
    EXPECT_EQ(app.m_dataDir, "/opt/lantern/data/");
    EXPECT_EQ(app.m_soundDir, "/opt/lantern/sound/");
    EXPECT_EQ(app.m_cdRoot, "");
}

TEST(StartupFolders, RootReplacesTheExecutablesFolderAndKeepsTheCaseOfItsFolders) {
    TempDir game;
    game.Write("DATA/gra.mbm", "x");
    game.Write("Sound/a.wav", "x");
    game.Write("mounts", "");
    const std::string root = game.path().substr(0, game.path().size() - 1);  // no final "/"
    CVelApp app;
    SetUpFolders(app, "/opt/lantern/vel", root, game.path() + "mounts");
    EXPECT_EQ(app.m_exeDir, game.path());
    EXPECT_EQ(app.m_dataDir, game.path() + "DATA/");
    EXPECT_EQ(app.m_soundDir, game.path() + "Sound/");
}

TEST(StartupFolders, PathsSplitIntoFolderAndName) {
    EXPECT_EQ(FolderOf("/a/b/vel"), "/a/b/");
    EXPECT_EQ(FolderOf("/vel"), "/");
    EXPECT_EQ(FolderOf("vel"), "./");
    EXPECT_EQ(BaseNameOf("/a/b/vel-replay"), "vel-replay");
    EXPECT_EQ(BaseNameOf("vel"), "vel");
}

TEST(StartupFolders, TheInstalledDemoIsBesideTheProgramsFolder) {
    EXPECT_EQ(InstalledDemoFolder("/usr/bin/vel"), "/usr/share/vel/demo");
    EXPECT_EQ(InstalledDemoFolder("/home/a/.local/bin/vel-replay"),
              "/home/a/.local/share/vel/demo");
    EXPECT_EQ(InstalledDemoFolder("/vel"), "/share/vel/demo");
    EXPECT_EQ(InstalledDemoFolder("bin/vel"), "./share/vel/demo");
    EXPECT_EQ(InstalledDemoFolder("vel"), "../share/vel/demo");

    // Both programs take it, in place of --root.
    const std::string demo = InstalledDemoFolder(ExecutablePath(""));
    VelOptions o;
    std::string error;
    EXPECT_EQ(ParseOptions(VelProgram::Game, {"--demo", "--dev"}, &o, &error), VelParse::Run);
    EXPECT_EQ(o.root, demo);
    EXPECT_TRUE(o.dev);
    EXPECT_EQ(ParseOptions(VelProgram::Replay, {"--demo", "ev.txt"}, &o, &error), VelParse::Run);
    EXPECT_EQ(o.root, demo);
    EXPECT_EQ(o.events, "ev.txt");
    for (const std::vector<std::string>& twice :
         {std::vector<std::string>{"--demo", "-r", "/g"}, {"--root=/g", "--demo"}}) {
        EXPECT_EQ(ParseOptions(VelProgram::Game, twice, &o, &error), VelParse::Error);
        EXPECT_EQ(error, "the game folder is given twice");
    }
}

TEST(StartupFolders, TheExecutablePathIsThisProcesssOwn) {
    const std::string path = ExecutablePath("fallback");
    EXPECT_NE(path, "fallback");
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(OpticalDisc, FirstIsoOrUdfMountWinsWithItsEscapesUndone) {
    TempDir dir;
    dir.Write("mounts",
              "sysfs /sys sysfs rw,nosuid 0 0\n"
              "/dev/sda1 / ext4 rw,relatime 0 0\n"
              "\n"
              "garbage\n"
              "/dev/sr0 /media/me/LANTERN\\040SEASONS iso9660 ro,nosuid 0 0\n"
              "/dev/sr1 /media/me/second udf ro 0 0\n");
    EXPECT_EQ(FindOpticalDisc(dir.path() + "mounts"), "/media/me/LANTERN SEASONS/");

    dir.Write("udf", "/dev/sda1 / ext4 rw 0 0\n/dev/sr1 /mnt/disc/ udf ro 0 0\n");
    EXPECT_EQ(FindOpticalDisc(dir.path() + "udf"), "/mnt/disc/");

    // A file system type that only contains the name does not count.
    dir.Write("nodisc", "/dev/sda1 / ext4 rw 0 0\nfoo /mnt/x fuse.iso9660 ro 0 0\n");
    EXPECT_EQ(FindOpticalDisc(dir.path() + "nodisc"), "");
    EXPECT_EQ(FindOpticalDisc(dir.path() + "missing"), "");

    CVelApp app;
    SetUpFolders(app, "/opt/lantern/vel", "", dir.path() + "mounts");
    EXPECT_EQ(app.m_cdRoot, "/media/me/LANTERN SEASONS/");
}

TEST(OpticalDisc, MountFieldEscapes) {
    struct Case {
        const char* field;
        const char* decoded;
    };
    const Case cases[] = {
        {"/plain", "/plain"},
        {"/a\\040b", "/a b"},
        {"/tab\\011x\\012y", "/tab\tx\ny"},
        {"/back\\134slash", "/back\\slash"},
        {"/short\\04", "/short\\04"},  // cut off: kept as written
        {"/not\\999", "/not\\999"},    // not octal
        {"\\040", " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMountField(c.field), c.decoded) << c.field;
}

TEST(Options, Table) {
    struct Case {
        VelProgram program;
        std::vector<std::string> args;
        VelParse result;
        std::string root;
        std::string events;
        bool audio;
        bool dev = false;
    };
    const VelProgram G = VelProgram::Game, R = VelProgram::Replay;
    const Case cases[] = {
        {G, {}, VelParse::Run, "", "", false},
        {G, {"-r", "/games/ls"}, VelParse::Run, "/games/ls", "", false},
        {G, {"--root", "rel/dir"}, VelParse::Run, "rel/dir", "", false},
        {G, {"--root=/x"}, VelParse::Run, "/x", "", false},
        {G, {"--help"}, VelParse::Help, "", "", false},
        {G, {"-r", "/x", "--version"}, VelParse::Version, "/x", "", false},
        {G, {"--bogus"}, VelParse::Error, "", "", false},
        {G, {"-r"}, VelParse::Error, "", "", false},
        {G, {"--root="}, VelParse::Error, "", "", false},
        {G, {"-r", "/a", "-r", "/b"}, VelParse::Error, "", "", false},
        {G, {"file.txt"}, VelParse::Error, "", "", false},
        {G, {"--audio"}, VelParse::Error, "", "", false},  // the replay's option only
        {G, {"--dev", "-r", "/g"}, VelParse::Run, "/g", "", false, true},
        {R, {"--dev", "ev.txt"}, VelParse::Error, "", "", false},  // the game's option only
        {R, {"ev.txt"}, VelParse::Run, "", "ev.txt", false},
        {R, {"--root", "/g", "--audio", "ev.txt"}, VelParse::Run, "/g", "ev.txt", true},
        {R, {"--", "-odd-name"}, VelParse::Run, "", "-odd-name", false},
        {R, {}, VelParse::Error, "", "", false},
        {R, {"a", "b"}, VelParse::Error, "", "", false},
        {R, {"--help"}, VelParse::Help, "", "", false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        VelOptions o;
        std::string error;
        const VelParse result = ParseOptions(c.program, c.args, &o, &error);
        EXPECT_EQ(result, c.result) << joined;
        if (result == VelParse::Error) {
            EXPECT_FALSE(error.empty()) << joined;
            continue;
        }
        EXPECT_EQ(o.root, c.root) << joined;
        EXPECT_EQ(o.events, c.events) << joined;
        EXPECT_EQ(o.audio, c.audio) << joined;
        EXPECT_EQ(o.dev, c.dev) << joined;
    }
}

TEST(GameFolder, ANamedFolderThatCannotBeUsedIsToldWhy) {
    TempDir dir;
    dir.Write("game/IPTXT.DAT", "x");
    std::filesystem::create_directory_symlink(dir.path() + "game", dir.path() + "link");
    struct Case {
        std::string root;
        std::string problem;
    };
    const Case cases[] = {
        {dir.path() + "game", ""},
        {dir.path() + "game/", ""},
        {dir.path() + "link", ""},
        {dir.path() + "missing", "no such folder"},
        {dir.path() + "game/IPTXT.DAT", "not a folder"},
        {dir.path() + "game/IPTXT.DAT/x", "Not a directory"},
        {dir.path() + std::string(300, 'x'), "File name too long"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameFolderProblem(c.root), c.problem) << c.root;
}

TEST(SingleCopy, OneNamePerGameFolderWhateverItsSpelling) {
    TempDir dir;
    dir.Write("game/x", "");
    dir.Write("other/x", "");
    const std::string game = dir.path() + "game";
    std::filesystem::create_directory_symlink(game, dir.path() + "link");

    std::string error;
    const std::string name = InstanceName(game, &error);
    ASSERT_FALSE(name.empty()) << error;
    EXPECT_EQ(InstanceName(game + "/", &error), name);
    EXPECT_EQ(InstanceName(dir.path() + "link/", &error), name);
    EXPECT_EQ(InstanceName(dir.path() + "other/../game", &error), name);
    EXPECT_NE(InstanceName(dir.path() + "other", &error), name);
    // The folder's identity, not its path: a folder moved elsewhere keeps its name.
    std::filesystem::rename(game, dir.path() + "moved");
    EXPECT_EQ(InstanceName(dir.path() + "moved", &error), name);

    EXPECT_EQ(InstanceName(dir.path() + "gone", &error), "");
    EXPECT_NE(error.find("gone: No such file or directory"), std::string::npos) << error;
}

TEST(SingleCopy, TheFolderComesFromTheUserAloneNotFromTheEnvironment) {
    const std::string uid = std::to_string(geteuid());
    TempDir run, tmp;
    const std::string base = tmp.path().substr(0, tmp.path().size() - 1);
    const std::string runUser = run.path() + "user";
    const std::string fallback = base + "/vel-" + uid;
    // No runtime folder of the user, one of another mode, a link to one: the fallback.
    EXPECT_EQ(SingleCopyFolder(runUser, base), fallback);
    std::filesystem::create_directories(runUser + "/elsewhere");
    ::chmod((runUser + "/elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(runUser + "/elsewhere", runUser + "/" + uid);
    EXPECT_EQ(SingleCopyFolder(runUser, base), fallback);
    std::filesystem::remove(runUser + "/" + uid);
    std::filesystem::create_directory(runUser + "/" + uid);
    ::chmod((runUser + "/" + uid).c_str(), 0755);
    EXPECT_EQ(SingleCopyFolder(runUser, base), fallback);
    ::chmod((runUser + "/" + uid).c_str(), 0700);
    EXPECT_EQ(SingleCopyFolder(runUser, base), runUser + "/" + uid + "/vel");

    // Whatever XDG_RUNTIME_DIR says.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    const std::string usual = SingleCopyFolder();
    setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    EXPECT_EQ(SingleCopyFolder(), usual);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleCopyFolder(), usual);
    if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(SingleCopy, TheLockIsHeldUntilItsHolderGoes) {
    TempDir dir;
    const std::string folder = dir.path() + "locks";  // made by the first
    std::string error;
    {
        CInstanceLock first;
        ASSERT_EQ(first.Acquire(folder, "game-1-2", &error), CInstanceLock::Result::Acquired)
            << error;
        EXPECT_EQ(first.SocketPath(), folder + "/game-1-2.sock");
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        CInstanceLock second;
        EXPECT_EQ(second.Acquire(folder, "game-1-2", &error), CInstanceLock::Result::Busy);
        EXPECT_EQ(second.SocketPath(), first.SocketPath());
        CInstanceLock otherGame;
        EXPECT_EQ(otherGame.Acquire(folder, "game-1-3", &error), CInstanceLock::Result::Acquired)
            << error;
    }
    // The last holder leaves nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    CInstanceLock again;
    EXPECT_EQ(again.Acquire(folder, "game-1-2", &error), CInstanceLock::Result::Acquired) << error;
}

// A folder another user could have made or entered first, and what could be planted in it: the
// lock is not taken, the reason names the folder, and nothing a link points at is touched.
TEST(SingleCopy, AFolderThatCannotBeTrustedIsRefusedWithItsReason) {
    TempDir dir;
    const std::string d = dir.path();
    auto folder = [&](const std::string& name, mode_t mode) {
        std::filesystem::create_directory(d + name);
        ::chmod((d + name).c_str(), mode);
        return d + name;
    };
    struct Case {
        std::string folder;
        std::string error;  // after "FOLDER: "
    };
    std::vector<Case> cases = {
        {folder("open", 0755), "other users can enter it (mode 0755, not 0700)"},
        {folder("shared", 01777), "other users can enter it (mode 1777, not 0700)"},
        {d + "file", "not a folder"},
        {d + "link", "a symbolic link, not a folder"},
        {d + "no/such", "cannot be made: No such file or directory"},
    };
    dir.Write("file", "");
    std::filesystem::create_directory_symlink(folder("target", 0700), d + "link");
    if (geteuid() == 0) {
        const std::string theirs = folder("theirs", 0700);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        cases.push_back({theirs, "belongs to user 65534, not to this user (0)"});
    } else {
        // The root folder is the system's.
        cases.push_back(
            {"/", "belongs to user 0, not to this user (" + std::to_string(geteuid()) + ")"});
    }
    for (const Case& c : cases) {
        CInstanceLock lock;
        std::string error;
        EXPECT_EQ(lock.Acquire(c.folder, "game-1-2", &error), CInstanceLock::Result::Failed)
            << c.folder;
        EXPECT_EQ(error, c.folder + ": " + c.error);
        EXPECT_EQ(lock.SocketPath(), "");
    }
    EXPECT_FALSE(dir.Exists("target/game-1-2.lock"));

    // In a folder of its own, a lock that is a link or no regular file is refused too.
    const std::string own = folder("own", 0700);
    std::filesystem::create_symlink(d + "elsewhere", own + "/game-1-2.lock");
    ASSERT_EQ(::mkfifo((own + "/game-3-4.lock").c_str(), 0600), 0);
    std::string error;
    CInstanceLock link, fifo;
    EXPECT_EQ(link.Acquire(own, "game-1-2", &error), CInstanceLock::Result::Failed);
    EXPECT_EQ(error, own + "/game-1-2.lock: a symbolic link");
    EXPECT_FALSE(dir.Exists("elsewhere"));
    EXPECT_EQ(fifo.Acquire(own, "game-3-4", &error), CInstanceLock::Result::Failed);
    EXPECT_EQ(error, own + "/game-3-4.lock: not a regular file");
}

}  // namespace
