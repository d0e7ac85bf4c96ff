// Broken game files, one row each, as the player meets them: what the program shows, what it
// writes to standard error, how it ends and what it leaves alone. The rows are those of
// the README ("When a game file is broken"), in the same order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "app/Startup.h"
#include "gfx/Dib.h"
#include "sound/SoundBank.h"
#include "tests/replay/ReplayGame.h"
#include "tests/support/Bytes.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A WAV file of 8-bit mono samples: its format tag, and whether it has its data chunk.
std::string Wav(uint16_t tag, size_t samples, bool data = true) {
    // The samples argument counts for nothing in this case: Wav(1, 100, false) is built from four
    // samples, so that the offsets of the replacement below stay fixed.
    if (!data) {
        // A LIST chunk of the same size as the data chunk of four samples takes its place.
        std::string wav = Wav(tag, 4);
        // Offset 38 is the 12-byte RIFF header, the 8-byte chunk header and 18 bytes of format
        // data. The 12 bytes taken out are the data chunk's header and its four samples, and 12 go
        // in, so the RIFF size still fits the file.
        return wav.replace(38, 12, "LIST" + Le32(4) + "INFO");
    }
    // The byte 0x80 is silence in unsigned 8-bit PCM. The extension gives the format chunk the 18
    // bytes that ParseWav reads. With 2205 samples cut to 500 bytes, the walk still finds the data
    // chunk at 38, but 46 + 2205 passes the end of the file: "data chunk cut short".
    return MakeWav(std::string(samples, char(0x80)), {.tag = tag, .extension = true, .pad = false});
}

// Starts from an image of zeros, in which no slot is marked as used, and lets the caller change it
// before it is returned.
std::string Save(const std::function<void(std::string*)>& fill = nullptr) {
    std::string save(kSaveSize, '\0');
    if (fill) fill(&save);
    return save;
}

// A used slot takes two writes: its flag, which is byte number slot of the header, and the scene
// inside the slot's own block. A test that loads a slot needs both.
void SetSlot(std::string* save, int slot, int scene) {
    (*save)[size_t(slot)] = 1;
    // Only 16 bits are kept of the scene, which is what the row about scene numbers above 65535
    // turns on: 70000 comes back as 70000 - 65536 = 4464.
    PutLe16(*save, kSaveHeader + size_t(slot) * kSaveBlock + VelVar::kSceneLow, unsigned(scene));
}

