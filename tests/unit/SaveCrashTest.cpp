// A process killed while it saves leaves the save file whole: the old image or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/Fakes.h"

namespace {

namespace fs = std::filesystem;

// The new images that saves cut short left beside the save file.
std::vector<std::string> LeftBeside(const TempDir& dir) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("SVDAT.SAV.", 0) == 0) left.push_back(e.path());
    return left;
}

TEST(SaveCrash, KilledWhileSavingTheFileIsAlwaysOneWholeImage) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0"));
    g.doc->m_flags[20] = 0x55;
    ASSERT_TRUE(g.doc->SaveSlot(1));
    const std::string imageA = g.dir.Read("SVDAT.SAV");
    g.doc->m_flags[20] = 0xAA;
    ASSERT_TRUE(g.doc->SaveSlot(1));
    const std::string imageB = g.dir.Read("SVDAT.SAV");
    ASSERT_EQ(imageA.size(), kSaveSize);
    ASSERT_NE(imageA, imageB);

    std::mt19937 random(12345);
    int sawA = 0, sawB = 0;
    std::string file = imageB;
    for (int round = 0; round < 200; ++round) {
        // The first save changes the file, so that a child killed after one save shows it too.
        const bool firstA = file != imageA;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Save the two images in turn, as fast as the disk allows, until killed.
            for (unsigned i = 0;; ++i) {
                g.doc->m_flags[20] = ((i & 1) == 0) == firstA ? 0x55 : 0xAA;
                (void)g.doc->SaveSlot(1);
            }
        }
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        file = g.dir.Read("SVDAT.SAV");
        ASSERT_TRUE(file == imageA || file == imageB) << "round " << round << ": " << file.size();
        (file == imageA ? sawA : sawB)++;
    }
    // Both images were seen, so the kills did land while saves were going on.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);

    // A kill between writing the new image and renaming it leaves the new image beside the save
    // file. Once nobody has written to it for a while it is no save in flight, and the next run's
    // first save removes it.
    const std::vector<std::string> left = LeftBeside(g.dir);
    const timespec past[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    for (const std::string& path : left)
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0) << path;
    auto nextRun = std::make_unique<CVelDoc>(g.app);
    ASSERT_TRUE(nextRun->ReadSaveFile());
    ASSERT_TRUE(nextRun->SaveSlot(1));
    EXPECT_EQ(g.dir.Read("SVDAT.SAV").size(), kSaveSize);
    EXPECT_EQ(LeftBeside(g.dir), std::vector<std::string>{}) << left.size() << " were left";
}

TEST(SaveCrash, TwoCopiesSavingAtOnceLoseNeitherOnesSlotNorMarks) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}W0"));
    // Each copy saves into its own slot and records its own marks, over and over, at the same
    // time as the other.
    constexpr int kRounds = 60;
    pid_t copies[2];
    for (int copy = 0; copy < 2; ++copy) {
        copies[copy] = ::fork();
        ASSERT_GE(copies[copy], 0);
        if (copies[copy] == 0) {
            uint8_t* f = g.doc->m_flags;
            bool ok = true;
            for (int round = 1; round <= kRounds; ++round) {
                f[10] = uint8_t(round);
                f[VelVar::kMarksFirst + 1 + copy] |= uint8_t(1u << (round % 8));
                ok = (round % 2 ? bool(g.doc->SaveSlot(1 + copy))
                                : bool(g.doc->RecordPersistentFlags())) &&
                     ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t copy : copies) {
        int status = 0;
        ::waitpid(copy, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string file = g.dir.Read("SVDAT.SAV");
    ASSERT_EQ(file.size(), kSaveSize);
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(uint8_t(file[size_t(1 + copy)]), 1) << copy;
        EXPECT_EQ(uint8_t(file[kSaveHeader + size_t(1 + copy) * kSaveBlock + 10]), kRounds - 1)
            << copy;  // its last save
        EXPECT_EQ(uint8_t(file[kSaveHeader + VelVar::kMarksFirst + 1 + size_t(copy)]), 0xFF)
            << copy;
    }
}

}  // namespace
