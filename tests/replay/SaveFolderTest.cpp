// Where the save file lives: the game folder when it can be written, else the player's data
// folder, or the folder --save-dir names; saves stay where they were begun.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/UserData.h"
#include "tests/replay/ReplayGame.h"
#include "tests/support/Fakes.h"

namespace {

// Offers a save at once; "b" follows it.
const char* kSaves = "I{G\"BG01.BMP\"=800 4=801 1}P\"a\"W0U;P\"b\"W0X";

// Saves into the slot of chooser button `button` (1..8) and confirms.
std::string SaveInto(int button) {
    std::string events = "tick 4\nanswer ";
    events += std::to_string(10000 + button);
    events += "\nanswer 1\nclick 1 1\necho saved\n";
    return events;
}

// The game folder's save file cannot be written while the object lives. Root may write any file
// a mode closes, so for root each run is given a read-only bind mount over the whole folder, in a
// mount namespace of its own (status 77 when the system gives none).
class ReadOnlyGame {
  public:
    explicit ReadOnlyGame(const ReplayGame& game) : m_root(game.Root()) {
        if (geteuid() == 0) {
            m_prefix = "VEL_RO=";
            m_prefix += ShellQuote(m_root);
            m_prefix +=
                " unshare -m sh -c 'mount --make-rprivate / && "
                "mount --bind -o ro \"$VEL_RO\" \"$VEL_RO\" || exit 77; exec \"$0\" \"$@\"'";
        } else {
            // The folder itself stays open: the runs keep their output in it.
            ::chmod((m_root + "SVDAT.SAV").c_str(), 0444);
        }
    }
    ~ReadOnlyGame() {
        if (geteuid() != 0) {
            ::chmod((m_root + "SVDAT.SAV").c_str(), 0644);
        }
    }
    ReadOnlyGame(const ReadOnlyGame&) = delete;
    ReadOnlyGame& operator=(const ReadOnlyGame&) = delete;
    // What comes before the program on the command line.
    const std::string& Prefix() const { return m_prefix; }

  private:
    std::string m_root;
    std::string m_prefix;
};

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A save file whose first slot is used: seen in a copy.
std::vector<uint8_t> BegunSave() {
    std::vector<uint8_t> save(8224, 0);
    save[0] = 1;
    return save;
}

TEST(SaveFolder, AReadOnlyGameFoldersSavesGoToThePlayersFolderAndStayThere) {
    ReplayGame game(kSaves);
    game.WriteSave(BegunSave());
    std::string userDir;
    {
        ScopedEnv data("XDG_DATA_HOME", game.UserDataHome());
        userDir = UserDataDir(game.Root());
    }
    const std::string userSave = userDir + "SVDAT.SAV";
    {
        ReadOnlyGame readOnly(game);
        const ReplayResult r = game.Replay(SaveInto(3), "", readOnly.Prefix());
        if (r.status == 77) GTEST_SKIP() << "no read-only bind mount here: " << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.Lines(), std::vector<std::string>{"saved"});
        // One line says where the saves go, and none that the save file cannot be opened.
        EXPECT_EQ(r.err, "vel-replay: saves go to " + userSave +
                             ", as the game folder cannot be written\n");
    }
    EXPECT_EQ(game.ReadSave(), BegunSave());
    std::vector<uint8_t> save = FileBytes(userSave);
    ASSERT_EQ(save.size(), 8224u);
    EXPECT_EQ(save[0], 1);  // copied from the game folder's
    EXPECT_EQ(save[2], 1);  // saved here
    struct stat st {};
    ASSERT_EQ(::stat(userDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The game folder can be written again: the saves go on where they were begun.
    const ReplayResult again = game.Replay(SaveInto(4));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "vel-replay: saves go to " + userSave + ", where they were begun\n");
    save = FileBytes(userSave);
    ASSERT_EQ(save.size(), 8224u);
    EXPECT_EQ(save[0], 1);
    EXPECT_EQ(save[2], 1);
    EXPECT_EQ(save[3], 1);
    EXPECT_EQ(game.ReadSave(), BegunSave());
}

TEST(SaveFolder, AWritableGameFolderKeepsItsSavesUnlessSaveDirNamesAnother) {
    ReplayGame game(kSaves);
    game.WriteSave(BegunSave());
    const ReplayResult own = game.Replay(SaveInto(2));
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.err, "");
    std::vector<uint8_t> inGame = game.ReadSave();
    ASSERT_EQ(inGame.size(), 8224u);
    EXPECT_EQ(inGame[1], 1);
    {
        ScopedEnv data("XDG_DATA_HOME", game.UserDataHome());
        EXPECT_FALSE(std::filesystem::exists(UserDataDir(game.Root()) + "SVDAT.SAV"));
    }

    // --save-dir: the folder is made and starts from a copy of the game folder's file.
    const std::string named = game.home.path() + "my saves";
    const ReplayResult moved = game.Replay(SaveInto(5), "--save-dir " + ShellQuote(named));
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(moved.err, "vel-replay: saves go to " + named + "/SVDAT.SAV, as --save-dir says\n");
    const std::vector<uint8_t> there = FileBytes(named + "/SVDAT.SAV");
    ASSERT_EQ(there.size(), 8224u);
    EXPECT_EQ(there[0], 1);
    EXPECT_EQ(there[1], 1);
    EXPECT_EQ(there[4], 1);
    EXPECT_EQ(game.ReadSave(), inGame);

    // A named folder that cannot be one: the game does not start, and nothing is written.
    game.home.Write("file", "x");
    const ReplayResult bad =
        game.Replay(SaveInto(6), "--save-dir " + ShellQuote(game.home.path() + "file"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "vel-replay: the save folder " + game.home.path() + "file is not a folder\n");
    EXPECT_EQ(game.home.Read("file"), "x");
    EXPECT_EQ(game.ReadSave(), inGame);
}

}  // namespace
