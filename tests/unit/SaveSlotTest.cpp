// Save slots, persistent marks, the save and load flows and the save file itself.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Sjis.h"
#include "tests/support/Fakes.h"

namespace {

using Lines = std::vector<std::string>;

std::string EmptySave() {
    return std::string(kSaveSize, '\0');
}

uint8_t Byte(const std::string& file, size_t at) {
    return uint8_t(file.at(at));
}

struct stat LStat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

// `size` bytes of a file from `at`, without reading all of a large one.
std::string ReadAt(const std::string& path, off_t at, size_t size) {
    std::string bytes(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, bytes.data(), size, at);
    if (fd >= 0) ::close(fd);
    bytes.resize(n < 0 ? 0 : size_t(n));
    return bytes;
}

// Sets a file's (or a link's own) times two minutes back, as if it had been left long ago.
void Age(const std::string& path) {
    const timespec past{std::time(nullptr) - 120, 0};
    const timespec times[2] = {past, past};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

constexpr const char* kTwoScenes =
    "I{}J5 S5 I{=900 1 P\"entry\"}P\"a\"W0U_P\"b\"W0J6 "
    "S6 I{P\"six\"}L_P\"after load\"W0";

TEST(SaveSlot, RestoreGivesTheSavedVariablesBackExceptTheReservedOnes) {
    TestGame g;
    ASSERT_TRUE(g.Start(kTwoScenes));
    uint8_t* f = g.doc->m_flags;
    f[10] = 42;
    f[VelVar::kShownFirst + 3] = 1;
    f[VelVar::kMarksFirst + 1] = 1;
    f[VelVar::kSaveAllowed] = 0;
    uint8_t saved[kFlagCount];
    std::memcpy(saved, f, kFlagCount);
    ASSERT_TRUE(g.doc->SaveSlot(3));

    std::memset(f, 0, kFlagCount);
    const CSaveImage image(g.doc->m_saveImage);
    image.Marks()[2] = 1;                        // a mark only block 0 holds
    image.Slot(3)[VelVar::kMarksFirst + 3] = 1;  // slot 3's own copy of a mark is ignored
    g.doc->LoadSlot(3);
    for (int i = 0; i < kFlagCount; ++i) {
        uint8_t want = saved[i];
        if (i == VelVar::kSaveAllowed) want = 1;
        if (i >= VelVar::kShownFirst && i <= VelVar::kShownFirst + 7) want = 0;
        if (i >= VelVar::kMarksFirst && i <= VelVar::kMarksLast) want = image.Slot(0)[i];
        if (i == 900) want = 1;  // set by the scene's entry block, which the restore ran
        EXPECT_EQ(f[i], want) << "variable " << i;
    }
    EXPECT_EQ(f[VelVar::kMarksFirst + 2], 1);
    EXPECT_EQ(f[VelVar::kMarksFirst + 3], 0);
}

TEST(SaveSlot, RestoreRestartsTheSavedSceneFromItsEntryBlockAndResetsTheScreenState) {
    TestGame g;
    ASSERT_TRUE(g.Start(kTwoScenes));
    g.Click();                                            // reach "U" of scene 5
    ASSERT_EQ(g.dialogs.shown, (std::vector<int>{131}));  // cancelled: nothing queued
    g.dialogs.answers = {10002, 1};
    g.doc->OnGameSave();
    ASSERT_EQ(Byte(g.dir.Read("SVDAT.SAV"), 1), 1);

    g.doc->m_spriteFade[2] = 0;
    g.doc->m_bgLoaded = 1;
    g.doc->m_bgTransition = 8;
    g.doc->m_textWindowShown = 0;
    g.doc->m_choiceIndex = 3;
    g.app.m_skipHeld = 1;
    g.doc->LoadSlot(1);
    EXPECT_EQ(g.Lines(), (Lines{"entry", "a"}));
    EXPECT_EQ(g.doc->m_curScene, 5);
    EXPECT_EQ(g.doc->m_spriteFade[2], 5);
    EXPECT_EQ(g.doc->m_bgLoaded, 0);
    EXPECT_EQ(g.doc->m_bgTransition, 4);
    EXPECT_EQ(g.doc->m_textWindowShown, 1);
    EXPECT_EQ(g.doc->m_choiceIndex, -1);
    EXPECT_EQ(g.doc->m_gameStarted, 0);
    EXPECT_EQ(g.app.m_skipHeld, 0);
    EXPECT_EQ(g.doc->m_waitTicks, -1);
    // A restore ended the game's start, so a new game may begin again.
    EXPECT_TRUE(g.doc->OnNewDocument());
}

TEST(SaveSlot, PersistentMarksOnlyEverGrowInBlockZero) {
    TestGame g;
    std::string save = EmptySave();
    SaveImageOf(save).Marks()[1] = 1;  // a mark of an earlier game
    g.dir.Write("SVDAT.SAV", save);
    ASSERT_TRUE(g.Start("I{}W0"));
    g.doc->m_flags[VelVar::kMarksFirst + 1] = 0;  // this game cleared it
    g.doc->m_flags[VelVar::kMarksFirst + 2] = 2;
    ASSERT_TRUE(g.doc->SaveSlot(2));
    std::string file = g.dir.Read("SVDAT.SAV");
    EXPECT_EQ(Byte(file, kSaveHeader + VelVar::kMarksFirst + 1), 1);
    EXPECT_EQ(Byte(file, kSaveHeader + VelVar::kMarksFirst + 2), 2);
    EXPECT_EQ(Byte(file, 2), 1);
    g.doc->m_flags[VelVar::kMarksFirst + 2] = 0;
    g.doc->m_flags[VelVar::kMarksFirst + 3] = 4;
    // Slot 0 is block 0 itself: its marks are still the union of old and new.
    ASSERT_TRUE(g.doc->SaveSlot(0));
    file = g.dir.Read("SVDAT.SAV");
    EXPECT_EQ(Byte(file, kSaveHeader + VelVar::kMarksFirst + 1), 1);
    EXPECT_EQ(Byte(file, kSaveHeader + VelVar::kMarksFirst + 2), 2);
    EXPECT_EQ(Byte(file, kSaveHeader + VelVar::kMarksFirst + 3), 4);
    EXPECT_EQ(Byte(file, kSaveHeader + 10), g.doc->m_flags[10]);
}

TEST(SaveSlot, LabelsShowEachBlocksDateAsTheFileWasWhenTheFlowStarted) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}=800 8 =801 15 W0U_W0"));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(SjisToUtf8(g.app.m_slotLabels[k]), "0月0日");
    std::string save = EmptySave();
    SaveImageOf(save).Slot(4)[VelVar::kMonth] = 12;
    SaveImageOf(save).Slot(4)[VelVar::kDay] = 31;
    g.dir.Write("SVDAT.SAV", save);  // changed behind the game's back
    g.dialogs.answers = {10001, 1};
    g.Click();  // "U": the flow reads the file before it shows the chooser
    EXPECT_EQ(SjisToUtf8(g.app.m_slotLabels[4]), "12月31日");
    // Saving does not rebuild the labels; the next read does.
    EXPECT_EQ(SjisToUtf8(g.app.m_slotLabels[0]), "0月0日");
    (void)g.doc->ReadSaveFile();
    EXPECT_EQ(SjisToUtf8(g.app.m_slotLabels[0]), "8月15日");
}

