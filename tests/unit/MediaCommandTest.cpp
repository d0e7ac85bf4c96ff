// The picture and sound commands, with the test archive and a recording audio device.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Sjis.h"
#include "sound/SoundBank.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestArchive.h"

namespace {

// The 0x80 fill is silence in unsigned 8-bit PCM. The device records the length when a sound is
// created, so "create 0 100" below tells which file was loaded.
std::string Wav(size_t samples) {
    return MakeWav(std::string(samples, char(0x80)));
}

// Colour of the screen pixel (x, y) of a 640 x 480 buffer.
unsigned Pixel(const uint8_t* screen, int x, int y) {
    // Rows lie bottom-up, 640 * 3 = 1920 bytes each, so y = 0 is the last row in memory: (5, 5) is
    // at 1920 * 474 + 15 = 910095. A pixel's bytes are blue, green, red and come back as 0xRRGGBB.
    const uint8_t* p = screen + 1920 * (479 - y) + 3 * x;
    return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
}

// Members are built in the order written and destroyed in reverse. `bank` takes `g.app` and the
// address of `device`, so it must stay below both.
struct Media : ::testing::Test {
    TestGame g;
    FakeSoundDevice device;
    CSoundBank bank{g.app, &device};
    Media() {
        g.app.m_pSoundBank = &bank;
        // The scripts spell these names in other cases too, such as loop.wav and CLIP.WAV, so the
        // tests pass only if the lookup ignores case.
        g.dir.Write("sound/LOOP.WAV", Wav(100));
        g.dir.Write("sound/Clip.wav", Wav(50));
        g.app.SetGameRoot(g.dir.path());
    }
    bool Called(const std::string& call) const {
        // Finds the exact text of one call anywhere in the record. Where order matters, the tests
        // compare `calls` as a whole or its first or last entry.
        return std::find(device.calls.begin(), device.calls.end(), call) != device.calls.end();
    }
};

TEST_F(Media, FirstBackgroundShowsAtOnceLaterOnesMakeATransition) {
    ASSERT_TRUE(g.Start("I{}G\"BG01.BMP\"W0G\"bg02.bmp\"W0V\"BG01.BMP\"W0"));
    CVelDoc& d = *g.doc;
    EXPECT_EQ(d.m_bgLoaded, 1);
    EXPECT_EQ(d.m_bgTransition, 4);  // unchanged by the first background
    EXPECT_EQ(Pixel(d.m_screen, 5, 5), kBg01Colour);
    EXPECT_EQ(Pixel(d.m_backDib.m_pBits, 5, 5), kBg01Colour);
    EXPECT_EQ(d.m_waitTicks, -1);  // "G" set 1, the wait after it replaced it
    EXPECT_EQ(g.TakeRepaints().front(), "picture");

    g.Click();
    EXPECT_EQ(d.m_bgTransition, 0);
    EXPECT_EQ(Pixel(d.m_screen, 5, 5), kBg02Colour);
    EXPECT_EQ(Pixel(d.m_backDib.m_pBits, 5, 5), kBg01Colour);  // the old one, to reveal from
    g.Settle();  // the reveal runs to its end (8) before a click counts
    g.Click();
    // Settle left the counter at 8, so this 4 was written by "V", where the "G" before it wrote 0.
    EXPECT_EQ(d.m_bgTransition, 4);
    EXPECT_EQ(Pixel(d.m_screen, 5, 5), kBg01Colour);
}

TEST_F(Media, CharacterPicturesAndTheirFades) {
    // A click counts only once a fade-in is over, so the "D" without a fade cuts one short in the
    // same run.
    ASSERT_TRUE(g.Start("I{}H3 100 40\"CH01.BMP\"W0D3 1 1W0D3 1 1D3 1 0W0D3 0 2W0"));
    CVelDoc& d = *g.doc;
    EXPECT_EQ(d.m_spriteDibs[3].m_bLoaded, 1);
    EXPECT_EQ(d.m_spritePos[3].x, 100);
    EXPECT_EQ(d.m_spritePos[3].y, 40);
    EXPECT_EQ(d.m_flags[VelVar::kShownFirst + 3], 0);  // loaded, not shown
    EXPECT_EQ(d.m_spriteFade[3], 5);
    // One row per click. "D3 1 1" shows slot 3 and leaves its fade at 0, still to run. The next
    // run starts the same fade, and "D3 1 0" takes it straight to 5, the value it had after
    // loading. "D3 0 2" hides the picture and leaves the fade at 5.
    struct Step {
        int shown, fade;
    } steps[] = {{1, 0}, {1, 5}, {0, 5}};
    for (const Step& s : steps) {
        g.Settle();
        g.Click();
        EXPECT_EQ(d.m_flags[VelVar::kShownFirst + 3], s.shown);
        EXPECT_EQ(d.m_spriteFade[3], s.fade);
    }
}

TEST_F(Media, BadPictureCommandsAreRefusedOrEndTheGame) {
    FakeReporter err;
    ASSERT_TRUE(g.Start("I{}H9 0 0\"CH01.BMP\"D8 1 1 W0H1 0 0\"NOPE.BMP\"W0"));
    EXPECT_NE(err.Take().find("character slot 9, outside 0..7; refused"), std::string::npos);
    // A slot out of range costs just that command: the run went on to W0 and no exit was asked
    // for. The picture that cannot be found, after the click, ends the game.
    EXPECT_TRUE(g.exit.statuses.empty());
    g.Click();
    ASSERT_EQ(g.box.messages.size(), 2u);
    EXPECT_NE(SjisToUtf8(g.box.messages[0]).find("gra.mbm is not exist!!!"), std::string::npos);
    EXPECT_EQ(SjisToUtf8(g.box.messages[1]), "error  ::   NOPE.BMP is not exist!!!");
    // The fake records the exit status and returns, which is what lets the test look at the
    // document afterwards.
    EXPECT_EQ(g.exit.statuses, (std::vector<int>{1}));
    EXPECT_EQ(g.doc->m_resumeAt, kNoPos);  // nothing more runs
}

TEST_F(Media, AMissingArchiveIsNamedInShiftJisInTheBoxAndInUtf8OnStandardError) {
    ASSERT_TRUE(g.Start("I{}P\"a\"W0G\"BG01.BMP\"W0"));
    const std::string archive = g.dir.path() + "ゲーム/data/gra.mbm";
    // Changed after Start, so the first run is unaffected and the "G" after the click looks in a
    // folder this test did not create.
    g.app.m_dataDir = g.dir.path() + "ゲーム/data/";
    FakeReporter reports;
    g.Click();
    EXPECT_EQ(g.box.messages,
              (std::vector<std::string>{Sjis("error  ::   " + archive + " is not exist!!!"),
                                        Sjis("error  ::   BG01.BMP is not exist!!!")}));
    ASSERT_EQ(reports.reports.size(), 1u);
    const std::string line = FormatReport(reports.reports[0]);
    // rfind from position 0 is a prefix test. The byte offset that follows is left open, and the
    // reason after it is checked separately.
    EXPECT_EQ(line.rfind(archive + ": picture \"BG01.BMP\" at byte ", 0), 0u) << line;
    EXPECT_NE(line.find(": cannot open the archive: No such file or directory"), std::string::npos)
        << line;
    EXPECT_EQ(g.exit.statuses, (std::vector<int>{1}));
}

TEST_F(Media, AnEmptyPictureNameIsAPictureThatCannotBeLoaded) {
    for (const char* command : {"G\"\"", "V\"\"", "H2 10 10\"\""}) {
        TestGame t;
        // The second background, then the named command: both background paths are covered.
        ASSERT_TRUE(t.Start(std::string("I{}G\"BG01.BMP\"W0") + command + "P\"after\"W0"));
        t.Click();
        ASSERT_EQ(t.box.messages.size(), 2u) << command;
        EXPECT_NE(SjisToUtf8(t.box.messages[0]).find("gra.mbm is not exist!!!"), std::string::npos);
        // The message puts three spaces before the name and one after it, so an empty name leaves
        // four in a row.
        EXPECT_EQ(SjisToUtf8(t.box.messages[1]), "error  ::    is not exist!!!");
        EXPECT_EQ(t.exit.statuses, (std::vector<int>{1})) << command;
        // The text stands in the same run as the failing command, so seeing "after" would mean the
        // script ran on past the failure.
        EXPECT_NE(t.Lines(), (std::vector<std::string>{"after"})) << command;
    }
    TestGame first;
    first.Start("I{}G\"\"W0");
    EXPECT_EQ(first.box.messages.size(), 2u);
    EXPECT_EQ(first.exit.statuses, (std::vector<int>{1}));
}

TEST_F(Media, AFirstBackgroundThatCannotBeLoadedEndsTheGameToo) {
    // CH01.BMP is in the archive, as the character test loads it; what fails is its use as a
    // background.
    g.Start("I{}G\"CH01.BMP\"W0");
    EXPECT_EQ(g.exit.statuses, (std::vector<int>{1}));  // not 640 x 480
    EXPECT_EQ(g.doc->m_resumeAt, kNoPos);
}

TEST_F(Media, LoopingSoundFollowsItsSwitch) {
    // Off before Start, so "A" loads into slot 0 without playing. The menu command then flips the
    // switch, first to a play, then to a stop that keeps the slot. The "R_" run by the click frees
    // it and sets the voice to 0xFFFF, meaning no sound.
    g.app.m_loopSoundOn = 0;
    ASSERT_TRUE(g.Start("I{}A\"loop.wav\"W0R_W0"));
    CVelDoc& d = *g.doc;
    EXPECT_EQ(d.m_loopVoice, 0);
    EXPECT_FALSE(Called("play 0 loop"));  // loaded, silent
    d.OnCommand(ID_SOUND_LOOP);
    EXPECT_TRUE(Called("play 0 loop"));
    d.OnCommand(ID_SOUND_LOOP);
    EXPECT_EQ(device.calls.back(), "stop 0");
    EXPECT_TRUE(bank.InUse(0));  // stopped, still loaded
    g.Click();
    EXPECT_EQ(d.m_loopVoice, 0xFFFF);
    EXPECT_FALSE(bank.InUse(0));
}

TEST_F(Media, ANewLoopReleasesTheOldOne) {
    ASSERT_TRUE(g.Start("I{}A\"LOOP.WAV\"A\"CLIP.WAV\"W0"));
    EXPECT_EQ(g.doc->m_loopVoice, 0);  // slot 0 was freed before the second load
    // The old loop is stopped and released before the new one is created. The other way round, the
    // second file would land in slot 1.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"create 0 100", "play 0 loop", "stop 0",
                                                      "release 0", "create 0 50", "play 0 loop"}));
}

