// The player's input and the clock, end to end through the real frame, view and dialogs.
#include <gtest/gtest.h>

#include "tests/replay/ReplayGame.h"

namespace {

using Lines = std::vector<std::string>;

// Two choices after a page; each choice's block shows a line and ends the game.
const char* kChoices =
    "I{G\"BG01.BMP\"}P\"pick\"W0"
    "C\"first\"{P\"got first\"W0X}C\"second\"{P\"got second\"W0X}}";

TEST(ReplayInput, ClicksAreDroppedWhileANewBackgroundIsRevealed) {
    ReplayGame game(
        "I{G\"BG01.BMP\"}P\"one\"W0G\"BG02.BMP\"P\"two\"W0V\"BG03.BMP\"P\"three\"W0P\"four\"W0X");
    std::string events = "tick 4\nclick 5 5\n";  // the second background starts at step 0
    for (int step = 0; step < 4; ++step)
        events += "click 5 5\nstate -\ntick\n";
    events +=
        "click 5 5\n"  // step 4: taken
        "state -\n"
        "click 5 5\n"  // the hold of a "V": taken at once
        "state -\n";
    const ReplayResult r = game.Replay(events);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 6u);
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(Int(r.states[step], "m_bgTransition"), step);
        EXPECT_EQ(TextLines(r.states[step]), Lines{"two"}) << "step " << step;
    }
    EXPECT_EQ(TextLines(r.states[4]), Lines{"three"});
    EXPECT_EQ(Int(r.states[4], "m_bgTransition"), 4);  // the "V" that followed
    EXPECT_EQ(TextLines(r.states[5]), Lines{"four"});
}

TEST(ReplayInput, ATimedWaitIgnoresClicksAndRunsOut) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"one\"W3P\"two\"W0X");
    const ReplayResult r = game.Replay(
        "tick 4\n"  // the start-up hold: the wait does not count down
        "click 5 5\nstate -\n"
        "tick 2\nclick 5 5\nstate -\n"
        "tick\nstate -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 3u);
    EXPECT_EQ(TextLines(r.states[0]), Lines{"one"});
    EXPECT_EQ(Int(r.states[0], "m_waitTicks"), 3);
    EXPECT_EQ(TextLines(r.states[1]), Lines{"one"});
    EXPECT_EQ(Int(r.states[1], "m_waitTicks"), 1);
    EXPECT_EQ(TextLines(r.states[2]), Lines{"two"});
}

