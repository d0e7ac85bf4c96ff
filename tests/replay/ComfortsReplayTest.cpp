// The page's text on its way to the clipboard and to a voice, through the whole program: vel-replay
// prints what the game hands them.
#include <gtest/gtest.h>

#include "tests/replay/ReplayGame.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ComfortsReplay, CopyTheHookAndReadAloudHandOverEachPageAsItAppears) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"一\"P\"line two\"W0P\"二\"W0P\"三\"W0X");
    const std::string events =
        "tick 4\n"
        "click 10 10\n"
        "command 57634\n"  // copy
        "command 32794\n"  // read aloud
        "click 10 10\n"
        "tick\n"
        "command 32794\n"
        "command 32793\n";  // the hook switched (on, or off when --text-hook had it on)
    struct Case {
        const char* options;
        Lines out;
    };
    const Case cases[] = {
        {"", {"Clipboard: \"二\"", "Say: \"三\""}},
        {"--text-hook",
         {"Clipboard: \"一\\nline two\"", "Clipboard: \"二\"", "Clipboard: \"二\"",
          "Clipboard: \"三\"", "Say: \"三\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const ReplayResult r = game.Replay(events, c.options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.Lines(), c.out);
        EXPECT_EQ(r.err, "");
    }
    // The replay never touched the player's settings file.
    EXPECT_FALSE(game.home.Exists("config/vel/vel.conf"));
}

}  // namespace
