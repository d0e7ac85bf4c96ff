// The dispatcher, the control commands and the two run loops, through whole little games.
#include <gtest/gtest.h>

#include "engine/Sjis.h"
#include "tests/support/Fakes.h"

namespace {

using Lines = std::vector<std::string>;

TEST(Interpreter, NewDocumentStartsInTheDocumentedState) {
    CVelApp app;
    auto doc = std::make_unique<CVelDoc>(app);
    EXPECT_EQ(doc->m_choiceIndex, -1);
    EXPECT_EQ(doc->m_waitTicks, 0);
    EXPECT_EQ(doc->m_resumeAt, kNoPos);
    EXPECT_EQ(doc->m_textWindowShown, 1);
    EXPECT_EQ(doc->m_bgTransition, 4);
    for (int f : doc->m_spriteFade)
        EXPECT_EQ(f, 5);
    EXPECT_EQ(doc->m_loopVoice, 0xFFFF);
    EXPECT_EQ(doc->m_clipVoice, 0xFFFF);
}

TEST(Interpreter, VariablesWrapAndAssignTheLowByte) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}=5 255+5=6 0-6=7 300=8 2147483648+9+9-9 W0"));
    EXPECT_EQ(g.doc->m_flags[5], 0);
    EXPECT_EQ(g.doc->m_flags[6], 255);
    EXPECT_EQ(g.doc->m_flags[7], 44);
    EXPECT_EQ(g.doc->m_flags[8], 255);  // numbers stop growing at 2147483647
    EXPECT_EQ(g.doc->m_flags[9], 1);
    EXPECT_EQ(g.doc->m_flags[VelVar::kSaveAllowed], 2);
}

TEST(Interpreter, AssigningACharacterVariableStartsItsFadeOnlyFromZero) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}=1003 1 =1005 256 W0 =1003 2 =1004 0 W0"));
    EXPECT_EQ(g.doc->m_spriteFade[3], 0);
    EXPECT_EQ(g.doc->m_spriteFade[5], 0);  // 256 is not 0 as read, though it stores 0
    EXPECT_EQ(g.doc->m_flags[VelVar::kShownFirst + 5], 0);
    g.Settle();  // a click counts once the fade-ins are over
    g.Click();
    EXPECT_EQ(g.doc->m_spriteFade[3], 5);
    EXPECT_EQ(g.doc->m_spriteFade[4], 5);
    EXPECT_EQ(g.doc->m_flags[VelVar::kShownFirst + 3], 2);
}

TEST(Interpreter, ConditionsAndSwitchRunOneBlock) {
    TestGame g;
    ASSERT_TRUE(
        g.Start("I{}=10 3 >10 0{=20 1}{=21 1} <10 0{=22 1}{=23 1} >11 0{=24 1}{=25 1}"
                " <10 4{=26 1}{=27 1}"
                " F30 3{=31 1}{=32 1}{=33 1} =30 2 F30 3{=34 1}{=35 1}{=36 1} =37 9 W0"));
    const uint8_t* f = g.doc->m_flags;
    EXPECT_EQ(f[20] + f[21] * 2, 1);  // 3 > 0
    EXPECT_EQ(f[22] + f[23] * 2, 2);  // "<" with 0 always takes the second block
    EXPECT_EQ(f[24] + f[25] * 2, 2);  // 0 > 0 fails
    EXPECT_EQ(f[26] + f[27] * 2, 1);
    EXPECT_EQ(f[31] + f[32] * 2 + f[33] * 4, 1);  // k = 0: the first block
    EXPECT_EQ(f[34] + f[35] * 2 + f[36] * 4, 4);  // k = 2: the last block
    EXPECT_EQ(f[37], 9);                          // and the run goes on after them
}

