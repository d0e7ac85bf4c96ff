// The reader's comforts end to end: keys and the wheel through the real frame and view, the demo
// played with the keyboard alone, and the record of seen pages across runs of the program.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/replay/ReplayGame.h"

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

const char* kPages = "I{G\"BG01.BMP\"}P\"one\"W0P\"two\"W0P\"three\"W0P\"four\"W0X";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The demo's playthrough with every click made a key: a click on the page becomes Return, Space
// or Enter in turn, a click on choice i that many Downs and a Return.
std::string KeysForClicks(const std::string& events) {
    std::istringstream in(events);
    std::string line, out;
    const char* advance[] = {"Return", "Space", "Enter"};
    int n = 0;
    while (std::getline(in, line)) {
        if (line.rfind("shot ", 0) == 0 || line.rfind('#', 0) == 0) continue;
        if (line.rfind("click 320 440", 0) == 0) {
            out += std::string("key ") + advance[n++ % 3] + "\n";
        } else if (line.rfind("click 300 ", 0) == 0) {
            const int choice = (std::stoi(line.substr(10)) - 368) / 38;
            for (int i = 0; i <= choice; ++i)
                out += "key Down\n";
            out += "key Return\n";
        } else {
            if (line.rfind("click", 0) == 0) ADD_FAILURE() << "a click left: " << line;
            out += line + "\n";
        }
    }
    return out;
}

// A fresh copy of the demo, with the player's data folder beside it, kept from run to run.
struct DemoCopy {
    DemoCopy() {
        fs::copy(VEL_DEMO_GAME_DIR "/", dir.path(), fs::copy_options::recursive);
        dir.Write("SVDAT.SAV", std::string(kSaveSize, '\0'));
    }
    ReplayResult Run(const std::string& events) const {
        dir.Write("events.txt", events);
        return RunCommandLine(
            "cd " + ShellQuote(dir.path()) +
                " && QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null XDG_DATA_HOME=" +
                ShellQuote(dir.path() + "user-data") + " " + ShellQuote(VEL_REPLAY_EXE) +
                " --root " + ShellQuote(dir.path()) + " events.txt",
            dir.path());
    }
    // The script positions in the record of seen pages.
    std::set<int> Seen() const {
        std::set<int> seen;
        for (const auto& e : fs::recursive_directory_iterator(dir.path() + "user-data")) {
            if (e.path().filename() != "seen-pages") continue;
            std::istringstream in(ReadText(e.path().string()));
            std::string line;
            while (std::getline(in, line))
                if (!line.empty() && std::isdigit(uint8_t(line[0]))) seen.insert(std::stoi(line));
        }
        return seen;
    }
    TempDir dir;
};