TEST(SaveSlot, SaveCommandFollowsVariable803ButTheScriptSavesAnyway) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}=803 0 W0U_W0"));
    EXPECT_FALSE(g.doc->CommandState(ID_GAME_SAVE).enabled);
    g.doc->OnCommand(ID_GAME_SAVE);
    EXPECT_TRUE(g.dialogs.shown.empty());
    g.Click();
    EXPECT_EQ(g.dialogs.shown, (std::vector<int>{IDD_SAVE_DATA}));
}

TEST(SaveSlot, ChooserComesBackAfterACancelledConfirmationOrAnOddResult) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0"));
    g.dialogs.answers = {10002, 2, 7, 10003, 1};
    g.doc->OnGameSave();
    EXPECT_EQ(g.dialogs.shown, (std::vector<int>{131, 133, 131, 131, 133}));
    std::string file = g.dir.Read("SVDAT.SAV");
    EXPECT_EQ(Byte(file, 1), 0);
    EXPECT_EQ(Byte(file, 2), 1);

    g.dialogs.shown.clear();
    g.dialogs.answers = {10003, 2, 2};
    g.doc->OnGameLoad();
    EXPECT_EQ(g.dialogs.shown, (std::vector<int>{130, 132, 130}));
}

TEST(SaveSlot, LoadCommandInTheScript) {
    struct Case {
        std::vector<int> answers;
        Lines lines;  // after the click that reaches "L"
        int scene;
    } cases[] = {
        {{2}, {"six", "after load"}, 6},         // cancelled: the run goes on after "L"
        {{10008, 1}, {"six", "after load"}, 6},  // an empty slot restores nothing
        {{10002, 1}, {"entry", "a"}, 5},         // restored: the run ends at once
    };
    for (const Case& c : cases) {
        TestGame g;
        std::string save = EmptySave();
        SaveImageOf(save).SetUsed(1);
        SaveImageOf(save).Slot(1)[VelVar::kSceneLow] = 5;
        g.dir.Write("SVDAT.SAV", save);
        ASSERT_TRUE(g.Start(kTwoScenes));
        g.dialogs.answers = {2};
        g.Click();  // "U", cancelled
        g.dialogs.answers.assign(c.answers.begin(), c.answers.end());
        g.doc->m_flags[VelVar::kSaveAllowed] = 2;
        g.Click();  // "J6", then "L"
        EXPECT_EQ(g.Lines(), c.lines);
        EXPECT_EQ(g.doc->m_curScene, c.scene);
        EXPECT_EQ(g.doc->m_flags[VelVar::kSaveAllowed], c.answers.size() > 1 ? 1 : 2);
        EXPECT_EQ(g.doc->m_loadedDuringRun, 0);
        EXPECT_TRUE(g.dialogs.answers.empty());
    }
}

