// Scripts that break the rules stop the story with one message and never read past the buffer.
#include <gtest/gtest.h>

#include "tests/support/Fakes.h"

namespace {

TEST(MalformedScript, EachFaultStopsTheStoryWithItsMessage) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"I{}P\"abc", "IPTXT.DAT:1:5: error: unclosed quote (byte 4)"},
        {"I{}\nC\"a\"{P\"x\"", "IPTXT.DAT:2:5: error: unclosed brace"},
        {"I{P\"a\"",
         "IPTXT.DAT:1:2: error: the run that starts here reaches the end of the script"},
        {"I{}J7", "IPTXT.DAT:1:4: error: jump to scene 7, which has no label (byte 3)"},
        {"P\"no entry block\"", "no \"I\" follows"},
        {"I{}W", "a number is missing"},
        {"I{}J1 S1 I{}J2 S2 I{}J1", "scenes jump in a circle"},
        {"I{}J1 S1 I{ } P\"one\"\nJ1", "IPTXT.DAT:2:1: error: scenes jump in a circle"},
        {"I{}P\"zero\"=1 1 J0", "IPTXT.DAT:1:16: error: scenes jump in a circle"},
    };
    for (const Case& c : cases) {
        TestGame g;
        FakeReporter err;
        ASSERT_TRUE(g.Start(c.script)) << c.script;
        std::string text = err.Take();
        EXPECT_NE(text.find(c.message), std::string::npos) << c.script << "\n" << text;
        EXPECT_NE(text.find("the story stops here"), std::string::npos) << text;
        EXPECT_EQ(g.doc->m_nextScene, -1) << c.script;
        EXPECT_EQ(g.doc->m_resumeAt, kNoPos) << c.script;
        // The story stands still: clicks and the timer run nothing and report nothing more, not
        // even when Ctrl has the next tick go on with the story.
        g.Settle();
        g.Click();
        g.doc->CtrlDown(true);
        g.Tick();
        EXPECT_EQ(g.doc->m_waitTicks, 0) << c.script;  // the tick went on
        EXPECT_EQ(err.Take(), "") << c.script;
    }
}

TEST(MalformedScript, AJumpToItsOwnSceneAfterAWaitOrAChoiceIsOnlyIdle) {
    // Between the label and the jump the player was waited for: the story stands still, as the
    // game has it, without a word.
    for (const char* script : {"I{}J1 S1 I{}P\"one\"W0J1", "I{}J1 S1 I{}C\"again\"{J1}}"}) {
        TestGame g;
        FakeReporter err;
        ASSERT_TRUE(g.Start(script));
        g.Pick(0);  // past the wait, or the choice picked
        EXPECT_EQ(err.Take(), "") << script;
        EXPECT_EQ(g.doc->m_scriptBroken, 0) << script;
        EXPECT_EQ(g.doc->m_nextScene, 1) << script;
    }
}

TEST(MalformedScript, DeepNestingIsRefusedInsteadOfOverflowingTheStack) {
    std::string script = "I{}";
    for (int i = 0; i < 5000; ++i)
        script += "<1 1{";
    TestGame g;
    FakeReporter err;
    ASSERT_TRUE(g.Start(script));
    EXPECT_NE(err.Take().find("blocks nested too deeply"), std::string::npos);
}

TEST(MalformedScript, AFloodOfWarningsInOneRunIsCutShortWithACount) {
    TestGame g;
    FakeReporter err;
    std::string script = "I{}\r\n";
    for (int i = 0; i < CVelDoc::kReportsPerRun + 50; ++i)
        script += "=5000 1\r\n";
    ASSERT_TRUE(g.Start(script + "W0 =5000 1 W0"));
    ASSERT_EQ(err.reports.size(), size_t(CVelDoc::kReportsPerRun) + 1);
    // Each line stands where its warning does, down to the last one told.
    EXPECT_EQ(FormatReport(err.reports[CVelDoc::kReportsPerRun - 1]),
              "IPTXT.DAT:201:1: warning: variable 5000 is above 1023; not written (byte 1796)");
    EXPECT_EQ(FormatReport(err.reports.back()),
              "IPTXT.DAT: warning: 50 more warnings were left out after the first 200 of this run");
    // The next run tells its own.
    err.Take();
    g.Click();
    EXPECT_EQ(err.Take(),
              "IPTXT.DAT:252:4: warning: variable 5000 is above 1023; not written (byte 2258)\n");
}