TEST(Interpreter, AWaitInsideABlockStopsTheWholeRunAndResumesThere) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}>803 0{P\"in\"W0P\"after\"}{P\"no\"}P\"out\"W0"));
    EXPECT_EQ(g.Lines(), (Lines{"in"}));
    g.Click();
    // The rest of the block runs, and its "}" ends that run. The wait gave up the condition's own
    // run, so nothing skips the second block any more: Resume carries on into it.
    EXPECT_EQ(g.Lines(), (Lines{"after", "no", "out"}));
}

TEST(Interpreter, WaitForAClickForTicksOrOneTickWhileCtrlIsHeld) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0W30W5"));
    EXPECT_EQ(g.doc->m_waitTicks, -1);
    EXPECT_NE(g.doc->m_resumeAt, kNoPos);
    g.Click();
    EXPECT_EQ(g.doc->m_waitTicks, 30);
    g.Click();  // a timed wait is not clicked away
    EXPECT_EQ(g.doc->m_waitTicks, 30);
    g.app.m_skipHeld = 1;
    g.Settle();
    g.Tick(30);
    EXPECT_EQ(g.doc->m_waitTicks, 1);
}

TEST(Interpreter, ProgressReportCountsTheFirst41Marks) {
    struct Case {
        int marks;
        int percent;
    } cases[] = {{1, 2}, {20, 48}, {41, 100}};
    for (const Case& c : cases) {
        std::string script = "I{}";
        for (int i = 0; i < c.marks; ++i)
            script += '=' + std::to_string(804 + i) + " 1 ";
        script += "=845 1 =850 1 K W0";  // marks past 844 are kept but not counted
        TestGame g;
        ASSERT_TRUE(g.Start(script));
        EXPECT_EQ(g.Lines(), (Lines{"＊＊＊＊　ゲーム進行度" + std::to_string(c.percent) +
                                    "パーセント　＊＊＊＊"}));
        EXPECT_EQ(g.TakeRepaints().back(), "text");
    }
}

TEST(Interpreter, KeepMarksMergesIntoBlockZeroAndPassesOverTheNextByte) {
    TestGame g;
    std::string save(kSaveSize, '\0');
    SaveImageOf(save).Marks()[2] = 4;
    g.dir.Write("SVDAT.SAV", save);
    ASSERT_TRUE(g.Start("I{}=805 7 =806 1 EP\"skipped\"W0"));
    EXPECT_EQ(g.doc->m_lineCount, 0);  // the "P" right after "E" never ran
    std::string file = g.dir.Read("SVDAT.SAV");
    ASSERT_EQ(file.size(), kSaveSize);
    EXPECT_EQ(SaveImageOf(file).Marks()[1], 7);
    EXPECT_EQ(SaveImageOf(file).Marks()[2], 5);  // OR of the file's 4 and the variable's 1
    EXPECT_EQ(g.doc->m_flags[VelVar::kMarksFirst + 2],
              1);  // the variables themselves are left alone
}

TEST(Interpreter, EndOfTheGameThenResumeRunsTheSceneAgain) {
    TestGame g;
    CaptureStream out(1);
    ASSERT_TRUE(g.Start("I{}P\"last\"X"));
    EXPECT_EQ(out.Take(), "GAME END\n");
    EXPECT_EQ(g.doc->m_nextScene, -1);
    EXPECT_EQ(g.doc->m_resumeAt, kNoPos);
    g.doc->m_newPagePending = 1;
    g.doc->Resume();
    EXPECT_EQ(out.Take(), "GAME END\n");
    EXPECT_EQ(g.Lines(), (Lines{"last"}));
}

