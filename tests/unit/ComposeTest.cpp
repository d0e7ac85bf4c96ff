// Composing a frame into the work picture, and the view's layout in window coordinates.
#include <gtest/gtest.h>

#include "engine/Sjis.h"
#include "gfx/Compose.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestArchive.h"

namespace {

constexpr unsigned kBg01Dimmed = 0x100804;  // a quarter of every byte of BG01
// Colour inside the highlighted choice's box, where the other choices show the dimmed background.
// Like the other colours here it is 0xRRGGBB, the form Pixel returns.
constexpr unsigned kHighlight = 0x8080A0;

unsigned Pixel(const CVelDoc& doc, int x, int y) {
    const uint8_t* p = doc.m_backDib.m_pBits + kScreenStride * (479 - y) + 3 * x;
    return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
}

// The cell number plus one is the red byte, so cell 0 gives 0x010101 and cell 28 gives 0x1D0101.
// The cell comes from ChibiCellIndex itself, so these tests check which cell gets drawn, not the
// arithmetic that picks it.
unsigned ChibiColour(int tick, int sequence) {
    return unsigned(ChibiCellIndex(tick, sequence) + 1) << 16 | 0x0101;
}

// Places that tell the layers of a frame apart at 640 x 480.
constexpr int kCharX = 120, kCharY = 60;   // inside CH01 shown at (100, 40)
constexpr int kTextX = 300, kTextY = 440;  // text window, below any two choices
constexpr int kChibiX = 6 + 10, kChibiY = 352 + 10;
constexpr int kChoice0X = 100, kChoice0Y = 360;  // inner box of choice 0
constexpr int kChoice1X = 100, kChoice1Y = 398;

// BG01 with CH01 fully shown in slot 0 and one text line, past the start-up transition steps.
struct ComposeText : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(g.Start("I{}G\"BG01.BMP\"H0 100 40\"CH01.BMP\"D0 1 0P\"line\"W0"));
        g.doc->m_bgTransition = 8;
    }
    CVelDoc& doc() { return *g.doc; }
    TestGame g;
};

// The script never loads a background. The transition is set past its end so that it cannot be the
// reason for the missing text lines.
TEST(Compose, NothingUntilTheWorkPictureIsLoaded) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}P\"no picture yet\"W0"));
    g.doc->m_bgTransition = 8;
    ComposedFrame f = ComposeFrame(*g.doc, g.app, 0);
    EXPECT_FALSE(f.present);
    EXPECT_FALSE(f.textLines);
}

TEST(Compose, TransitionShowsOnlyTheInterlacedBackground) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}G\"BG01.BMP\"W0G\"BG02.BMP\"H0 100 40\"CH01.BMP\"D0 1 0P\"x\"W0"));
    // The click gets past the first W0, so BG02 replaces BG01 and the transition stands at 0
    // again.
    g.Click();
    ASSERT_EQ(g.doc->m_bgTransition, 0);
    // Step s brings in the screen lines y with y mod 4 = 3 - s.
    for (int step = 0; step < 4; ++step) {
        g.doc->m_bgTransition = step;
        ComposedFrame f = ComposeFrame(*g.doc, g.app, 0);
        EXPECT_TRUE(f.present);
        EXPECT_FALSE(f.textLines);
        EXPECT_FALSE(f.captions);
        for (int y = 0; y < 8; ++y) {
            const bool revealed = y % 4 >= 3 - step;
            EXPECT_EQ(Pixel(*g.doc, 320, y), revealed ? kBg02Colour : kBg01Colour)
                << "step " << step << " line " << y;
        }
        // Lines revealed at every step, where a character, the text window and the small
        // character would otherwise be.
        EXPECT_EQ(Pixel(*g.doc, kCharX, 63), kBg02Colour);
        EXPECT_EQ(Pixel(*g.doc, kTextX, 443), kBg02Colour);
        EXPECT_EQ(Pixel(*g.doc, kChibiX, 363), kBg02Colour);
    }
}