TEST(MalformedScript, VariablesOutOfRangeReadAsZeroAndAreNotWritten) {
    TestGame g;
    FakeReporter err;
    ASSERT_TRUE(g.Start("I{}=5000 1 +5000 >5000 0{=1 1}{=2 1} W0"));
    std::string text = err.Take();
    EXPECT_NE(text.find("variable 5000 is above 1023; not written"), std::string::npos) << text;
    EXPECT_NE(text.find("variable 5000 is above 1023; read as 0"), std::string::npos) << text;
    EXPECT_EQ(g.doc->m_flags[2], 1);
    EXPECT_NE(g.doc->m_resumeAt, kNoPos);  // a warning, not the end of the story
}

TEST(MalformedScript, ALoadRestartsPlayAfterABrokenScript) {
    TestGame g;
    std::string save(kSaveSize, '\0');
    SaveImageOf(save).SetUsed(1);      // slot 1 used, at scene 0,
    SaveImageOf(save).Slot(1)[1] = 1;  // with variable 1 set
    g.dir.Write("SVDAT.SAV", save);
    ASSERT_TRUE(g.Start("I{}<1 1{P\"broken\"J9}{P\"fine\"W0}"));
    EXPECT_EQ(g.doc->m_scriptBroken, 1);
    g.doc->LoadSlot(1);
    EXPECT_EQ(g.doc->m_scriptBroken, 0);
    EXPECT_EQ(g.Lines(), (std::vector<std::string>{"fine"}));
}

}  // namespace

namespace {

TEST(Reports, EachDiagnosticIsOneReportWrittenAsItsLine) {
    TestGame g;
    FakeReporter reporter;
    ASSERT_TRUE(g.Start("I{}=5000 1\nP\"x\"J7"));
    ASSERT_EQ(reporter.reports.size(), 2u);
    const VelReport& warning = reporter.reports[0];
    EXPECT_EQ(warning.severity, VelSeverity::Warning);
    EXPECT_EQ(warning.file, "IPTXT.DAT");
    EXPECT_EQ(warning.line, 1);
    EXPECT_EQ(warning.column, 4);
    EXPECT_EQ(warning.byte, 3u);
    const VelReport& error = reporter.reports[1];
    EXPECT_EQ(error.severity, VelSeverity::Error);
    EXPECT_EQ(FormatReport(error),
              "IPTXT.DAT:2:5: error: jump to scene 7, which has no label (byte 15); the story "
              "stops here");

    struct Case {
        VelReport report;
        const char* line;
    } cases[] = {
        {{VelSeverity::Plain, "", 0, 0, size_t(-1), "セーブファイルが開けません: Permission denied",
          ""},
         "セーブファイルが開けません: Permission denied"},
        {{VelSeverity::Plain, "/g/sound/a.wav", 0, 0, size_t(-1), "not PCM (format tag 3)", ""},
         "/g/sound/a.wav: not PCM (format tag 3)"},
        {{VelSeverity::Warning, "IPTXT.DAT", 0, 0, size_t(-1), "the script is long", ""},
         "IPTXT.DAT: warning: the script is long"},
        {{VelSeverity::Error, "IPTXT.DAT", 0, 0, size_t(-1), "cut", "; the story stops here"},
         "IPTXT.DAT: error: cut; the story stops here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatReport(c.report), c.line);
}

}  // namespace