TEST(Interpreter, WorkedExampleOfTwoScenes) {
    TestGame g;
    ASSERT_TRUE(
        g.Start("S1\nI{P\"entry\"}P\"one\"W0P\"two\"W0J2\n"
                "S2I{P\"entry2\"}P\"three\"W0X"));
    EXPECT_EQ(g.Lines(), (Lines{"entry", "one"}));
    g.Click();
    EXPECT_EQ(g.Lines(), (Lines{"two"}));
    EXPECT_EQ(g.doc->m_curScene, 0);
    g.Click();
    EXPECT_EQ(g.Lines(), (Lines{"entry2", "three"}));
    EXPECT_EQ(g.doc->m_curScene, 2);
    EXPECT_EQ(g.doc->m_flags[VelVar::kSceneLow], 2);
    EXPECT_EQ(g.doc->m_sceneBody, g.doc->FindScene(2));
}

TEST(Interpreter, JumpStoresTheSceneNumberInTwoBytes) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}J300 S300 I{} W0"));
    EXPECT_EQ(g.doc->m_flags[VelVar::kSceneLow], 44);
    EXPECT_EQ(g.doc->m_flags[VelVar::kSceneHigh], 1);
    EXPECT_EQ(g.doc->m_curScene, 300);
}

TEST(Interpreter, ChoicesAreOfferedAtABlockEndAndAPickedBlockFallsThrough) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}P\"q\"C\"A\"{P\"picked A\"W0}C\"B\"{J2}}S2I{}P\"two\"W0"));
    // The first run ends at the block end without offering the choices.
    EXPECT_EQ(g.doc->m_awaitingChoice, 0);
    EXPECT_EQ(g.doc->m_choiceCount, 2);
    g.Settle();
    g.Click();  // nothing pending, and no choice under the pointer: nothing happens
    EXPECT_EQ(g.doc->m_awaitingChoice, 0);
    // Ctrl pressed and let go: at the next tick the scene runs again from its label.
    g.doc->CtrlDown(true);
    g.doc->CtrlUp();
    g.repaints.clear();
    g.Tick();
    EXPECT_EQ(g.doc->m_awaitingChoice, 1);
    EXPECT_EQ(g.doc->m_choiceCount, 2);
    EXPECT_EQ(g.doc->m_choiceMode, 1);
    ASSERT_FALSE(g.repaints.empty());
    EXPECT_EQ(g.repaints.back().wnd, "picture");
    EXPECT_TRUE(g.repaints.back().whole);
    EXPECT_EQ(SjisToUtf8(g.doc->m_choiceTexts[1]), "B");

    g.Pick(0);
    EXPECT_EQ(g.Lines(), (Lines{"picked A"}));
    EXPECT_EQ(g.doc->m_awaitingChoice, 0);
    g.Click();
    // After A's block the run goes on and collects the choice that follows it again.
    EXPECT_EQ(g.doc->m_awaitingChoice, 1);
    EXPECT_EQ(g.doc->m_choiceCount, 1);
    EXPECT_EQ(SjisToUtf8(g.doc->m_choiceTexts[0]), "B");

    g.Pick(0);
    EXPECT_EQ(g.doc->m_curScene, 2);
    EXPECT_EQ(g.doc->m_choiceCount, 0);
    EXPECT_EQ(g.Lines(), (Lines{"two"}));
}

TEST(Interpreter, ASecondNewGameIsRefused) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}=1 1 W0"));
    g.doc->m_flags[1] = 9;
    EXPECT_FALSE(g.doc->OnNewDocument());
    EXPECT_EQ(g.doc->m_flags[1], 9);
}

TEST(Interpreter, NewGameWithoutAScriptFails) {
    TestGame g;
    FakeReporter err;
    EXPECT_FALSE(g.doc->OnNewDocument());
    EXPECT_NE(err.Take().find("入力ファイルが開けません: "), std::string::npos);
}

