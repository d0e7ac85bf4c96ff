// What vel-replay promises: its events, its output, its exit statuses.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "tests/replay/ReplayGame.h"

namespace {

using Lines = std::vector<std::string>;

// Two pages, each held by a "W0" until a click, then the "X" that prints GAME END. The Japanese
// page shows that text stored as Shift-JIS comes back in the state as UTF-8.
const char* kTwoLines = "I{G\"BG01.BMP\"}P\"line one\"W0P\"こんにちは\"W0X";

// The first test checks these against a state's raw text, by count and by order, so a key added to
// the state or moved in it needs the same change here.
const char* kStateKeys[] = {
    "m_flags",
    "m_lineCount",
    "m_textLines",
    "m_choiceCount",
    "m_choiceTexts",
    "m_choiceTargets",
    "m_choiceMode",
    "m_choiceIndex",
    "m_awaitingChoice",
    "m_waitTicks",
    "m_resumeAt",
    "m_curScene",
    "m_nextScene",
    "m_sceneBody",
    "m_bgTransition",
    "m_bgLoaded",
    "m_spriteFade",
    "m_spritePos",
    "m_textWindowShown",
    "m_newPagePending",
    "m_gameStarted",
    "m_loadedDuringRun",
    "m_loopVoice",
    "m_clipVoice",
    "m_clipStartPending",
    "m_clipPath",
    "m_skipHeld",
    "m_tick",
    "m_windowsHidden",
    "m_loopSoundOn",
    "m_clipSoundOn",
    "m_noSound",
    "m_fullScreen",
    "m_clientWidth",
    "m_clientHeight",
    "m_slotLabels",
    "m_exeDir",
    "m_dataDir",
    "m_soundDir",
    "sound",
    "backlogOpen",
    "backlogPages",
    "backlogScroll",
    "autoMode",
    "skipRead",
    "seenPages",
    "playerFullScreen",
    "windowScale",
    "fullScreenFit",
    "picture",
};

TEST(ReplayContract, EventsRunToTheEndOfTheFile) {
    ReplayGame game(kTwoLines);
    const ReplayResult r = game.Replay(
        "# the first click waits for the transition's hold\n"
        "echo first words\n"
        "\n"
        "   state -   \n"
        "tick 4\n"
        "click 10 10\n"
        "state -\n"
        "click 10 10\n"
        "state -\n"
        "echo a#b\n"
        "echo x # a comment\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // A "#" inside a word is kept, as in "a#b"; after a space it starts a comment, which leaves
    // just "x".
    EXPECT_EQ(r.Lines(), (Lines{"first words", "GAME END", "a#b", "x"}));
    ASSERT_EQ(r.states.size(), 3u) << r.out;

    // No tick or click has run yet, but the script has already gone up to its first wait, so page
    // one is up with the clock at 0.
    const QJsonObject& start = r.states[0];
    EXPECT_EQ(TextLines(start), Lines{"line one"});
    EXPECT_EQ(Int(start, "m_waitTicks"), -1);
    EXPECT_TRUE(start.value("m_resumeAt").isDouble());
    EXPECT_EQ(Int(start, "m_bgTransition"), 4);
    EXPECT_EQ(Int(start, "m_tick"), 0);
    EXPECT_EQ(Int(start, "m_clientWidth"), 640);
    EXPECT_EQ(Int(start, "m_clientHeight"), 480);
    EXPECT_EQ(Int(start, "m_loopVoice"), 65535);
    EXPECT_EQ(start.value("m_flags").toArray().size(), 1024);
    EXPECT_EQ(start.value("m_flags").toArray().at(803).toInt(), 2);
    EXPECT_EQ(start.value("m_exeDir").toString().toStdString(), game.Root());
    EXPECT_EQ(start.value("m_dataDir").toString().toStdString(), game.Root() + "data/");
    EXPECT_EQ(start.value("m_soundDir").toString().toStdString(), game.Root() + "sound/");
    EXPECT_EQ(start.value("m_slotLabels").toArray().at(7).toString().toStdString(), "0月0日");
    EXPECT_EQ(start.value("sound").toArray().size(), 8);
    EXPECT_TRUE(start.value("sound").toArray().at(0).isNull());

    EXPECT_EQ(TextLines(r.states[1]), Lines{"こんにちは"});
    EXPECT_EQ(Int(r.states[1], "m_tick"), 4);
    // With the script ended there is no place to resume at: null, where the first state had a
    // number.
    EXPECT_TRUE(r.states[2].value("m_resumeAt").isNull());
    EXPECT_EQ(Int(r.states[2], "m_nextScene"), -1);

    // Exactly these keys, in this order.
    EXPECT_EQ(size_t(start.size()), std::size(kStateKeys));
    // QJsonObject sorts its keys, so the order can be seen only in the raw output, from its first
    // brace on.
    const std::string raw = r.out.substr(r.out.find('{'));
    size_t at = 0;
    for (const char* key : kStateKeys) {
        // The search for a key starts where the one before it was found. The quotes and the colon
        // keep "sound" from matching inside a longer name.
        const size_t found = raw.find('"' + std::string(key) + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order";
        at = found;
    }
}

// The whole events file is checked before its first event runs: the good line ahead of the bad one
// prints nothing.
TEST(ReplayContract, MalformedLinesStopBeforeAnythingRuns) {
    ReplayGame game(kTwoLines);
    const char* bad[] = {"foo",
                         "tick -1",
                         "tick x",
                         "tick 1 2",
                         "click 5",
                         "move 1 2 3",
                         "rclick 1",
                         "ctrl left",
                         "answer 3",
                         "answer 1 -2",
                         "command 40000",
                         "resize 0 5",
                         "shot",
                         "state",
                         "click 1.5 2",
                         "fullscreen 0 5",
                         "fullscreen 9 9 zoom",
                         "fullscreen 9",
                         "scale 5",
                         "scale"};
    for (const char* line : bad) {
        // The blank line counts too, which puts the bad line third.
        const ReplayResult r = game.Replay(std::string("echo one\n\n") + line + "\necho two\n");
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_EQ(r.err.rfind("events.txt:3: ", 0), 0u) << line << ": " << r.err;
    }
    const ReplayResult r = game.Replay("tick\nfoo bar\n");
    EXPECT_NE(r.err.find("events.txt:2: unknown event \"foo\""), std::string::npos) << r.err;
}

TEST(ReplayContract, ADialogWithoutAnAnswerEndsTheReplayAtOnce) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"a\"W0U;P\"b\"W0X");
    // The click ends the "W0" and the script runs on into "U", which opens the save chooser inside
    // that click, so the echo after it is not reached.
    const ReplayResult r = game.Replay("tick 4\nclick 1 1\necho after\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("unanswered dialog 131"), std::string::npos) << r.err;
    EXPECT_EQ(r.Lines(), Lines{});
}

TEST(ReplayContract, AnswersLeftOverAtTheEnd) {
    ReplayGame game(kTwoLines);
    // Nothing here opens a dialog. The events still run to the end, so "done" is printed, and then
    // the exit status tells of the leftovers, with the line of the first one.
    const ReplayResult r = game.Replay("answer 1\nanswer 10008\necho done\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.Lines(), Lines{"done"});
    EXPECT_NE(r.err.find("events.txt:1: "), std::string::npos) << r.err;
}

// The answers press the dialogs' own buttons: a cancelled confirmation brings the chooser back,
// and the slot of the confirmed button is the one written.
TEST(ReplayContract, AnswersPressTheDialogsButtons) {
    // "=800 4" and "=801 1" set the flags that come back below as the month and day of the saved
    // slot.
    ReplayGame game("I{G\"BG01.BMP\"=800 4=801 1}P\"a\"W0U;P\"b\"W0X");
    // The answers are queued ahead of the click that uses them all: that one click opens chooser,
    // confirmation, chooser and confirmation, and then runs on to "b".
    const ReplayResult r = game.Replay(
        "tick 4\n"
        "answer 10003\n"  // save chooser: slot 3
        "answer 2\n"      // confirmation: cancel
        "answer 10004\n"  // the chooser again: slot 4
        "answer 1\n"      // confirmation: OK
        "click 1 1\n"
        "state -\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 1u);
    EXPECT_EQ(TextLines(r.states[0]), Lines{"b"});
    std::vector<uint8_t> save = game.ReadSave();
    ASSERT_EQ(save.size(), 8224u);
    // The answers count slots from 10001, the save image from 0: the cancelled 10003 is byte 2,
    // still 0, and the confirmed 10004 is byte 3 and Slot(3).
    EXPECT_EQ(save[2], 0);
    EXPECT_EQ(save[3], 1);
    const uint8_t* slot3 = CSaveImage(save.data()).Slot(3);
    EXPECT_EQ(slot3[VelVar::kMonth], 4);
    EXPECT_EQ(slot3[VelVar::kDay], 1);
    EXPECT_EQ(slot3[VelVar::kSaveAllowed], 2);
}

TEST(ReplayContract, ShotIsTheClientAreaAsLastPainted) {
    ReplayGame game(kTwoLines);
    // The unwritable path is well formed, so it is not caught with the malformed lines: it fails
    // only when its turn comes, after both pictures and the state are out.
    const ReplayResult r = game.Replay(
        "tick 4\n"
        "shot full.png\n"
        "resize 320 240\n"
        "shot small.png\n"
        "state -\n"
        "shot /no/such/folder/x.png\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("events.txt:6: cannot write"), std::string::npos) << r.err;

    QImage full(QString::fromStdString(game.Root() + "full.png"));
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full.size(), QSize(640, 480));
    // These points have to lie where nothing is painted over the background. QImage::pixel returns
    // alpha in the top byte, which the mask drops.
    for (QPoint p : {QPoint(320, 100), QPoint(600, 20), QPoint(0, 0), QPoint(639, 300)})
        EXPECT_EQ(full.pixel(p) & 0xFFFFFF, ArchivePixel("BG01.BMP", p.x(), p.y()))
            << p.x() << "," << p.y();

    QImage small(QString::fromStdString(game.Root() + "small.png"));
    EXPECT_EQ(small.size(), QSize(320, 240));
    ASSERT_EQ(r.states.size(), 1u);
    EXPECT_EQ(Int(r.states[0], "m_clientWidth"), 320);
    EXPECT_EQ(Int(r.states[0], "m_clientHeight"), 240);
}

TEST(ReplayContract, AFatalMessageEndsTheProgramWithItsStatus) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"a\"W0G\"NOPE.BMP\"P\"b\"W0X");
    // The missing picture is met only when the click lets the script past "a", so "before" is out
    // by then and the program ends inside the click.
    const ReplayResult r = game.Replay("tick 4\necho before\nclick 1 1\necho not reached\n");
    EXPECT_EQ(r.status, 1) << r.err;
    const Lines lines = r.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "before");
    EXPECT_EQ(lines.back(), "MessageBox: error  ::   NOPE.BMP is not exist!!!");
}

TEST(ReplayContract, AMissingScriptIsToldInAMessageBox) {
    ReplayGame game(kTwoLines);
    std::filesystem::remove(game.Root() + "IPTXT.DAT");
    const ReplayResult r = game.Replay("echo not reached\n");
    EXPECT_EQ(r.status, 1);
    // The message is the first output, ahead of any event, and its text goes to standard error
    // too.
    EXPECT_EQ(r.out.rfind("MessageBox: 入力ファイルが開けません: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(game.Root() + "IPTXT.DAT"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not reached"), std::string::npos);
    EXPECT_NE(r.err.find("入力ファイルが開けません"), std::string::npos) << r.err;
}

TEST(ReplayContract, AudioGoesToTheAudioDeviceOnlyWhenAsked) {
    ReplayGame game("I{G\"BG01.BMP\"A\"loop.wav\"}P\"a\"W0X");
    game.WriteWav("loop.wav", 2205);
    // With no usable OpenAL output the game plays silently; the recorder is always there.
    const std::string noDevice = "ALSOFT_DRIVERS=no-such-driver";
    // Replay puts this setting after its own ALSOFT_DRIVERS=null, and in the shell the later of
    // two assignments wins.
    const ReplayResult silent = game.Replay("state -\n", "--audio", noDevice);
    const ReplayResult recorded = game.Replay("state -\n", "", noDevice);
    // Here the null driver stays in force: OpenAL Soft opens it without sound hardware, so the
    // loop counts as playing.
    const ReplayResult played = game.Replay("state -\n", "--audio");
    for (const ReplayResult* r : {&silent, &recorded, &played}) {
        EXPECT_EQ(r->status, 0) << r->err;
        ASSERT_EQ(r->states.size(), 1u) << r->out;
    }
    EXPECT_EQ(Int(silent.states[0], "m_noSound"), 1);
    EXPECT_EQ(Int(silent.states[0], "m_loopVoice"), 65535);
    for (const ReplayResult* r : {&recorded, &played}) {
        const QJsonObject& s = r->states[0];
        EXPECT_EQ(Int(s, "m_noSound"), 0);
        // m_loopVoice is the index into the sound slots; the silent run is left out of this loop,
        // as its 65535 means no voice.
        const QJsonObject slot = s.value("sound").toArray().at(Int(s, "m_loopVoice")).toObject();
        EXPECT_EQ(slot.value("path").toString().toStdString(), game.Root() + "sound/loop.wav");
        EXPECT_TRUE(slot.value("playing").toBool());
        EXPECT_TRUE(slot.value("looping").toBool());
    }
}

}  // namespace
