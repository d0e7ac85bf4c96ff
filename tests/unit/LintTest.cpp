// The script checker: every fault it knows, found where it stands, and a clean script left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Sjis.h"
#include "lint/ScriptLint.h"
#include "sound/SoundBank.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestArchive.h"

namespace {

std::string Wav() {
    return MakeWav(std::string(64, '\x80'), {.extension = true});
}

class Lint : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.Write("sound/SE01.WAV", Wav());
        dir.Write("sound/broken.wav", "not a wave file");
        // A pipe of a sound's name must not hold the check up; a sound too large is not read.
        ::mkfifo((dir.path() + "sound/pipe.wav").c_str(), 0644);
        dir.Write("sound/huge.wav", Wav());
        std::filesystem::resize_file(dir.path() + "sound/huge.wav", kMaxSoundFileBytes + 1);
    }

    // The findings for a script written in UTF-8, as "LINE:COLUMN: error|warning: message".
    std::vector<std::string> Check(const std::string& utf8,
                                   const CPictureTable& table = TestPictureTable()) {
        const std::string text = Sjis(utf8);
        std::vector<std::string> out;
        for (const LintFinding& f : LintScript(text, table, dir.path() + "sound/")) {
            std::string where = "-";
            if (f.pos != kLintNoPos) {
                int line, column;
                LintLineColumn(text, f.pos, &line, &column);
                where = std::to_string(line) + ":" + std::to_string(column);
            }
            out.push_back(where + ": " + (f.error ? "error" : "warning") + ": " + f.message);
        }
        return out;
    }

    TempDir dir;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

TEST_F(Lint, ACleanScriptGivesNothing) {
    const char* script =
        "S1\n"
        "I{V\"BG01.BMP\" A\"se01.wav\" H0 100 40 \"ch02.BMP\" D0 1 1}\n"
        "P\"テキスト\" B\"se01.wav\" W0\n"
        "=1000 0 +5 -5 M0 M1 K R U L E W30\n"
        "<5 1{P\"one\"}{P\"two\"} F6 2{=1 1}{=1 2} W0\n"
        "P\"which?\" W0\n"
        "C\"left\"{J2} <804 1{C\"secret\"{J3}}{} C\"right\"{P\"again\" W0 J1} }\n"
        "S2 I{G\"BG02.BMP\" T\"se01.wav\"} P\"two\" W0 X\n"
        "S3\n"
        "I{G\"BG02.BMP\"}\n"
        "P\"three\" W0 J0\n";
    EXPECT_EQ(Joined(Check(script)), "");
}

