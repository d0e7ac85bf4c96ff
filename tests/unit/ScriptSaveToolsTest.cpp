// The script and save-file tools, run as a script author runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/Sjis.h"
#include "tests/support/Fakes.h"

namespace {

// Runs a shell command; returns its exit status and what it wrote (standard output and error, or
// only what the command's own redirections leave on standard output).
int RunTool(const std::string& command, std::string* output = nullptr, bool withErrors = true) {
    // popen hands the text to a shell, so pipes and redirections in the command work. The appended
    // "2>&1" sends the tool's errors into the same pipe. With withErrors false nothing is added,
    // and the command's own redirections decide what is captured.
    std::FILE* p = ::popen((withErrors ? command + " 2>&1" : command).c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    // The pipe is drained before pclose. A tool with more output than the pipe holds would
    // otherwise be stuck writing while the test waits for it to end.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = ::pclose(p);
    if (output) *output = out;
    // A tool ended by a signal has no exit status and gives -1, which matches none of the exact
    // statuses 0, 1 and 2 that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VelScript, EncodeAndDecodeRoundTripThroughUtf8) {
    // The Japanese text takes two conversions here, UTF-8 to Shift-JIS and then inversion of the
    // bytes. The two decode runs below undo first one of them and then both.
    TempDir dir;
    const std::string text = "I{}P\"夏祭りの夜\"W0\r\nX";
    dir.Write("in.txt", text);
    const std::string d = dir.path();
    ASSERT_EQ(
        RunTool(std::string(VEL_SCRIPT) + " encode --utf8 " + d + "in.txt " + d + "IPTXT.DAT"), 0);
    std::string stored = dir.Read("IPTXT.DAT");
    std::string sjis = Sjis(text);
    ASSERT_EQ(stored.size(), sjis.size());
    // The file on disk holds the complement of the Shift-JIS bytes: 'I' is 0x49 and is stored as
    // 0xB6. The casts matter because ~ widens to int, and the two sides would then differ in their
    // upper bits.
    for (size_t i = 0; i < sjis.size(); ++i)
        EXPECT_EQ(uint8_t(stored[i]), uint8_t(~sjis[i]));
    ASSERT_EQ(RunTool(std::string(VEL_SCRIPT) + " decode " + d + "IPTXT.DAT " + d + "plain.txt"),
              0);
    // Without --utf8 the decoder only turns the bytes back, so the result is still Shift-JIS.
    EXPECT_EQ(dir.Read("plain.txt"), sjis);
    ASSERT_EQ(RunTool(std::string(VEL_SCRIPT) + " decode --utf8 " + d + "IPTXT.DAT " + d + "u.txt"),
              0);
    EXPECT_EQ(dir.Read("u.txt"), text);
}

TEST(VelScript, ADashIsStandardInputOrStandardOutput) {
    TempDir dir;
    const std::string text = "I{}P\"夏祭りの夜\"W0\r\nX";
    dir.Write("in.txt", text);
    const std::string d = dir.path(), tool = VEL_SCRIPT;
    ASSERT_EQ(RunTool(tool + " encode --utf8 - - < " + d + "in.txt > " + d + "IPTXT.DAT"), 0);
    std::string out;
    // Errors are left out of the capture here, because the output is compared byte for byte with
    // the script.
    ASSERT_EQ(RunTool(tool + " decode --utf8 " + d + "IPTXT.DAT -", &out, false), 0);
    EXPECT_EQ(out, text);
    ASSERT_EQ(RunTool(tool + " decode --utf8 - - < " + d + "IPTXT.DAT", &out, false), 0);
    EXPECT_EQ(out, text);
    ASSERT_EQ(RunTool(tool + " encode --utf8 " + d + "in.txt " + d + "file.dat"), 0);
    // Going through the standard streams must give the same bytes as naming the files.
    EXPECT_EQ(dir.Read("IPTXT.DAT"), dir.Read("file.dat"));
}

// Every tool answers --help and --version, and a wrong command line ends with status 2 and the
// usage on standard error.
TEST(Tools, AnswerHelpAndVersionAndRefuseAWrongCommandLine) {
    struct Tool {
        const char* path;
        const char* name;
    } tools[] = {{VEL_SCRIPT, "vel-script"},
                 {VEL_LINT, "vel-lint"},
                 {VEL_PACK, "vel-pack"},
                 {VEL_SAVE, "vel-save"}};
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.name);
        const std::string tool = t.path;
        std::string out;
        EXPECT_EQ(RunTool(tool + " --help 2>/dev/null", &out, false), 0);
        EXPECT_NE(out.find("usage: " + std::string(t.name)), std::string::npos) << out;
        EXPECT_EQ(RunTool(tool + " --version 2>/dev/null", &out, false), 0);
        EXPECT_EQ(out, std::string(t.name) + " " + VEL_VERSION + "\n");
        // The order of the redirections matters. Standard error is first pointed at the pipe and
        // only then is standard output thrown away, so the usage is found only if it went to
        // standard error.
        EXPECT_EQ(RunTool(tool + " --no-such-option 2>&1 >/dev/null", &out, false), 2);
        EXPECT_NE(out.find("usage: " + std::string(t.name)), std::string::npos) << out;
    }
}

