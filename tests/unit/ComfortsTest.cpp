// What Vel keeps and offers beyond the game: the records beside the save slots, the settings
// file, and the page's text for the clipboard and a voice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "engine/Settings.h"
#include "engine/Sjis.h"
#include "engine/SlotRecord.h"
#include "gfx/Compose.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestArchive.h"

namespace {

namespace fs = std::filesystem;

// The first page holds two texts, and the click after it leads to the save dialogs. A record saved
// there is expected to carry the page's first text, "first line".
constexpr const char* kSavePoint = "I{G\"BG01.BMP\"}P\"first line\"P\"second\"W0U_P\"after\"W0X";

// The program started again on the same game folder, with the same player's folders.
struct Restarted {
    // Shares the first game's folder and windows but has an application and document of its own,
    // so what it knows of a save must come from disk. The TestGame must outlive it, also because
    // its ScratchHome keeps the environment pointing at the scratch folders.
    explicit Restarted(TestGame& g) {
        app.m_pPictureWnd = &g.pictureWnd;
        app.m_pTextWnd = &g.textWnd;
        app.m_pChoiceWnd = &g.choiceWnd;
        app.m_pMessageBox = &g.box;
        app.m_pDialogHost = &g.dialogs;
        app.m_pExit = &g.exit;
        app.m_pPictureTable = &TestPictureTable();
        app.SetGameRoot(g.dir.path());
        doc = std::make_unique<CVelDoc>(app);
        // Kept as a field because ASSERT macros can't be used in a constructor; the test checks
        // it.
        started = doc->OnNewDocument();
    }
    CVelApp app;
    std::unique_ptr<CVelDoc> doc;
    bool started = false;
};

// Plays up to the save point with a frame composed, and saves into slot 2 through the chooser.
void SaveAtTheSavePoint(TestGame& g) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(g.Start(kSavePoint));
    g.Settle();
    // The record's picture should show the scene, so a frame has to be composed before the save.
    ComposeFrame(*g.doc, g.app, 0);
    // Dialog 131 takes 10003 and dialog 133 takes 1. A further dialog would get the fake's answer
    // 2 and make the list checked below longer.
    g.dialogs.answers = {10003, 1};
    g.Click();
    ASSERT_EQ(g.dialogs.shown, (std::vector<int>{131, 133}));
}

TEST(SlotRecord, ASavedSlotShowsItsPictureTimeAndLineAfterARestart) {
    TestGame g;
    FakeReporter reports;
    SaveAtTheSavePoint(g);
    EXPECT_TRUE(fs::exists(SlotRecordPath(g.dir.path(), 2)));
    // Nothing of it inside the game folder: only the save file changed there.
    for (const auto& entry : fs::directory_iterator(g.dir.path()))
        EXPECT_NE(entry.path().extension(), ".json") << entry.path();

    Restarted again(g);
    ASSERT_TRUE(again.started);
    // The answer 2 cancels the chooser, so no slot is loaded, but the records have been read by
    // then.
    g.dialogs.answers = {2};
    again.doc->OnGameLoad();  // the chooser's flow reads the save file and the records
    const VelSlotRecord& r = again.app.m_slotRecords[2];
    ASSERT_TRUE(r.shown);
    EXPECT_EQ(r.line, "first line");
    // These are the fixed values of FakeClock, so the time comes from the moment of saving and not
    // from the real clock.
    EXPECT_EQ(r.time.year, 2026);
    EXPECT_EQ(r.time.month, 8);
    EXPECT_EQ(r.time.day, 15);
    EXPECT_EQ(r.time.hour, 21);
    EXPECT_EQ(r.time.minute, 5);
    EXPECT_EQ(r.time.second, 30);
    ASSERT_EQ(r.picture.size(), kThumbBytes);
    // The background fills the top left of the frame; the text window lies low in it.
    const unsigned topLeft =
        unsigned(r.picture[0]) << 16 | unsigned(r.picture[1]) << 8 | r.picture[2];
    // The thumbnail is stored R G B from the top row, unlike the screen, which is B G R from the
    // bottom. The mean of a square of one colour is that colour, so 0x402010 comes back exactly.
    EXPECT_EQ(topLeft, kBg01Colour);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(again.app.m_slotRecords[k].shown, k == 2) << k;
    EXPECT_EQ(reports.Take(), "");
}

