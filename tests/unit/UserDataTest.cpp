// The player's own folder for each game folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/UserData.h"
#include "tests/support/Fakes.h"

namespace {

namespace fs = std::filesystem;

// Points XDG_DATA_HOME into a temporary folder, so the tests leave the real user's data alone. The
// "data" folder itself is not created here, which lets a test put a plain file in its place.
// TearDown runs before the TempDir members are destroyed.
class UserData : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        // Kept apart from the value, because a variable that was set but empty must be restored as
        // empty, not unset. The value is copied since setenv may invalidate the pointer.
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("XDG_DATA_HOME", (home.path() + "data").c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld)
            ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    TempDir home;
    TempDir games;

  private:
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(UserData, OneFolderPerGameFolderNamedAfterItAndMadePrivate) {
    fs::create_directories(games.path() + "a/Game");
    fs::create_directories(games.path() + "b/Game");
    fs::create_directory_symlink(games.path() + "a/Game", games.path() + "link");

    const std::string a = UserDataDir(games.path() + "a/Game/");
    const std::string base = home.path() + "data/vel/Game-";
    ASSERT_EQ(a.rfind(base, 0), 0u) << a;
    EXPECT_EQ(a.size(), base.size() + 12 + 1) << a;  // a 12-digit digest and the separator
    EXPECT_EQ(a.back(), '/');
    EXPECT_NE(UserDataDir(games.path() + "b/Game"), a);  // same name, another place
    EXPECT_EQ(UserDataDir(games.path() + "a/Game"), a);
    EXPECT_EQ(UserDataDir(games.path() + "link/"), a);  // through a link: the folder it leads to

    // Working out the path, as the calls above did, must not create anything on disk.
    EXPECT_FALSE(fs::exists(a));
    VelResult<std::string> made = MakeUserDataDir(games.path() + "a/Game");
    ASSERT_TRUE(made) << made.error().reason;
    EXPECT_EQ(made.value(), a);
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeUserDataDir(games.path() + "a/Game"));  // already there
}

TEST_F(UserData, AFolderThatCannotBeMadeIsRefusedWithItsReason) {
    home.Write("data", "a file where the folder should be");
    VelResult<std::string> made = MakeUserDataDir(games.path());
    ASSERT_FALSE(made);
    // The reason names data/vel, the first folder that could not be made, not the game's own
    // folder below it.
    EXPECT_EQ(made.error().reason, home.path() + "data/vel: Not a directory");
}

}  // namespace