TEST(SaveSlot, AChooserInALoopOfScenesWaitsForThePlayerAsAWaitDoes) {
    // Each pass offers the chooser and the player cancels it, with nothing else changing: no
    // circle, since every pass waits for the player. The fourth chooser ends the program.
    for (const char* command : {"U", "L"}) {
        TestGame g;
        FakeReporter err;
        g.dialogs.onUnanswered = [&g] {
            if (g.dialogs.shown.size() == 4) g.app.EndProgram(0);
        };
        ASSERT_TRUE(g.Start(std::string("I{}P\"title\"W0J1 S1 I{}") + command + " J2 S2 I{}J1"));
        g.Click();
        EXPECT_EQ(err.Take().find("circle"), std::string::npos) << command;
        EXPECT_EQ(g.dialogs.shown.size(), 4u) << command;
    }
}

TEST(SaveSlot, ALoadFromAnEntryBlockLeavesTheNextJumpToBeFollowed) {
    TestGame g;
    std::string save = EmptySave();
    SaveImageOf(save).SetUsed(0);
    SaveImageOf(save).Slot(0)[VelVar::kSceneLow] = 2;  // slot 0 resumes scene 2
    g.dir.Write("SVDAT.SAV", save);
    ASSERT_TRUE(
        g.Start("I{}P\"title\"W0J1 S1 I{L }P\"never\"W0 S2 I{}P\"two\"W0J3 "
                "S3 I{}P\"three\"W0X"));
    g.dialogs.answers = {10001, 1};
    g.Click();  // scene 1 is entered, and its entry block loads slot 0
    EXPECT_EQ(g.Lines(), (Lines{"two"}));
    EXPECT_EQ(g.doc->m_loadedDuringRun, 0);
    g.Click();
    EXPECT_EQ(g.Lines(), (Lines{"three"}));
    EXPECT_EQ(g.doc->m_curScene, 3);
}