// Each case saves slot 2, changes one thing on disk and refreshes the records. A change to the
// save file, or a lost record, hides the record without a word; a broken record hides it with a
// warning; a bad picture leaves it shown, also with a warning.
TEST(SlotRecord, ARecordThatDoesNotMatchTheSaveFileIsNotShown) {
    struct Case {
        const char* name;
        std::function<void(TestGame&)> change;
        bool shown;
        const char* told;  // part of the warning, or "" for none
    };
    const Case cases[] = {
        {"untouched", [](TestGame&) {}, true, ""},
        {"saved since by another copy",
         [](TestGame& g) {
             std::string save = g.dir.Read("SVDAT.SAV");
             // Flips one bit inside slot 2's block; the blocks follow the header one after
             // another. XOR makes sure the byte differs whatever it held.
             save[kSaveHeader + 2 * kSaveBlock + 10] ^= 1;
             g.dir.Write("SVDAT.SAV", save);
         },
         false, ""},
        {"record lost", [](TestGame& g) { fs::remove(SlotRecordPath(g.dir.path(), 2)); }, false,
         ""},
        {"slot never used in this save file",
         [](TestGame& g) {
             std::string save = g.dir.Read("SVDAT.SAV");
             // The header has one byte for each slot, and zero marks slot 2 as unused, though its
             // block and its record are still there.
             save[2] = 0;
             g.dir.Write("SVDAT.SAV", save);
         },
         false, ""},
        {"record broken",
         [](TestGame& g) {
             // The temporary stream closes at the end of the statement, so the cut-off text is on
             // disk before the records are read.
             std::ofstream(SlotRecordPath(g.dir.path(), 2), std::ios::trunc) << "{\"format\":1,";
         },
         false, "is not a slot record"},
        {"picture cut short",
         [](TestGame& g) { fs::resize_file(SlotPicturePath(g.dir.path(), 2), 5000); }, true,
         "names a picture that is missing or not this slot's"},
        {"picture of another block",
         [](TestGame& g) {
             const std::string path = SlotPicturePath(g.dir.path(), 2);
             // Opening for both reading and writing keeps the content, so one byte changes and the
             // file's length stays the same.
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(12);
             f.put('x');
         },
         true, "names a picture that is missing or not this slot's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g;
        FakeReporter reports;
        SaveAtTheSavePoint(g);
        c.change(g);
        // Drops what the setup may have reported, so that `told` holds the refresh alone.
        reports.Take();
        // The changes were made on disk behind the document's back, so the save file has to be
        // read again before the records are compared with it.
        ASSERT_TRUE(g.doc->ReadSaveFile());
        g.doc->RefreshSlotRecords();
        EXPECT_EQ(g.app.m_slotRecords[2].shown, c.shown);
        const std::string told = reports.Take();
        if (*c.told) {
            // The warning must name the record's file as well as the reason, even where the
            // picture is what is wrong.
            EXPECT_NE(told.find(SlotRecordPath(g.dir.path(), 2)), std::string::npos) << told;
            EXPECT_NE(told.find(c.told), std::string::npos) << told;
        } else {
            EXPECT_EQ(told, "");
        }
        if (c.shown) {
            EXPECT_EQ(g.app.m_slotRecords[2].line, "first line");
        }
    }
}

// Saving another slot, or only the persistent flags, also writes marks into block 0. For slot 2
// one changed bit is enough to hide the record, but slot 0's must survive these merges.
TEST(SlotRecord, SlotZeroKeepsItsRecordWhenLaterSavesMergeMarksIntoItsBlock) {
    TestGame g;
    ASSERT_TRUE(g.Start(kSavePoint));
    ASSERT_TRUE(g.doc->SaveSlot(0));
    ASSERT_TRUE(g.doc->ReadSaveFile());
    g.doc->RefreshSlotRecords();
    ASSERT_TRUE(g.app.m_slotRecords[0].shown);
    // Two marks by two routes: mark 5 is set before slot 4 is saved, mark 6 before the flags alone
    // are recorded.
    g.doc->m_flags[VelVar::kMarksFirst + 5] = 1;
    ASSERT_TRUE(g.doc->SaveSlot(4));
    g.doc->m_flags[VelVar::kMarksFirst + 6] = 1;
    ASSERT_TRUE(g.doc->RecordPersistentFlags());
    ASSERT_TRUE(g.doc->ReadSaveFile());
    // Without this check the test would also pass if nothing had been merged.
    ASSERT_EQ(CSaveImage(g.doc->m_saveImage).Marks()[6], 1);  // block 0 did change
    g.doc->RefreshSlotRecords();
    EXPECT_TRUE(g.app.m_slotRecords[0].shown);
    EXPECT_TRUE(g.app.m_slotRecords[4].shown);
    EXPECT_EQ(g.app.m_slotRecords[0].line, "first line");
}

TEST(SlotRecord, ARecordThatCannotBeWrittenIsToldAndTheSaveStands) {
    TestGame g;
    FakeReporter reports;
    ASSERT_TRUE(g.Start(kSavePoint));
    // The player's data folder is a file: nothing can be made below it.
    g.home.dir.Write("data", "not a folder");
    // The save itself must succeed, and byte 1 of the header then marks slot 1 as used; only the
    // warning tells that the record is missing.
    ASSERT_TRUE(g.doc->SaveSlot(1));
    EXPECT_EQ(uint8_t(g.dir.Read("SVDAT.SAV")[1]), 1);
    const std::string told = reports.Take();
    EXPECT_NE(told.find("warning: the slot was saved, but its picture and time cannot be kept"),
              std::string::npos)
        << told;
}

// Each channel tests one thing: blue the border between columns, green the averaging, red the
// order of the rows.
TEST(SlotRecord, TheThumbnailIsTheMeanOfEachSquareOfFour) {
    std::vector<uint8_t> screen(kScreenBytes);
    // Screen row y (from the top) is stored at 479 - y, B G R.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // A row is 640 x 3 = 1920 bytes, so the top screen row starts at 479 x 1920 = 919680.
            uint8_t* p = screen.data() + size_t(479 - y) * 1920 + size_t(x) * 3;
            p[0] = uint8_t(x < 4 ? 0 : 200);               // blue
            p[1] = uint8_t(y < 4 ? (x + y) % 4 * 10 : 0);  // green: 0..60 over the first square
            p[2] = uint8_t(y >= 476 ? 255 : 0);            // red in the last row of squares
        }
    const std::vector<uint8_t> t = MakeThumbnail(screen.data());
    ASSERT_EQ(t.size(), kThumbBytes);
    // Reads the thumbnail by column, row from the top and channel, with 0 for red, 1 for green and
    // 2 for blue.
    auto at = [&](int x, int y, int c) { return t[(size_t(y) * kThumbWidth + size_t(x)) * 3 + c]; };
    EXPECT_EQ(at(0, 0, 2), 0);    // blue of the first column of squares
    EXPECT_EQ(at(1, 0, 2), 200);  // and of the next
    // Each row of the square holds 0, 10, 20 and 30 in some order. The mean, 15, is none of these,
    // so taking a single pixel instead would fail.
    EXPECT_EQ(at(0, 0, 1), 15);   // (0+10+20+30) x 4 / 16
    // Screen rows 476 to 479 make up thumbnail row 119; row 118 covers 472 to 475 and must get no
    // red.
    EXPECT_EQ(at(0, 119, 0), 255);
    EXPECT_EQ(at(0, 118, 0), 0);
}