TEST_F(Media, APlayTheDeviceRefusesIsToldWithTheFileAndTheStoryGoesOn) {
    device.failPlay = true;
    FakeReporter reports;
    ASSERT_TRUE(g.Start("I{}A\"LOOP.WAV\"P\"on\"W0"));
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(FormatReport(reports.reports[0]),
              g.dir.path() + "sound/LOOP.WAV: the sound device refused to play it");
    // The refusal touches neither the slot, still 0 rather than 0xFFFF, nor the text that follows.
    EXPECT_EQ(g.doc->m_loopVoice, 0);
    EXPECT_EQ(g.Lines(), (std::vector<std::string>{"on"}));
}

TEST_F(Media, NamesThatAreNoTextAreMatchedByTheirBytes) {
    // Both names read as "\uFFFD.WAV" once converted; they are different files all the same.
    g.dir.Write("sound/\xFF.WAV", Wav(10));
    // Only the wrong file exists here, so a match made after conversion would load it. In the
    // second half both exist, and a length of 30 rather than 10 shows that the right one was
    // taken.
    ASSERT_TRUE(g.Start("I{}A\"\x85\x40.wav\"W0"));
    EXPECT_EQ(g.doc->m_loopVoice, 0xFFFF);
    EXPECT_TRUE(device.calls.empty());

    TestGame again;
    FakeSoundDevice device2;
    CSoundBank bank2(again.app, &device2);
    again.app.m_pSoundBank = &bank2;
    again.dir.Write("sound/\x85\x40.WAV", Wav(30));
    again.dir.Write("sound/\xFF.WAV", Wav(10));
    again.app.SetGameRoot(again.dir.path());
    ASSERT_TRUE(again.Start("I{}A\"\x85\x40.wav\"W0"));
    EXPECT_EQ(device2.calls, (std::vector<std::string>{"create 0 30", "play 0 loop"}));
}

