// A document put back with Reset plays the next game as a new document would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/Sjis.h"
#include "sound/SoundBank.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestArchive.h"

namespace {

// An application object over its own fakes, a sound bank and a document, in a given game folder.
struct Player {
    explicit Player(const std::string& root) : root(root) {
        Wire();
        doc = std::make_unique<CVelDoc>(app);
    }
    // What a host does between two games besides Reset: a fresh application object and bank.
    void Wire() {
        app = CVelApp();
        app.m_pPictureWnd = &wnd;
        app.m_pTextWnd = &wnd;
        app.m_pChoiceWnd = &wnd;
        app.m_pMessageBox = &box;
        app.m_pDialogHost = &dialogs;
        app.m_pExit = &exit;
        app.m_pPictureTable = &TestPictureTable();
        app.SetGameRoot(root);
        device = FakeSoundDevice();
        bank = std::make_unique<CSoundBank>(app, &device);
        app.m_pSoundBank = bank.get();
        repaints.clear();
        box.messages.clear();
    }
    // A new game, a click, choice 0, with the clock going between them; what it wrote to
    // standard error.
    std::string Play() {
        CaptureStream err;
        EXPECT_TRUE(doc->OnNewDocument());
        auto ticks = [this] {
            for (int i = 0; i < 12; ++i)
                doc->Tick(640, 480);
        };
        ticks();
        doc->Click(CVelDoc::kNoChoice);
        ticks();
        doc->Click(0);
        ticks();
        return err.Take();
    }