// ---- the settings file ----

struct SettingsCase {
    const char* name;
    const char* file;  // nullptr: no file
    // The values expected after loading; the two switches are 0 or 1.
    int base, perChar, hook, aloud;
    const char* told;  // part of the warning, or ""
};

TEST(Settings, AMissingOrBrokenFileGivesTheDefaultsAndSaysWhatIsWrong) {
    // The defaults are 15, 12, 0 and 0. A bad value costs only its own key: with baseTicks=soon
    // the base is 15, but charsPerTick=6 is still taken. In the out-of-range case both numbers are
    // bad, and the one for charsPerTick is looked for in the report.
    const SettingsCase cases[] = {
        {"missing", nullptr, 15, 12, 0, 0, ""},
        {"all set",
         "[auto]\nbaseTicks=30\ncharsPerTick=4\n[text]\nclipboardHook=true\n"
         "[speech]\nreadAloud=true\n",
         30, 4, 1, 1, ""},
        {"some set", "[auto]\ncharsPerTick=20\n", 15, 20, 0, 0, ""},
        {"not a settings file", "\x01\x02\xff\xfe garbage\n[[[\n=x\n", 15, 12, 0, 0,
         "this is not a settings file"},
        {"a word for a number", "[auto]\nbaseTicks=soon\ncharsPerTick=6\n", 15, 6, 0, 0,
         "auto/baseTicks is \"soon\", not a whole number from 0 to 600; the default is used"},
        {"out of range", "[auto]\nbaseTicks=-1\ncharsPerTick=0\n", 15, 12, 0, 0,
         "auto/charsPerTick is \"0\", not a whole number from 1 to 1000"},
        {"a switch that is neither", "[text]\nclipboardHook=maybe\n", 15, 12, 0, 0,
         "text/clipboardHook is \"maybe\", not true or false"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FakeReporter reports;
        CVelApp app;
        app.m_settingsPath = dir.path() + "vel.conf";
        if (c.file) dir.Write("vel.conf", c.file);
        LoadSettings(app);
        EXPECT_EQ(app.m_autoDelayBaseTicks, c.base);
        EXPECT_EQ(app.m_autoDelayCharsPerTick, c.perChar);
        EXPECT_EQ(app.m_textHook, c.hook);
        EXPECT_EQ(app.m_readAloud, c.aloud);
        const std::string told = reports.Take();
        if (*c.told) {
            // A warning starts with the path of the settings file, so the player can tell which
            // file to mend.
            EXPECT_NE(told.find(app.m_settingsPath + ": warning: "), std::string::npos) << told;
            EXPECT_NE(told.find(c.told), std::string::npos) << told;
        } else {
            EXPECT_EQ(told, "");
        }
        if (c.file) {
            EXPECT_EQ(dir.Read("vel.conf"), c.file);  // reading changes nothing
        }
    }
}

TEST(Settings, AFolderInPlaceOfTheFileGivesTheDefaults) {
    TempDir dir;
    FakeReporter reports;
    CVelApp app;
    // The path exists but is no file, which has to be told, unlike a missing file, which is
    // silent.
    fs::create_directories(dir.path() + "vel.conf");
    app.m_settingsPath = dir.path() + "vel.conf";
    LoadSettings(app);
    EXPECT_EQ(app.m_autoDelayBaseTicks, 15);
    EXPECT_NE(reports.Take().find("cannot be read"), std::string::npos);
}

TEST(Settings, WrittenSettingsAreReadBackAndOtherKeysAreKept) {
    // Must come before DefaultSettingsPath, which follows XDG_CONFIG_HOME; otherwise the test
    // would work on the real settings.
    ScratchHome home;
    CVelApp app;
    app.m_settingsPath = DefaultSettingsPath();
    EXPECT_EQ(app.m_settingsPath, home.dir.path() + "config/vel/vel.conf");
    // A key that these settings don't know, in the file before the save, to show that saving
    // merges into the file and doesn't replace it.
    home.dir.Write("config/vel/vel.conf", "[later]\nfeature=42\n");
    app.m_autoDelayBaseTicks = 40;
    app.m_autoDelayCharsPerTick = 3;
    app.m_readAloud = 1;
    ASSERT_TRUE(SaveSettings(app));

    CVelApp read;
    read.m_settingsPath = app.m_settingsPath;
    LoadSettings(read);
    EXPECT_EQ(read.m_autoDelayBaseTicks, 40);
    EXPECT_EQ(read.m_autoDelayCharsPerTick, 3);
    EXPECT_EQ(read.m_textHook, 0);
    EXPECT_EQ(read.m_readAloud, 1);
    EXPECT_NE(home.dir.Read("config/vel/vel.conf").find("feature=42"), std::string::npos);
}

TEST(Settings, TheSoundGroupIsReadBackAndAVolumeOutOfRangeGivesTheDefault) {
    TempDir dir;
    FakeReporter reports;
    CVelApp app;
    app.m_settingsPath = dir.path() + "vel.conf";
    // Zero is a valid volume and must not be taken for a missing one, which would come back as
    // 100.
    app.m_loopVolume = 0;
    app.m_clipVolume = 45;
    app.m_muteInactive = 1;
    ASSERT_TRUE(SaveSettings(app));
    CVelApp read;
    read.m_settingsPath = app.m_settingsPath;
    LoadSettings(read);
    EXPECT_EQ(read.m_loopVolume, 0);
    EXPECT_EQ(read.m_clipVolume, 45);
    EXPECT_EQ(read.m_muteInactive, 1);
    EXPECT_EQ(read.m_loopSoundOn, 1);  // the switches are the game's, not kept
    EXPECT_EQ(reports.Take(), "");

    // 101 is the first value past the range, and "loud" is no number; both give 100. The switch
    // next to them is still read, written here as 1 where other tests write true.
    dir.Write("vel.conf", "[sound]\nmusicVolume=101\neffectsVolume=loud\nmuteWhenInactive=1\n");
    CVelApp bad;
    bad.m_settingsPath = app.m_settingsPath;
    LoadSettings(bad);
    EXPECT_EQ(bad.m_loopVolume, 100);
    EXPECT_EQ(bad.m_clipVolume, 100);
    EXPECT_EQ(bad.m_muteInactive, 1);
    const std::string told = reports.Take();
    EXPECT_NE(told.find("sound/musicVolume is \"101\", not a whole number from 0 to 100"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("sound/effectsVolume is \"loud\""), std::string::npos) << told;
}

TEST(Settings, ABrokenFileIsKeptAsideBeforeNewSettingsAreWritten) {
    TempDir dir;
    FakeReporter reports;
    const std::string broken = "\x01\x02\xff\xfe garbage\n[[[\n";
    dir.Write("vel.conf", broken);
    CVelApp app;
    app.m_settingsPath = dir.path() + "vel.conf";
    app.m_textHook = 1;
    ASSERT_TRUE(SaveSettings(app));
    // The copy must hold the old bytes unchanged, and the new file must load on its own, as the
    // end of the test checks.
    EXPECT_EQ(dir.Read("vel.conf.broken"), broken);
    EXPECT_NE(reports.Take().find("it is kept as " + app.m_settingsPath + ".broken"),
              std::string::npos);
    CVelApp read;
    read.m_settingsPath = app.m_settingsPath;
    LoadSettings(read);
    EXPECT_EQ(read.m_textHook, 1);
}

// ---- the page's text ----

constexpr const char* kPages =
    "I{G\"BG01.BMP\"}P\"あさ\"P\"ひる\"W0P\"よる\"W0C\"はい\"{P\"yes\"W0}C\"いいえ\"{}}";

TEST(Settings, TheWindowsPlaceIsReadBackAndABadOneIsToldAndLeftOut) {
    TempDir dir;
    FakeReporter reports;
    const std::string path = dir.path() + "vel.conf";
    // A missing file gives an unknown place without a report; the empty report is checked further
    // down.
    EXPECT_FALSE(LoadWindowPlace(path).known);  // no file
    dir.Write("vel.conf", "[later]\nfeature=42\n");
    // A negative x is valid, so `known` is what tells whether there is a place, not the sign of a
    // coordinate.
    ASSERT_TRUE(SaveWindowPlace(path, -40, 1200));
    const VelWindowPlace place = LoadWindowPlace(path);
    EXPECT_TRUE(place.known);
    EXPECT_EQ(place.x, -40);
    EXPECT_EQ(place.y, 1200);
    EXPECT_NE(dir.Read("vel.conf").find("feature=42"), std::string::npos);
    EXPECT_EQ(reports.Take(), "");

    // One file has a word for a number and the other a y that is out of range; in both, the one
    // good coordinate is not used by itself.
    for (const char* file : {"[window]\nx=left\ny=3\n", "[window]\nx=5\ny=99999999\n"}) {
        dir.Write("vel.conf", file);
        EXPECT_FALSE(LoadWindowPlace(path).known) << file;
        const std::string told = reports.Take();
        EXPECT_NE(told.find(path + ": warning: window/"), std::string::npos) << told;
        EXPECT_NE(told.find("the window is centred"), std::string::npos) << told;
    }
    dir.Write("vel.conf", "[window]\nx=5\n");  // half a place is none
    EXPECT_FALSE(LoadWindowPlace(path).known);
}

TEST(Settings, FoldersChosenAreKeptLatestFirstOnceEachAndAtMostEight) {
    TempDir dir;
    const std::string path = dir.path() + "vel.conf";
    EXPECT_TRUE(LoadRecentFolders(path).empty());
    ASSERT_TRUE(RememberFolder(path, "/games/one"));
    ASSERT_TRUE(RememberFolder(path, "/games/two, with a comma"));
    // Choosing a folder again moves it to the front and adds no second entry. The comma in the
    // other path must not split it in two when the list is read.
    ASSERT_TRUE(RememberFolder(path, "/games/one"));
    EXPECT_EQ(LoadRecentFolders(path),
              (std::vector<std::string>{"/games/one", "/games/two, with a comma"}));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(RememberFolder(path, "/games/" + std::to_string(i)));
    // After ten more folders, 9 down to 2 are left: eight entries, with 0, 1 and the two earlier
    // ones pushed out.
    const std::vector<std::string> kept = LoadRecentFolders(path);
    ASSERT_EQ(kept.size(), size_t(kRecentFoldersMax));
    EXPECT_EQ(kept.front(), "/games/9");
    EXPECT_EQ(kept.back(), "/games/2");
    // The other settings stay; a relative path in the file is not offered.
    CVelApp app;
    app.m_settingsPath = path;
    app.m_textHook = 1;
    ASSERT_TRUE(SaveSettings(app));
    EXPECT_EQ(LoadRecentFolders(path), kept);
    // Here the comma does separate two entries, and only the absolute path is kept.
    dir.Write("vel.conf", "[folders]\nrecent=games/here, /games/there\n");
    EXPECT_EQ(LoadRecentFolders(path), (std::vector<std::string>{"/games/there"}));
}

// PageText gives the page the story is on now, while CopyPage, with Ctrl held, gives the page that
// was up when Ctrl went down. Otherwise Ctrl+C would copy the next page, since Ctrl also moves the
// story on.
TEST(PageText, CopyTakesThePageOrTheChoicesAndWhileCtrlIsHeldThePageItWentDownOn) {
    TestGame g;
    ASSERT_TRUE(g.Start(Sjis(kPages)));
    g.Settle();
    EXPECT_EQ(g.doc->PageText(), "あさ\nひる");
    ASSERT_TRUE(g.doc->CopyPage());
    // Tells the document that the text was on the screen; the second argument is for the choices.
    g.doc->FramePresented(true, false);

    // Ctrl goes down: the story moves on at the next tick, before C comes.
    g.doc->CtrlDown(true);
    g.Tick();
    EXPECT_EQ(g.doc->PageText(), "よる");
    g.doc->FramePresented(true, false);
    // The story is at the third text by now, but this copy must still be the first page, hence the
    // repeated entry in the expected list.
    ASSERT_TRUE(g.doc->CopyPage());
    g.doc->CtrlUp();

    g.Tick();  // the page came while Ctrl was held: its wait is one tick long
    ASSERT_TRUE(ChoicesLive(*g.doc));
    EXPECT_EQ(g.doc->PageText(), "はい\nいいえ");
    ASSERT_TRUE(g.doc->CopyPage());
    EXPECT_EQ(g.clipboard.texts,
              (std::vector<std::string>{"あさ\nひる", "あさ\nひる", "はい\nいいえ"}));

    // With no clipboard to write to, CopyPage returns false.
    g.app.m_pClipboard = nullptr;
    EXPECT_FALSE(g.doc->CopyPage());
}

TEST(PageText, TheHookAndTheVoiceTakeEachNewPageOnceAndTheVoiceEachChoiceHighlighted) {
    TestGame g;
    ASSERT_TRUE(g.Start(Sjis(kPages)));
    g.Settle();
    // Presenting the page while both switches are off uses it up, so the same page presented again
    // with them on gives nothing.
    g.doc->FramePresented(true, false);  // shown before the switches were on: not new
    g.app.m_textHook = 1;
    g.app.m_readAloud = 1;
    g.doc->FramePresented(true, false);
    EXPECT_TRUE(g.clipboard.texts.empty());

    g.Click();
    // A hidden page doesn't count as shown: it goes out at the next visible frame, and the frame
    // after that must not repeat it.
    g.doc->FramePresented(false, false);  // the windows hidden: nothing is shown
    g.doc->FramePresented(true, false);
    g.doc->FramePresented(true, false);
    g.Click();
    // The hook takes the choices as one text, but the voice says nothing until one is highlighted.
    g.doc->FramePresented(false, true);
    g.doc->Hover(1);
    g.doc->FramePresented(false, true);
    g.doc->FramePresented(false, true);
    // Leaving the choice ends the highlight, so coming back to it is read again. That is why the
    // second choice stands twice in `said`, though it was presented three times.
    g.doc->Hover(CVelDoc::kNoChoice);
    g.doc->FramePresented(false, true);
    g.doc->Hover(1);
    g.doc->FramePresented(false, true);
    EXPECT_EQ(g.clipboard.texts, (std::vector<std::string>{"よる", "はい\nいいえ"}));
    EXPECT_EQ(g.speech.said, (std::vector<std::string>{"よる", "いいえ", "いいえ"}));

    // Without a speech engine nothing is read, and the hook goes on.
    g.speech.available = false;
    // Picks the first choice, whose page is "yes": the hook takes it, and the count of spoken
    // texts stays at 3.
    g.doc->Click(0);
    g.doc->FramePresented(true, false);
    EXPECT_EQ(g.speech.said.size(), 3u);
    EXPECT_EQ(g.clipboard.texts.back(), "yes");
}

}  // namespace
