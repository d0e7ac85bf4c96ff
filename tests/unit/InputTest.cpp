// The clock and the player's input as the document takes them: ticks, clicks, the pointer over
// the choices, the right button, Ctrl, and the text lines shown.
#include <gtest/gtest.h>

#include "sound/SoundBank.h"
#include "tests/support/Fakes.h"

namespace {

using Lines = std::vector<std::string>;

std::string Wav(size_t samples) {
    auto u32 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF),
                           char(v >> 24)};
    };
    std::string fmt = std::string("\x01\x00\x01\x00", 4) + u32(22050) + u32(22050) +
                      std::string("\x01\x00\x08\x00", 4);
    std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(uint32_t(samples)) +
                       std::string(samples, char(0x80));
    return "RIFF" + u32(uint32_t(body.size())) + body;
}

// A test game with a sound device, started on `script`.
struct InputGame {
    explicit InputGame(const std::string& script) {
        g.app.m_pSoundBank = &bank;
        g.dir.Write("sound/clip.wav", Wav(4));
        g.app.SetGameRoot(g.dir.path());
        started = g.Start(script);
    }
    CVelDoc& doc() { return *g.doc; }

    TestGame g;
    FakeSoundDevice device;
    CSoundBank bank{g.app, &device};
    bool started = false;
};

const std::string kChoices =
    "I{}G\"BG01.BMP\"P\"q\"W0C\"A\"{P\"picked A\"W0}C\"B\"{P\"picked B\"W0}}";

// ---- the clock ----

TEST(InputTick, TheRevealThenTheFadesThenTheWait) {
    InputGame v("I{}G\"BG01.BMP\"P\"a\"W3P\"b\"W0");
    ASSERT_TRUE(v.started);
    ASSERT_EQ(v.doc().m_bgTransition, 4);
    v.doc().m_spriteFade[2] = 0;
    // `then`: the window repainted whole (a reveal or fade step, or the new line), or none;
    // `chibi`: only the small character's rectangle (at 640 x 480), which a tick asks for when
    // its cell changes (every second tick, once it is shown) and the whole view is not repainted.
    struct Step {
        int transition, fade, wait;
        const char* line;
        const char* then;
        bool chibi;
    } steps[] = {
        {5, 0, 3, "a", "picture", false}, {6, 0, 3, "a", "picture", false},
        {7, 0, 3, "a", "picture", false}, {8, 0, 3, "a", "picture", false},
        {8, 1, 3, "a", "picture", false}, {8, 2, 3, "a", "picture", false},
        {8, 3, 3, "a", "picture", false}, {8, 4, 3, "a", "picture", false},
        {8, 5, 3, "a", "picture", false}, {8, 5, 2, "a", nullptr, true},
        {8, 5, 1, "a", nullptr, false},   {8, 5, -1, "b", "text", false},
    };
    int tick = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "tick " << ++tick);
        v.g.repaints.clear();
        v.g.Tick();
        EXPECT_EQ(v.g.app.m_tick, tick);
        EXPECT_EQ(v.doc().m_bgTransition, s.transition);
        EXPECT_EQ(v.doc().m_spriteFade[2], s.fade);
        EXPECT_EQ(v.doc().m_waitTicks, s.wait);
        EXPECT_EQ(v.g.Lines(), Lines{s.line});
        ASSERT_EQ(v.g.repaints.size(), (s.then ? 1u : 0u) + (s.chibi ? 1u : 0u));
        if (s.chibi) {
            EXPECT_EQ(v.g.repaints[0].wnd, "picture");
            EXPECT_FALSE(v.g.repaints[0].whole);
            EXPECT_EQ(v.g.repaints[0].rect, (VelRect{6, 352, 42, 388}));
        }
        if (s.then) {
            EXPECT_EQ(v.g.repaints[0].wnd, s.then);
            EXPECT_TRUE(v.g.repaints[0].whole);
        }
    }
}