TEST(SaveFile, AMissingFileIsCreatedByTheFirstSave) {
    TestGame g;
    g.WriteScript("I{}W0");
    FakeReporter err;
    ASSERT_TRUE(g.doc->OnNewDocument());
    EXPECT_NE(err.Take().find("セーブファイルが開けません: No such file or directory"),
              std::string::npos);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(g.app.m_slotLabels[k], "");
    g.dialogs.answers = {10001, 1};
    g.doc->OnGameSave();
    std::string file = g.dir.Read("SVDAT.SAV");
    ASSERT_EQ(file.size(), kSaveSize);
    EXPECT_EQ(Byte(file, 0), 1);
    EXPECT_TRUE(g.box.messages.empty());
}

TEST(SaveFile, AReadOnlyFileIsLeftAloneAndThePlayerIsTold) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0"));
    std::string before = g.dir.Read("SVDAT.SAV");
    ::chmod((g.dir.path() + "SVDAT.SAV").c_str(), 0444);
    FakeReporter err;
    g.dialogs.answers = {10004, 1};
    g.doc->OnGameSave();
    EXPECT_NE(err.Take().find("セーブファイルが開けません: Permission denied"), std::string::npos);
    ASSERT_EQ(g.box.messages.size(), 1u);
    EXPECT_NE(SjisToUtf8(g.box.messages[0]).find("セーブされていません"), std::string::npos);
    EXPECT_EQ(g.dir.Read("SVDAT.SAV"), before);
    EXPECT_EQ(g.doc->m_saveImage[3], 1);  // the image keeps the stored slot
}

TEST(SaveFile, ShortAndLongFiles) {
    TestGame g;
    std::string shortFile(100, '\0');
    shortFile[2] = 1;
    g.dir.Write("SVDAT.SAV", shortFile);
    ASSERT_TRUE(g.Start("I{}W0"));
    EXPECT_EQ(g.doc->m_saveImage[2], 1);
    ASSERT_TRUE(g.doc->SaveSlot(5));
    EXPECT_EQ(g.dir.Read("SVDAT.SAV").size(), kSaveSize);  // the next write completes it

    std::string longFile = EmptySave() + "tail bytes";
    g.dir.Write("SVDAT.SAV", longFile);
    ASSERT_TRUE(g.doc->ReadSaveFile());
    ASSERT_TRUE(g.doc->SaveSlot(6));
    std::string file = g.dir.Read("SVDAT.SAV");
    ASSERT_EQ(file.size(), longFile.size());
    EXPECT_EQ(file.substr(kSaveSize), "tail bytes");
    EXPECT_EQ(Byte(file, 6), 1);
    EXPECT_EQ(file.substr(8, 24), std::string(24, '\0'));
}

TEST(SaveFile, ASaveCutShortLeavesTheOldFileWhole) {
    TestGame g;
    std::string save = EmptySave();
    save[7] = 1;
    save[20] = 'x';  // bytes 8..31 are written back as read
    g.dir.Write("SVDAT.SAV", save);
    ASSERT_TRUE(g.Start("I{}W0"));
    static std::string temp;
    g_beforeSaveRename = [](const std::string& path) {
        temp = path;
        return false;
    };
    (void)g.doc->SaveSlot(1);
    g_beforeSaveRename = nullptr;
    EXPECT_EQ(g.dir.Read("SVDAT.SAV"), save);
    ASSERT_TRUE(g.doc->SaveSlot(1));
    std::string file = g.dir.Read("SVDAT.SAV");
    EXPECT_EQ(Byte(file, 1), 1);
    EXPECT_EQ(file[20], 'x');
}