TEST_F(Media, ClipsNowOrWithTheNextText) {
    ASSERT_TRUE(g.Start("I{}B\"clip.wav\"W0T\"CLIP.WAV\"W0"));
    CVelDoc& d = *g.doc;
    EXPECT_EQ(d.m_clipVoice, 0);
    EXPECT_EQ(d.m_clipStartPending, 1);
    // The path keeps the spelling on disk, Clip.wav, though the script asked for clip.wav.
    EXPECT_EQ(d.m_clipPath, g.dir.path() + "sound/Clip.wav");
    EXPECT_FALSE(Called("play 0 once"));
    g.Click();
    EXPECT_EQ(d.m_clipStartPending, 0);
    // "T" plays at once and clears the start that "B" left pending. It uses slot 0 again, so the
    // clip loaded by "B" was released first.
    EXPECT_EQ(device.calls.back(), "play 0 once");
}

TEST_F(Media, SwitchedOffOrWithoutSoundTheCommandsDoNothing) {
    struct Case {
        int noSound, clipOn;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        TestGame g2;
        FakeSoundDevice dev;
        CSoundBank bank2(g2.app, &dev);
        g2.app.m_pSoundBank = &bank2;
        g2.dir.Write("sound/CLIP.WAV", Wav(10));
        g2.app.SetGameRoot(g2.dir.path());
        g2.app.m_noSound = c.noSound;
        g2.app.m_clipSoundOn = c.clipOn;
        ASSERT_TRUE(g2.Start("I{}B\"CLIP.WAV\"T\"CLIP.WAV\"A\"CLIP.WAV\"R_P\"on\"W0"));
        EXPECT_EQ(g2.doc->m_clipVoice, 0xFFFF);
        EXPECT_EQ(g2.doc->m_clipStartPending, 0);
        EXPECT_EQ(g2.Lines(), (std::vector<std::string>{"on"}));  // "R" passed over one byte
        // With just the one-shots off, "A" still loads its loop, so an untouched device can be
        // expected only when there is no sound at all.
        if (c.noSound) {
            EXPECT_TRUE(dev.calls.empty());
        }
    }
}