// The text window and the small character appear only when every slot's fade is 5 and the windows
// are not hidden. The first case draws them and the next expects bare background, so a frame must
// not keep what the one before it drew.
TEST_F(ComposeText, FadesAndHiddenWindowsStopAfterTheCharacters) {
    struct Case {
        int slot;  // slot whose fade is set
        int fade;
        int hidden;
        bool windows;
    } cases[] = {
        {3, 5, 0, true},
        {3, 2, 0, false},  // slot 3 is not even shown
        {0, 4, 0, false},
        {3, 5, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "slot " << c.slot << " fade " << c.fade << " hidden " << c.hidden);
        doc().m_spriteFade[c.slot] = c.fade;
        ComposedFrame f = ComposeFrame(doc(), g.app, c.hidden);
        EXPECT_TRUE(f.present);
        EXPECT_EQ(f.textLines, c.windows);
        EXPECT_EQ(Pixel(doc(), kTextX, kTextY), c.windows ? kBg01Dimmed : kBg01Colour);
        EXPECT_EQ(Pixel(doc(), kChibiX, kChibiY),
                  c.windows ? ChibiColour(g.app.m_tick, 0) : kBg01Colour);
        // With slot 0 in the middle of its fade, the character's pixel is not its plain colour, so
        // it is left unchecked.
        if (c.slot != 0 || c.fade == 5) {
            EXPECT_EQ(Pixel(doc(), kCharX, kCharY), kCh01Colour);
        }
        // Back to a finished fade, so that the next case differs from the normal state only in its
        // own slot.
        doc().m_spriteFade[c.slot] = 5;
    }
}

// Switching off the text window takes its dimming and text lines away but leaves the small
// character, unlike hiding the windows, which removes both.
TEST_F(ComposeText, TextWindowMode) {
    doc().m_textWindowShown = 0;
    ComposedFrame f = ComposeFrame(doc(), g.app, 0);
    EXPECT_FALSE(f.textLines);
    EXPECT_EQ(Pixel(doc(), kTextX, kTextY), kBg01Colour);
    EXPECT_EQ(Pixel(doc(), kChibiX, kChibiY), ChibiColour(g.app.m_tick, 0));
}

TEST(Compose, TextWindowDimsExactlyItsBox) {
    TestGame g;
    ASSERT_TRUE(g.Start("I{}G\"BG01.BMP\"P\"x\"W0"));
    g.doc->m_bgTransition = 8;
    // Sequence 7 draws no small character, which leaves the text window alone over the background.
    g.doc->m_flags[VelVar::kChibiSequence] = 7;
    ComposeFrame(*g.doc, g.app, 0);
    // The window picture is black inside its frame, so the dimmed background shows through.
    EXPECT_EQ(Pixel(*g.doc, 591, 400), kBg01Dimmed);
    EXPECT_EQ(Pixel(*g.doc, 592, 400), kBg01Colour);
    EXPECT_EQ(Pixel(*g.doc, 300, 446), kBg01Dimmed);
    EXPECT_EQ(Pixel(*g.doc, 300, 447), kBg01Colour);
    EXPECT_EQ(Pixel(*g.doc, 47, 400), kBg01Colour);
    EXPECT_EQ(Pixel(*g.doc, 48, 352), 0xA0A0F0u);  // the window's frame
}