TEST(SaveFile, APipeOrADeviceIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* what;
        bool link;           // SVDAT.SAV is a symbolic link to it
        const char* target;  // a named pipe the test makes when null
    } cases[] = {
        {"a named pipe", false, nullptr},
        {"a link to a named pipe", true, nullptr},
        {"a link to a device", true, "/dev/null"},
    };
    const std::string notRegular = "セーブファイルが開けません: not a regular file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGame g;
        const std::string save = g.dir.path() + "SVDAT.SAV";
        const std::string pipe = g.dir.path() + (c.link ? "pipe" : "SVDAT.SAV");
        const std::string target = c.target ? c.target : pipe;
        // What waits in the pipe stays there: the game reads none of it.
        const std::string waiting(2 * kSaveSize, 'p');
        int pipeFd = -1;
        if (!c.target) {
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
            pipeFd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(pipeFd, 0);
            ASSERT_EQ(::write(pipeFd, waiting.data(), waiting.size()), ssize_t(waiting.size()));
        }
        if (c.link) {
            ASSERT_EQ(::symlink(target.c_str(), save.c_str()), 0);
        }
        const struct stat before = LStat(target);

        FakeReporter err;
        const VelResult<void> read = g.doc->ReadSaveFile();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().reason, notRegular);
        EXPECT_EQ(g.app.m_slotLabels[0], "");
        g.doc->m_flags[10] = 7;
        const VelResult<void> saved = g.doc->SaveSlot(2);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().reason, notRegular);
        EXPECT_EQ(err.Take(), notRegular + "\n" + notRegular + "\n");
        EXPECT_EQ(g.doc->m_saveImage[2], 1);  // the image keeps the stored slot

        std::error_code ec;
        if (c.link) {
            EXPECT_EQ(std::filesystem::read_symlink(save, ec).string(), target);
        }
        const struct stat after = LStat(target);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (pipeFd >= 0) {
            std::string left(waiting.size() + 1, '\0');
            const ssize_t n = ::read(pipeFd, left.data(), left.size());
            EXPECT_EQ(n, ssize_t(waiting.size()));
            left.resize(n < 0 ? 0 : size_t(n));
            EXPECT_EQ(left, waiting);
            ::close(pipeFd);
        }
    }
}

// Peak memory of this process since the last reset, in kB, or -1 when the system does not say.
long PeakKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

TEST(SaveFile, AHugeFileKeepsItsTailWithoutHoldingItInMemory) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0"));
    // 256 MiB beyond the image: mostly a hole, with a few marked places.
    const std::string path = g.dir.path() + "SVDAT.SAV";
    const off_t size = off_t(kSaveSize) + (off_t(256) << 20);
    const std::vector<std::pair<off_t, std::string>> marks = {
        {off_t(kSaveSize), "first bytes past the image"},
        {off_t(kSaveSize) + (off_t(100) << 20) + 3, "in the middle"},
        {size - 8, "the end."},
    };
    {
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        for (const auto& [at, text] : marks)
            ASSERT_EQ(::pwrite(fd, text.data(), text.size(), at), ssize_t(text.size()));
        ::close(fd);
    }
    if (!ResetPeak() || PeakKb() < 0) GTEST_SKIP() << "the system does not tell peak memory";
    const long peakBefore = PeakKb();
    g.doc->m_flags[10] = 9;
    ASSERT_TRUE(g.doc->SaveSlot(3));
    EXPECT_LT(PeakKb() - peakBefore, 32 * 1024) << "kB more at the peak";

    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, size);
    const std::string image = ReadAt(path, 0, kSaveSize);
    ASSERT_EQ(image.size(), kSaveSize);
    EXPECT_EQ(Byte(image, 3), 1);
    EXPECT_EQ(Byte(image, kSaveHeader + 3 * kSaveBlock + 10), 9);
    // Every byte of the tail, in pieces.
    std::string want, got;
    for (off_t at = off_t(kSaveSize); at < size; at += off_t(want.size())) {
        want.assign(size_t(std::min<off_t>(size - at, 1 << 20)), '\0');
        for (const auto& [markAt, text] : marks)
            for (size_t i = 0; i < text.size(); ++i)
                if (markAt + off_t(i) >= at && markAt + off_t(i) < at + off_t(want.size()))
                    want[size_t(markAt + off_t(i) - at)] = text[i];
        got = ReadAt(path, at, want.size());
        ASSERT_TRUE(got == want) << "the tail differs in the MiB at byte " << at;
    }
}

