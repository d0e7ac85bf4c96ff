// A process killed while it saves leaves the save file whole: the old image or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "tests/support/Fakes.h"

namespace {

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
    for (int round = 0; round < 200; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Save the two images in turn, as fast as the disk allows, until killed.
            for (unsigned i = 0;; ++i) {
                g.doc->m_flags[20] = (i & 1) ? 0x55 : 0xAA;
                (void)g.doc->SaveSlot(1);
            }
        }
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string file = g.dir.Read("SVDAT.SAV");
        ASSERT_TRUE(file == imageA || file == imageB) << "round " << round << ": " << file.size();
        (file == imageA ? sawA : sawB)++;
    }
    // Both images were seen, so the kills did land while saves were going on.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

}  // namespace
