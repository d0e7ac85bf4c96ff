// Start-up before any window: options, folders, the optical disc and the single-copy lock.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/Startup.h"
#include "engine/VelApp.h"
#include "tests/support/Fakes.h"

namespace {

// With no root given, the folders are made from the path of the executable alone. They end in "/",
// so a file name can be added directly.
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
    // The result must have the final "/" again, whether or not the player typed it.
    const std::string root = game.path().substr(0, game.path().size() - 1);  // no final "/"
    CVelApp app;
    // The executable's path is still passed but must not show in the result. The folders are found
    // as DATA and Sound although their usual names are lower case, and are kept as spelled on
    // disk.
    SetUpFolders(app, "/opt/lantern/vel", root, game.path() + "mounts");
    EXPECT_EQ(app.m_exeDir, game.path());
    EXPECT_EQ(app.m_dataDir, game.path() + "DATA/");
    EXPECT_EQ(app.m_soundDir, game.path() + "Sound/");
}

TEST(StartupFolders, PathsSplitIntoFolderAndName) {
    EXPECT_EQ(FolderOf("/a/b/vel"), "/a/b/");
    EXPECT_EQ(FolderOf("/vel"), "/");
    // A bare name lies in the current folder, and "./" keeps the result usable as a prefix.
    EXPECT_EQ(FolderOf("vel"), "./");
    EXPECT_EQ(BaseNameOf("/a/b/vel-replay"), "vel-replay");
    EXPECT_EQ(BaseNameOf("vel"), "vel");
}

TEST(StartupFolders, TheInstalledDemoIsBesideTheProgramsFolder) {
    // The program's name and the folder it is in are taken off, and share/vel/demo is added to
    // what is left: /usr/bin/vel leaves /usr/.
    EXPECT_EQ(InstalledDemoFolder("/usr/bin/vel"), "/usr/share/vel/demo");
    EXPECT_EQ(InstalledDemoFolder("/home/a/.local/bin/vel-replay"),
              "/home/a/.local/share/vel/demo");
    // The root folder has no parent, so the path stays at "/".
    EXPECT_EQ(InstalledDemoFolder("/vel"), "/share/vel/demo");
    EXPECT_EQ(InstalledDemoFolder("bin/vel"), "./share/vel/demo");
    // For a bare name the program's folder is the current one. No name is left to cut off, so its
    // parent is written as "..".
    EXPECT_EQ(InstalledDemoFolder("vel"), "../share/vel/demo");

    // Both programs take it, in place of --root.
    const std::string demo = InstalledDemoFolder(ExecutablePath(""));
    VelOptions o;
    std::string error;
    EXPECT_EQ(ParseOptions(VelProgram::Game, {"--demo", "--dev"}, &o, &error), VelParse::Run);
    EXPECT_EQ(o.root, demo);
    EXPECT_TRUE(o.dev);
    // `o` still holds the root from the parse above, yet this is no error: a folder counts as
    // given twice only within one command line.
    EXPECT_EQ(ParseOptions(VelProgram::Replay, {"--demo", "ev.txt"}, &o, &error), VelParse::Run);
    EXPECT_EQ(o.root, demo);
    EXPECT_EQ(o.events, "ev.txt");
    // The clash is found in either order, and for the short form as well as the "=" form of the
    // root option.
    for (const std::vector<std::string>& twice :
         {std::vector<std::string>{"--demo", "-r", "/g"}, {"--root=/g", "--demo"}}) {
        EXPECT_EQ(ParseOptions(VelProgram::Game, twice, &o, &error), VelParse::Error);
        EXPECT_EQ(error, "the game folder is given twice");
    }
}