    std::string root;
    std::vector<RepaintCall> repaints;
    FakeWnd wnd{"view", &repaints};
    FakeMessageBox box;
    FakeDialogHost dialogs;
    FakeExit exit;
    FakeSoundDevice device;
    CVelApp app;
    std::unique_ptr<CSoundBank> bank;
    std::unique_ptr<CVelDoc> doc;
};

void WriteInverted(const TempDir& dir, const std::string& name, const std::string& plain) {
    std::string bytes = Sjis(plain);
    for (char& c : bytes)
        c = char(~uint8_t(c));
    dir.Write(name, bytes);
}

bool SameBytes(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

void ExpectSamePicture(const CDib& a, const CDib& b, const char* what) {
    EXPECT_EQ(a.m_bLoaded, b.m_bLoaded) << what;
    ASSERT_EQ(a.m_infoSize, b.m_infoSize) << what;
    EXPECT_TRUE(a.m_infoSize == 0 || SameBytes(a.m_pInfo, b.m_pInfo, a.m_infoSize)) << what;
    EXPECT_EQ(a.m_pBits == nullptr, b.m_pBits == nullptr) << what;
    EXPECT_EQ(a.m_runRow, b.m_runRow) << what;
    EXPECT_EQ(a.m_runs.size(), b.m_runs.size()) << what;
    EXPECT_EQ(a.m_pBeforeChange, b.m_pBeforeChange) << what;
}

// Every member of the record, and with `all` the script buffer and the interface pictures too.
void ExpectSameRecord(const CVelDoc& a, const CVelDoc& b, bool all) {
    EXPECT_EQ(a.m_loopVoice, b.m_loopVoice);
    EXPECT_EQ(a.m_clipVoice, b.m_clipVoice);
    EXPECT_EQ(a.m_loadedDuringRun, b.m_loadedDuringRun);
    EXPECT_EQ(a.m_newPagePending, b.m_newPagePending);
    EXPECT_EQ(a.m_clipStartPending, b.m_clipStartPending);
    EXPECT_EQ(a.m_clipPath, b.m_clipPath);
    EXPECT_EQ(a.m_awaitingChoice, b.m_awaitingChoice);
    EXPECT_EQ(a.m_textWindowShown, b.m_textWindowShown);
    EXPECT_EQ(a.m_lineCount, b.m_lineCount);
    EXPECT_EQ(a.m_gameStarted, b.m_gameStarted);
    EXPECT_TRUE(SameBytes(a.m_spriteFade, b.m_spriteFade, sizeof a.m_spriteFade));
    EXPECT_EQ(a.m_choiceMode, b.m_choiceMode);
    EXPECT_EQ(a.m_choiceIndex, b.m_choiceIndex);
    EXPECT_TRUE(SameBytes(a.m_screen, b.m_screen, sizeof a.m_screen));
    ExpectSamePicture(a.m_backDib, b.m_backDib, "m_backDib");
    ExpectSamePicture(a.m_bgDib, b.m_bgDib, "m_bgDib");
    if (all) {
        ExpectSamePicture(a.m_chibiDib, b.m_chibiDib, "m_chibiDib");
        ExpectSamePicture(a.m_textWindowDib, b.m_textWindowDib, "m_textWindowDib");
        ExpectSamePicture(a.m_choiceWindowDib, b.m_choiceWindowDib, "m_choiceWindowDib");
    }
    EXPECT_EQ(a.m_bgLoaded, b.m_bgLoaded);
    EXPECT_EQ(a.m_bgTransition, b.m_bgTransition);
    for (int i = 0; i < 8; ++i) {
        ExpectSamePicture(a.m_spriteDibs[i], b.m_spriteDibs[i], "m_spriteDibs");
        EXPECT_EQ(a.m_spritePos[i].x, b.m_spritePos[i].x);
        EXPECT_EQ(a.m_spritePos[i].y, b.m_spritePos[i].y);
    }
    for (int i = 0; i < kMaxLines; ++i)
        EXPECT_EQ(a.m_textLines[i], b.m_textLines[i]);
    EXPECT_EQ(a.m_scriptStart, b.m_scriptStart);
    EXPECT_TRUE(SameBytes(a.m_flags, b.m_flags, sizeof a.m_flags));
    EXPECT_TRUE(SameBytes(a.m_quoteBuf, b.m_quoteBuf, sizeof a.m_quoteBuf));
    if (all) {
        EXPECT_TRUE(SameBytes(a.m_scriptBuffer, b.m_scriptBuffer, sizeof a.m_scriptBuffer));
    }
    EXPECT_TRUE(SameBytes(a.m_saveImage, b.m_saveImage, sizeof a.m_saveImage));
    EXPECT_EQ(a.m_curScene, b.m_curScene);
    EXPECT_EQ(a.m_nextScene, b.m_nextScene);
    EXPECT_EQ(a.m_sceneBody, b.m_sceneBody);
    EXPECT_EQ(a.m_resumeAt, b.m_resumeAt);
    EXPECT_EQ(a.m_waitTicks, b.m_waitTicks);
    EXPECT_EQ(a.m_choiceCount, b.m_choiceCount);
    for (int i = 0; i < kMaxChoices; ++i) {
        EXPECT_EQ(a.m_choiceTexts[i], b.m_choiceTexts[i]);
        EXPECT_EQ(a.m_choiceTargets[i], b.m_choiceTargets[i]);
    }
    EXPECT_EQ(a.m_windowsHidden, b.m_windowsHidden);
    EXPECT_EQ(a.m_scriptName, b.m_scriptName);
    EXPECT_EQ(a.m_scriptError.reason, b.m_scriptError.reason);
    EXPECT_EQ(a.m_scriptError.sysErrno, b.m_scriptError.sysErrno);
    EXPECT_EQ(a.m_scriptBroken, b.m_scriptBroken);
    EXPECT_EQ(a.m_jumpFrom, b.m_jumpFrom);
}

// The first game touches as much of the record as it can: pictures, sounds, text, choices,
// variables, a save, a hidden window and, at the end, a broken plain script. The second is shorter.
std::string FirstGame() {
    std::string s =
        "I{G\"BG01.BMP\"H0 10 20\"CH01.BMP\"H3 300 40\"CH02.bmp\"A\"LOOP.WAV\"=900 7 M1}"
        "P\"長い一行目の文章です、とても長い\"B\"clip.wav\"W0"
        "C\"左へ\"{+901 J1}C\"右へ\"{J1}}\n"
        "S1 I{V\"BG02.BMP\"D0 1 1}P\"scene one\"T\"clip.wav\"U0 W40 X\n"
        "S9 I{}P\"";
    s.append(6000, 'x');
    s += "\"W0 X";
    return s;
}
const std::string kBrokenPlain = "I{P\"never closed";
const std::string kSecondGame = "I{M1}P\"second\"W0C\"only\"{J2}}\nS2 I{G\"BG02.BMP\"}P\"two\"W3 X";

TEST(DocReset, TheNextGameIsTheGameANewDocumentPlays) {
    TempDir dir;
    WriteTestArchive(dir.path() + "data/gra.mbm");
    dir.Write("sound/LOOP.WAV", MakeWav(std::string(100, char(0x80))));
    dir.Write("sound/clip.wav", MakeWav(std::string(30, char(0x70))));
    dir.Write("SVDAT.SAV", std::string(kSaveSize, '\0'));
    WriteInverted(dir, "IPTXT.DAT", FirstGame());
    dir.Write("IP_TEXT.TXT", Sjis(kBrokenPlain));

    Player reused(dir.path());
    reused.Play();
    ASSERT_EQ(reused.doc->m_curScene, 1);
    ASSERT_EQ(reused.doc->m_flags[901], 1);  // the first choice was picked
    reused.doc->RightButton();
    reused.doc->OnCommand(ID_FILE_RELOAD_TEXT);
    ASSERT_EQ(reused.doc->m_scriptBroken, 1);
    ASSERT_EQ(reused.doc->m_bgLoaded, 1);
    ASSERT_NE(reused.doc->m_loopVoice, kNoSoundSlot);

    reused.doc->Reset();
    reused.Wire();
    {
        // Back as constructed, but for the bytes of the last script and the interface pictures.
        Player fresh(dir.path());
        ExpectSameRecord(*reused.doc, *fresh.doc, false);
    }

    // The second game, inverted and shorter than the first: the buffer's filler changes back and
    // the bytes past the new text are the filler's.
    dir.Write("SVDAT.SAV", std::string(kSaveSize, '\0'));
    WriteInverted(dir, "IPTXT.DAT", kSecondGame);
    const std::string reusedErr = reused.Play();
    const std::vector<RepaintCall> reusedRepaints = reused.repaints;
    const std::vector<std::string> reusedCalls = reused.device.calls;

    dir.Write("SVDAT.SAV", std::string(kSaveSize, '\0'));
    Player fresh(dir.path());
    const std::string freshErr = fresh.Play();
    ExpectSameRecord(*reused.doc, *fresh.doc, true);
    EXPECT_EQ(reusedErr, freshErr);
    EXPECT_EQ(reusedRepaints.size(), fresh.repaints.size());
    EXPECT_EQ(reusedCalls, fresh.device.calls);
    EXPECT_EQ(reused.doc->m_curScene, 2);
}

TEST(DocReset, TheInterfacePicturesAreNotReadAgain) {
    TempDir dir;
    WriteTestArchive(dir.path() + "data/gra.mbm");
    dir.Write("SVDAT.SAV", std::string(kSaveSize, '\0'));
    WriteInverted(dir, "IPTXT.DAT", "I{}P\"a\"W0");

    Player reused(dir.path());
    reused.Play();
    reused.doc->Reset();
    reused.Wire();
    // Without the archive a new document cannot start; the reset one has what it needs.
    ASSERT_EQ(
        std::rename((dir.path() + "data/gra.mbm").c_str(), (dir.path() + "data/away.mbm").c_str()),
        0);
    CaptureStream err;
    EXPECT_TRUE(reused.doc->OnNewDocument());
    EXPECT_TRUE(reused.box.messages.empty());
    EXPECT_TRUE(reused.doc->m_chibiDib.m_bLoaded && reused.doc->m_textWindowDib.m_bLoaded &&
                reused.doc->m_choiceWindowDib.m_bLoaded);
    EXPECT_EQ(reused.doc->m_lineCount, 1);

    Player fresh(dir.path());
    EXPECT_FALSE(fresh.doc->OnNewDocument());
    EXPECT_FALSE(fresh.box.messages.empty());

    // A game that has not loaded them does not keep a part of them.
    fresh.doc->Reset();
    EXPECT_FALSE(fresh.doc->m_chibiDib.m_bLoaded || fresh.doc->m_textWindowDib.m_bLoaded ||
                 fresh.doc->m_choiceWindowDib.m_bLoaded);
    err.Take();
}

}  // namespace
