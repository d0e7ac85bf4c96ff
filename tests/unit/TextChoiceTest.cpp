// Text pages, choices and the text window.
#include <gtest/gtest.h>

#include "engine/Sjis.h"
#include "tests/support/Fakes.h"

namespace {

using Lines = std::vector<std::string>;

TEST(TextChoice, LinesGatherUntilAWaitEndsThenANewPageStarts) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}P\"a\"P\"b\"W0P\"c\"W0"));
    EXPECT_EQ(g.Lines(), (Lines{"a", "b"}));
    // Each of the two texts asks for its own repaint. The list is taken before the click, so the
    // third text is not in it.
    EXPECT_EQ(g.TakeRepaints(), (std::vector<std::string>{"text", "text"}));
    g.Click();
    EXPECT_EQ(g.Lines(), (Lines{"c"}));
    EXPECT_EQ(g.doc->m_textLines[1], "b");  // old lines stay, only no longer counted
}

TEST(TextChoice, TextIsKeptAsWritten) {
    TestGame g;
    // The percent signs would be altered if the text went through printf-style formatting, and \n
    // reaches the script as a real newline byte that must not split the text into two lines.
    ASSERT_TRUE(g.Start(Sjis("I{}P\"%d%s 百％\nふた行\"W0")));
    EXPECT_EQ(g.Lines(), (Lines{"%d%s 百％\nふた行"}));
}

TEST(TextChoice, TextAfterChoicesClearsTheChoiceMode) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}C\"x\"{P\"in\"}P\"after\"W0"));
    EXPECT_EQ(g.doc->m_choiceMode, 0);
    EXPECT_EQ(g.doc->m_choiceCount, 1);
    EXPECT_EQ(g.Lines(), (Lines{"after"}));  // the choice's block did not run
}

TEST(TextChoice, ChoiceTargetIsRightAfterItsCaption) {
    TestGame g;
    const std::string script = "I{}C\"x\" {P\"in\"W0}}";
    ASSERT_TRUE(g.Start(script));
    // The search lands on the caption's closing quote at index 6, so the target is 7, the space
    // before the brace.
    EXPECT_EQ(g.doc->m_choiceTargets[0], script.find("\" {") + 1);
    auto repaints = g.TakeRepaints();
    EXPECT_EQ(repaints, (std::vector<std::string>{"choice"}));
}

TEST(TextChoice, TextWindowModeTellsOnlyZeroFromNonZero) {
    TestGame g;
    // No text follows the waits, so "kept" must outlast both the hidden window and the end of a
    // wait. The mode is stored as written: 2 stays 2.
    ASSERT_TRUE(g.Start("I{}P\"kept\"M0W30M2W30M1W0"));
    EXPECT_EQ(g.doc->m_textWindowShown, 0);
    EXPECT_EQ(g.Lines(), (Lines{"kept"}));
    g.doc->Resume();
    EXPECT_EQ(g.doc->m_textWindowShown, 2);
    EXPECT_EQ(g.Lines(), (Lines{"kept"}));
    g.doc->Resume();
    EXPECT_EQ(g.doc->m_textWindowShown, 1);
}

TEST(TextChoice, CapacitiesAreKeptWithOneWarningEach) {
    std::string script = "I{}";
    // With no wait in between, l0 to l32 share one page, and l32 is the first to find no room.
    for (int i = 0; i < 33; ++i)
        script += "P\"l" + std::to_string(i) + "\"";
    for (int i = 0; i < 17; ++i)
        script += "C\"c" + std::to_string(i) + "\"{}";
    script += "P\"" + std::string(5000, 'q') + "\"W0";
    TestGame g;
    FakeReporter err;
    ASSERT_TRUE(g.Start(script));
    std::string text = err.Take();
    EXPECT_NE(text.find("a 33rd line on one page"), std::string::npos) << text;
    EXPECT_NE(text.find("a 17th choice"), std::string::npos) << text;
    EXPECT_NE(text.find("quoted text of 5000 bytes cut to 4095"), std::string::npos) << text;
    EXPECT_EQ(g.doc->m_lineCount, 32);
    EXPECT_EQ(g.doc->m_choiceCount, 16);
    EXPECT_EQ(SjisToUtf8(g.doc->m_textLines[31]), "l31");
    EXPECT_EQ(std::string(g.doc->m_quoteBuf).size(), 4095u);
    EXPECT_NE(g.doc->m_resumeAt, kNoPos);  // and the story goes on to its wait
}

}  // namespace