TEST(ReplayInput, ChoiceBoxesTakeTheirLeftAndTopEdgesOnly) {
    ReplayGame game(kChoices);
    const ReplayResult r = game.Replay(
        "tick 4\nclick 5 5\n"  // the choices are offered
        "state -\n"
        "click 10 10\n"  // outside every box
        "state -\n"
        "click 544 360\n"  // right edge of choice 0
        "click 300 384\n"  // its bottom edge
        "click 300 386\n"  // the gap
        "click 300 422\n"  // bottom edge of choice 1
        "state -\n"
        "rclick\n"        // windows hidden: clicks pick nothing ...
        "click 96 390\n"  // ... even on the corner of choice 1
        "state -\n"
        "move 100 360\n"  // ... but the highlight follows the mouse
        "state -\n"
        "rclick\n"
        "click 96 390\n"
        "state -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 6u);
    const QJsonObject& offered = r.states[0];
    EXPECT_EQ(Int(offered, "m_awaitingChoice"), 1);
    EXPECT_EQ(Int(offered, "m_choiceCount"), 2);
    EXPECT_EQ(offered.value("m_choiceTexts").toArray().at(1).toString().toStdString(), "second");
    EXPECT_TRUE(offered.value("m_choiceTargets").toArray().at(0).isDouble());
    for (int i : {1, 2}) {
        EXPECT_EQ(Int(r.states[i], "m_choiceIndex"), 2) << i;
        EXPECT_EQ(Int(r.states[i], "m_awaitingChoice"), 1) << i;
        EXPECT_EQ(TextLines(r.states[i]), Lines{"pick"}) << i;
    }
    EXPECT_EQ(Int(r.states[3], "m_windowsHidden"), 1);
    EXPECT_EQ(Int(r.states[3], "m_choiceIndex"), 1);
    EXPECT_EQ(Int(r.states[3], "m_awaitingChoice"), 1);
    EXPECT_EQ(Int(r.states[4], "m_choiceIndex"), 0);
    EXPECT_EQ(Int(r.states[5], "m_windowsHidden"), 0);
    EXPECT_EQ(Int(r.states[5], "m_awaitingChoice"), 0);
    EXPECT_EQ(TextLines(r.states[5]), Lines{"got second"});

    // The last pixel inside choice 0.
    const ReplayResult corner = game.Replay("tick 4\nclick 5 5\nclick 543 383\nstate -\n");
    ASSERT_EQ(corner.states.size(), 1u) << corner.err;
    EXPECT_EQ(TextLines(corner.states[0]), Lines{"got first"});
}

TEST(ReplayInput, ChoiceBoxesScaleWithTheClientArea) {
    ReplayGame game(kChoices);
    const ReplayResult r = game.Replay(
        "tick 4\nclick 5 5\n"
        "resize 1024 768\n"
        "click 152 563\n"  // choice 0 is (153, 563, 870, 614) here
        "click 153 562\n"
        "state -\n"
        "click 153 623\n"  // choice 1 starts 60 lower
        "state -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 2u);
    EXPECT_EQ(Int(r.states[0], "m_clientWidth"), 1024);
    EXPECT_EQ(Int(r.states[0], "m_awaitingChoice"), 1);
    EXPECT_EQ(TextLines(r.states[1]), Lines{"got second"});
}

TEST(ReplayInput, AClickStopsTheClipTheClockLeavesItPlaying) {
    ReplayGame game(
        "I{G\"BG01.BMP\"}P\"one\"W0T\"clip.wav\"P\"two\"W0P\"three\"W0"
        "T\"clip.wav\"P\"four\"W0P\"five\"W0X");
    game.WriteWav("clip.wav", 4410);
    const ReplayResult r = game.Replay(
        "tick 4\n"
        "click 5 5\nstate -\n"                   // the clip plays with "two"
        "click 5 5\nstate -\n"                   // a click ends the wait and the clip
        "click 5 5\nstate -\n"                   // again, with "four"
        "ctrl down\ntick\nctrl up\nstate -\n");  // Ctrl ends the wait; the clip goes on
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 4u);
    auto slot0 = [](const QJsonObject& s) { return s.value("sound").toArray().at(0); };

    EXPECT_EQ(TextLines(r.states[0]), Lines{"two"});
    EXPECT_EQ(Int(r.states[0], "m_clipVoice"), 0);
    EXPECT_TRUE(slot0(r.states[0]).toObject().value("playing").toBool());
    EXPECT_FALSE(slot0(r.states[0]).toObject().value("looping").toBool());
    EXPECT_EQ(r.states[0].value("m_clipPath").toString().toStdString(),
              game.Root() + "sound/clip.wav");

    EXPECT_EQ(TextLines(r.states[1]), Lines{"three"});
    EXPECT_EQ(Int(r.states[1], "m_clipVoice"), 65535);
    EXPECT_TRUE(slot0(r.states[1]).isNull());

    EXPECT_EQ(Int(r.states[2], "m_clipVoice"), 0);
    EXPECT_EQ(TextLines(r.states[3]), Lines{"five"});
    EXPECT_EQ(Int(r.states[3], "m_clipVoice"), 0);
    EXPECT_TRUE(slot0(r.states[3]).toObject().value("playing").toBool());
}

TEST(ReplayInput, CtrlRunsThroughWaitsAndStopsAtChoices) {
    ReplayGame game(
        "I{G\"BG01.BMP\"}P\"a\"W0P\"b\"W0P\"c\"W9P\"d\"W0"
        "C\"x\"{P\"got x\"W0X}C\"y\"{P\"got y\"W0X}}");
    const ReplayResult r = game.Replay(
        "tick 4\n"
        "ctrl down\ntick\nstate -\n"  // "b"; every wait now lasts a tick
        "tick\ntick\nstate -\n"       // "c" (a wait of 9) and "d" went by
        "tick\nstate -\n"             // the choices stop it
        "tick 3\nctrl up\nctrl down\ntick 3\nstate -\n"
        "ctrl up\nstate -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 5u);
    EXPECT_EQ(TextLines(r.states[0]), Lines{"b"});
    EXPECT_EQ(Int(r.states[0], "m_skipHeld"), 1);
    EXPECT_EQ(Int(r.states[0], "m_waitTicks"), 1);
    EXPECT_EQ(TextLines(r.states[1]), Lines{"d"});
    EXPECT_EQ(Int(r.states[2], "m_awaitingChoice"), 1);
    EXPECT_EQ(Int(r.states[3], "m_awaitingChoice"), 1);
    EXPECT_EQ(Int(r.states[3], "m_waitTicks"), 0);
    EXPECT_EQ(Int(r.states[3], "m_skipHeld"), 1);
    EXPECT_EQ(TextLines(r.states[3]), Lines{"d"});
    EXPECT_EQ(Int(r.states[4], "m_skipHeld"), 0);
}

// A dialog takes the activation from the frame: Ctrl held before it no longer skips after it,
// though its release was never seen.
TEST(ReplayInput, LosingTheActivationEndsTheSkip) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"a\"W0U;P\"b\"W0X");
    const ReplayResult r = game.Replay(
        "tick 4\nctrl down\nstate -\n"
        "answer 2\ntick\nstate -\n");  // the save chooser opens and is cancelled
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 2u);
    EXPECT_EQ(Int(r.states[0], "m_skipHeld"), 1);
    EXPECT_EQ(TextLines(r.states[1]), Lines{"b"});
    EXPECT_EQ(Int(r.states[1], "m_skipHeld"), 0);
    EXPECT_EQ(Int(r.states[1], "m_waitTicks"), -1);  // a click wait again
}