// At a click wait the small character's rectangle is repainted only on the ticks where what it
// shows may change: its cell, or a change to the frame that asked for no repaint.
TEST(InputTick, TheSmallCharacterIsRepaintedOnlyWhenItsPictureChanges) {
    InputGame v("I{}G\"BG01.BMP\"P\"a\"W0");
    v.g.Settle();
    auto chibiRepaints = [&](int ticks) {
        v.g.repaints.clear();
        v.g.Tick(ticks);
        int n = 0;
        for (const RepaintCall& r : v.g.repaints) {
            EXPECT_FALSE(r.whole);
            n += !r.whole;
        }
        return n;
    };
    v.doc().m_flags[VelVar::kChibiSequence] = 1;  // five cells, each two ticks
    chibiRepaints(1);
    EXPECT_EQ(chibiRepaints(20), 10);
    // Hidden by a variable, without a repaint asked for: one repaint shows it gone, then none.
    v.doc().m_flags[VelVar::kChibiSequence] = 7;
    EXPECT_EQ(chibiRepaints(20), 1);
    // A character shown as "D" shows it, without a repaint asked for.
    v.doc().m_flags[VelVar::kShownFirst + 3] = 1;
    EXPECT_EQ(chibiRepaints(1), 1);
    EXPECT_EQ(chibiRepaints(5), 0);
    // With the windows hidden the small character is not drawn: nothing to repaint on ticks.
    v.doc().m_flags[VelVar::kChibiSequence] = 1;
    v.doc().RightButton();
    chibiRepaints(1);
    EXPECT_EQ(chibiRepaints(10), 0);
}

TEST(InputTick, AWaitRunsOutOnlyAfterTheDialogHasClosed) {
    InputGame v("I{}G\"BG01.BMP\"P\"a\"W2P\"b\"W0");
    v.g.Settle();
    v.g.dialogs.open = true;
    v.g.Tick(4);
    EXPECT_EQ(v.doc().m_waitTicks, 1);
    EXPECT_EQ(v.g.Lines(), Lines{"a"});
    v.g.dialogs.open = false;
    v.g.Tick();
    EXPECT_EQ(v.g.Lines(), Lines{"b"});
}

// The script's own chooser is up while its run waits inside it: a tick then must not start the
// script again, though the "G" before the chooser left a wait of one tick.
TEST(InputTick, NothingRunsTheScriptFromInsideAChooserItOpened) {
    InputGame v("I{}P\"a\"W0G\"BG01.BMP\"U P\"b\"W0");
    v.g.Settle();
    int waitInDialog = 0;
    v.g.dialogs.onUnanswered = [&] {
        v.g.Tick(3);
        waitInDialog = v.doc().m_waitTicks;
    };
    v.g.Click();
    EXPECT_EQ(v.g.dialogs.shown, (std::vector<int>{IDD_SAVE_DATA}));
    EXPECT_EQ(waitInDialog, 1);
    EXPECT_EQ(v.g.Lines(), Lines{"b"});
    EXPECT_EQ(v.doc().m_waitTicks, -1);
    EXPECT_EQ(v.g.app.m_tick, 3 + 4);  // and the clock went on (after the 4 ticks of Settle)
}

// ---- clicks ----

TEST(InputClick, DroppedWhileADialogIsUp) {
    InputGame v("I{}G\"BG01.BMP\"P\"a\"W0P\"b\"W0");
    v.g.Settle();
    v.g.dialogs.onUnanswered = [&] { v.g.Click(); };
    v.doc().OnCommand(ID_GAME_SAVE);  // the chooser from the menu, over the click wait
    EXPECT_EQ(v.g.dialogs.shown, (std::vector<int>{IDD_SAVE_DATA}));
    EXPECT_EQ(v.g.Lines(), Lines{"a"});
    v.g.Click();
    EXPECT_EQ(v.g.Lines(), Lines{"b"});
}

TEST(InputClick, DroppedDuringTheRevealAndTheFades) {
    for (int step = 0; step < 8; ++step) {
        InputGame v("I{}G\"BG01.BMP\"P\"a\"W0P\"b\"W0");
        v.doc().m_bgTransition = step;
        v.g.Click();
        EXPECT_EQ(v.g.Lines(), Lines{step < 4 ? "a" : "b"}) << "step " << step;
    }
    InputGame v("I{}G\"BG01.BMP\"P\"a\"W0P\"b\"W0");
    v.g.Settle();
    v.doc().m_spriteFade[7] = 4;
    v.g.Click();
    EXPECT_EQ(v.g.Lines(), Lines{"a"});
    v.g.Tick();  // the click was not kept
    EXPECT_EQ(v.g.Lines(), Lines{"a"});
}