TEST(Interpreter, NewGameTakesThePersistentMarksFromBlockZero) {
    TestGame g;
    std::string save(kSaveSize, '\0');
    const CSaveImage image = SaveImageOf(save);
    image.Slot(0)[VelVar::kMarksFirst] = 1;
    image.Slot(0)[VelVar::kMarksLast] = 3;
    image.Slot(1)[VelVar::kMarksFirst + 1] = 1;  // slot 1's copy is ignored
    image.Slot(0)[VelVar::kMarksLast + 1] = 9;   // past the marks
    g.dir.Write("SVDAT.SAV", save);
    ASSERT_TRUE(g.Start("I{}W0"));
    EXPECT_EQ(g.doc->m_flags[VelVar::kMarksFirst], 1);
    EXPECT_EQ(g.doc->m_flags[VelVar::kMarksLast], 3);
    EXPECT_EQ(g.doc->m_flags[VelVar::kMarksFirst + 1], 0);
    EXPECT_EQ(g.doc->m_flags[VelVar::kMarksLast + 1], 0);
}

TEST(Interpreter, AStartPictureMissingEndsTheProgramAfterItsMessage) {
    TestGame g;
    g.dir.Write("data/gra.mbm", "");
    g.WriteScript("I{}W0");
    EXPECT_FALSE(g.doc->OnNewDocument());
    ASSERT_EQ(g.box.messages.size(), 2u);
    EXPECT_EQ(SjisToUtf8(g.box.messages[1]), "error  ::   ちび.BMP is not exist!!!");
    EXPECT_EQ(g.exit.statuses, (std::vector<int>{1}));
}

TEST(Interpreter, ReloadRunsThePlainScriptWithClearedVariables) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}=1 1 P\"old\"W0"));
    g.dir.Write("IP_TEXT.TXT", "I{}=2 2 P\"new\"W0");
    g.doc->m_newPagePending = 1;
    g.doc->m_resumeAt = kNoPos;
    g.TakeRepaints();
    EXPECT_TRUE(g.doc->OnCommand(ID_FILE_RELOAD_TEXT));
    EXPECT_EQ(g.doc->m_flags[1], 0);
    EXPECT_EQ(g.doc->m_flags[2], 2);
    EXPECT_EQ(g.doc->m_flags[VelVar::kSaveAllowed], 0);  // unlike a new game: saving is not allowed
    EXPECT_FALSE(g.doc->CommandState(ID_GAME_SAVE).enabled);
    EXPECT_EQ(g.Lines(), (Lines{"new"}));
    auto repaints = g.TakeRepaints();
    EXPECT_NE(std::find(repaints.begin(), repaints.end(), "choice"), repaints.end());
}

TEST(Interpreter, ReloadWithoutThePlainScriptLeavesTheGameAsItWas) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}=1 1 P\"old\"W0P\"next\"W0"));
    FakeReporter err;
    g.doc->OnCommand(ID_FILE_RELOAD_TEXT);
    EXPECT_NE(err.Take().find("入力ファイルが開けません: No such file or directory"),
              std::string::npos);
    EXPECT_EQ(g.doc->m_flags[1], 1);
    EXPECT_EQ(g.doc->m_flags[VelVar::kSaveAllowed], 2);
    EXPECT_EQ(g.Lines(), (Lines{"old"}));
    g.Click();
    EXPECT_EQ(g.Lines(), (Lines{"next"}));  // the running script is still there
}

TEST(Interpreter, ReloadStartsTheNewTextAtItsBeginningWhatTheOldOneWaitedFor) {
    // A wait pending in the old text, or choices on offer there: the new text starts at its own
    // first scene, and its first page shows.
    for (const char* old : {"I{}P\"old\"W0P\"old two\"W0", "I{}C\"a\"{}C\"b\"{}}"}) {
        TestGame g;
        ASSERT_TRUE(g.Start(old));
        g.dir.Write("IP_TEXT.TXT", "I{}P\"new\"W0P\"new two\"W0");
        g.doc->m_newPagePending = 1;
        EXPECT_TRUE(g.doc->OnCommand(ID_FILE_RELOAD_TEXT));
        EXPECT_EQ(g.Lines(), (Lines{"new"})) << old;
        EXPECT_EQ(g.doc->m_awaitingChoice, 0) << old;
        EXPECT_EQ(g.doc->m_waitTicks, -1) << old;
        g.Click();
        EXPECT_EQ(g.Lines(), (Lines{"new two"})) << old;
    }
}

