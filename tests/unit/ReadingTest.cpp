// The reader's comforts as the document takes them: the keys, the backlog and the wheel, auto mode,
// and the skip of pages read before with the record of seen pages it rests on.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/SeenPages.h"
#include "engine/Sjis.h"
#include "gfx/Compose.h"
#include "tests/support/Fakes.h"

namespace {

using Lines = std::vector<std::string>;
using Key = CVelDoc::Key;
using Kind = CVelDoc::BacklogEntry::Kind;

const std::string kChoices =
    "I{}V\"BG01.BMP\"P\"q\"W0C\"A\"{P\"picked A\"W0}C\"B\"{P\"picked B\"W0}C\"C\"{}}";
// Five pages, the third ended by a timed wait.
const std::string kPages =
    "I{}V\"BG01.BMP\"P\"one\"W0P\"two\"P\"two b\"W0P\"three\"W5P\"four\"W0P\"five\"W0X";

// A game whose pages seen are kept in a folder of its own, as the shell keeps them.
struct ReadingGame {
    explicit ReadingGame(const std::string& script, bool keep = true) {
        if (keep) g.app.m_userDataDir = g.dir.path() + "player/";
        started = g.Start(script);
        g.Settle();
    }
    CVelDoc& doc() { return *g.doc; }
    void Clicks(int n) {
        for (int i = 0; i < n; ++i) {
            g.Click();
            g.Settle();
        }
    }
    // The program run again on the same folders, the script as it is now on disk.
    bool Restart() {
        g.doc = std::make_unique<CVelDoc>(g.app);
        const bool ok = g.doc->OnNewDocument();
        g.Settle();
        return ok;
    }
    std::string RecordPath() const { return g.dir.path() + "player/seen-pages"; }