TEST(InputClick, TimedWaitIgnoresClicks) {
    InputGame v("I{}G\"BG01.BMP\"P\"a\"W5P\"b\"W0");
    v.g.Settle();
    v.g.Click();
    EXPECT_EQ(v.doc().m_waitTicks, 5);
    EXPECT_EQ(v.g.Lines(), Lines{"a"});
}

TEST(InputClick, PicksTheOfferedChoiceOnly) {
    struct Case {
        int choice;
        const char* line;  // nullptr: nothing picked
        int index;         // m_choiceIndex afterwards
    } cases[] = {
        {0, "picked A", -1}, {1, "picked B", -1}, {2, nullptr, 2}, {CVelDoc::kNoChoice, nullptr, 2},
        {-7, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice);
        InputGame v(kChoices);
        v.g.Settle();
        v.g.Click();
        ASSERT_EQ(v.doc().m_awaitingChoice, 1);
        v.g.Pick(c.choice);
        EXPECT_EQ(v.g.Lines(), Lines{c.line ? c.line : "q"});
        EXPECT_EQ(v.doc().m_awaitingChoice, c.line ? 0 : 1);
        EXPECT_EQ(v.doc().m_choiceIndex, c.index);
    }
}

TEST(InputClick, ChoicesWaitingBehindATimedWaitCannotBePicked) {
    InputGame v(kChoices);
    v.g.Settle();
    v.g.Click();
    v.doc().m_waitTicks = 2;  // e.g. a "G" in the run that collected them
    v.g.Pick(0);
    EXPECT_EQ(v.doc().m_choiceIndex, 2);
    EXPECT_EQ(v.doc().m_awaitingChoice, 1);
}

TEST(InputClick, EndingAClickWaitStopsTheClip) {
    InputGame v("I{}G\"BG01.BMP\"T\"clip.wav\"P\"a\"W0P\"b\"W0");
    v.g.Settle();
    v.device.calls.clear();
    v.g.Click();
    EXPECT_EQ(v.device.calls, (std::vector<std::string>{"stop 0", "release 0"}));
    EXPECT_EQ(v.doc().m_clipVoice, 0xFFFF);

    InputGame timed("I{}G\"BG01.BMP\"T\"clip.wav\"P\"a\"W1P\"b\"W0");
    timed.g.Settle();
    timed.device.calls.clear();
    timed.g.Tick();
    EXPECT_EQ(timed.g.Lines(), Lines{"b"});
    EXPECT_TRUE(timed.device.calls.empty());
    EXPECT_EQ(timed.doc().m_clipVoice, 0);
}

// ---- the pointer, the right button ----

TEST(InputHover, TellsWhenTheHighlightedChoiceChanges) {
    InputGame v(kChoices);
    v.g.Settle();
    EXPECT_FALSE(v.doc().Hover(0));  // not awaiting choices yet
    EXPECT_EQ(v.doc().m_choiceIndex, -1);
    v.g.Click();
    struct Step {
        int choice;
        bool changed;
        int index;
    } steps[] = {
        {0, true, 0}, {0, false, 0}, {1, true, 1}, {CVelDoc::kNoChoice, true, 2}, {5, false, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "choice " << s.choice);
        v.g.repaints.clear();
        EXPECT_EQ(v.doc().Hover(s.choice), s.changed);
        EXPECT_EQ(v.doc().m_choiceIndex, s.index);
        EXPECT_TRUE(v.g.repaints.empty());  // the view repaints the boxes it knows
    }
}

TEST(InputRightButton, HiddenWindowsStopClicksButNotHoverOrTime) {
    InputGame v(kChoices);
    v.g.Settle();
    v.g.repaints.clear();
    v.doc().RightButton();
    EXPECT_EQ(v.doc().m_windowsHidden, 1);
    ASSERT_EQ(v.g.repaints.size(), 1u);
    EXPECT_EQ(v.g.repaints[0].wnd, "picture");
    EXPECT_TRUE(v.g.repaints[0].whole);
    v.g.Click();  // the click wait stays
    EXPECT_EQ(v.g.Lines(), Lines{"q"});
    EXPECT_NE(v.doc().m_resumeAt, kNoPos);
    EXPECT_EQ(v.doc().m_awaitingChoice, 0);
    v.doc().RightButton();
    EXPECT_EQ(v.doc().m_windowsHidden, 0);
    v.g.Click();
    ASSERT_EQ(v.doc().m_awaitingChoice, 1);
    v.doc().RightButton();
    EXPECT_TRUE(v.doc().Hover(1));
    EXPECT_EQ(v.doc().m_choiceIndex, 1);
    v.g.Pick(1);
    EXPECT_EQ(v.doc().m_awaitingChoice, 1);
    EXPECT_EQ(v.doc().m_choiceIndex, 1);

    InputGame timed("I{}G\"BG01.BMP\"P\"a\"W1P\"b\"W0");
    timed.g.Settle();
    timed.doc().RightButton();
    timed.g.Tick();
    EXPECT_EQ(timed.g.Lines(), Lines{"b"});
}