TEST_F(Lint, EachFaultIsFoundWhereItStands) {
    const std::string longName(124, 'N');
    struct Case {
        std::string script;
        std::vector<std::string> findings;  // "LINE:COLUMN: kind: the start of the message"
    } cases[] = {
        // Quotes and braces.
        {"I{}\nP\"abc W0 X", {"2:2: error: unclosed quote"}},
        {"I{}\nC\"a\"{P\"x\" W0 X", {"2:5: error: unclosed brace"}},
        {"I{}\nP\"a\" \"b\" W0 X", {"2:6: warning: quoted text that no command reads"}},
        // The run reads what stray quotes hold as commands, as the game does.
        {"I{} \"J5\" W0 X",
         {"1:5: warning: quoted text that no command reads",
          "1:6: error: jump to scene 5, which has no label",
          "1:10: warning: this never runs: the run always jumps away at the \"J\" at 1:6"}},
        {"I{}\"J1 +1 -1 } E <1 1{W1 U \"W1",
         {"1:4: error: quoted text that no command reads holds a brace",
          "1:22: warning: an \"{\" in text outside blocks",
          "1:29: error: the run can go on from here into the end of the text"}},
        // A command inside stray quoted text reads the stray's closing quote as its own opening
        // one: the skip of the block pairs the quotes otherwise and finds no end.
        {"I{\"P\"a\"} W0 X",
         {"1:2: error: a skip of this block finds no end",
          "1:3: warning: quoted text that no command reads"}},
        // Scenes and their entry blocks.
        {"S1 P\"a\" W0 J2\nS2 I{} X",
         {"1:1: warning: scene 1 has no entry block before the next label: entering it runs "
          "from the \"I\" at 2:4"}},
        {"I{} J1\nS1 I\nW0 X",
         {"2:4: error: the \"I\" at which scene 1 is entered is not followed by a block: entering "
          "the scene runs the commands before its \"{\""}},
        {"I{} J1\nS1 Ia{} W0 X",
         {"2:4: warning: text outside quotes: the letters \"I\" of \"Ia\" run as commands",
          "2:4: warning: the \"I\" at which scene 1 is entered is not followed by a block",
          "2:6: warning: a block that no command reads"}},
        {"P\"a\" W0 X", {"-: error: there is no \"I\" in the text"}},
        // A new game enters at the first "I", wherever it stands: with no block there, its run
        // goes on from it, though the run before it has jumped away.
        {"S1 P\"a\" W0 J1\nI",
         {"2:1: error: the run can go on from here into the end of the text",
          "2:1: warning: the \"I\" at which a new game starts is not followed by a block"}},
        {"I{} J1\nS1 I{} X\nS1 I{} X",
         {"3:1: warning: a second label of scene 1: the scene search stops at the first, at 2:1"}},
        {"I{} P\"a\" W0 J5", {"1:13: error: jump to scene 5, which has no label"}},
        {"I{} <1 1{J5}{S5 X}",
         {"1:10: error: jump to scene 5, which has no label (the one at 1:14 lies inside a block",
          "1:14: warning: a label inside a block"}},
        {"I{} J1\nS1 I{} P\"a\" W0\nS2 I{} X",
         {"3:1: warning: the run before this label goes on into scene 2 and skips its entry"}},
        {"I{} J1\nS1 I{} P\"one\" J1",
         {"2:15: error: jump to scene 1, the scene it stands in, with no wait since its label"}},
        {"I{} J1\nS1 I{J1} <1 1{J1}{} P\"x\" W0 J2\nS2 I{} X",
         {"2:15: error: jump to scene 1, the scene it stands in"}},
        {"I{} =1 1 J0", {"1:10: error: jump to scene 0, the scene it stands in"}},
        // A wait, a chooser or a picked choice since the label: only idle, as the game has it.
        {"I{} J1\nS1 I{} P\"a\" W0 J1", {}},
        {"I{} J1\nS1 I{} U J1", {}},
        {"I{} J1\nS1 I{} L J1", {}},
        {"I{} J1\nS1 I{} C\"c\"{J1} }", {}},
        {"I{} J70000\nS70000 I{} X",
         {"1:5: error: jump to scene 70000, above 65535: the save file keeps 16 bits of a scene "
          "number, so a save made there comes back in scene 4464",
          "2:1: error: label of scene 70000, above 65535"}},
        {"I{} P\"a\" W0", {"1:10: error: the run can go on from here into the end of the text"}},
        // Scenes that jump round without a wait; a switch whose variable may pass its blocks.
        {"I{} J1\nS1 I{} P\"a\" J2\nS2 I{} J1",
         {"2:13: error: scenes 1, 2 can jump in a circle without ever waiting"}},
        {"I{} J1\nS1 I{J2} P\"a\" W0 X\nS2 I{} <5 1{J1}{W0 X}",
         {"2:6: error: scenes 1, 2 can jump in a circle without ever waiting"}},
        {"I{} J1\nS1 I{} W0 J2\nS2 I{} W0 J1", {}},
        // A run that passes into the next label is still in its own scene, and a new game's run
        // from the top is in scene 0.
        {"S1 I{}`2 S2 I{}J1",
         {"1:10: warning: the run before this label goes on into scene 2",
          "1:16: error: jump to scene 1, the scene it stands in"}},
        {"S1 I{} P\"a\" J0", {"1:13: error: jump to scene 0, the scene it stands in"}},
        {"I{} =5 1 F5 2{}{} +6 F6 2{}{} =7 2 F7 2{}{} F900 2{}{} W0 X",
         {"1:22: error: \"F\" switches on variable 6, which can reach 2 or more",
          "1:36: error: \"F\" switches on variable 7, which can reach 2 or more",
          "1:45: error: \"F\" switches on variable 900, which can reach 2 or more"}},
        {"I{} =1008 5 W0 X",
         {"1:5: error: variable 1008 holds the scene number that a save keeps"}},
        {"I{} J1 P\"lost\"\nS1 I{} X",
         {"1:8: warning: this never runs: the run always jumps away at the \"J\" at 1:5"}},
        {"I{} I{} X", {"1:5: warning: this \"I\" block never runs"}},
        // Pictures and sounds.
        {"I{G\"BG09.BMP\"} X", {"1:3: error: picture \"BG09.BMP\" is not in the picture table"}},
        {"I{H1 0 0\"" + longName + ".BMP\"} X",
         {"1:3: error: picture name of 128 bytes: names have at most 127"}},
        {"I{A\"none.wav\"} X", {"1:3: error: sound file \"none.wav\" is not in"}},
        {"I{} B\"sub/se01.wav\" X",
         {"1:5: error: sound name \"sub/se01.wav\" is not a plain file name"}},
        {"I{T\"broken.wav\"} X",
         {"1:3: error: sound file \"broken.wav\" cannot be played: not a RIFF WAVE file"}},
        {"I{A\"pipe.wav\"} X", {"1:3: error: sound file \"pipe.wav\" is not in"}},
        {"I{A\"huge.wav\"} X",
         {"1:3: error: sound file \"huge.wav\" cannot be played: it is 67108865 bytes long, more "
          "than the 67108864 a sound may have"}},
        // Operands out of range.
        {"I{} +1024 X", {"1:5: error: variable 1024 is above 1023"}},
        {"I{} <2000 1{}{} X", {"1:5: error: variable 2000 is above 1023"}},
        {"I{} D8 1 1 X", {"1:5: error: character slot 8 is outside 0..7"}},
        {"I{H9 0 0\"CH01.BMP\"} X", {"1:3: error: character slot 9 is outside 0..7"}},
        {"I{} F1 3{}{} X", {"1:5: error: \"F\" is followed by 2 blocks but counts 3"}},
        {"I{} <1 1{} X", {"1:5: error: \"<\" needs two blocks; only one follows it"}},
        {"I{} P\"" + std::string(4096, 'a') + "\" W0 X",
         {"1:6: warning: quoted text of 4096 bytes: the game keeps only the first 4095"}},
        {"I{} W-5 X", {"1:6: warning: numbers have no sign"}},
        {"I{} R} X",
         {"1:5: error: \"R\" passes over the next byte unread: the run loses this \"}\"",
          "1:6: warning: a \"}\" outside blocks with no choices before it"}},
        // Pages and choice lists.
        {"I{}" +
             [] {
                 std::string s;
                 for (int i = 0; i < 33; ++i)
                     s += "\nP\"line\"";
                 return s;
             }() +
             " W0 X",
         {"34:1: warning: a 33rd line on one page"}},
        {"I{} W0" +
             [] {
                 std::string s;
                 for (int i = 0; i < 17; ++i)
                     s += "\nC\"c\"{J1}";
                 return s;
             }() +
             " }\nS1 I{} X",
         {"18:1: warning: a 17th choice in one list"}},
        {"I{} W0 C\"a\"{J1} W0 X\nS1 I{} X",
         {"1:17: warning: the choices collected before this \"W\" are never offered"}},
        {"I{} W0 C\"a\"{J1} P\"oops\" }\nS1 I{} X",
         {"1:17: warning: a \"P\" after the choices of a list"}},
        {"I{} W0 } X", {"1:8: warning: a \"}\" outside blocks with no choices before it"}},
        {"I{} <1 1{P\"a\" W0}{P\"b\"} X",
         {"1:15: warning: after this wait the run goes on past the end of this block of the "
          "\"<\" at 1:5 into the block after it"}},
        {"I{} W0 <1 1{C\"a\"{P\"x\"}}{} C\"b\"{J1} }\nS1 I{} X",
         {"1:13: warning: when this choice is picked and its block ends without a jump, the run "
          "goes on past the end of this block of the \"<\" at 1:8"}},
        // Text the dispatcher reads as commands, and bytes the scene search misreads.
        {"I{} Wait 5 X",
         {"1:5: warning: text outside quotes: the letters \"W\" of \"Wait\" run as commands"}},
        {"I{} W for 0 X", {"1:7: warning: text outside quotes: \"W\" passes over \"for \""}},
        {"I{} P\"a\" あ W0 X", {"1:10: warning: Shift-JIS text outside quotes"}},
        {"I{} P\"So\" W0 J0",
         {"1:7: warning: an \"S\" in text outside blocks: the scene search takes it for the "
          "label of scene 0",
          "1:14: error: jump to scene 0: the scene search stops at the \"S\" at 1:7"}},
        {"I{} P\"ゴール\" W0 X",
         {"1:8: warning: the second byte of a Shift-JIS character in text outside blocks is "
          "\"S\""}},
        {"I{} P\"ボタン\" W0 X",
         {"1:8: warning: the second byte of a Shift-JIS character in text outside blocks is "
          "\"{\": the scene search skips"}},
        {"I{P\"So ゴール ボタン\"} W0 X", {}},
        // The scene search takes "S{2" for a label and the "I" after it for where scene 2 is
        // entered, but the run passes over the "{" and comes to that "I" as to any other: it
        // skips to the next "{", and with none the story stops.
        {"I{} S{2I } X",
         {"1:5: warning: the scene search takes this \"S\" for the label of scene 2",
          "1:6: warning: a block that no command reads",
          "1:8: error: \"I\" needs a block: the run skips to the next \"{\""}},
        {"I{} J2 Sa 2\nS2 I{} X",
         {"1:5: error: jump to scene 2: the scene search stops at the \"S\" at 1:8, which is not",
          "1:8: warning: the scene search takes this \"S\" for the label of scene 2",
          "2:1: warning: a second label of scene 2: the scene search stops at the first, at 1:8"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got = Check(c.script);
        ASSERT_EQ(got.size(), c.findings.size()) << c.script << "\n" << Joined(got);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].substr(0, c.findings[i].size()), c.findings[i]) << c.script << "\n"
                                                                             << Joined(got);
    }
}