// A folder named where a file belongs is refused with the system's reason, not read as an empty
// file: the tools used to report an empty script, archive or save file and succeed.
TEST(Tools, RefuseAFolderNamedAsTheirInput) {
    TempDir dir;
    const std::string d = dir.path();
    const std::string commands[] = {
        std::string(VEL_SCRIPT) + " decode " + d + " " + d + "out.txt",
        std::string(VEL_SCRIPT) + " encode " + d + " " + d + "out.dat",
        std::string(VEL_LINT) + " " + d,
        std::string(VEL_PACK) + " list " + d,
        std::string(VEL_SAVE) + " show " + d,
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        std::string out;
        EXPECT_NE(RunTool(command, &out), 0);
        EXPECT_NE(out.find(d + ": Is a directory"), std::string::npos) << out;
    }
    // What a shell's process substitution gives is a pipe, and is still read to its end.
    std::string out;
    // The <( ) form belongs to bash and not to every sh, so the command names bash itself. The
    // single quotes keep the outer shell from reading it.
    ASSERT_EQ(
        RunTool("bash -c '" + std::string(VEL_SCRIPT) + " encode <(printf X0) " + d + "IPTXT.DAT'"),
        0);
    ASSERT_EQ(RunTool(std::string(VEL_SCRIPT) + " decode " + d + "IPTXT.DAT -", &out, false), 0);
    EXPECT_EQ(out, "X0");
}

TEST(VelScript, RefusesTextThatShiftJisCannotHold) {
    TempDir dir;
    dir.Write("in.txt", "I{}\nP\"ok\"P\"한\"W0");
    std::string out;
    EXPECT_EQ(RunTool(std::string(VEL_SCRIPT) + " encode --utf8 " + dir.path() + "in.txt " +
                          dir.path() + "IPTXT.DAT",
                      &out),
              1);
    EXPECT_NE(out.find("in.txt:2:8: error:"), std::string::npos) << out;
    // A conversion that fails must not leave an output file that could be taken for a finished
    // script.
    EXPECT_FALSE(dir.Exists("IPTXT.DAT"));
}

TEST(VelSave, CreateNeverOverwritesAndShowReadsTheSlots) {
    TempDir dir;
    const std::string file = dir.path() + "SVDAT.SAV";
    ASSERT_EQ(RunTool(std::string(VEL_SAVE) + " create " + file), 0);
    EXPECT_EQ(dir.Read("SVDAT.SAV"), std::string(kSaveSize, '\0'));
    std::string save(kSaveSize, '\0');
    // The image works on the bytes of `save` itself, although it is const: what is set through it
    // below is what dir.Write puts on disk. `save` therefore has to outlive it and keep its size.
    const CSaveImage image = SaveImageOf(save);
    image.SetUsed(3);
    image.Slot(3)[VelVar::kMonth] = 8;
    image.Slot(3)[VelVar::kDay] = 15;
    // The scene number is split over two bytes: 1 * 256 + 44 = 300, the scene that the listing
    // shows below.
    image.Slot(3)[VelVar::kSceneLow] = 44;
    image.Slot(3)[VelVar::kSceneHigh] = 1;
    image.Marks()[6] = 1;
    dir.Write("SVDAT.SAV", save);
    std::string out;
    // The file now holds a used slot, so a second create that wrote zeros would show up in the
    // byte comparison that follows.
    EXPECT_EQ(RunTool(std::string(VEL_SAVE) + " create " + file, &out), 1);
    EXPECT_NE(out.find("already exists"), std::string::npos);
    EXPECT_EQ(dir.Read("SVDAT.SAV"), save);
    ASSERT_EQ(RunTool(std::string(VEL_SAVE) + " show " + file, &out), 0);
    EXPECT_NE(out.find("slot 3 (button 4): used    8月15日  scene 300"), std::string::npos) << out;
    EXPECT_NE(out.find("slot 0 (button 1): empty   0月 0日  scene 0"), std::string::npos) << out;
    // Index 6 in the image is shown under the number 810.
    EXPECT_NE(out.find("persistent marks set: 810=1"), std::string::npos) << out;
}

}  // namespace