TEST(SaveFile, TwoCopiesOnOneFolderKeepEachOthersSaves) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0"));
    CVelApp otherApp;
    otherApp.SetGameRoot(g.dir.path());
    auto other = std::make_unique<CVelDoc>(otherApp);
    CVelDoc& a = *g.doc;
    CVelDoc& b = *other;
    // Both copies open their choosers: each has the file as it is now.
    ASSERT_TRUE(a.ReadSaveFile());
    ASSERT_TRUE(b.ReadSaveFile());
    a.m_flags[10] = 0xA1;
    a.m_flags[VelVar::kMarksFirst + 1] = 1;
    b.m_flags[10] = 0xB2;
    b.m_flags[VelVar::kMarksFirst + 2] = 2;
    ASSERT_TRUE(a.SaveSlot(1));
    ASSERT_TRUE(b.SaveSlot(2));
    a.m_flags[20] = 0xA0;
    ASSERT_TRUE(a.SaveSlot(0));  // slot 0 holds the marks too: b's stays

    const std::string file = g.dir.Read("SVDAT.SAV");
    ASSERT_EQ(file.size(), kSaveSize);
    EXPECT_EQ(Byte(file, 0), 1);
    EXPECT_EQ(Byte(file, 1), 1);
    EXPECT_EQ(Byte(file, 2), 1);
    EXPECT_EQ(Byte(file, kSaveHeader + 1 * kSaveBlock + 10), 0xA1);
    EXPECT_EQ(Byte(file, kSaveHeader + 2 * kSaveBlock + 10), 0xB2);
    EXPECT_EQ(Byte(file, kSaveHeader + 20), 0xA0);
    EXPECT_EQ(Byte(file, kSaveHeader + VelVar::kMarksFirst + 1), 1);
    EXPECT_EQ(Byte(file, kSaveHeader + VelVar::kMarksFirst + 2), 2);
    // After a save the image in memory is the file, the other copy's slot with it.
    EXPECT_EQ(std::memcmp(a.m_saveImage, file.data(), kSaveSize), 0);
}

TEST(SaveFile, OnlyStaleTemporaryFilesOfTheSaveAreRemovedAtTheNextSave) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0"));
    namespace fs = std::filesystem;
    const std::string dir = g.dir.path();
    struct Entry {
        const char* name;
        char kind;  // 'f' file, 'd' folder, 'l' link to "target", 'h' file with a second name
        bool old;
        bool removed;
    };
    std::vector<Entry> entries = {
        {"SVDAT.SAV.a1B2c3", 'f', true, true},  // left by a save that was cut short
        {"SVDAT.SAV.ZZ9999", 'f', true, true},
        {"SVDAT.SAV.Young1", 'f', false, false},  // another copy's save in flight
        {"SVDAT.SAV.abc12", 'f', true, false},    // not six characters
        {"SVDAT.SAV.abc1234", 'f', true, false},
        {"SVDAT.SAV.ab-_12", 'f', true, false},  // not what mkstemp makes
        {"svdat.sav.abcdef", 'f', true, false},  // another name
        {"OTHER.SAV.abcdef", 'f', true, false},
        {"SVDAT.SAV.Dir123", 'd', true, false},
        {"SVDAT.SAV.Lnk123", 'l', true, false},
        {"SVDAT.SAV.Hard12", 'h', true, false},
    };
    if (::geteuid() == 0) entries.push_back({"SVDAT.SAV.Other1", 'o', true, false});
    g.dir.Write("target", "the player's");
    for (const Entry& e : entries) {
        const std::string path = dir + e.name;
        switch (e.kind) {
            case 'd':
                fs::create_directory(path);
                break;
            case 'l':
                fs::create_symlink("target", path);
                break;
            default:
                g.dir.Write(e.name, "some bytes");
                if (e.kind == 'h') fs::create_hard_link(path, dir + "second-name");
                if (e.kind == 'o') {
                    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                }
        }
        if (e.old) Age(path);
    }
    Age(dir + "target");
    ASSERT_TRUE(g.doc->SaveSlot(1));
    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir + e.name)), !e.removed) << e.name;
    EXPECT_EQ(g.dir.Read("target"), "the player's");
    EXPECT_EQ(g.dir.Read("second-name"), "some bytes");
}