TEST(ReplayInput, CtrlAfterTheEndRunsTheSceneAgain) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"one\"W0P\"two\"W0X");
    const ReplayResult r = game.Replay(
        "tick 4\nclick 5 5\nclick 5 5\n"  // GAME END
        "click 5 5\nstate -\n"            // a click starts nothing
        "ctrl down\nctrl up\nstate -\n"
        "tick\nstate -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Lines(), Lines{"GAME END"});
    ASSERT_EQ(r.states.size(), 3u);
    EXPECT_EQ(TextLines(r.states[0]), Lines{"two"});
    EXPECT_TRUE(r.states[0].value("m_resumeAt").isNull());
    EXPECT_EQ(Int(r.states[1], "m_waitTicks"), 1);
    EXPECT_EQ(TextLines(r.states[2]), Lines{"one"});
    EXPECT_EQ(Int(r.states[2], "m_waitTicks"), -1);
}

// The script's load chooser is up while the clock ticks: the wait that "G" left is held back, so
// the story does not go on inside its own run, and the loaded scene starts when the dialogs close.
TEST(ReplayInput, ALoadFromTheScriptWhileTheTimerTicks) {
    ReplayGame game(
        "I{G\"BG01.BMP\"}P\"a\"W0G\"BG02.BMP\"L;P\"not loaded\"W0X"
        " S1 I{G\"BG03.BMP\"}P\"the first scene\"W0X");
    std::vector<uint8_t> save(kSaveSize, 0);
    const CSaveImage image(save.data());
    image.SetUsed(0);                      // slot 0 used
    image.Slot(0)[VelVar::kSceneLow] = 1;  // its scene: 1
    image.Slot(0)[VelVar::kMonth] = 12;    // December ...
    image.Slot(0)[VelVar::kDay] = 24;      // ... the 24th
    image.Slot(1)[VelVar::kMonth] = 3;
    game.WriteSave(save);
    const ReplayResult r = game.Replay(
        "tick 4\n"
        "answer 10001 12\n"  // twelve ticks while the chooser is up
        "answer 1\n"
        "click 5 5\n"
        "state -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 1u) << r.out;
    const QJsonObject& s = r.states[0];
    EXPECT_EQ(TextLines(s), Lines{"the first scene"});
    EXPECT_EQ(Int(s, "m_curScene"), 1);
    EXPECT_EQ(Int(s, "m_waitTicks"), -1);
    EXPECT_EQ(Int(s, "m_tick"), 16);
    EXPECT_EQ(Int(s, "m_loadedDuringRun"), 0);
    EXPECT_EQ(s.value("m_flags").toArray().at(803).toInt(), 1);
    EXPECT_EQ(s.value("m_slotLabels").toArray().at(0).toString().toStdString(), "12月24日");
    EXPECT_EQ(s.value("m_slotLabels").toArray().at(1).toString().toStdString(), "3月0日");

    // Cancelled, the run goes on after the command, on the page it started.
    const ReplayResult cancelled = game.Replay("tick 4\nanswer 2 12\nclick 5 5\nstate -\n");
    EXPECT_EQ(cancelled.status, 0) << cancelled.err;
    ASSERT_EQ(cancelled.states.size(), 1u) << cancelled.out;
    EXPECT_EQ(TextLines(cancelled.states[0]), Lines{"not loaded"});
    EXPECT_EQ(Int(cancelled.states[0], "m_curScene"), 0);
}

TEST(ReplayInput, TheExitCommandAsksFirst) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"one\"W0P\"two\"W0X");
    const ReplayResult r = game.Replay(
        "tick 4\n"
        "answer 2\ncommand 57665\n"  // cancelled: the game goes on
        "echo still here\n"
        "click 5 5\nstate -\n"
        "answer 1\ncommand 57665\n"  // confirmed: the window closes and the program ends
        "echo not reached\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Lines(), Lines{"still here"});
    ASSERT_EQ(r.states.size(), 1u);
    EXPECT_EQ(TextLines(r.states[0]), Lines{"two"});
}