TEST(ReplayReading, TheDemoPlaysToItsEndWithTheKeyboardAlone) {
    ASSERT_TRUE(fs::exists(VEL_DEMO_GAME_DIR "/IPTXT.DAT"));
    const std::string clicks = ReadText(VEL_DEMO_EVENTS);
    ASSERT_NE(clicks.find("click 320 440"), std::string::npos);
    const std::string keys = KeysForClicks(clicks);
    ASSERT_EQ(keys.find("click"), std::string::npos);

    // Each on a fresh copy of the demo: the two plays end alike.
    std::vector<QJsonObject> ends;
    for (const std::string& events : {clicks, keys}) {
        DemoCopy copy;
        const ReplayResult r = copy.Run(events + "state -\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("GAME END\n"), std::string::npos);
        ASSERT_EQ(r.states.size(), 1u) << r.err;
        ends.push_back(r.states[0]);
    }
    EXPECT_EQ(ends[1].value("m_flags"), ends[0].value("m_flags"));
    EXPECT_EQ(TextLines(ends[1]), TextLines(ends[0]));
    EXPECT_EQ(Int(ends[1], "m_nextScene"), -1);
    EXPECT_EQ(Int(ends[1], "seenPages"), Int(ends[0], "seenPages"));
}

// The demo played once, then again taking the other answer at the yukata: the skip passes the
// pages read in moments, stops at every choice, and stops at the first page of the new answer.
TEST(ReplayReading, ASecondPlayOfTheDemoSkipsToTheFirstPageNotRead) {
    DemoCopy demo;
    ReplayResult r = demo.Run(KeysForClicks(ReadText(VEL_DEMO_EVENTS)));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::set<int> seen = demo.Seen();
    ASSERT_GT(seen.size(), 40u);

    r = demo.Run(
        "tick 15\nkey S\ntick\nstate -\n"                 // the title page, read: at its choices
        "key Down\nkey Return\nkey S\ntick 5\nstate -\n"  // the room and the walk, read
        "key Down\nkey Down\nkey Return\nkey S\ntick 5\nstate -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 3u) << r.err;
    const QJsonObject& title = r.states[0];
    EXPECT_EQ(Int(title, "m_awaitingChoice"), 1);
    EXPECT_EQ(Int(title, "skipRead"), 0);
    const QJsonObject& yukata = r.states[1];
    EXPECT_EQ(Int(yukata, "m_awaitingChoice"), 1);
    EXPECT_EQ(Int(yukata, "skipRead"), 0);
    EXPECT_EQ(yukata.value("m_choiceTexts").toArray().at(1).toString().toStdString(),
              "「馬子にも衣装だな」");
    EXPECT_GT(Int(yukata, "backlogPages"), 20);  // passed in five ticks
    const QJsonObject& tease = r.states[2];
    EXPECT_EQ(Int(tease, "skipRead"), 0);
    EXPECT_EQ(Int(tease, "m_waitTicks"), -1);
    EXPECT_EQ(seen.count(Int(tease, "m_resumeAt")), 0u);  // a page not read in the first play
    EXPECT_EQ(demo.Seen().count(Int(tease, "m_resumeAt")), 0u);  // nor yet now
}

TEST(ReplayReading, KeysAndTheWheelReachTheBacklogAutoModeAndSkip) {
    ReplayGame game(kPages);
    const ReplayResult r = game.Replay(
        "tick 8\nkey Space\nkey Return\n"  // "three"
        "wheel up 2\nstate -\n"
        "key PageDown\nkey Escape\nstate -\n"
        "key PageUp\nkey Up\nrclick\nstate -\n"
        "command 32790\nwheel down 1\nstate -\n"
        "key A\nkey Tab\nstate -\n"
        "key S\nkey H\nstate -\n"
        "key Delete\nkey a\nstate -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 7u) << r.err;
    struct Expect {
        int open, scroll, autoMode, skip, hidden;
    } expect[] = {
        {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
        {0, 0, 1, 1, 0}, {0, 0, 1, 0, 1}, {0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < r.states.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "state " << i);
        EXPECT_EQ(Int(r.states[i], "backlogOpen"), expect[i].open);
        EXPECT_EQ(Int(r.states[i], "backlogScroll"), expect[i].scroll);
        EXPECT_EQ(Int(r.states[i], "autoMode"), expect[i].autoMode);
        EXPECT_EQ(Int(r.states[i], "skipRead"), expect[i].skip);
        EXPECT_EQ(Int(r.states[i], "m_windowsHidden"), expect[i].hidden);
        EXPECT_EQ(Int(r.states[i], "backlogPages"), 3);
        EXPECT_EQ(TextLines(r.states[i]), Lines{"three"});
    }
}

TEST(ReplayReading, AutoModeGoesOnAfterItsDelayInTicks) {
    ReplayGame game(kPages);
    const ReplayResult r = game.Replay("tick 8\ncommand 32791\ntick 14\nstate -\ntick\nstate -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 2u) << r.err;
    EXPECT_EQ(TextLines(r.states[0]), Lines{"one"});
    EXPECT_EQ(TextLines(r.states[1]), Lines{"two"});
    EXPECT_EQ(Int(r.states[1], "autoMode"), 1);
}

TEST(ReplayReading, TheRecordOfSeenPagesOutlivesTheRunButNotAnEditOfTheScript) {
    ReplayGame game(kPages);
    const std::vector<uint8_t> save = game.ReadSave();
    ReplayResult r = game.Replay("tick 8\nkey Return\nkey Return\nstate -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Int(r.states.at(0), "seenPages"), 2);
    // The record is the player's, in the data folder; the game folder's files are as they were.
    int records = 0;
    for (const auto& e : fs::recursive_directory_iterator(game.UserDataHome() + "/vel"))
        records += e.path().filename() == "seen-pages";
    EXPECT_EQ(records, 1);
    EXPECT_EQ(game.ReadSave(), save);

    r = game.Replay("state -\nkey S\nstate -\ntick\nstate -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 3u);
    EXPECT_EQ(Int(r.states[0], "seenPages"), 2);
    EXPECT_EQ(Int(r.states[1], "skipRead"), 1);
    EXPECT_EQ(TextLines(r.states[2]), Lines{"three"});  // the first page not seen before
    EXPECT_EQ(Int(r.states[2], "skipRead"), 0);

    // The same game folder with one word of its script changed.
    std::string script = "I{G\"BG01.BMP\"}P\"one!\"W0P\"two\"W0P\"three\"W0P\"four\"W0X";
    for (char& c : script)
        c = char(~uint8_t(c));
    game.dir.Write("IPTXT.DAT", script);
    r = game.Replay("state -\nkey S\ntick\nstate -\n");
    ASSERT_EQ(r.states.size(), 2u) << r.err;
    EXPECT_EQ(Int(r.states[0], "seenPages"), 0);
    EXPECT_EQ(TextLines(r.states[1]), Lines{"one!"});
    EXPECT_EQ(Int(r.states[1], "skipRead"), 0);
}

TEST(ReplayReading, KeyAndWheelEventsSayWhatIsWrong) {
    ReplayGame game(kPages);
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"key", "events.txt:1: usage: key NAME"},
        {"key Nothing", "events.txt:1: \"Nothing\" is no key name"},
        {"key ctrl+", "events.txt:1: \"ctrl+\" is no key name"},
        {"wheel left", "events.txt:1: usage: wheel up|down [N]"},
        {"wheel up 0", "events.txt:1: \"0\" is no count of notches (1 to 1000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ReplayResult r = game.Replay(std::string(c.line) + "\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')).substr(0, std::strlen(c.error)), c.error);
    }
    // Every key the game knows parses, ctrl+C among them.
    const ReplayResult ok = game.Replay(
        "key Return\nkey Enter\nkey Space\nkey Up\nkey Down\nkey PageUp\nkey PageDown\n"
        "key Escape\nkey Tab\nkey A\nkey S\nkey S\nkey A\nkey H\nkey H\nkey Delete\nkey Delete\n"
        "key ctrl+C\nwheel down\nstate -\n");
    EXPECT_EQ(ok.status, 0) << ok.err;

    // A key that is a shortcut of the frame's does what it does in the window.
    const ReplayResult frame = game.Replay("key F11\nstate -\nkey alt+Return\nstate -\n");
    EXPECT_EQ(frame.status, 0) << frame.err;
    ASSERT_EQ(frame.states.size(), 2u) << frame.err;
    EXPECT_EQ(Int(frame.states[0], "playerFullScreen"), 1);
    EXPECT_EQ(Int(frame.states[1], "playerFullScreen"), 0);
}

}  // namespace