TEST(Interpreter, ANewGameAfterASlotLoadStartsAgainFromTheTitle) {
    TestGame g;
    std::string save(kSaveSize, '\0');
    SaveImageOf(save).SetUsed(0);
    SaveImageOf(save).Slot(0)[VelVar::kSceneLow] = 2;
    g.dir.Write("SVDAT.SAV", save);
    ASSERT_TRUE(g.Start("I{}P\"title\"W0J2 S2 I{=7 1}P\"two\"W0P\"more\"W0"));
    g.Click();
    EXPECT_TRUE(g.doc->OnCommand(ID_FILE_NEW));  // refused while the game runs
    EXPECT_EQ(g.Lines(), (Lines{"two"}));
    EXPECT_EQ(g.doc->m_flags[7], 1);
    g.doc->LoadSlot(0);
    EXPECT_EQ(g.Lines(), (Lines{"two"}));
    EXPECT_EQ(g.doc->m_gameStarted, 0);
    EXPECT_TRUE(g.doc->OnCommand(ID_FILE_NEW));
    EXPECT_EQ(g.doc->m_gameStarted, 1);
    EXPECT_EQ(g.doc->m_curScene, 0);
    EXPECT_EQ(g.doc->m_flags[7], 0);
    EXPECT_EQ(g.doc->m_flags[VelVar::kSaveAllowed], 2);
    EXPECT_EQ(g.Lines(), (Lines{"title"}));  // on a page of its own
    g.Click();                               // the title's own wait, not the old game's
    EXPECT_EQ(g.Lines(), (Lines{"two"}));
    g.doc->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(g.doc->m_curScene, 2);  // refused again
    EXPECT_EQ(g.Lines(), (Lines{"two"}));
}

TEST(Interpreter, ScenesAbove65535AreWarnedAboutWhereTheyStand) {
    TestGame g;
    FakeReporter err;
    ASSERT_TRUE(g.Start("I{}W0J70000\nS70000 I{}P\"far\"W0 S65535 I{}W0"));
    const std::string loaded = err.Take();
    EXPECT_NE(loaded.find("IPTXT.DAT:2:1: warning: label of scene 70000, above 65535: a save made "
                          "in it comes back in scene 4464"),
              std::string::npos)
        << loaded;
    EXPECT_EQ(loaded.find("scene 65535"), std::string::npos) << loaded;  // 65535 itself is fine
    g.Click();
    const std::string jumped = err.Take();
    EXPECT_NE(jumped.find("IPTXT.DAT:1:6: warning: jump to scene 70000, above 65535"),
              std::string::npos)
        << jumped;
    EXPECT_EQ(g.Lines(), (Lines{"far"}));  // the jump is made all the same
    EXPECT_EQ(g.doc->m_flags[VelVar::kSceneLow] | g.doc->m_flags[VelVar::kSceneHigh] << 8, 4464);
}

TEST(Interpreter, CommandStates) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0=803 0W0"));
    EXPECT_TRUE(g.doc->CommandState(ID_GAME_SAVE).enabled);
    EXPECT_TRUE(g.doc->CommandState(ID_GAME_LOAD).enabled);
    EXPECT_TRUE(g.doc->CommandState(ID_FILE_RELOAD_TEXT).enabled);
    EXPECT_TRUE(g.doc->CommandState(ID_SOUND_LOOP).checked);
    EXPECT_TRUE(g.doc->CommandState(ID_SOUND_ONCE).checked);
    g.Click();
    EXPECT_FALSE(g.doc->CommandState(ID_GAME_SAVE).enabled);
    g.doc->OnCommand(ID_SOUND_ONCE);
    EXPECT_FALSE(g.doc->CommandState(ID_SOUND_ONCE).checked);
}

}  // namespace