TEST(ReplayInput, MenuCommandsFollowTheirStates) {
    ReplayGame game("I{G\"BG01.BMP\"=803 0}P\"one\"W0X");
    game.dir.Write("IP_TEXT.TXT", "I{}P\"plain\"W0X");
    const ReplayResult r = game.Replay(
        "command 32773\n"  // saving is not allowed here: no dialog opens
        "command 32776\ncommand 32777\nstate -\n"
        "command 32776\nstate -\n"
        "command 32775\nstate -\n"
        "command 32774\nstate -\n"
        "tick 4\nclick 5 5\n"  // GAME END: nothing is pending when the plain script starts
        "command 32771\nstate -\n"
        "answer 1\ncommand 57664\n");  // the About box
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 5u);
    EXPECT_EQ(Int(r.states[0], "m_loopSoundOn"), 0);
    EXPECT_EQ(Int(r.states[0], "m_clipSoundOn"), 0);
    EXPECT_EQ(Int(r.states[1], "m_loopSoundOn"), 1);

    const QJsonObject& full = r.states[2];
    EXPECT_EQ(Int(full, "m_fullScreen"), 1);
    EXPECT_GT(Int(full, "m_clientWidth"), 640);
    EXPECT_GT(Int(full, "m_clientHeight"), 480);

    const QJsonObject& normal = r.states[3];
    EXPECT_EQ(Int(normal, "m_fullScreen"), 0);
    EXPECT_EQ(Int(normal, "m_clientWidth"), 640);
    EXPECT_EQ(Int(normal, "m_clientHeight"), 480);

    EXPECT_EQ(TextLines(r.states[4]), Lines{"plain"});
    EXPECT_EQ(r.states[4].value("m_flags").toArray().at(803).toInt(), 0);
}

}  // namespace
