// Start-up before any window: options, folders, the optical disc and the single-copy lock.
#include <gtest/gtest.h>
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

TEST(SingleCopy, OneNamePerGameFolderWhateverItsSpelling) {
    TempDir dir;
    dir.Write("game/x", "");
    dir.Write("other/x", "");
    const std::string game = dir.path() + "game";
    std::filesystem::create_directory_symlink(game, dir.path() + "link");

    const std::string name = InstanceName("vel", game);
    EXPECT_EQ(name.rfind("vel-", 0), 0u) << name;
    EXPECT_EQ(InstanceName("vel", game + "/"), name);
    EXPECT_EQ(InstanceName("vel", dir.path() + "link/"), name);
    EXPECT_EQ(InstanceName("vel", dir.path() + "other/../game"), name);
    EXPECT_NE(InstanceName("vel", dir.path() + "other"), name);
    EXPECT_NE(InstanceName("vel2", game), name);
}

TEST(SingleCopy, TheLockIsHeldUntilItsHolderGoes) {
    TempDir dir;
    const std::string path = dir.path() + "vel-test.lock";
    std::string error;
    {
        CInstanceLock first;
        ASSERT_EQ(first.Acquire(path, &error), CInstanceLock::Result::Acquired) << error;
        CInstanceLock second;
        EXPECT_EQ(second.Acquire(path, &error), CInstanceLock::Result::Busy);
    }
    CInstanceLock again;
    EXPECT_EQ(again.Acquire(path, &error), CInstanceLock::Result::Acquired) << error;

    CInstanceLock nowhere;
    EXPECT_EQ(nowhere.Acquire(dir.path() + "no/such/folder.lock", &error),
              CInstanceLock::Result::Failed);
    EXPECT_NE(error.find("no/such/folder.lock"), std::string::npos) << error;
}

TEST(SingleCopy, RuntimeFolderFallsBackToTmp) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string keep = saved ? saved : "";
    TempDir dir;
    setenv("XDG_RUNTIME_DIR", (dir.path() + "").c_str(), 1);
    EXPECT_EQ(RuntimeDir() + "/", dir.path());
    setenv("XDG_RUNTIME_DIR", (dir.path() + "missing").c_str(), 1);
    EXPECT_EQ(RuntimeDir(), "/tmp");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(RuntimeDir(), "/tmp");
    if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
