// Scripts found by fuzzing the interpreter, kept so that what was wrong with them stays mended.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/Fakes.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Scene 0 has no label, so every jump to it searched the whole 512 KiB buffer; two scenes jumping
// at each other through it made ten thousand such searches (seconds of a frozen game) before the
// circle was reported.
TEST(FuzzRegressionScript, ACircleThroughSceneZeroIsReportedWithoutFreezing) {
    const char* scripts[] = {
        "I{}J1 S1 I{}J0",                   // from the new game's first run
        "I{}<7 1{P\"a\"W0 +7}J1 S1 I{}J0",  // from a click
    };
    for (const char* script : scripts) {
        TestGame g;
        FakeReporter err;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(g.Start(script)) << script;
        if (g.doc->m_resumeAt != kNoPos) g.Click();
        EXPECT_LT(Seconds(start), 1.0) << script;
        EXPECT_NE(err.Take().find("scenes jump in a circle without ever waiting"),
                  std::string::npos)
            << script;
        EXPECT_EQ(g.doc->m_scriptBroken, 1) << script;
    }
}

// Two scenes that load backgrounds in their entry blocks and jump at each other: every lap loaded
// the pictures again, ten thousand times over, before the circle was reported.
TEST(FuzzRegressionScript, ACircleIsReportedOnItsSecondLapWhateverItsScenesDo) {
    TestGame g;
    FakeReporter err;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(g.Start("I{}J1 S1 I{G\"BG01.BMP\"H0 0 0\"CH01.BMP\"}J2 S2 I{V\"BG02.BMP\"}J1"));
    EXPECT_LT(Seconds(start), 1.0);
    EXPECT_NE(err.Take().find("scenes jump in a circle without ever waiting"), std::string::npos);
    // Each lap asks for three repaints of the picture.
    EXPECT_LE(g.TakeRepaints().size(), 12u);
    EXPECT_TRUE(g.exit.statuses.empty());
}

// A variable counted up on every lap comes back to its first value after 256 laps.
TEST(FuzzRegressionScript, ACounterThatWrapsAroundIsACircleToo) {
    TestGame g;
    FakeReporter err;
    ASSERT_TRUE(g.Start("I{}J1 S1 I{+5 G\"BG01.BMP\"}J2 S2 I{}J1"));
    EXPECT_NE(err.Take().find("scenes jump in a circle"), std::string::npos);
    const size_t repaints = g.TakeRepaints().size();
    EXPECT_GE(repaints, 256u);
    EXPECT_LE(repaints, 260u);
}

TEST(FuzzRegressionScript, ScenesJumpingAtEachOtherFindTheirLabelsOnEveryPass) {
    // 200 passes through scenes 1 and 2 without a wait, then the page.
    TestGame g;
    ASSERT_TRUE(g.Start("I{}J1\nS1 I{}+5 <5 200{J2}P\"done\"W0 J0\nS2 I{+6}J1"));
    EXPECT_EQ(g.doc->m_flags[5], 200);
    EXPECT_EQ(g.doc->m_flags[6], 199);
    EXPECT_EQ(g.doc->m_curScene, 1);
    EXPECT_EQ(g.Lines(), (std::vector<std::string>{"done"}));
    // A later run finds scene 0 (the beginning) again.
    g.Click();
    EXPECT_EQ(g.doc->m_curScene, 1);
    EXPECT_EQ(g.doc->m_flags[5], 201);
}

TEST(FuzzRegressionScript, AReloadedScriptIsSearchedAfresh) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}J1 S1 I{}P\"old one\"X"));
    EXPECT_EQ(g.Lines(), (std::vector<std::string>{"old one"}));
    // Scene 1 now lies elsewhere, after a scene of its own.
    g.dir.Write("IP_TEXT.TXT", "I{}J2 S2 I{}P\"two\"J1 S1 I{}P\"new one\"W0");
    ASSERT_TRUE(g.doc->OnCommand(ID_FILE_RELOAD_TEXT));
    EXPECT_EQ(g.doc->m_curScene, 1);
    EXPECT_EQ(g.Lines(), (std::vector<std::string>{"old one", "two", "new one"}));
}

}  // namespace