TEST(MediaVolume, EachSoundHasItsVolumeBeforeItIsHeardAndASwitchOffStaysSilent) {
    struct Case {
        const char* name;
        // Volumes are percentages and reach the device as gains, 40 as 0.40; at 100 no gain call
        // is made. The gain comes between create and play. The switches differ: a loop that is off
        // is still created, a one-shot that is off is not.
        int loopVolume, clipVolume, loopOn, clipOn;
        std::vector<std::string> calls;
    } cases[] = {
        {"full: the device hears of no volume",
         100,
         100,
         1,
         1,
         {"create 0 100", "play 0 loop", "create 1 50", "play 1 once"}},
        {"turned down",
         40,
         0,
         1,
         1,
         {"create 0 100", "gain 0 0.40", "play 0 loop", "create 1 50", "gain 1 0.00",
          "play 1 once"}},
        {"the loop switched off",
         40,
         70,
         0,
         1,
         {"create 0 100", "gain 0 0.40", "create 1 50", "gain 1 0.70", "play 1 once"}},
        {"the one-shot switched off", 40, 70, 1, 0, {"create 0 100", "gain 0 0.40", "play 0 loop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g;
        FakeSoundDevice device;
        CSoundBank bank(g.app, &device);
        g.app.m_pSoundBank = &bank;
        g.dir.Write("sound/LOOP.WAV", Wav(100));
        g.dir.Write("sound/CLIP.WAV", Wav(50));
        g.app.SetGameRoot(g.dir.path());
        g.app.m_loopVolume = c.loopVolume;
        g.app.m_clipVolume = c.clipVolume;
        g.app.m_loopSoundOn = c.loopOn;
        g.app.m_clipSoundOn = c.clipOn;
        ASSERT_TRUE(g.Start("I{}A\"LOOP.WAV\"T\"CLIP.WAV\"W0"));
        EXPECT_EQ(device.calls, c.calls);
        // Switched on again, the loop plays at the volume it kept.
        if (!c.loopOn) {
            device.calls.clear();
            g.doc->OnCommand(ID_SOUND_LOOP);
            EXPECT_EQ(device.calls, (std::vector<std::string>{"play 0 loop"}));
        }
    }
}

TEST_F(Media, BothSoundsGoQuietWhileInactiveOnlyWhenAsked) {
    g.app.m_loopVolume = 60;
    ASSERT_TRUE(g.Start("I{}A\"LOOP.WAV\"T\"CLIP.WAV\"W0A\"CLIP.WAV\"W0"));
    CVelDoc& d = *g.doc;
    // Drops the calls of the first run, which put the loop in slot 0 and the one-shot in slot 1.
    device.calls.clear();
    d.SetActive(false);  // not asked to
    d.SetActive(true);
    EXPECT_TRUE(device.calls.empty());

    g.app.m_muteInactive = 1;
    d.SetActive(false);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"gain 0 0.00", "gain 1 0.00"}));
    // A sound started meanwhile is silent from its start.
    device.calls.clear();
    g.Click();
    // Both old slots are cleared, the one-shot first, so the new loop gets slot 0, with its gain
    // at 0.00 before it plays. That leaves a single gain to restore below: 0.60, the loop volume,
    // though the file is CLIP.WAV.
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"stop 1", "release 1", "stop 0", "release 0", "create 0 50",
                                        "gain 0 0.00", "play 0 loop"}));
    device.calls.clear();
    d.SetActive(true);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"gain 0 0.60"}));
}