TEST(SaveFile, ASymbolicLinkKeepsReceivingSavesAtItsTarget) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0"));
    const std::string dir = g.dir.path();
    std::string kept = EmptySave() + "tail";
    kept[20] = 'x';
    g.dir.Write("elsewhere/game.sav", kept);
    ASSERT_EQ(::chmod((dir + "elsewhere/game.sav").c_str(), 0640), 0);
    std::filesystem::remove(dir + "SVDAT.SAV");
    ASSERT_EQ(::symlink("elsewhere/game.sav", (dir + "SVDAT.SAV").c_str()), 0);
    ASSERT_TRUE(g.doc->ReadSaveFile());
    g.doc->m_flags[10] = 5;
    ASSERT_TRUE(g.doc->SaveSlot(4));
    ASSERT_TRUE(g.doc->SaveSlot(5));

    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink(dir + "SVDAT.SAV", ec).string(), "elsewhere/game.sav");
    const std::string file = g.dir.Read("elsewhere/game.sav");
    ASSERT_EQ(file.size(), kSaveSize + 4);
    EXPECT_EQ(Byte(file, 4), 1);
    EXPECT_EQ(Byte(file, 5), 1);
    EXPECT_EQ(Byte(file, kSaveHeader + 4 * kSaveBlock + 10), 5);
    EXPECT_EQ(file[20], 'x');
    EXPECT_EQ(file.substr(kSaveSize), "tail");
    EXPECT_EQ(LStat(dir + "elsewhere/game.sav").st_mode & 07777, 0640u);
    // The new file was made beside the target, and nothing is left there.
    for (const auto& e : std::filesystem::directory_iterator(dir + "elsewhere"))
        EXPECT_EQ(e.path().filename().string(), "game.sav");

    // A link to a file that is not there yet: the first save makes it.
    std::filesystem::remove(dir + "SVDAT.SAV");
    ASSERT_EQ(::symlink((dir + "elsewhere/new.sav").c_str(), (dir + "SVDAT.SAV").c_str()), 0);
    ASSERT_TRUE(g.doc->SaveSlot(6));
    EXPECT_EQ(LStat(dir + "SVDAT.SAV").st_mode & S_IFMT, unsigned(S_IFLNK));
    const std::string made = g.dir.Read("elsewhere/new.sav");
    ASSERT_EQ(made.size(), kSaveSize);
    EXPECT_EQ(Byte(made, 6), 1);
    EXPECT_EQ(Byte(made, 4), 1);  // the image the game had
}

TEST(SaveFile, TheNewFileKeepsTheOldModeWithinTheUmask) {
    const mode_t umaskBefore = ::umask(022);
    const struct {
        mode_t old, saved;
    } cases[] = {{0644, 0644}, {0600, 0600}, {0640, 0640},
                 {0755, 0644}, {0666, 0644}, {04664, 0644}};
    for (const auto& c : cases) {
        TestGame g;
        ASSERT_TRUE(g.Start("I{}W0"));
        const std::string path = g.dir.path() + "SVDAT.SAV";
        ASSERT_EQ(::chmod(path.c_str(), c.old), 0);
        ASSERT_TRUE(g.doc->SaveSlot(1));
        EXPECT_EQ(LStat(path).st_mode & 07777, c.saved) << std::oct << c.old;
    }
    ::umask(umaskBefore);
}