TEST_F(Lint, TheStartPicturesMustBeInTheTable) {
    const std::string bg = Sjis("BG01.BMP"), chibi = Sjis("ちび.BMP");
    const CPictureRow rows[] = {{bg.c_str(), 0}, {chibi.c_str(), 100}};
    const CPictureTable table{rows, 2};
    EXPECT_EQ(Joined(Check("I{G\"bg01.bmp\"} X", table)),
              "-: error: the picture table has no \"テキストウィンドウ.BMP\", which every game "
              "loads at start\n"
              "-: error: the picture table has no \"選択ウィンドウ.BMP\", which every game loads "
              "at start\n");
}

TEST(LintFile, InvertedScriptsAreToldFromPlainOnes) {
    const std::string plain = Sjis("S1\nI{G\"BG01.BMP\"}\nP\"こんにちは、みなさん\" W0\nJ1\n");
    std::string inverted = plain;
    for (char& c : inverted)
        c = char(~uint8_t(c));
    EXPECT_FALSE(LooksInverted(plain));
    EXPECT_TRUE(LooksInverted(inverted));
}

// Runs vel-lint with `args`; returns its exit status, what it wrote to standard output and the
// summary it wrote to standard error.
int RunLint(const std::string& args, std::string* out, std::string* summary) {
    TempDir capture;
    const std::string command =
        std::string(VEL_LINT) + " " + args + " 2>" + capture.path() + "stderr";
    std::FILE* p = ::popen(command.c_str(), "r");
    out->clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out->append(buf, n);
    int status = ::pclose(p);
    *summary = capture.Read("stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LintTool, ReportsFindingsWithItsExitStatus) {
    TempDir game;
    std::string clean = Sjis("I{A\"se01.wav\"} P\"あ\" W0 X"), inverted = clean;
    for (char& c : inverted)
        c = char(~uint8_t(c));
    game.Write("Sound/SE01.WAV", Wav());
    game.Write("IPTXT.DAT", inverted);
    game.Write("broken.txt", "I{} P\"あ\" J5");
    std::string out, summary;

    // Inverted by its name; the sound folder is the script's own, found without regard to case.
    EXPECT_EQ(RunLint(game.path() + "IPTXT.DAT", &out, &summary), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(summary, "0 errors, 0 warnings\n");

    // A UTF-8 source: the column counts its characters ("あ" is one, of three bytes).
    EXPECT_EQ(RunLint("--utf8 " + game.path() + "broken.txt", &out, &summary), 1);
    EXPECT_EQ(out, game.path() + "broken.txt:1:10: error: jump to scene 5, which has no label\n");
    EXPECT_EQ(summary, "1 error, 0 warnings\n");

    // The same file read as Shift-JIS bytes, and with another game folder, which has no sounds.
    game.Write("plain.txt", Sjis("I{A\"se01.wav\"} W0 X"));
    TempDir other;
    EXPECT_EQ(RunLint("--root " + other.path() + " " + game.path() + "plain.txt", &out, &summary),
              1);
    EXPECT_NE(out.find("plain.txt:1:3: error: sound file \"se01.wav\" is not in"),
              std::string::npos)
        << out;

    EXPECT_EQ(RunLint(game.path() + "missing.txt", &out, &summary), 2);
    EXPECT_NE(summary.find("missing.txt"), std::string::npos);
    EXPECT_EQ(RunLint("", &out, &summary), 2);
    EXPECT_EQ(RunLint("--help", &out, &summary), 0);
    EXPECT_NE(out.find("usage: vel-lint"), std::string::npos);
}

}  // namespace