TEST_F(Media, SoundNamesStayInsideTheSoundFolder) {
    // A real file one level above the sound folder, so it is the refusal, not a missing file, that
    // keeps it from loading. MISSING.WAV is a plain name that fails because it is not there, and
    // its report gives the path.
    g.dir.Write("secret.wav", Wav(10));
    FakeReporter err;
    ASSERT_TRUE(g.Start("I{}A\"../secret.wav\"B\"sub\\\\x.wav\"T\"..\"A\"MISSING.WAV\"W0"));
    std::string text = err.Take();
    EXPECT_NE(text.find("sound name \"../secret.wav\" is not a plain file name; refused"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("sound/MISSING.WAV"), std::string::npos) << text;
    EXPECT_EQ(g.doc->m_loopVoice, 0xFFFF);
    EXPECT_EQ(g.doc->m_clipVoice, 0xFFFF);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_NE(g.doc->m_resumeAt, kNoPos);  // and the story goes on
}

TEST_F(Media, JapaneseSoundNamesAreFoundWhateverTheirCase) {
    // 0x5C is also the ASCII backslash. A check going byte by byte would see separators inside ソ
    // (0x83 0x5C) and 表 (0x95 0x5C), so characters have to be read whole for this name to load.
    g.dir.Write("sound/ソ表Ａ.wav", Wav(20));  // second bytes 0x5C in Shift-JIS
    ASSERT_TRUE(g.Start(Sjis("I{}T\"ソ表Ａ.WAV\"W0")));
    EXPECT_EQ(g.doc->m_clipVoice, 0);
    EXPECT_EQ(device.calls.front(), "create 0 20");
}

}  // namespace