// Sets a file's times two minutes back, as if it had been left long ago.
void Age(const std::string& path) {
    const timespec past{std::time(nullptr) - 120, 0};
    // The access and the modification time are both set, so the file looks old by either of them.
    const timespec times[2] = {past, past};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// `size` bytes of a file from `at`, without reading all of a large one.
std::string ReadAt(const std::string& path, off_t at, size_t size) {
    // A failed open or read gives an empty string and a short read a shorter one, so callers
    // notice a file that ends too early by the size or by comparing the text.
    std::string bytes(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, bytes.data(), size, at);
    if (fd >= 0) ::close(fd);
    bytes.resize(n < 0 ? 0 : size_t(n));
    return bytes;
}

// The rows need the place of a picture in the archive twice: to damage exactly that picture and to
// predict the byte number in the error line.
uint32_t PictureOffset(const char* name) {
    const CPictureTable& table = BuiltInPictureTable();
    const int row = FindPicture(table, name);
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. A missing name therefore goes on with offset 0.
    EXPECT_GE(row, 0) << name;
    return row < 0 ? 0 : table.rows[row].offset;
}

// Overwrites bytes of the game folder's archive, or cuts it at `size`.
void PatchArchive(const ReplayGame& g, uint32_t at, const std::string& bytes) {
    // The replacement is as long as what it covers, so all later pictures keep their offsets. For
    // example, 14 00 00 00 at bg02 + 2 turns the BMP size field into 20, and 08 00 at bg02 + 28
    // (14 bytes of file header, 14 into the info header) turns 24 bits a pixel into 8.
    std::string archive = g.dir.Read("data/gra.mbm");
    archive.replace(at, bytes.size(), bytes);
    g.dir.Write("data/gra.mbm", archive);
}
void CutArchive(const ReplayGame& g, uint32_t size) {
    // Cut at bg02 + 1000, the picture keeps its header, but its size field of 921654 (640 x 480 x
    // 3 + 54) reaches past the new end. Cut at bg02 + 5, not even the 14-byte file header is
    // whole.
    fs::resize_file(g.Root() + "data/gra.mbm", size);
}

// A story of three scenes. Slot 0 of the save file resumes scene 2; scene 1, reached by the
// first click, breaks in the way each row puts at its end.
std::string TwoScenes(const std::string& fault) {
    return "I{G\"BG01.BMP\"}P\"start\"W0J1\n"
           "S2 I{G\"BG02.BMP\"}P\"saved\"W0X\n"
           "S1 I{G\"BG01.BMP\"}P\"one\"W0\n" +
           fault;
}
std::string SavedAtSceneTwo() {
    return Save([](std::string* s) { SetSlot(s, 0, 2); });
}
// Into scene 1, past its first page to the fault; then the player loads slot 0 from the menu.
const char* kToTheFaultThenLoad =
    "tick 6\nclick 1 1\ntick 6\nclick 1 1\nstate -\n"
    "answer 10001\nanswer 1\ncommand 32772\nstate -\n";

// BG02.BMP is asked for only after the first wait, so the game starts well and meets the damaged
// picture at the click. The text is 38 bytes long, which the row about the overlong script counts
// on: 38 + 600000 = 600038.
const char* kPictures = "I{G\"BG01.BMP\"}P\"a\"W0G\"BG02.BMP\"P\"b\"W0X";
// The click must end the program. Were it to go on, the echo would print the words that the test
// of the table searches the output for.
const char* kPictureEvents = "tick 6\nclick 1 1\necho not reached\n";
// The sound is asked for before the first page, so the state taken after six ticks already shows
// what became of it.
const char* kLoopSound = "I{G\"BG01.BMP\"A\"loop.wav\"}P\"a\"W0X";
const char* kSoundEvents = "tick 6\nstate -\nclick 1 1\n";
// Saves into slot 2 at the first click, offers a load at the second.
const char* kSaveAndLoad = "I{G\"BG01.BMP\"=800 8 =801 15}P\"a\"W0U_P\"b\"W0L_P\"c\"W0X";
// The answers are given before the click that brings up the question. In these scripts the slot is
// 10001 plus its number, so 10003 is slot 2. The single click leaves the story waiting on page
// "b", before the load is offered.
const char* kSaveEvents = "tick 6\nanswer 10003\nanswer 1\nclick 1 1\n";
constexpr off_t kHugeSave = off_t(1) << 30;  // the save file of "save file huge"

// The save of kSaveEvents is in the file.
void SavedIntoSlotTwo(const std::string& path) {
    // Only the image at the front is read, because the file of one row is a gigabyte long.
    const std::string image = ReadAt(path, 0, kSaveSize);
    ASSERT_EQ(image.size(), kSaveSize) << path;
    EXPECT_EQ(image[2], 1);
    // The 8 comes from "=800 8" in kSaveAndLoad. The image held zeros before, so this shows that
    // the slot's contents were written and not just its flag.
    EXPECT_EQ(image[kSaveHeader + 2 * kSaveBlock + VelVar::kMonth], 8);
}

// One broken file and all that is expected of the run. The rows are filled in by position, so a
// new field in the middle would shift the values after it in each row.
struct Row {
    // Used only to name the row when a check fails.
    const char* fault;
    std::string script;  // UTF-8
    std::string save;    // the save file before the run
    // Damages the game folder after the script and the save file are in place and before the
    // program starts. Null where the script or the save text is itself the fault, or where the
    // file is simply absent.
    std::function<void(ReplayGame&)> spoil;
    std::string events;
    int status;
    // Compared with the boxes of the run in number and order, so an empty list means that no box
    // may appear.
    Lines boxes;     // the message boxes, in order; "{root}" is the game folder
    Lines errLines;  // standard error, line by line
    // True compares the file's bytes before and after the run. False checks nothing by itself: it
    // is for rows that save or whose save file cannot be read back, and their own checks look at
    // the file.
    bool saveUntouched;
    // Runs after the common checks, even if one of those failed. It comes last with a default so
    // that rows without special checks can leave it out.
    std::function<void(const ReplayGame&, const ReplayResult&)> more = nullptr;
};

std::string Expand(std::string text, const std::string& root) {
    // The search starts again at the front after each replacement, so root must not itself contain
    // the marker, or the loop would not end.
    for (size_t at; (at = text.find("{root}")) != std::string::npos;)
        text.replace(at, 6, root);
    return text;
}

// The newline ends a line rather than separating two: "a\nb\n" and "a\nb" both give two lines, an
// empty line in the middle is kept, and empty text gives no lines at all. Empty standard error
// therefore equals an empty errLines.
Lines SplitLines(const std::string& text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// The story stopped at the fault and the load from the menu started it again in scene 2.
void StopsThenLoads(const ReplayGame&, const ReplayResult& r) {
    // The events ask for the state twice, at the fault and after the load. The count is asserted
    // because the lines below index both.
    ASSERT_EQ(r.states.size(), 2u) << r.out;
    EXPECT_EQ(Int(r.states[0], "m_nextScene"), -1);
    // Null means that the story is not waiting to go on anywhere; after the load the same value is
    // a number again.
    EXPECT_TRUE(r.states[0].value("m_resumeAt").isNull());
    EXPECT_EQ(TextLines(r.states[1]), Lines{"saved"});
    EXPECT_EQ(Int(r.states[1], "m_curScene"), 2);
    EXPECT_TRUE(r.states[1].value("m_resumeAt").isDouble());
}

// The story went on to its end without the sound.
void GoesOnSilently(const ReplayGame&, const ReplayResult& r) {
    ASSERT_EQ(r.states.size(), 1u) << r.out;
    // 0xFFFF stands for no looping voice, and the null below for a first sound slot with nothing
    // in it.
    EXPECT_EQ(Int(r.states[0], "m_loopVoice"), 0xFFFF);
    EXPECT_TRUE(r.states[0].value("sound").toArray().at(0).isNull());
    // Reaching the end after the click shows that a sound that cannot be loaded does not stop the
    // story. As this is the whole output, it also rules out a message box.
    EXPECT_EQ(r.Lines(), Lines{"GAME END"});
}

void EndsNormally(const ReplayGame&, const ReplayResult& r) {
    EXPECT_EQ(r.Lines(), Lines{"GAME END"});
}

// Builds the table at run time, since the expected texts contain picture offsets and the path of
// the optical disc. The {root} markers stay in the texts, because each row gets its own game
// folder only when it is run.
std::vector<Row> Rows() {
    const uint32_t bg02 = PictureOffset("BG02.BMP");
    const std::string archive = "{root}data/gra.mbm";
    // A picture that cannot be loaded brings up two boxes, the first naming the archive and the
    // second the picture, whatever the cause. The cause itself is told only on standard error.
    const Lines pictureBoxes = {"error  ::   " + archive + " is not exist!!!",
                                "error  ::   BG02.BMP is not exist!!!"};
    // Captures by reference because it is called only while Rows runs. The functions stored in the
    // rows are called after Rows has returned, so those that need its locals hold copies.
    auto pictureErr = [&](const std::string& what) {
        return Lines{archive + ": picture \"BG02.BMP\" at byte " + std::to_string(bg02) + ": " +
                     what};
    };
    // The sound rows differ only in how loop.wav is spoiled and in the reason given. Each expects
    // status 0, no box, one error line and a story that goes on. With a null spoil there is no
    // loop.wav in the folder.
    auto wavRow = [&](const char* fault, std::function<void(ReplayGame&)> spoil,
                      const std::string& what) {
        return Row{fault,        kLoopSound,
                   Save(),       std::move(spoil),
                   kSoundEvents, 0,
                   {},           {"{root}sound/loop.wav: " + what},
                   true,         GoesOnSilently};
    };
    // With no optical disc the archive is looked for in data/ of the current folder.
    const std::string discArchive = FindOpticalDisc("/proc/self/mounts") + "data/gra.mbm";
    // A fixed seed gives the same bytes in every run, as the standard defines this generator's
    // output exactly, so a failure can be repeated.
    std::mt19937 random(20240601);
    std::string garbage(kSaveSize, '\0');
    for (char& c : garbage)
        c = char(random() & 0xFF);
    // Random bytes alone would not say what loading a slot does, so two slots are given known
    // scenes. The flag 7 instead of 1 also shows that a slot with another nonzero flag can be
    // loaded.
    garbage[2] = 7;  // slot 2: scene 60000, which the script does not have
    PutLe16(garbage, kSaveHeader + 2 * kSaveBlock + VelVar::kSceneLow, 60000);
    garbage[5] = 1;  // slot 5: scene 0, the beginning
    PutLe16(garbage, kSaveHeader + 5 * kSaveBlock + VelVar::kSceneLow, 0);
    // The named pipe of "save file not a regular file", held open by the test with bytes waiting
    // in it, so that a game that did read it would find them rather than wait for ever.
    auto pipe = std::make_shared<int>(-1);
    // Four images are more than a reader of a single one would take, so some would be missing
    // afterwards if the game had read. At 4 x 8224 = 32896 bytes they still fit the 65536 bytes
    // that a Linux pipe holds by default, so the write needs no reader.
    const std::string waiting(4 * kSaveSize, 'p');

    // A script that cannot be opened or a picture that cannot be loaded ends the program with
    // status 1. Faults inside a script, bad sounds and bad save files are reported at most, and
    // the run ends with status 0.
    return {
        // ---- the script ----
        {"script missing",
         kPictures,
         Save(),
         [](ReplayGame& g) { fs::remove(g.Root() + "IPTXT.DAT"); },
         "echo not reached\n",
         1,
         {"入力ファイルが開けません: No such file or directory\n{root}IPTXT.DAT"},
         {"入力ファイルが開けません: No such file or directory", "  ({root}IPTXT.DAT)"},
         true},
        {"script unreadable (a folder of that name)",
         kPictures,
         Save(),
         [](ReplayGame& g) {
             // The file has to go first, since a folder cannot be made under a name that is taken.
             // A folder can be opened for reading but not read, so this fault shows later than a
             // missing file.
             fs::remove(g.Root() + "IPTXT.DAT");
             fs::create_directory(g.Root() + "IPTXT.DAT");
         },
         "echo not reached\n",
         1,
         {"入力ファイルが開けません: cannot be read\n{root}IPTXT.DAT"},
         {"入力ファイルが開けません: Is a directory", "  ({root}IPTXT.DAT)"},
         true},
        {"script a named pipe (or a link to one)",
         kPictures,
         Save(),
         [](ReplayGame& g) {
             fs::remove(g.Root() + "IPTXT.DAT");
             // Nobody writes to this pipe, so a program that simply opened it for reading would
             // hang. The link checks that the type of the target counts, not that of the name.
             ASSERT_EQ(::mkfifo((g.Root() + "pipe").c_str(), 0644), 0);
             fs::create_symlink(g.Root() + "pipe", g.Root() + "IPTXT.DAT");
         },
         "echo not reached\n",
         1,
         {"入力ファイルが開けません: not a regular file\n{root}IPTXT.DAT"},
         {"入力ファイルが開けません: not a regular file", "  ({root}IPTXT.DAT)"},
         true},
        {"script empty",
         "",
         SavedAtSceneTwo(),
         nullptr,
         "tick 6\nclick 1 1\nstate -\nanswer 10001\nanswer 1\ncommand 32772\nstate -\n",
         0,
         {},
         {"IPTXT.DAT:1:1: error: no \"I\" follows before the end of the script (byte 0); the "
          "story stops here",
          "{root}SVDAT.SAV: error: save slot 0 resumes scene 2, which has no label in IPTXT.DAT; "
          "the story stops here"},
         true,
         [](const ReplayGame&, const ReplayResult& r) {
             // Nothing to load into either: the slot's scene is not in the script.
             ASSERT_EQ(r.states.size(), 2u);
             // The first state is the story that stopped at byte 0, the second the attempt to load
             // slot 0, and each has its own error line above.
             EXPECT_TRUE(r.states[0].value("m_resumeAt").isNull());
             EXPECT_TRUE(r.states[1].value("m_resumeAt").isNull());
         }},
        {"unclosed quote",
         TwoScenes("P\"two W0X"),
         SavedAtSceneTwo(),
         nullptr,
         kToTheFaultThenLoad,
         0,
         {},
         {"IPTXT.DAT:4:2: error: unclosed quote (byte 83); the story stops here"},
         true,
         StopsThenLoads},
        {"unclosed brace",
         TwoScenes("C\"a\"{P\"x\"W0X"),
         SavedAtSceneTwo(),
         nullptr,
         kToTheFaultThenLoad,
         0,
         {},
         {"IPTXT.DAT:4:5: error: unclosed brace (byte 86); the story stops here"},
         true,
         StopsThenLoads},
        {"jump to a missing scene",
         TwoScenes("J99"),
         SavedAtSceneTwo(),
         nullptr,
         kToTheFaultThenLoad,
         0,
         {},
         {"IPTXT.DAT:4:1: error: jump to scene 99, which has no label (byte 82); the story "
          "stops here"},
         true,
         StopsThenLoads},
        {"jump to the scene it stands in, with no wait since its label",
         "I{G\"BG01.BMP\"}P\"start\"W0J1\n"
         "S2 I{G\"BG02.BMP\"}P\"saved\"W0X\n"
         "S1 I{G\"BG01.BMP\"}P\"one\"J1",
         SavedAtSceneTwo(),
         nullptr,
         kToTheFaultThenLoad,
         0,
         {},
         {"IPTXT.DAT:3:24: error: scenes jump in a circle without ever waiting (byte 79); the "
          "story stops here"},
         true,
         StopsThenLoads},
        {"script longer than 512 KiB",
         std::string(kPictures) + std::string(600000, ' '),
         Save(),
         nullptr,
         "tick 6\nclick 1 1\ntick 8\nclick 1 1\n",
         0,
         {},
         {"IPTXT.DAT: warning: the script is 600038 bytes long; only its first 524288 bytes are "
          "used"},
         true,
         EndsNormally},
        {"scene number above 65535",
         "I{G\"BG01.BMP\"}P\"a\"W0J70000\nS70000 I{}P\"b\"W0X",
         Save(),
         nullptr,
         "tick 6\nclick 1 1\nclick 1 1\n",
         0,
         {},
         {"IPTXT.DAT:2:1: warning: label of scene 70000, above 65535: a save made in it comes "
          "back in scene 4464 (byte 27)",
          "IPTXT.DAT:1:21: warning: jump to scene 70000, above 65535: a save made there comes "
          "back in scene 4464 (byte 20)"},
         true,
         EndsNormally},
        {"index out of range (variable, character slot)",
         "I{G\"BG01.BMP\"}=2000 5 +3000 H9 0 0\"CH01.BMP\" D9 1 0 P\"a\"W0X",
         Save(),
         nullptr,
         "tick 6\nclick 1 1\n",
         0,
         {},
         {"IPTXT.DAT:1:15: warning: variable 2000 is above 1023; not written (byte 14)",
          "IPTXT.DAT:1:23: warning: variable 3000 is above 1023; read as 0 (byte 22)",
          "IPTXT.DAT:1:23: warning: variable 3000 is above 1023; not written (byte 22)",
          "IPTXT.DAT:1:29: warning: \"H\" with character slot 9, outside 0..7; refused (byte 28)",
          "IPTXT.DAT:1:46: warning: \"D\" with character slot 9, outside 0..7; refused (byte 45)"},
         true,
         EndsNormally},
        {"too many lines on a page",
         [] {
             std::string s = "I{G\"BG01.BMP\"}";
             for (int i = 1; i <= 33; ++i)
                 s += "P\"" + std::to_string(i) + "\"";
             return s + "W0X";
         }(),
         Save(),
         nullptr,
         "tick 6\nstate -\nclick 1 1\n",
         0,
         {},
         {"IPTXT.DAT:1:166: warning: a 33rd line on one page; the line is left out (byte 165)"},
         true,
         [](const ReplayGame&, const ReplayResult& r) {
             ASSERT_EQ(r.states.size(), 1u);
             const Lines lines = TextLines(r.states[0]);
             // The first 32 lines stay and only the last is dropped; the story still runs to its
             // end.
             ASSERT_EQ(lines.size(), 32u);
             EXPECT_EQ(lines.back(), "32");
             EXPECT_EQ(r.Lines(), Lines{"GAME END"});
         }},
        {"too many choices in a list",
         [] {
             std::string s = "I{G\"BG01.BMP\"}P\"pick\"W0";
             // The choices start at byte 23. The first ten take 19 bytes each and the next six 21,
             // so the 17th is at 23 + 190 + 126 = 339, the byte named in the warning.
             for (int i = 0; i < 17; ++i)
                 s += "C\"c" + std::to_string(i) + "\"{P\"took " + std::to_string(i) + "\"W0X}";
             return s + "}";
         }(),
         Save(),
         nullptr,
         "tick 6\nclick 1 1\nstate -\nclick 300 368\nstate -\nclick 1 1\n",
         0,
         {},
         {"IPTXT.DAT:1:340: warning: a 17th choice in one list; the choice is left out (byte "
          "339)"},
         true,
         [](const ReplayGame&, const ReplayResult& r) {
             ASSERT_EQ(r.states.size(), 2u);
             EXPECT_EQ(Int(r.states[0], "m_choiceCount"), 16);
             // The click at 300, 368 falls on the first choice, so the list still works after a
             // choice was left out.
             EXPECT_EQ(TextLines(r.states[1]), Lines{"took 0"});
             EXPECT_EQ(r.Lines(), Lines{"GAME END"});
         }},

        // ---- pictures ----
        {"archive missing",
         kPictures,
         Save(),
         [](ReplayGame& g) { fs::remove(g.Root() + "data/gra.mbm"); },
         "echo not reached\n",
         1,
         {"error  ::   " + discArchive + " is not exist!!!",
          "error  ::   ちび.BMP is not exist!!!"},
         {discArchive +
          ": picture \"ちび.BMP\" at byte 0: cannot open the archive: No such file or directory"},
         true},
        {"archive a named pipe",
         kPictures,
         Save(),
         [](ReplayGame& g) {
             // Something of the archive's name is still found in the game folder, so the messages
             // name that path and not the disc path of the row before.
             fs::remove(g.Root() + "data/gra.mbm");
             ASSERT_EQ(::mkfifo((g.Root() + "data/gra.mbm").c_str(), 0644), 0);
         },
         "echo not reached\n",
         1,
         {"error  ::   " + archive + " is not exist!!!", "error  ::   ちび.BMP is not exist!!!"},
         {archive +
          ": picture \"ちび.BMP\" at byte 0: cannot open the archive: not a regular file"},
         true},
        {"picture name not in the table",
         "I{G\"BG01.BMP\"}P\"a\"W0G\"NOPE.BMP\"P\"b\"W0X",
         Save(),
         nullptr,
         kPictureEvents,
         1,
         {"error  ::   " + archive + " is not exist!!!", "error  ::   NOPE.BMP is not exist!!!"},
         {archive + ": picture \"NOPE.BMP\": not in the picture table"},
         true},
        {"empty picture name",
         "I{G\"BG01.BMP\"}P\"a\"W0G\"\"P\"b\"W0X",
         Save(),
         nullptr,
         kPictureEvents,
         1,
         {"error  ::   " + archive + " is not exist!!!", "error  ::    is not exist!!!"},
         {archive + ": picture \"\": not in the picture table"},
         true},
        {"bad BMP header: no \"BM\"", kPictures, Save(),
         [bg02](ReplayGame& g) { PatchArchive(g, bg02, "XY"); }, kPictureEvents, 1, pictureBoxes,
         pictureErr("no BMP file header (\"BM\")"), true},
        {"bad BMP header: size field below 54", kPictures, Save(),
         [bg02](ReplayGame& g) { PatchArchive(g, bg02 + 2, std::string("\x14\0\0\0", 4)); },
         kPictureEvents, 1, pictureBoxes, pictureErr("size field 20 is below 54"), true},
        {"bad BMP header: not 24 bits a pixel", kPictures, Save(),
         [bg02](ReplayGame& g) { PatchArchive(g, bg02 + 14 + 14, std::string("\x08\0", 2)); },
         kPictureEvents, 1, pictureBoxes, pictureErr("not 24 bits a pixel (8)"), true},
        {"archive cut short inside a picture", kPictures, Save(),
         [bg02](ReplayGame& g) { CutArchive(g, bg02 + 1000); }, kPictureEvents, 1, pictureBoxes,
         pictureErr("size field 921654 reaches past the end of the archive (" +
                    std::to_string(bg02 + 1000) + " bytes)"),
         true},
        {"archive cut short before a picture", kPictures, Save(),
         [bg02](ReplayGame& g) { CutArchive(g, bg02 + 5); }, kPictureEvents, 1, pictureBoxes,
         pictureErr("the archive (" + std::to_string(bg02 + 5) +
                    " bytes) ends before the 14-byte file header"),
         true},
        {"wrong picture size for a background",
         "I{G\"BG01.BMP\"}P\"a\"W0G\"CH01.BMP\"P\"b\"W0X",
         Save(),
         nullptr,
         kPictureEvents,
         1,
         {"error  ::   " + archive + " is not exist!!!", "error  ::   CH01.BMP is not exist!!!"},
         {archive + ": picture \"CH01.BMP\" at byte " + std::to_string(PictureOffset("CH01.BMP")) +
          ": 200 x 440 pixels, not 640 x 480"},
         true},
        {"character placed past the edges of the screen",
         "I{G\"BG01.BMP\"}H0 600 400\"BG02.BMP\"D0 1 0 H1 4000000000 7\"CH01.BMP\"D1 1 0 "
         "P\"a\"W0X",
         Save(),
         nullptr,
         "tick 12\nshot edge.png\nclick 1 1\n",
         0,
         {},
         {},
         true,
         [](const ReplayGame& g, const ReplayResult& r) {
             // Drawn as far as the screen goes; the one placed far beyond it not at all.
             const QImage shot(QString::fromStdString(g.Root() + "edge.png"));
             // An image that could not be loaded has size 0 x 0, so this also catches a screenshot
             // that was not written.
             ASSERT_EQ(shot.size(), QSize(640, 480));
             // BG02.BMP is placed at 600, 400, which leaves 40 x 80 pixels of it on the screen.
             // The points are near its corner, at the last pixel of the screen and in between;
             // (639, 479) shows pixel (39, 79) of the picture.
             for (QPoint p : {QPoint(605, 405), QPoint(639, 479), QPoint(620, 430)}) {
                 const unsigned sprite = ArchivePixel("BG02.BMP", p.x() - 600, p.y() - 400);
                 // Black (0) in a placed picture is transparent, so the background is expected
                 // there.
                 const unsigned wanted = sprite ? sprite : ArchivePixel("BG01.BMP", p.x(), p.y());
                 EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, wanted) << p.x() << "," << p.y();
             }
             // Stands for the character at x 4000000000. Had its position ended up as 0, its 200 x
             // 440 pixels at y 7 would lie over this point.
             EXPECT_EQ(shot.pixel(100, 100) & 0xFFFFFF, ArchivePixel("BG01.BMP", 100, 100));
             EndsNormally(g, r);
         }},

        // ---- sounds ----
        wavRow("WAV missing", nullptr, "cannot be opened: No such file or directory"),
        wavRow(
            "WAV not RIFF", [](ReplayGame& g) { g.dir.Write("sound/loop.wav", "no sound here"); },
            "not a RIFF WAVE file"),
        wavRow(
            "WAV not PCM", [](ReplayGame& g) { g.dir.Write("sound/loop.wav", Wav(3, 100)); },
            "not PCM (format tag 3)"),
        wavRow(
            "WAV without a data chunk",
            [](ReplayGame& g) { g.dir.Write("sound/loop.wav", Wav(1, 100, false)); },
            "no data chunk"),
        wavRow(
            "WAV cut short",
            [](ReplayGame& g) { g.dir.Write("sound/loop.wav", Wav(1, 2205).substr(0, 500)); },
            "data chunk cut short"),

        wavRow(
            "WAV a named pipe",
            [](ReplayGame& g) {
                // With no writer on the pipe, opening it to read would block, so the game has to
                // look at the file type first.
                ASSERT_EQ(::mkfifo((g.Root() + "sound/loop.wav").c_str(), 0644), 0);
            },
            "cannot be opened: not a regular file"),
        wavRow(
            "WAV a link to a device",
            [](ReplayGame& g) { fs::create_symlink("/dev/zero", g.Root() + "sound/loop.wav"); },
            "cannot be opened: not a regular file"),
        wavRow(
            "WAV larger than 64 MiB",
            [](ReplayGame& g) {
                // The front of the file is a valid WAV and the growth adds only zeros, so its
                // length is the one reason to refuse it: one byte over the limit.
                g.dir.Write("sound/loop.wav", Wav(1, 100));
                fs::resize_file(g.Root() + "sound/loop.wav", kMaxSoundFileBytes + 1);
            },
            "the file is 67108865 bytes long; a sound may be at most 67108864 bytes"),

        // ---- the save file ----
        {"save file missing",
         kSaveAndLoad,
         Save(),
         [](ReplayGame& g) { fs::remove(g.Root() + "SVDAT.SAV"); },
         "tick 6\nstate -\nanswer 10003\nanswer 1\nclick 1 1\n",
         0,
         {},
         {"セーブファイルが開けません: No such file or directory",
          "セーブファイルが開けません: No such file or directory"},
         false,
         [](const ReplayGame& g, const ReplayResult& r) {
             ASSERT_EQ(r.states.size(), 1u);
             EXPECT_EQ(r.states[0].value("m_slotLabels").toArray().at(0).toString(), "");
             // The first save makes the file.
             std::vector<uint8_t> save = g.ReadSave();
             // The first save writes a whole image, not just the slot that was chosen.
             ASSERT_EQ(save.size(), 8224u);
             EXPECT_EQ(save[2], 1);
             EXPECT_EQ(CSaveImage(save.data()).Slot(2)[VelVar::kMonth], 8);
         }},
        {"save file read-only",
         kSaveAndLoad,
         Save([](std::string* s) { SetSlot(s, 3, 0); }),
         [](ReplayGame& g) { ::chmod((g.Root() + "SVDAT.SAV").c_str(), 0444); },
         "tick 6\nanswer 10003\nanswer 1\nclick 1 1\nstate -\n"
         "answer 10004\nanswer 1\ncommand 32772\nstate -\n",
         0,
         {"セーブファイルに書き込めませんでした。ゲームはセーブされていません。"},
         Lines(4, "セーブファイルが開けません: Permission denied"),
         true,
         [](const ReplayGame& g, const ReplayResult& r) {
             struct stat st;
             ASSERT_EQ(::stat((g.Root() + "SVDAT.SAV").c_str(), &st), 0);
             // The mode is checked besides the contents, since a new file put in place of the old
             // one could hold the same bytes.
             EXPECT_EQ(st.st_mode & 0777, 0444u);
             // Slot 3 of the file cannot be loaded either: the file is never read.
             ASSERT_EQ(r.states.size(), 2u);
             // Slot 3 resumes scene 0, the beginning, so a load that worked would show page "a".
             // The page is still "b", as before the load.
             EXPECT_EQ(TextLines(r.states[1]), TextLines(r.states[0]));
             EXPECT_EQ(TextLines(r.states[1]), Lines{"b"});
         }},
        {"save file short",
         kSaveAndLoad,
         std::string(100, '\1'),
         nullptr,
         "tick 6\nanswer 10003\nanswer 1\nclick 1 1\n",
         0,
         {},
         {},
         false,
         [](const ReplayGame& g, const ReplayResult&) {
             std::vector<uint8_t> save = g.ReadSave();
             ASSERT_EQ(save.size(), 8224u);  // the save completes it
             // What the short file did hold must survive the save; slot 7, checked below, lies
             // beyond it and has to come out as zero.
             for (size_t i = 0; i < 100; ++i)
                 EXPECT_EQ(save[i], 1) << i;
             const CSaveImage image(save.data());
             EXPECT_EQ(image.Slot(2)[VelVar::kMonth], 8);
             EXPECT_EQ(image.Slot(7)[0], 0);
         }},
        {"save file long",
         kSaveAndLoad,
         Save() + "beyond the image",
         nullptr,
         "tick 6\nanswer 10003\nanswer 1\nclick 1 1\n",
         0,
         {},
         {},
         false,
         [](const ReplayGame& g, const ReplayResult&) {
             const std::vector<uint8_t> save = g.ReadSave();
             ASSERT_EQ(save.size(), 8224u + 16);
             // The 16 bytes after the image do not belong to any slot, yet the save has to carry
             // them over.
             EXPECT_EQ(std::string(save.begin() + kSaveSize, save.end()), "beyond the image");
             EXPECT_EQ(save[2], 1);
         }},
        {"save file garbage",
         "I{G\"BG01.BMP\"}P\"a\"W0X",
         garbage,
         nullptr,
         "tick 6\nstate -\nanswer 10003\nanswer 1\ncommand 32772\nstate -\n"
         "answer 10006\nanswer 1\ncommand 32772\nstate -\n",
         0,
         {},
         {"{root}SVDAT.SAV: error: save slot 2 resumes scene 60000, which has no label in "
          "IPTXT.DAT; the story stops here"},
         true,
         [garbage](const ReplayGame&, const ReplayResult& r) {
             ASSERT_EQ(r.states.size(), 3u);
             const std::string label =
                 r.states[0].value("m_slotLabels").toArray().at(0).toString().toStdString();
             // Slot 0 keeps its random bytes, so its label shows whatever month and day they give,
             // with no check of the range. The casts matter because a plain char may be negative
             // and would print a minus sign.
             EXPECT_EQ(label,
                       std::to_string(uint8_t(garbage[kSaveHeader + VelVar::kMonth])) + "月" +
                           std::to_string(uint8_t(garbage[kSaveHeader + VelVar::kDay])) + "日");
             EXPECT_EQ(Int(r.states[1], "m_nextScene"), -1);  // stopped
             EXPECT_TRUE(r.states[1].value("m_resumeAt").isNull());
             EXPECT_EQ(TextLines(r.states[2]), Lines{"a"});  // slot 5 starts it again
             EXPECT_TRUE(r.states[2].value("m_resumeAt").isDouble());
         }},
        {"save file not a regular file",
         kSaveAndLoad,
         Save(),
         [pipe, waiting](ReplayGame& g) {
             const std::string path = g.Root() + "SVDAT.SAV";
             fs::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
             *pipe = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
             // Opened for both reading and writing, a pipe does not wait for a partner on Linux,
             // and without blocking a full or empty one fails at once. The descriptor stays open
             // through the run, as the waiting bytes would be lost once no one held the pipe.
             ASSERT_GE(*pipe, 0);
             ASSERT_EQ(::write(*pipe, waiting.data(), waiting.size()), ssize_t(waiting.size()));
         },
         kSaveEvents,
         0,
         {"セーブファイルに書き込めませんでした。ゲームはセーブされていません。"},
         Lines(3, "セーブファイルが開けません: not a regular file"),
         false,
         [pipe, waiting](const ReplayGame& g, const ReplayResult&) {
             // The status is that of the name itself, so a regular file renamed over the pipe
             // would be noticed.
             EXPECT_TRUE(fs::is_fifo(fs::symlink_status(g.Root() + "SVDAT.SAV")));
             // One byte more than was put in, so that anything the game had written into the pipe
             // would show in the count as well as anything it had taken out.
             std::string left(waiting.size() + 1, '\0');
             const ssize_t n = ::read(*pipe, left.data(), left.size());
             EXPECT_EQ(n, ssize_t(waiting.size())) << "read from the pipe";
             ::close(*pipe);
         }},
        {"save file huge",
         kSaveAndLoad,
         Save(),
         [](ReplayGame& g) {
             // A gigabyte, marked at the start of the tail and at the end, a hole between.
             const int fd = ::open((g.Root() + "SVDAT.SAV").c_str(), O_RDWR);
             ASSERT_GE(fd, 0);
             // The two marks show whether a save keeps the part after the image. The second ends
             // exactly at 1 GiB and thereby sets the size of the file; what lies between reads as
             // zeros.
             EXPECT_EQ(::pwrite(fd, "first", 5, off_t(kSaveSize)), 5);
             EXPECT_EQ(::pwrite(fd, "last", 4, kHugeSave - 4), 4);
             ::close(fd);
         },
         kSaveEvents,
         0,
         {},
         {},
         false,
         [](const ReplayGame& g, const ReplayResult&) {
             const std::string path = g.Root() + "SVDAT.SAV";
             SavedIntoSlotTwo(path);
             EXPECT_EQ(fs::file_size(path), uintmax_t(kHugeSave));
             EXPECT_EQ(ReadAt(path, off_t(kSaveSize), 5), "first");
             EXPECT_EQ(ReadAt(path, kHugeSave - 4, 4), "last");
         }},
        {"temporary files left beside the save file",
         kSaveAndLoad,
         Save(),
         [](ReplayGame& g) {
             // Three leftovers for three cases: a temporary name that is old, the same kind of
             // name that is fresh, and an old file whose ending has three characters instead of
             // six. Only the first may be deleted.
             g.dir.Write("SVDAT.SAV.a1B2c3", Save());  // a save cut short long ago
             g.dir.Write("SVDAT.SAV.Young1", Save());  // another copy's save in flight
             g.dir.Write("SVDAT.SAV.old", "the player's");
             // Ageing comes after the writes, since writing a file sets its time to now.
             Age(g.Root() + "SVDAT.SAV.a1B2c3");
             Age(g.Root() + "SVDAT.SAV.old");
         },
         kSaveEvents,
         0,
         {},
         {},
         false,
         [](const ReplayGame& g, const ReplayResult&) {
             SavedIntoSlotTwo(g.Root() + "SVDAT.SAV");
             EXPECT_FALSE(g.dir.Exists("SVDAT.SAV.a1B2c3"));
             EXPECT_TRUE(g.dir.Exists("SVDAT.SAV.Young1"));
             EXPECT_EQ(g.dir.Read("SVDAT.SAV.old"), "the player's");
         }},
        {"save file a symbolic link",
         kSaveAndLoad,
         Save(),
         [](ReplayGame& g) {
             fs::create_directories(g.Root() + "saves");
             fs::rename(g.Root() + "SVDAT.SAV", g.Root() + "saves/game.sav");
             // The target is relative to the folder of the link, not to the current one.
             fs::create_symlink("saves/game.sav", g.Root() + "SVDAT.SAV");
         },
         kSaveEvents,
         0,
         {},
         {},
         false,
         [](const ReplayGame& g, const ReplayResult&) {
             std::error_code ec;
             // The link must still be a link to the same place; a save renamed over it would have
             // left a regular file here and the old data in saves/.
             EXPECT_EQ(fs::read_symlink(g.Root() + "SVDAT.SAV", ec).string(), "saves/game.sav");
             SavedIntoSlotTwo(g.Root() + "saves/game.sav");
             // No temporary file may be left beside the real one, in the folder the link leads to.
             for (const auto& e : fs::directory_iterator(g.Root() + "saves"))
                 EXPECT_EQ(e.path().filename().string(), "game.sav");
         }},
        {"save file with two names (a hard link)",
         kSaveAndLoad,
         Save(),
         [](ReplayGame& g) {
             fs::create_hard_link(g.Root() + "SVDAT.SAV", g.Root() + "backup.sav");
         },
         kSaveEvents,
         0,
         {},
         {"{root}SVDAT.SAV: warning: the file has 2 hard links, so this save writes it in place, "
          "which is not crash-safe"},
         false,
         [](const ReplayGame& g, const ReplayResult&) {
             // A new file renamed over one name would leave the other with the old contents. Two
             // links and equal contents show that both names still share one file.
             EXPECT_EQ(fs::hard_link_count(g.Root() + "SVDAT.SAV"), 2u);
             SavedIntoSlotTwo(g.Root() + "backup.sav");
             EXPECT_TRUE(g.dir.Read("SVDAT.SAV") == g.dir.Read("backup.sav"));
         }},
    };
}

// A game folder named with --root that cannot be one: the player is told which and why, on
// standard error and in a message box, before anything of a game is read; the status is 1.
TEST(BadInput, EachBadGameFolder) {
    ReplayGame game(kPictures);
    // The current folder of the run is a complete game, so a program that fell back to it after a
    // bad --root would start, and the echo would give it away.
    game.dir.Write("SVDAT.SAV", Save());
    game.dir.Write("events.txt", "echo not reached\n");
    struct Case {
        const char* fault;
        std::string root;
        const char* reason;
    };
    // The last name has 300 characters, above the 255 that Linux allows for one, so the system's
    // own error text is expected.
    const Case cases[] = {
        {"no such folder", game.Root() + "missing", "no such folder"},
        {"a file", game.Root() + "IPTXT.DAT", "not a folder"},
        {"a path too long", game.Root() + std::string(300, 'x'), "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The program is started through a shell to set its current folder, from which events.txt
        // is found. The offscreen platform and the null sound driver let it run without a display
        // or sound card.
        const ReplayResult r = RunCommandLine(
            "cd " + ShellQuote(game.Root()) + " && QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null " +
                ShellQuote(VEL_REPLAY_EXE) + " --root " + ShellQuote(c.root) + " events.txt",
            game.Root());
        EXPECT_EQ(r.status, 1);
        // This is the whole output: one box whose text spans two lines, the reason and then the
        // folder.
        EXPECT_EQ(r.Lines(),
                  Lines({std::string("MessageBox: The game folder cannot be opened: ") + c.reason,
                         c.root}));
        EXPECT_EQ(r.err, "vel-replay: the game folder " + c.root +
                             " cannot be opened: " + c.reason + "\n");
    }
    EXPECT_EQ(game.dir.Read("SVDAT.SAV"), Save());
}

TEST(BadInput, EachRowOfTheTable) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.fault);
        ReplayGame game(row.script);
        // Written before spoil runs, because several rows remove, replace or link this file.
        game.dir.Write("SVDAT.SAV", row.save);
        if (row.spoil) row.spoil(game);
        // Taken after spoil, so that its changes do not count as the game's. Only a regular file
        // is read: reading a pipe could hang.
        const std::string saveBefore =
            row.saveUntouched && fs::is_regular_file(game.Root() + "SVDAT.SAV")
                ? game.dir.Read("SVDAT.SAV")
                : std::string();

        const ReplayResult r = game.Replay(row.events);
        EXPECT_EQ(r.status, row.status) << r.err;

        Lines boxes, expectedBoxes;
        // Only the lines that open a box are collected; 12 is the length of "MessageBox: ".
        for (const std::string& line : r.Lines())
            if (line.rfind("MessageBox: ", 0) == 0) boxes.push_back(line.substr(12));
        // A box's text may span lines: its first line is compared here, the whole text below.
        for (const std::string& b : row.boxes)
            expectedBoxes.push_back(SplitLines(Expand(b, game.Root())).front());
        // Checks the number and order of the boxes. Each expected text needs at least one
        // character, since splitting an empty one gives no first line.
        EXPECT_EQ(boxes, expectedBoxes) << r.out;
        for (const std::string& b : row.boxes)
            EXPECT_NE(r.out.find("MessageBox: " + Expand(b, game.Root())), std::string::npos)
                << r.out;
        // Holds for rows whose events end in the echo: the program must have ended before it.
        EXPECT_EQ(r.out.find("not reached"), std::string::npos);

        Lines expectedErr;
        for (const std::string& e : row.errLines)
            expectedErr.push_back(Expand(e, game.Root()));
        // Standard error must match line for line, so an extra warning fails the row as much as a
        // missing one.
        EXPECT_EQ(SplitLines(r.err), expectedErr);

        if (row.saveUntouched) {
            EXPECT_EQ(game.dir.Read("SVDAT.SAV"), saveBefore) << "the save file was changed";
        }
        // Comes last because it may read or close what spoil set up, as the pipe row does.
        if (row.more) row.more(game, r);
    }
}

}  // namespace