// ---- Ctrl ----

TEST(InputCtrl, EndsWaitsButNotChoices) {
    InputGame v("I{}G\"BG01.BMP\"P\"a\"W0P\"b\"W40P\"c\"W0C\"A\"{}}");
    v.g.Settle();
    v.doc().CtrlDown(true);
    EXPECT_EQ(v.g.app.m_skipHeld, 1);
    EXPECT_EQ(v.doc().m_waitTicks, 1);
    v.g.Tick();
    EXPECT_EQ(v.g.Lines(), Lines{"b"});
    EXPECT_EQ(v.doc().m_waitTicks, 1);  // every wait lasts one tick while Ctrl is held
    v.g.Tick();
    EXPECT_EQ(v.g.Lines(), Lines{"c"});
    v.g.Tick();
    EXPECT_EQ(v.doc().m_awaitingChoice, 1);
    v.doc().CtrlDown(true);
    v.g.Tick(3);
    EXPECT_EQ(v.doc().m_awaitingChoice, 1);
    EXPECT_EQ(v.doc().m_waitTicks, 0);
    v.doc().CtrlUp();
    EXPECT_EQ(v.g.app.m_skipHeld, 0);
}

TEST(InputCtrl, OnlyAFreshPressEndsTheWait) {
    InputGame v("I{}G\"BG01.BMP\"P\"a\"W30P\"b\"W30");
    v.g.Settle();
    v.doc().CtrlDown(false);  // the key's auto-repeat
    EXPECT_EQ(v.doc().m_waitTicks, 30);
    EXPECT_EQ(v.g.app.m_skipHeld, 1);
    v.doc().CtrlDown(true);
    EXPECT_EQ(v.doc().m_waitTicks, 1);
    v.g.Tick();
    EXPECT_EQ(v.g.Lines(), Lines{"b"});
    EXPECT_EQ(v.doc().m_waitTicks, 1);  // held, the next wait is one tick too
}

TEST(InputCtrl, AfterTheEndRunsTheSceneAgain) {
    CaptureStream out(1);
    InputGame v("I{}+6X");
    v.g.Settle();
    ASSERT_EQ(v.doc().m_flags[6], 1);
    EXPECT_EQ(out.Take(), "GAME END\n");
    v.g.Click();
    v.g.Tick();
    EXPECT_EQ(v.doc().m_flags[6], 1);
    EXPECT_EQ(out.Take(), "");
    v.doc().CtrlDown(true);
    v.g.Tick();
    EXPECT_EQ(v.doc().m_flags[6], 2);
    EXPECT_EQ(out.Take(), "GAME END\n");
}

// ---- the text lines shown ----

TEST(InputTextShown, StartsTheDeferredClipOnceAndNotWithoutSound) {
    for (bool noSound : {false, true}) {
        SCOPED_TRACE(noSound ? "without sound" : "with sound");
        InputGame v("I{}G\"BG01.BMP\"B\"clip.wav\"P\"x\"W0");
        ASSERT_EQ(v.doc().m_clipStartPending, 1);
        ASSERT_EQ(v.doc().m_clipVoice, 0);
        v.g.app.m_noSound = noSound ? 1 : 0;
        v.device.calls.clear();
        v.doc().TextShown();
        v.doc().TextShown();
        EXPECT_EQ(v.device.calls,
                  noSound ? std::vector<std::string>{} : std::vector<std::string>{"play 0 once"});
        EXPECT_EQ(v.doc().m_clipStartPending, noSound ? 1 : 0);
    }
}

}  // namespace