TEST(StartupFolders, TheExecutablePathIsThisProcesssOwn) {
    const std::string path = ExecutablePath("fallback");
    EXPECT_NE(path, "fallback");
    // Compares the files themselves and not their spelling, since /proc/self/exe is a link.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(OpticalDisc, FirstIsoOrUdfMountWinsWithItsEscapesUndone) {
    TempDir dir;
    // The table mixes ordinary mounts, an empty line and a line with a single field, none of which
    // may stop the search. Two discs follow, and the first one wins.
    dir.Write("mounts",
              "sysfs /sys sysfs rw,nosuid 0 0\n"
              "/dev/sda1 / ext4 rw,relatime 0 0\n"
              "\n"
              "garbage\n"
              "/dev/sr0 /media/me/LANTERN\\040SEASONS iso9660 ro,nosuid 0 0\n"
              "/dev/sr1 /media/me/second udf ro 0 0\n");
    // The mount point has no final "/" in the table and gets one here, while /mnt/disc/ below
    // already has one and does not get a second.
    EXPECT_EQ(FindOpticalDisc(dir.path() + "mounts"), "/media/me/LANTERN SEASONS/");

    dir.Write("udf", "/dev/sda1 / ext4 rw 0 0\n/dev/sr1 /mnt/disc/ udf ro 0 0\n");
    EXPECT_EQ(FindOpticalDisc(dir.path() + "udf"), "/mnt/disc/");

    // A file system type that only contains the name does not count.
    dir.Write("nodisc", "/dev/sda1 / ext4 rw 0 0\nfoo /mnt/x fuse.iso9660 ro 0 0\n");
    EXPECT_EQ(FindOpticalDisc(dir.path() + "nodisc"), "");
    // A mount table that cannot be read means no disc, not an error.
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
    // A space, tab, line break or backslash in a mount path is written as a backslash and three
    // octal digits. \134 is 1 * 64 + 3 * 8 + 4 = 92, the backslash itself. The doubled backslashes
    // here are C++ spelling for a single one in the field.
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

// Runs command lines for both programs through the parser. A row gives the expected result and
// options; the last two fields have defaults, so only rows about --dev or --save-dir need to name
// them.
TEST(Options, Table) {
    struct Case {
        VelProgram program;
        std::vector<std::string> args;
        VelParse result;
        std::string root;
        std::string events;
        bool audio;
        bool dev = false;
        std::string saveDir = "";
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
        {G, {"--save-dir", "/s"}, VelParse::Run, "", "", false, false, "/s"},
        {R, {"--save-dir=rel", "ev.txt"}, VelParse::Run, "", "ev.txt", false, false, "rel"},
        {G, {"--save-dir"}, VelParse::Error, "", "", false},
        {G, {"--save-dir="}, VelParse::Error, "", "", false},
        {G, {"--save-dir", "/a", "--save-dir", "/b"}, VelParse::Error, "", "", false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        // Options and error text are fresh for each row, so nothing left by one row can satisfy
        // the next.
        VelOptions o;
        std::string error;
        const VelParse result = ParseOptions(c.program, c.args, &o, &error);
        EXPECT_EQ(result, c.result) << joined;
        // A refused command line must say why, and its options are not compared, because the
        // parser may have filled some of them before it stopped. Help and version rows are
        // compared: "-r /x --version" still has the root /x.
        if (result == VelParse::Error) {
            EXPECT_FALSE(error.empty()) << joined;
            continue;
        }
        EXPECT_EQ(o.root, c.root) << joined;
        EXPECT_EQ(o.events, c.events) << joined;
        EXPECT_EQ(o.audio, c.audio) << joined;
        EXPECT_EQ(o.dev, c.dev) << joined;
        EXPECT_EQ(o.saveDir, c.saveDir) << joined;
    }
}

TEST(GameFolder, ANamedFolderThatCannotBeUsedIsToldWhy) {
    TempDir dir;
    dir.Write("game/IPTXT.DAT", "x");
    // A link to a folder is as good as the folder itself, unlike for the lock folder further down.
    std::filesystem::create_directory_symlink(dir.path() + "game", dir.path() + "link");
    struct Case {
        std::string root;
        std::string problem;
    };
    // Two problems have the program's own words, "no such folder" and "not a folder". The others
    // pass on the system's reason: a path that goes through a file, and a name of 300 bytes where
    // Linux file systems commonly allow 255.
    const Case cases[] = {
        {dir.path() + "game", ""},
        {dir.path() + "game/", ""},
        {dir.path() + "link", ""},
        {dir.path() + "missing", "no such folder"},
        {dir.path() + "game/IPTXT.DAT", "not a folder"},
        {dir.path() + "game/IPTXT.DAT/x", "Not a directory"},
        {dir.path() + std::string(300, 'x'), "File name too long"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameFolderProblem(c.root), c.problem) << c.root;
        // Both checks agree here because the usable folders hold a script. GameProblem starts from
        // the folder's own problem and looks for the script only after that.
        EXPECT_EQ(GameProblem(c.root), c.problem) << c.root;
    }
    // A folder without the script holds no game, whatever else it holds; the name's case does
    // not matter.
    dir.Write("nogame/data/gra.mbm", "x");
    dir.Write("nogame/IP_TEXT.TXT", "x");
    dir.Write("lower/iptxt.dat", "x");
    // The folder itself can be used; only the second check sees that no script is in it.
    EXPECT_EQ(GameFolderProblem(dir.path() + "nogame"), "");
    EXPECT_EQ(GameProblem(dir.path() + "nogame"), "it holds no game (no script file IPTXT.DAT)");
    EXPECT_EQ(GameProblem(dir.path() + "lower"), "");
}

TEST(SingleCopy, OneNamePerGameFolderWhateverItsSpelling) {
    TempDir dir;
    dir.Write("game/x", "");
    dir.Write("other/x", "");
    const std::string game = dir.path() + "game";
    std::filesystem::create_directory_symlink(game, dir.path() + "link");

    std::string error;
    // The name of the plain path is what the other spellings are measured against: a final "/", a
    // link, and a detour through "..".
    const std::string name = InstanceName(game, &error);
    ASSERT_FALSE(name.empty()) << error;
    EXPECT_EQ(InstanceName(game + "/", &error), name);
    EXPECT_EQ(InstanceName(dir.path() + "link/", &error), name);
    EXPECT_EQ(InstanceName(dir.path() + "other/../game", &error), name);
    EXPECT_NE(InstanceName(dir.path() + "other", &error), name);
    // The folder's identity, not its path: a folder moved elsewhere keeps its name.
    std::filesystem::rename(game, dir.path() + "moved");
    EXPECT_EQ(InstanceName(dir.path() + "moved", &error), name);

    // An empty name means failure, and the reason then names the path.
    EXPECT_EQ(InstanceName(dir.path() + "gone", &error), "");
    EXPECT_NE(error.find("gone: No such file or directory"), std::string::npos) << error;
}

TEST(SingleCopy, TheFolderComesFromTheUserAloneNotFromTheEnvironment) {
    const std::string uid = std::to_string(geteuid());
    TempDir run, tmp;
    // The final "/" is taken off because the expected path below adds its own.
    const std::string base = tmp.path().substr(0, tmp.path().size() - 1);
    // This folder takes the place of the system's folder of per-user runtime folders, so the test
    // decides what is found there.
    const std::string runUser = run.path() + "user";
    const std::string fallback = base + "/vel-" + uid;
    // No runtime folder of the user, one of another mode, a link to one: the fallback.
    EXPECT_EQ(SingleCopyFolder(runUser, base), fallback);
    // The folder behind the link gets the right owner and mode, so the link itself is the only
    // reason left to refuse it.
    std::filesystem::create_directories(runUser + "/elsewhere");
    ::chmod((runUser + "/elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(runUser + "/elsewhere", runUser + "/" + uid);
    EXPECT_EQ(SingleCopyFolder(runUser, base), fallback);
    // Removes the link and not the folder it points to, making room for a real folder of the same
    // name.
    std::filesystem::remove(runUser + "/" + uid);
    // The mode is set separately with chmod, since a new folder's mode depends on the umask. At
    // 0755 the folder is passed over; at 0700 the same folder is taken.
    std::filesystem::create_directory(runUser + "/" + uid);
    ::chmod((runUser + "/" + uid).c_str(), 0755);
    EXPECT_EQ(SingleCopyFolder(runUser, base), fallback);
    ::chmod((runUser + "/" + uid).c_str(), 0700);
    EXPECT_EQ(SingleCopyFolder(runUser, base), runUser + "/" + uid + "/vel");

    // Whatever XDG_RUNTIME_DIR says.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    // The answer is taken before the variable is touched. It has to stay the same with the
    // variable pointing elsewhere and with it unset.
    const std::string usual = SingleCopyFolder();
    setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    EXPECT_EQ(SingleCopyFolder(), usual);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleCopyFolder(), usual);
    // Puts the variable back for the tests that run later in this process. If it was not set
    // before, the unsetenv above has already restored that.
    if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(SingleCopy, TheLockIsHeldUntilItsHolderGoes) {
    TempDir dir;
    const std::string folder = dir.path() + "locks";  // made by the first
    std::string error;
    {
        // The locks live in a block of their own, because their destructors are what release them.
        CInstanceLock first;
        ASSERT_EQ(first.Acquire(folder, "game-1-2", &error), CInstanceLock::Result::Acquired)
            << error;
        EXPECT_EQ(first.SocketPath(), folder + "/game-1-2.sock");
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // The folder is made with the mode that Acquire itself insists on, so the next start
        // accepts it.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        CInstanceLock second;
        // Both locks belong to one process, so the lock has to be tied to its holder. A kind of
        // lock that the system keeps per process would let the second one through.
        EXPECT_EQ(second.Acquire(folder, "game-1-2", &error), CInstanceLock::Result::Busy);
        // A copy that finds the lock busy still learns the socket path, and it is the same path as
        // the holder's.
        EXPECT_EQ(second.SocketPath(), first.SocketPath());
        CInstanceLock otherGame;
        // Another game's name is another lock in the same folder, so two different games can run
        // side by side.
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
    // The mode is set after the folder is made, since the umask would otherwise take bits away
    // from it.
    auto folder = [&](const std::string& name, mode_t mode) {
        std::filesystem::create_directory(d + name);
        ::chmod((d + name).c_str(), mode);
        return d + name;
    };
    struct Case {
        std::string folder;
        std::string error;  // after "FOLDER: "
    };
    // The table holds only names and expected reasons. The file and the link are made below,
    // before the loop uses them; "no/such" stays missing, and only the last folder of a path is
    // made, not its parents.
    std::vector<Case> cases = {
        {folder("open", 0755), "other users can enter it (mode 0755, not 0700)"},
        {folder("shared", 01777), "other users can enter it (mode 1777, not 0700)"},
        {d + "file", "not a folder"},
        {d + "link", "a symbolic link, not a folder"},
        {d + "no/such", "cannot be made: No such file or directory"},
    };
    dir.Write("file", "");
    // The target has the right mode and owner, so following the link would have succeeded. It is
    // refused for being a link.
    std::filesystem::create_directory_symlink(folder("target", 0700), d + "link");
    // Only root can give a folder to another user, so root tests with one made here. Anyone else
    // tests with "/", which belongs to user 0.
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
        // A failed lock gives no socket path, unlike a busy one.
        EXPECT_EQ(lock.SocketPath(), "");
    }
    // Nothing was created through the link in the folder it points to.
    EXPECT_FALSE(dir.Exists("target/game-1-2.lock"));

    // In a folder of its own, a lock that is a link or no regular file is refused too.
    const std::string own = folder("own", 0700);
    // The link points at a file that does not exist. An open that follows links and creates files
    // would make "elsewhere", which is checked below.
    std::filesystem::create_symlink(d + "elsewhere", own + "/game-1-2.lock");
    // A pipe in the lock's place has to be recognised as such and named in the reason; an ordinary
    // open of one can wait for the other end.
    ASSERT_EQ(::mkfifo((own + "/game-3-4.lock").c_str(), 0600), 0);
    std::string error;
    CInstanceLock link, fifo;
    EXPECT_EQ(link.Acquire(own, "game-1-2", &error), CInstanceLock::Result::Failed);
    EXPECT_EQ(error, own + "/game-1-2.lock: a symbolic link");
    EXPECT_FALSE(dir.Exists("elsewhere"));
    EXPECT_EQ(fifo.Acquire(own, "game-3-4", &error), CInstanceLock::Result::Failed);
    EXPECT_EQ(error, own + "/game-3-4.lock: not a regular file");
}

// ---- where the save file lives ----

bool Writable(const std::string&) {
    return true;
}
// With these two functions a case chooses the answer to "can the game folder be written" without
// changing any file mode, which would have no effect on root.
bool ReadOnly(const std::string&) {
    return false;
}

// Makes test contents in which a shifted, cut or swapped file shows. The bytes go up by 7 and wrap
// around: with the seed 'g' (103) they start 103, 110, 117. Two different seeds differ at every
// position.
std::string Bytes(size_t n, char seed) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char(seed + char(i * 7));
    return bytes;
}

// The mask keeps the set-id and sticky bits too, so an unexpected one makes the comparison fail.
// The zeroed struct gives mode 0 when stat fails.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return unsigned(st.st_mode & 07777);
}

// Each case starts from a game folder holding `gameSave` (when not empty) and a player's folder
// holding `userSave` (when not empty), and says which folder holds the saves and what each file
// holds afterwards.
TEST(SaveFolder, ChoosesTheGameFolderUnlessItCannotBeWrittenOrSavesWereBegunElsewhere) {
    const std::string game = Bytes(9000, 'g');  // longer than a save image: the tail is kept too
    const std::string user = Bytes(8224, 'u');
    // Says where the saves should end up: in the game folder, which the code answers with an empty
    // path, in the player's own folder, or in the one named on the command line.
    enum Where { GameFolder, UserFolder, Named };
    struct Case {
        const char* what;
        bool (*writable)(const std::string&);
        bool named;
        std::string gameSave, userSave;
        Where where;
        std::string after;  // the chosen folder's SVDAT.SAV afterwards ("" for none)
        // The end of the note the player sees. It is null for the game folder, where no note is
        // expected and this field is not read.
        const char* why;
    };
    const std::vector<Case> cases = {
        {"writable", Writable, false, game, "", GameFolder, game, nullptr},
        {"writable, no save file", Writable, false, "", "", GameFolder, "", nullptr},
        {"read-only: copied", ReadOnly, false, game, "", UserFolder, game,
         "as the game folder cannot be written"},
        {"read-only, no save file", ReadOnly, false, "", "", UserFolder, "",
         "as the game folder cannot be written"},
        {"begun in the user folder, writable now", Writable, false, game, user, UserFolder, user,
         "where they were begun"},
        {"begun in the user folder, still read-only", ReadOnly, false, game, user, UserFolder, user,
         "where they were begun"},
        {"named: copied", Writable, true, game, "", Named, game, "as --save-dir says"},
        {"named, read-only game folder", ReadOnly, true, game, "", Named, game,
         "as --save-dir says"},
        {"named, no save file anywhere", Writable, true, "", "", Named, "", "as --save-dir says"},
    };
    // Each case has a scratch folder of its own, so no save file or folder is left over from the
    // case before.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string root = dir.path() + "game/";
        const std::string userDir = dir.path() + "data/vel/game-1/";
        // The parent "saves" does not exist either, so the whole path has to be made.
        const std::string named = dir.path() + "saves/here";  // without a final "/"
        // The game folder has to exist even in the cases without a save file, where no dir.Write
        // would create it.
        std::filesystem::create_directories(root);
        if (!c.gameSave.empty()) dir.Write("game/SVDAT.SAV", c.gameSave);
        if (!c.userSave.empty()) dir.Write("data/vel/game-1/SVDAT.SAV", c.userSave);

        const VelSaveFolder choice =
            ChooseSaveFolder(root, userDir, c.named ? named : std::string(), c.writable);
        EXPECT_EQ(choice.error, "") << c.what;
        const std::string expected = c.where == GameFolder   ? std::string()
                                     : c.where == UserFolder ? userDir
                                                             : named + "/";
        EXPECT_EQ(choice.dir, expected) << c.what;
        if (c.where == GameFolder) {
            EXPECT_EQ(choice.note, "") << c.what;
            // "data" is the top of the player's folder path, so its absence shows that not even a
            // parent was made.
            EXPECT_FALSE(dir.Exists("data")) << c.what;  // nothing is made for nothing
        } else {
            std::string note = "saves go to ";
            note += expected;
            note += "SVDAT.SAV, ";
            note += c.why;
            note += '\n';
            EXPECT_EQ(choice.note, note) << c.what;
            // When the case began with a save in the player's folder, the test's own dir.Write
            // made that folder, so its mode says nothing about the code.
            if (c.userSave.empty()) {
                EXPECT_EQ(ModeOf(expected), 0700u) << c.what;  // made here
            }
            const std::string saved = expected + "SVDAT.SAV";
            // With no save to copy, the folder is made but stays without a save file; an empty one
            // must not appear.
            EXPECT_EQ(std::filesystem::exists(saved), !c.after.empty()) << c.what;
            if (!c.after.empty()) {
                // dir.Read takes a path inside the scratch folder, so the scratch folder's own
                // path is cut off the front.
                EXPECT_EQ(dir.Read(saved.substr(dir.path().size())), c.after) << c.what;
            }
            // Nothing but the save file: no temporary file is left.
            size_t files = 0;
            for (const auto& e : std::filesystem::directory_iterator(expected)) {
                (void)e;
                ++files;
            }
            EXPECT_EQ(files, c.after.empty() ? 0u : 1u) << c.what;
        }
        // The game folder's own file is never touched.
        EXPECT_EQ(dir.Exists("game/SVDAT.SAV"), !c.gameSave.empty()) << c.what;
        if (!c.gameSave.empty()) {
            EXPECT_EQ(dir.Read("game/SVDAT.SAV"), c.gameSave) << c.what;
        }
    }
}

TEST(SaveFolder, ANamedFolderThatCannotBeOneStopsTheStart) {
    TempDir dir;
    dir.Write("game/SVDAT.SAV", "x");
    dir.Write("file", "not a folder");
    const std::string root = dir.path() + "game/";
    VelSaveFolder choice =
        ChooseSaveFolder(root, dir.path() + "user/", dir.path() + "file", Writable);
    // A folder the player named and that cannot be used is an error with no folder chosen. It does
    // not fall back to the game folder, as the unnamed case below does.
    EXPECT_EQ(choice.error, "the save folder " + dir.path() + "file is not a folder");
    EXPECT_EQ(choice.dir, "");
    choice = ChooseSaveFolder(root, dir.path() + "user/", dir.path() + "file/sub", Writable);
    EXPECT_EQ(choice.error,
              "the save folder " + dir.path() + "file/sub cannot be made: Not a directory");
    // The attempts must not have replaced the file that stood in the way, nor touched the game's
    // save.
    EXPECT_EQ(dir.Read("file"), "not a folder");
    EXPECT_EQ(dir.Read("game/SVDAT.SAV"), "x");
}

// A folder for the saves that cannot be made, or a save file that cannot be copied, is said, and
// the game still starts; nothing is lost.
TEST(SaveFolder, SaysWhatCouldNotBeDone) {
    TempDir dir;
    dir.Write("game/x", "");
    dir.Write("blocker", "");
    const std::string root = dir.path() + "game/";
    // "blocker" is a file, so no folder can be made below it. The answer is a note and the empty
    // path of the game folder, not an error, and the start goes on.
    VelSaveFolder choice = ChooseSaveFolder(root, dir.path() + "blocker/vel/", "", ReadOnly);
    EXPECT_EQ(choice.dir, "");
    EXPECT_EQ(choice.note, "the game folder " + root + " cannot be written, nor the folder " +
                               dir.path() + "blocker/vel/ made (Not a directory); saves stay in " +
                               "the game folder\n");

    // A pipe in the save file's place is not read (nor waited on).
    ASSERT_EQ(::mkfifo((root + "SVDAT.SAV").c_str(), 0600), 0);
    // The folder is given without a final "/" and comes back with one. The save cannot be copied,
    // but the new folder is still chosen, and the note has a line for each of the two facts.
    choice = ChooseSaveFolder(root, dir.path() + "user", "", ReadOnly);
    EXPECT_EQ(choice.dir, dir.path() + "user/");
    EXPECT_EQ(choice.note, "the game folder's save file cannot be copied: " + root +
                               "SVDAT.SAV: not a regular file\nsaves go to " + dir.path() +
                               "user/SVDAT.SAV, as the game folder cannot be written\n");
    // A copy that failed leaves no empty or partial save that a later start would take for a real
    // one.
    EXPECT_FALSE(dir.Exists("user/SVDAT.SAV"));
}

// As the system judges it: a read-only mount refuses everyone, root too, and file modes refuse
// everyone but root.
TEST(SaveFolder, GameFolderWritableAsTheSystemJudgesIt) {
    TempDir dir;
    dir.Write("open/SVDAT.SAV", "x");
    dir.Write("closed/SVDAT.SAV", "x");
    // The save file's name is in lower case here, and its mode still has to count, so it must be
    // found whatever its case.
    dir.Write("lockedfile/svdat.sav", "x");
    dir.Write("nosave/IPTXT.DAT", "x");
    ASSERT_EQ(::chmod((dir.path() + "closed").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((dir.path() + "lockedfile/svdat.sav").c_str(), 0444), 0);
    // File modes do not stop root, so the answer expected for the two protected folders is whether
    // the test runs as root.
    const bool root = geteuid() == 0;
    EXPECT_TRUE(GameFolderWritable(dir.path() + "open"));
    EXPECT_TRUE(GameFolderWritable(dir.path() + "nosave/"));
    EXPECT_EQ(GameFolderWritable(dir.path() + "closed"), root);
    // The folder itself can be written, but its save file cannot, and that is enough to call it
    // read-only.
    EXPECT_EQ(GameFolderWritable(dir.path() + "lockedfile"), root);
    EXPECT_FALSE(GameFolderWritable(dir.path() + "no/such"));
    // The folder gets its write permission back; without it the file inside could not be deleted
    // when the scratch folder is cleaned up.
    ASSERT_EQ(::chmod((dir.path() + "closed").c_str(), 0755), 0);

    // The same folder mounted read-only, in a child with a mount namespace of its own.
    const std::string open = dir.path() + "open";
    // The mounts are made in a child so that the test process keeps its own view of the file
    // system. A new user namespace also needs a process with one thread, which a forked child has.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!root) {
            // The user id is read before the switch: inside the new namespace it has no proper
            // value until the map is written.
            const uid_t uid = geteuid();
            // An ordinary user may not mount anything, but gains that right inside a user
            // namespace of its own. Status 77 tells the parent that the system does not allow even
            // this.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
            std::ofstream("/proc/self/setgroups") << "deny";
            // Maps the user's id to itself, for a range of one id, so the files still belong to
            // the same user inside. The temporary stream closes at the end of the statement, which
            // writes the line out before the mounts.
            std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
        } else if (unshare(CLONE_NEWNS) != 0) {
            _exit(77);
        }
        // The order matters. First the mounts are made private, so that nothing spreads to the
        // parent's view. Then the folder is bound onto itself to become a mount point. Only a
        // remount can make it read-only, since a bind mount ignores that flag when first made.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(open.c_str(), open.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, open.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(77);
        // _exit leaves without running destructors, so the child does not delete the scratch
        // folder the parent still uses. Status 0 means the folder was rightly judged read-only, 1
        // that it was not.
        _exit(GameFolderWritable(open) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A system that forbids the mounts skips the test instead of failing it; the checks on file
    // modes above have already run by then.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no read-only bind mount for this user here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a read-only mount was judged writable";
    // The parent still sees the folder as writable, so the read-only mount stayed with the child.
    EXPECT_TRUE(GameFolderWritable(open));
}

}  // namespace