    TestGame g;
    bool started = false;
};

std::vector<std::pair<Kind, Lines>> Backlog(const CVelDoc& doc) {
    std::vector<std::pair<Kind, Lines>> out;
    for (const CVelDoc::BacklogEntry& e : doc.m_backlog) {
        Lines lines;
        for (const std::string& l : e.lines)
            lines.push_back(SjisToUtf8(l));
        out.push_back({e.kind, lines});
    }
    return out;
}

// ---- keys ----

TEST(ReadingKeys, AdvanceEndsAClickWaitAsAClickDoesAndNothingElse) {
    ReadingGame v(kPages);
    ASSERT_TRUE(v.started);
    v.doc().KeyDown(Key::Advance);
    EXPECT_EQ(v.g.Lines(), (Lines{"two", "two b"}));
    v.doc().KeyDown(Key::Advance);
    ASSERT_EQ(v.g.Lines(), Lines{"three"});
    v.doc().KeyDown(Key::Advance);  // a timed wait
    EXPECT_EQ(v.g.Lines(), Lines{"three"});
    EXPECT_EQ(v.doc().m_waitTicks, 5);
    v.g.Tick(5);
    ASSERT_EQ(v.g.Lines(), Lines{"four"});
    v.doc().KeyDown(Key::Hide);  // the right button: hidden windows stop clicks and keys alike
    EXPECT_EQ(v.doc().m_windowsHidden, 1);
    v.doc().KeyDown(Key::Advance);
    EXPECT_EQ(v.g.Lines(), Lines{"four"});
    v.doc().KeyDown(Key::Hide);
    v.doc().KeyDown(Key::Advance);
    EXPECT_EQ(v.g.Lines(), Lines{"five"});
    // Keys that mean nothing here change nothing.
    v.doc().KeyDown(Key::Up);
    v.doc().KeyDown(Key::Escape);
    v.doc().KeyDown(Key::PageDown);
    EXPECT_EQ(v.doc().m_choiceIndex, -1);
    EXPECT_EQ(v.g.Lines(), Lines{"five"});
}

TEST(ReadingKeys, UpAndDownMoveTheHighlightAndAdvancePicksIt) {
    ReadingGame v(kChoices);
    v.doc().KeyDown(Key::Down);  // at the click wait the choices are not offered yet
    EXPECT_EQ(v.doc().m_choiceIndex, -1);
    v.doc().KeyDown(Key::Advance);
    ASSERT_EQ(v.doc().m_awaitingChoice, 1);
    v.doc().KeyDown(Key::Advance);  // nothing highlighted: nothing picked
    EXPECT_EQ(v.doc().m_awaitingChoice, 1);

    struct Step {
        Key key;
        int index;
    } steps[] = {
        {Key::Down, 0}, {Key::Down, 1}, {Key::Down, 2}, {Key::Down, 2},
        {Key::Up, 1},   {Key::Up, 0},   {Key::Up, 0},   {Key::Down, 1},
    };
    for (const Step& s : steps) {
        v.g.repaints.clear();
        const int was = v.doc().m_choiceIndex;
        v.doc().KeyDown(s.key);
        EXPECT_EQ(v.doc().m_choiceIndex, s.index);
        EXPECT_EQ(v.g.repaints.empty(), was == s.index);  // repainted when it moved
    }
    // The mouse and the keys share the one highlight; Up with none takes the last.
    v.doc().Hover(CVelDoc::kNoChoice);
    EXPECT_EQ(v.doc().m_choiceIndex, 3);
    v.doc().KeyDown(Key::Up);
    EXPECT_EQ(v.doc().m_choiceIndex, 2);
    v.doc().KeyDown(Key::Up);
    v.doc().KeyDown(Key::Advance);
    EXPECT_EQ(v.g.Lines(), Lines{"picked B"});
    EXPECT_EQ(v.doc().m_choiceIndex, -1);
}

// ---- the backlog ----

TEST(Backlog, ThePagesInOrderWithThePickedChoiceAndASeparatorAtALoadOrNewGame) {
    ReadingGame v(kChoices);
    v.g.Click();
    v.g.Pick(1);
    ASSERT_TRUE(v.doc().SaveSlot(0));
    v.doc().LoadSlot(0);
    v.g.Settle();
    v.g.Click();
    EXPECT_EQ(Backlog(v.doc()), (std::vector<std::pair<Kind, Lines>>{
                                    {Kind::Page, {"q"}},
                                    {Kind::Choice, {"B"}},
                                    {Kind::Page, {"picked B"}},
                                    {Kind::Separator, {""}},
                                    {Kind::Page, {"q"}},
                                }));
    EXPECT_EQ(v.doc().BacklogPages(), 3);
    // A second new game is refused while the game runs; after a load it starts, with a separator.
    EXPECT_TRUE(v.doc().OnNewDocument());
    EXPECT_EQ(v.doc().m_backlog.back().kind, Kind::Page);
    EXPECT_EQ(v.doc().m_backlog[v.doc().m_backlog.size() - 2].kind, Kind::Separator);

    // Lines of one page stay one page.
    ReadingGame p(kPages);
    p.g.Click();
    EXPECT_EQ(Backlog(p.doc()), (std::vector<std::pair<Kind, Lines>>{
                                    {Kind::Page, {"one"}},
                                    {Kind::Page, {"two", "two b"}},
                                }));
}

TEST(Backlog, KeepsTheLast200Pages) {
    ReadingGame v("S0 I{} +1 K W1 J1\nS1 I{} P\"b\" W1 J0\n", false);
    ASSERT_TRUE(v.started);
    v.g.Tick(300);
    EXPECT_EQ(v.doc().BacklogPages(), CVelDoc::kBacklogPages);
    EXPECT_EQ(int(v.doc().m_backlog.size()), CVelDoc::kBacklogPages);
    EXPECT_EQ(Backlog(v.doc()).back().second, v.g.Lines());
}

TEST(Backlog, OpensScrollsAndClosesByEachOfItsInputs) {
    ReadingGame v(kPages);
    v.Clicks(2);
    v.g.Tick(5);
    v.Clicks(1);
    ASSERT_EQ(v.g.Lines(), Lines{"five"});
    ASSERT_EQ(v.doc().m_backlog.size(), 5u);
    // Each row: the inputs from a closed backlog, and where they leave it (-1: closed).
    struct Case {
        const char* name;
        std::function<void(CVelDoc&)> inputs;
        int scroll;
    };
    const Case cases[] = {
        {"wheel up opens at the newest", [](CVelDoc& d) { d.Wheel(1); }, 0},
        {"each further notch goes back", [](CVelDoc& d) { d.Wheel(3); }, 2},
        {"no further than the oldest", [](CVelDoc& d) { d.Wheel(20); }, 4},
        {"wheel down past the newest closes",
         [](CVelDoc& d) {
             d.Wheel(3);
             d.Wheel(-3);
         },
         -1},
        {"wheel down short of it",
         [](CVelDoc& d) {
             d.Wheel(3);
             d.Wheel(-1);
         },
         1},
        {"PageUp opens", [](CVelDoc& d) { d.KeyDown(Key::PageUp); }, 0},
        {"PageUp and PageDown scroll by a step",
         [](CVelDoc& d) {
             d.KeyDown(Key::PageUp);
             d.KeyDown(Key::PageUp);
             d.KeyDown(Key::PageDown);
         },
         0},
        {"Up and Down by one entry",
         [](CVelDoc& d) {
             d.Wheel(1);
             d.KeyDown(Key::Up);
             d.KeyDown(Key::Up);
             d.KeyDown(Key::Down);
         },
         1},
        {"Down at the newest stays open",
         [](CVelDoc& d) {
             d.Wheel(1);
             d.KeyDown(Key::Down);
         },
         0},
        {"Escape closes",
         [](CVelDoc& d) {
             d.Wheel(2);
             d.KeyDown(Key::Escape);
         },
         -1},
        {"the right button closes and keeps the windows",
         [](CVelDoc& d) {
             d.Wheel(2);
             d.RightButton();
         },
         -1},
        {"the menu item opens", [](CVelDoc& d) { d.OnCommand(ID_VIEW_BACKLOG); }, 0},
        {"and closes",
         [](CVelDoc& d) {
             d.OnCommand(ID_VIEW_BACKLOG);
             d.Wheel(1);
             d.OnCommand(ID_VIEW_BACKLOG);
         },
         -1},
        {"wheel down on a closed backlog does nothing", [](CVelDoc& d) { d.Wheel(-2); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.doc().SetBacklogOpen(false);
        c.inputs(v.doc());
        EXPECT_EQ(v.doc().m_backlogOpen, c.scroll >= 0 ? 1 : 0);
        EXPECT_EQ(v.doc().CommandState(ID_VIEW_BACKLOG).checked, c.scroll >= 0);
        if (c.scroll >= 0) {
            EXPECT_EQ(v.doc().m_backlogScroll, c.scroll);
        }
        EXPECT_EQ(v.doc().m_windowsHidden, 0);
    }
}

TEST(Backlog, TheStoryHoldsWhileItIsOpen) {
    ReadingGame v(kPages);
    v.Clicks(2);
    ASSERT_EQ(v.doc().m_waitTicks, 5);
    v.doc().Wheel(1);
    v.doc().m_bgTransition = 0;  // a reveal under the backlog goes on
    v.g.Tick(20);
    EXPECT_EQ(v.doc().m_bgTransition, 8);
    EXPECT_EQ(v.doc().m_waitTicks, 5);  // the timed wait did not count
    v.doc().CtrlDown(true);
    EXPECT_EQ(v.g.app.m_skipHeld, 0);
    v.g.Tick();
    EXPECT_EQ(v.g.Lines(), Lines{"three"});
    v.doc().Wheel(-1);
    v.g.Tick(5);
    ASSERT_EQ(v.g.Lines(), Lines{"four"});

    // Clicks, keys and the pointer do not reach the story.
    v.doc().KeyDown(Key::PageUp);
    v.g.Click();
    v.doc().KeyDown(Key::Advance);
    v.doc().KeyDown(Key::Hide);
    v.doc().KeyDown(Key::Auto);
    EXPECT_EQ(v.g.Lines(), Lines{"four"});
    EXPECT_EQ(v.doc().m_windowsHidden, 0);
    EXPECT_EQ(v.doc().m_autoMode, 0);
    v.doc().KeyDown(Key::Escape);
    v.g.Click();
    EXPECT_EQ(v.g.Lines(), Lines{"five"});
}

// The frame under the backlog is darkened, and no text of the story is written over it.
TEST(Backlog, TheFrameUnderItIsDarkenedWithoutTheStorysText) {
    ReadingGame v(kChoices);
    v.g.Click();
    ASSERT_TRUE(ComposeFrame(v.doc(), v.g.app, 0).captions);
    std::vector<uint8_t> story(v.doc().m_backDib.m_pBits, v.doc().m_backDib.m_pBits + kScreenBytes);
    v.doc().Wheel(1);
    const ComposedFrame frame = ComposeFrame(v.doc(), v.g.app, 0);
    EXPECT_TRUE(frame.present && frame.backlog);
    EXPECT_FALSE(frame.captions || frame.textLines);
    const uint8_t* dark = v.doc().m_backDib.m_pBits;
    size_t wrong = 0;
    for (size_t i = 0; i < kScreenBytes; ++i)
        wrong += dark[i] != (story[i] >> 2) + (story[i] >> 3);
    EXPECT_EQ(wrong, 0u);
    v.doc().Wheel(-1);
    EXPECT_FALSE(ComposeFrame(v.doc(), v.g.app, 0).backlog);
}

// ---- auto mode ----

TEST(AutoMode, AClickWaitEndsAfterADelayThatGrowsWithThePage) {
    // 2 characters, then 30 two-byte ones and 7 of one byte: 15 ticks, then 15 + 37 / 12 = 18.
    const std::string script = Sjis(
        "I{}V\"BG01."
        "BMP\"P\"ab\"W0P\"xxxxxxx\"P\"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"
        "\"W0P\"end\"W0");
    struct Case {
        int base, perTick;
        int first, second;
    } cases[] = {{15, 12, 15, 18}, {3, 4, 3, 12}, {5, 0, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " + n / " << c.perTick);
        ReadingGame v(script);
        v.g.app.m_autoDelayBaseTicks = c.base;
        v.g.app.m_autoDelayCharsPerTick = c.perTick;
        v.doc().KeyDown(Key::Auto);
        ASSERT_EQ(v.doc().CommandState(ID_GAME_AUTO).checked, true);
        EXPECT_EQ(v.doc().AutoDelay(), c.first);
        v.g.Tick(c.first - 1);
        EXPECT_EQ(v.g.Lines(), Lines{"ab"});
        v.g.Tick();
        ASSERT_EQ(v.g.Lines().size(), 2u);
        EXPECT_EQ(v.doc().AutoDelay(), c.second);
        v.g.Tick(c.second - 1);
        EXPECT_EQ(v.g.Lines().size(), 2u);
        v.g.Tick();
        EXPECT_EQ(v.g.Lines(), Lines{"end"});
    }
}

TEST(AutoMode, TheTickThatEndsAWaitDoesNotCountTheTimedWaitAfterIt) {
    ReadingGame v("I{}V\"BG01.BMP\"P\"a\"W0P\"b\"W3P\"c\"W0");
    v.doc().KeyDown(Key::Auto);
    v.g.Tick(15);
    ASSERT_EQ(v.g.Lines(), Lines{"b"});
    EXPECT_EQ(v.doc().m_waitTicks, 3);
}

TEST(AutoMode, LeavesChoicesToThePlayerAndPausesForADialogTheBacklogAndHiddenWindows) {
    ReadingGame v(kChoices);
    v.doc().OnCommand(ID_GAME_AUTO);
    v.g.Tick(10);
    v.g.dialogs.open = true;
    v.g.Tick(30);
    v.g.dialogs.open = false;
    v.doc().Wheel(1);
    v.g.Tick(30);
    v.doc().Wheel(-1);
    v.doc().RightButton();
    v.g.Tick(30);
    v.doc().RightButton();
    EXPECT_EQ(v.g.Lines(), Lines{"q"});
    v.g.Tick(4);
    EXPECT_EQ(v.g.Lines(), Lines{"q"});
    v.g.Tick();  // the 15th tick counted
    ASSERT_EQ(v.doc().m_awaitingChoice, 1);
    v.g.Tick(100);
    EXPECT_EQ(v.doc().m_awaitingChoice, 1);
    v.g.Pick(0);
    v.g.Tick(15);
    EXPECT_EQ(v.doc().m_awaitingChoice, 1);  // back at the choices after "picked A"
    v.doc().KeyDown(Key::Auto);
    EXPECT_EQ(v.doc().m_autoMode, 0);
}

// ---- the skip of read text ----

TEST(SkipRead, StopsAtTheFirstPageNotSeenBeforeInASecondRun) {
    ReadingGame v(kPages);
    v.Clicks(2);  // "one" and "two" seen; "three" on screen
    EXPECT_EQ(v.doc().m_seenPages.Count(), 2u);
    const std::string save = v.g.dir.Read("SVDAT.SAV");

    ASSERT_TRUE(v.Restart());
    EXPECT_EQ(v.doc().m_seenPages.Count(), 2u);  // the record outlived the run
    ASSERT_EQ(v.g.Lines(), Lines{"one"});
    v.doc().KeyDown(Key::SkipRead);
    EXPECT_TRUE(v.doc().CommandState(ID_GAME_SKIP_READ).checked);
    v.doc().m_bgTransition = 0;
    v.g.Tick();
    // Both pages seen passed in the one tick, the reveal finished at once.
    EXPECT_EQ(v.g.Lines(), Lines{"three"});
    EXPECT_EQ(v.doc().m_waitTicks, 5);
    EXPECT_EQ(v.doc().m_skipRead, 0);
    v.g.Tick(5);
    EXPECT_EQ(v.g.Lines(), Lines{"four"});
    EXPECT_EQ(v.g.dir.Read("SVDAT.SAV"), save);  // the save file holds nothing of it
}

TEST(SkipRead, ManyPagesATickAndItStopsAtChoicesAndDialogs) {
    std::string script = "I{}V\"BG01.BMP\"";
    for (int i = 0; i < 25; ++i) {
        script += "P\"p";
        script += std::to_string(i);
        script += "\"W0";
    }
    script += "C\"A\"{P\"a\"W0}C\"B\"{}}";
    ReadingGame v(script);
    v.Clicks(25);
    ASSERT_EQ(v.doc().m_awaitingChoice, 1);
    ASSERT_TRUE(v.Restart());
    v.doc().OnCommand(ID_GAME_SKIP_READ);
    v.g.Tick();
    EXPECT_EQ(v.g.Lines(), Lines{"p10"});
    EXPECT_EQ(v.doc().m_skipRead, 1);
    v.g.Tick(2);
    EXPECT_EQ(v.doc().m_awaitingChoice, 1);
    EXPECT_EQ(v.doc().m_skipRead, 0);
    v.doc().KeyDown(Key::SkipRead);
    v.g.Tick();
    EXPECT_EQ(v.doc().m_skipRead, 0);  // a choice stops it at once

    ReadingGame d("I{}V\"BG01.BMP\"P\"a\"W0P\"b\"W0P\"c\"W0");
    d.Clicks(2);
    ASSERT_TRUE(d.Restart());
    d.doc().KeyDown(Key::SkipRead);
    d.g.dialogs.open = true;
    d.g.Tick();
    EXPECT_EQ(d.doc().m_skipRead, 0);
    EXPECT_EQ(d.g.Lines(), Lines{"a"});
}

TEST(SkipRead, CtrlStillSkipsEverything) {
    ReadingGame v(kPages);
    v.doc().CtrlDown(true);
    v.g.Tick(4);
    EXPECT_EQ(v.g.Lines(), Lines{"five"});
    EXPECT_EQ(v.doc().m_seenPages.Count(), 4u);  // the pages it passed count as seen
}

TEST(SkipRead, AnEditedScriptInheritsNothing) {
    ReadingGame v(kPages);
    v.Clicks(2);
    v.g.WriteScript(kPages.substr(0, kPages.size() - 1) + " X");
    ASSERT_TRUE(v.Restart());
    EXPECT_EQ(v.doc().m_seenPages.Count(), 0u);
    v.doc().KeyDown(Key::SkipRead);
    v.g.Tick();
    EXPECT_EQ(v.g.Lines(), Lines{"one"});
    EXPECT_EQ(v.doc().m_skipRead, 0);
    v.g.Click();
    // The record is this script's now; the old one's is gone.
    const std::string record = v.g.dir.Read("player/seen-pages");
    EXPECT_NE(record.find(CSeenPages::Digest(v.doc().m_scriptBuffer, kScriptSize)),
              std::string::npos);
    EXPECT_EQ(v.doc().m_seenPages.Count(), 1u);
}

TEST(SkipRead, ABrokenRecordIsToldOnceAndMeansNothingSeen) {
    ReadingGame first(kPages);
    first.Clicks(2);
    const std::string good = first.g.dir.Read("player/seen-pages");
    const std::string digest = CSeenPages::Digest(first.doc().m_scriptBuffer, kScriptSize);
    struct Case {
        const char* name;
        std::string bytes;
        const char* told;  // in the report, or null for none
    } cases[] = {
        {"another program's file", "hello\n", "not a record of seen pages"},
        {"cut short", good.substr(0, good.size() - 1), "the last line is cut short"},
        {"a bad position", "vel seen pages 1\nscript " + digest + "\n12\nx1\n",
         "line 4 is no script position"},
        {"a folder in its place", "", "no page is taken as seen"},
        {"empty", "", "not a record of seen pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g;
        g.app.m_userDataDir = g.dir.path() + "player/";
        if (std::string(c.name) == "a folder in its place") {
            std::filesystem::create_directories(g.dir.path() + "player/seen-pages");
        } else {
            g.dir.Write("player/seen-pages", c.bytes);
        }
        FakeReporter reporter;
        ASSERT_TRUE(g.Start(kPages));
        EXPECT_EQ(g.doc->m_seenPages.Count(), 0u);
        ASSERT_EQ(reporter.reports.size(), 1u);
        EXPECT_EQ(reporter.reports[0].file, g.dir.path() + "player/seen-pages");
        EXPECT_NE(reporter.reports[0].text.find(c.told), std::string::npos)
            << reporter.reports[0].text;
        // The game goes on, and says no more of it.
        g.Settle();
        g.Click();
        EXPECT_EQ(g.Lines(), (Lines{"two", "two b"}));
        EXPECT_EQ(reporter.reports.size(), 1u);
    }
}

TEST(SeenPages, TheRecordIsWrittenWholeInAFolderOfItsOwn) {
    TempDir dir;
    CSeenPages seen;
    const std::string path = dir.path() + "a/b/seen-pages";
    ASSERT_TRUE(seen.Open(path, "d1"));
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing seen, nothing written
    ASSERT_TRUE(seen.Add(40));
    ASSERT_TRUE(seen.Add(7));
    ASSERT_TRUE(seen.Add(40));
    EXPECT_EQ(dir.Read("a/b/seen-pages"), "vel seen pages 1\nscript d1\n7\n40\n");
    EXPECT_EQ(std::filesystem::status(dir.path() + "a").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    CSeenPages again;
    ASSERT_TRUE(again.Open(path, "d1"));
    EXPECT_TRUE(again.Seen(7) && again.Seen(40) && !again.Seen(8));
    ASSERT_TRUE(again.Open(path, "d2"));
    EXPECT_EQ(again.Count(), 0u);

    // Without a file the record lives as long as the script.
    CSeenPages memory;
    ASSERT_TRUE(memory.Open("", "d1"));
    ASSERT_TRUE(memory.Add(3));
    ASSERT_TRUE(memory.Open("", "d1"));
    EXPECT_TRUE(memory.Seen(3));
    ASSERT_TRUE(memory.Open("", "d2"));
    EXPECT_FALSE(memory.Seen(3));

    // A folder that cannot be made is told, and the page stays seen in memory.
    dir.Write("file", "x");
    CSeenPages blocked;
    ASSERT_TRUE(blocked.Open(dir.path() + "file/seen-pages", "d1"));
    VelResult<void> added = blocked.Add(5);
    ASSERT_FALSE(added);
    EXPECT_NE(added.error().reason.find("Not a directory"), std::string::npos);
    EXPECT_TRUE(blocked.Seen(5));
}

}  // namespace