// Choices show only when no wait is counting and the choice mode is on. A highlight index of -1 or
// equal to the count lights none of them, but the boxes are still drawn.
TEST(Compose, ChoicesAreDrawnOnlyWhileLive) {
    struct Case {
        const char* name;
        int waitTicks;
        int choiceMode;
        int choiceIndex;
        unsigned box0, box1;
    } cases[] = {
        {"none under the mouse", 0, 1, -1, kBg01Dimmed, kBg01Dimmed},
        {"second highlighted", 0, 1, 1, kBg01Dimmed, kHighlight},
        {"first highlighted", 0, 1, 0, kHighlight, kBg01Dimmed},
        {"index at the count", 0, 1, 2, kBg01Dimmed, kBg01Dimmed},
        {"a wait counting", 3, 1, 0, kBg01Colour, kBg01Colour},
        {"text after the choices", 0, 0, 0, kBg01Colour, kBg01Colour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g;
        ASSERT_TRUE(g.Start("I{}G\"BG01.BMP\"P\"q\"W0C\"A\"{}C\"B\"{}}"));
        g.Click();
        ASSERT_EQ(g.doc->m_awaitingChoice, 1);
        ASSERT_EQ(g.doc->m_choiceCount, 2);
        g.doc->m_bgTransition = 8;
        g.doc->m_waitTicks = c.waitTicks;
        g.doc->m_choiceMode = c.choiceMode;
        g.doc->m_choiceIndex = c.choiceIndex;
        ComposedFrame f = ComposeFrame(*g.doc, g.app, 0);
        const bool live = c.waitTicks == 0 && c.choiceMode != 0;
        EXPECT_EQ(f.captions, live);
        EXPECT_FALSE(f.textLines);  // no text window while choices are awaited
        EXPECT_EQ(Pixel(*g.doc, kChoice0X, kChoice0Y), c.box0);
        EXPECT_EQ(Pixel(*g.doc, kChoice1X, kChoice1Y), c.box1);
        EXPECT_EQ(Pixel(*g.doc, kTextX, kTextY), kBg01Colour);
        EXPECT_EQ(Pixel(*g.doc, 96, 390), live ? 0xA0A0F0u : kBg01Colour);  // choice 1's frame
        EXPECT_EQ(Pixel(*g.doc, 300, 430), kBg01Colour);                    // below choice 1
    }
}

TEST_F(ComposeText, SmallCharacterSequences) {
    g.app.m_tick = 9;
    // Sequences 0 to 6 exist; anything above draws nothing. 200 also catches a flag read as a
    // signed byte, which would turn it into -56 and pass a plain upper limit.
    for (int sequence : {0, 3, 6, 7, 200}) {
        doc().m_flags[VelVar::kChibiSequence] = uint8_t(sequence);
        ComposeFrame(doc(), g.app, 0);
        EXPECT_EQ(Pixel(doc(), kChibiX, kChibiY),
                  sequence <= 6 ? ChibiColour(9, sequence) : kBg01Colour)
            << "sequence " << sequence;
    }
}

TEST_F(ComposeText, HigherSlotsAreDrawnOverLowerOnes) {
    doc().m_flags[VelVar::kShownFirst + 1] = 1;
    // CH02 starts at (115, 55), so the tested point (120, 60) lies inside both characters.
    doc().m_spritePos[1] = {kCharX - 5, kCharY - 5};
    ASSERT_TRUE(doc().m_spriteDibs[1].Load(g.app.m_dataDir + "gra.mbm", Sjis("CH02.bmp"),
                                           TestPictureTable()));
    ComposeFrame(doc(), g.app, 0);
    EXPECT_EQ(Pixel(doc(), kCharX, kCharY), kCh02Colour);
    // With slot 1 hidden again, CH01 must reappear at the same point, with nothing left over from
    // the previous frame.
    doc().m_flags[VelVar::kShownFirst + 1] = 0;
    ComposeFrame(doc(), g.app, 0);
    EXPECT_EQ(Pixel(doc(), kCharX, kCharY), kCh01Colour);
}

TEST(ViewLayout, ScalesWithTheClientArea) {
    const ViewLayout normal = LayoutFor(640, 480, 0);
    EXPECT_EQ(normal.fontHeight, 16);
    EXPECT_EQ(normal.textBox, (VelRect{54, 358, 580, 436}));
    EXPECT_EQ(normal.linePitch, 18);
    EXPECT_EQ(normal.captionBox, (VelRect{104, 360, 544, 384}));
    EXPECT_EQ(normal.captionPitch, 38);

    // Each value is scaled by 1.6 and cut to a whole number: font 16 gives 25.6, so 25, and the
    // box's top 358 gives 572.8, so 572.
    const ViewLayout large = LayoutFor(1024, 768, 1);
    EXPECT_EQ(large.fontHeight, 25);
    EXPECT_EQ(large.textBox, (VelRect{86, 572, 928, 697}));
    EXPECT_EQ(large.linePitch, 28);
    EXPECT_EQ(large.captionPitch, 60);
    EXPECT_EQ(LayoutFor(1024, 768, 0).linePitch, 18);  // the pitch scales only in full screen

    EXPECT_EQ(ChoiceBox(1024, 768, 0), (VelRect{153, 563, 870, 614}));
    EXPECT_EQ(ChoiceBox(1024, 768, 2), (VelRect{153, 683, 870, 734}));
    EXPECT_EQ(ChibiRect(640, 480), (VelRect{6, 352, 42, 388}));
    EXPECT_EQ(ChibiRect(1024, 768), (VelRect{9, 563, 67, 620}));
}

TEST(ViewLayout, ChoiceUnderAPoint) {
    struct Case {
        int x, y, count, expected;
    } cases[] = {
        {96, 352, 2, 0},    {543, 383, 2, 0}, {95, 360, 2, 2},  {544, 360, 2, 2},
        {100, 384, 2, 2},   {100, 389, 2, 2}, {100, 390, 2, 1}, {100, 421, 2, 1},
        {100, 422, 2, 2},   {100, 390, 1, 1}, {100, 360, 0, 0}, {100, 960, 16, 16},
        {100, 922, 16, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChoiceAt(640, 480, c.count, c.x, c.y), c.expected)
            << "(" << c.x << ", " << c.y << ") of " << c.count;
    }
}

}  // namespace