// Runs `save` in a child process that, when this one is the superuser, gives that up first, so
// that a folder's permissions hold for it. Returns what the child wrote, or "exit N" when it
// failed.
std::string InAChildAsAUser(const std::function<std::string()>& save) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const std::string text = save();
        const bool written = ::write(out[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit " + std::to_string(WEXITSTATUS(status));
    return text;
}

TEST(SaveFile, WhereNoNewFileCanTakeItsPlaceTheFileIsWrittenInPlaceWithAWarning) {
    const std::string inPlace = ", so this save writes it in place, which is not crash-safe";
    {
        // Two names for one file: both keep receiving the saves.
        TestGame g;
        ASSERT_TRUE(g.Start("I{}W0"));
        const std::string path = g.dir.path() + "SVDAT.SAV";
        g.dir.Write("SVDAT.SAV", EmptySave() + "tail");
        ASSERT_EQ(::link(path.c_str(), (g.dir.path() + "backup.sav").c_str()), 0);
        ASSERT_TRUE(g.doc->ReadSaveFile());
        FakeReporter err;
        g.doc->m_flags[10] = 6;
        ASSERT_TRUE(g.doc->SaveSlot(6));
        EXPECT_EQ(err.Take(), path + ": warning: the file has 2 hard links" + inPlace + "\n");
        const std::string file = g.dir.Read("backup.sav");
        EXPECT_TRUE(g.dir.Read("SVDAT.SAV") == file) << "the two names differ";
        ASSERT_EQ(file.size(), kSaveSize + 4);
        EXPECT_EQ(Byte(file, 6), 1);
        EXPECT_EQ(Byte(file, kSaveHeader + 6 * kSaveBlock + 10), 6);
        EXPECT_EQ(file.substr(kSaveSize), "tail");
        EXPECT_EQ(LStat(path).st_nlink, 2u);
    }
    {
        // A folder that takes no new file, holding a save file that may be written.
        TestGame g;
        ASSERT_TRUE(g.Start("I{}W0"));
        const std::string dir = g.dir.path();
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown((dir + "SVDAT.SAV").c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        const std::string text = InAChildAsAUser([&g] {
            FakeReporter err;
            g.doc->m_flags[10] = 7;
            const VelResult<void> saved = g.doc->SaveSlot(7);
            // The slot's record in the player's folder is no part of this: that folder, the
            // test's, is not the child's to write.
            std::string told;
            for (const VelReport& r : err.reports)
                if (r.file.find("/slots/slot") == std::string::npos) told += FormatReport(r) + "\n";
            return (saved ? "saved\n" : saved.error().reason + "\n") + told;
        });
        ::chmod(dir.c_str(), 0755);
        std::string want = "saved\n";
        want += dir;
        want += "SVDAT.SAV: warning: no new file can be made beside it (Permission denied)";
        want += inPlace;
        want += '\n';
        EXPECT_EQ(text, want);
        const std::string file = g.dir.Read("SVDAT.SAV");
        ASSERT_EQ(file.size(), kSaveSize);
        EXPECT_EQ(Byte(file, 7), 1);
        EXPECT_EQ(Byte(file, kSaveHeader + 7 * kSaveBlock + 10), 7);
    }
    if (::geteuid() == 0) {
        // A save file that anyone may write, of another user's, in a folder where only a file's
        // owner may replace it. Only the superuser can set that up.
        TestGame g;
        ASSERT_TRUE(g.Start("I{}W0"));
        const std::string dir = g.dir.path();
        ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
        ASSERT_EQ(::chmod((dir + "SVDAT.SAV").c_str(), 0666), 0);
        const std::string text = InAChildAsAUser([&g] {
            FakeReporter err;
            g.doc->m_flags[10] = 3;
            const VelResult<void> saved = g.doc->SaveSlot(3);
            // The slot's record in the player's folder is no part of this: that folder, the
            // test's, is not the child's to write.
            std::string told;
            for (const VelReport& r : err.reports)
                if (r.file.find("/slots/slot") == std::string::npos) told += FormatReport(r) + "\n";
            return (saved ? "saved\n" : saved.error().reason + "\n") + told;
        });
        std::string want = "saved\n";
        want += dir;
        want += "SVDAT.SAV: warning: it cannot be replaced (Operation not permitted)";
        want += inPlace;
        want += '\n';
        EXPECT_EQ(text, want);
        EXPECT_EQ(Byte(g.dir.Read("SVDAT.SAV"), 3), 1);
        EXPECT_EQ(LStat(dir + "SVDAT.SAV").st_uid, 0u);
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().rfind("SVDAT.SAV.", 0), std::string::npos);
    }
}

}  // namespace
