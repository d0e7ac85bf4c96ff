// The game view on Qt's offscreen platform: the painted frame, and how the clock and the player's
// input reach the document (choices under the pointer, repaints, Qt's events). What they do to the
// game is tested on the document (tests/unit/InputTest.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "engine/Sjis.h"
#include "gfx/TextLayer.h"
#include "gfx/VelView.h"
#include "sound/SoundBank.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestArchive.h"

namespace {

// A view that also records its repaint requests.
class RecordingView : public CVelView {
  public:
    using CVelView::CVelView;
    // Logged before the base class acts, so the order of the entries is the order in which the
    // game asked for repaints.
    void Invalidate() override {
        calls.push_back({"view", true, {}});
        CVelView::Invalidate();
    }
    void InvalidateRect(const VelRect& r) override {
        calls.push_back({"view", false, r});
        CVelView::InvalidateRect(r);
    }
    // Grows from the view's construction on, so a test clears it just before the step whose
    // repaints it counts.
    std::vector<RepaintCall> calls;
};

// A test game shown in a view whose timer is stopped, so the test ticks by hand.
struct ViewGame {
    // The order matters: the clip, the game root and the sound bank are in place before the script
    // starts, since its first commands may load a sound. The view also exists by then, so the
    // repaints the start asks for have somewhere to go. A failed start only shows in `started`.
    explicit ViewGame(const std::string& script, int w = 640, int h = 480) {
        g.dir.Write("sound/clip.wav", MakeWav("\x80\x90\xA0\xB0"));
        g.app.SetGameRoot(g.dir.path());
        g.app.m_pSoundBank = &bank;
        view = std::make_unique<RecordingView>(g.app, *g.doc);
        view->StopTimer();
        view->resize(w, h);
        started = g.Start(script);
    }
    CVelDoc& doc() { return *g.doc; }
    // grab() renders at once instead of waiting for the event loop, so LastFrame() holds the
    // picture of the document as it stands now. Painting can also change the game: a pending clip
    // is started by it.
    QImage Paint() {
        view->grab();  // paints through paintEvent, shown or not
        return view->LastFrame();
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            view->OnTimer();
    }
    // Moves past the start-up transition steps, so that clicks count and frames are whole.
    void Settle() { Tick(8 - doc().m_bgTransition); }

    // Members are destroyed in reverse order: the view goes before the bank, the bank before the
    // device it points to, and the game they all refer to goes last.
    TestGame g;
    FakeSoundDevice device;
    CSoundBank bank{g.app, &device};
    std::unique_ptr<RecordingView> view;
    bool started = false;
};

// Text edges are smoothed, so near-white counts too: every channel must reach 192 of 255.
bool IsWhite(QRgb c) {
    return qRed(c) >= 0xC0 && qGreen(c) >= 0xC0 && qBlue(c) >= 0xC0;
}

// Scans row by row from the top, so the first point is in the highest white row; TopWhiteRow
// relies on this.
std::vector<QPoint> WhitePixels(const QImage& image) {
    std::vector<QPoint> points;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsWhite(image.pixel(x, y))) points.push_back({x, y});
    return points;
}

// Right and bottom are exclusive: for a box from 104 to 544, x = 543 is inside and 544 is not.
bool Inside(const QPoint& p, const VelRect& r) {
    return r.left <= p.x() && p.x() < r.right && r.top <= p.y() && p.y() < r.bottom;
}

// Gives -1 when nothing is white, so callers check the first result before they compare a second
// one with it.
int TopWhiteRow(const QImage& image) {
    auto points = WhitePixels(image);
    return points.empty() ? -1 : points.front().y();
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Shows "q" and waits; a click then brings up choices A and B. Each choice prints its own line,
// which tells the tests which one was picked.
const std::string kChoices =
    "I{}G\"BG01.BMP\"P\"q\"W0C\"A\"{P\"picked A\"W0}C\"B\"{P\"picked B\"W0}}";

// ---- painting ----

TEST(ViewPaint, BlackUntilABackgroundIsLoaded) {
    // The script loads no background, so even its text must stay off the black frame.
    ViewGame v("I{}P\"text\"W0");
    ASSERT_TRUE(v.started);
    QImage frame = v.Paint();
    ASSERT_EQ(frame.size(), QSize(640, 480));
    EXPECT_EQ(frame.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_TRUE(WhitePixels(frame).empty());
}

TEST(ViewPaint, PresentsTheWorkPictureTheRightWayUp) {
    ViewGame v("I{}G\"BG01.BMP\"H0 0 0\"CH01.BMP\"D0 1 0W0");
    v.Settle();
    QImage frame = v.Paint();
    EXPECT_EQ(frame.pixel(20, 20), QColor(QRgb(kCh01Colour)).rgb());  // top left
    EXPECT_EQ(frame.pixel(5, 5), QColor(QRgb(kBg01Colour)).rgb());    // CH01's black border
    EXPECT_EQ(frame.pixel(639, 479), QColor(QRgb(kBg01Colour)).rgb());

    // Stretched to twice the size, nearest neighbour.
    v.view->resize(1280, 960);
    frame = v.Paint();
    EXPECT_EQ(frame.pixel(40, 40), QColor(QRgb(kCh01Colour)).rgb());
    // At twice the size, view pixel 19 reads source pixel 9, still in the border, and 20 reads
    // source pixel 10, the first coloured one. Any smoothing or an offset of one pixel would show
    // here.
    EXPECT_EQ(frame.pixel(19, 19), QColor(QRgb(kBg01Colour)).rgb());
    EXPECT_EQ(frame.pixel(20, 20), QColor(QRgb(kCh01Colour)).rgb());
}

TEST(ViewPaint, TextWrapsInsideTheTextBox) {
    ViewGame v(Sjis("I{}G\"BG01.BMP\"P\"" + Repeat("あいうえお", 16) + "\"W0"));
    v.Settle();
    auto white = WhitePixels(v.Paint());
    ASSERT_FALSE(white.empty());
    const VelRect box{54, 358, 580, 436};
    int lowest = 0;
    for (const QPoint& p : white) {
        EXPECT_TRUE(Inside(p, box)) << p.x() << "," << p.y();
        lowest = std::max(lowest, p.y());
    }
    // Rows are 18 pixels apart, so 358 + 36 = 394 is where the third row starts; white at or below
    // it proves at least two wraps.
    EXPECT_GE(lowest, 358 + 2 * 18);  // the line went on over the places of the next ones
}

TEST(ViewPaint, CaptionsStayInTheirBoxesWithAShadow) {
    // The first caption has spaces to break at, the second is one unbroken word of 80 letters;
    // neither may leave its box.
    ViewGame v("I{}G\"BG01.BMP\"W0C\"" + Repeat("WIDE ", 40) + "\"{}C\"" + Repeat("W", 80) +
               "\"{}}");
    v.Settle();
    // Ends the W0 wait; only then does the script go on to its choices.
    v.view->OnLButtonUp(5, 5);
    ASSERT_EQ(v.doc().m_awaitingChoice, 1);
    QImage frame = v.Paint();
    auto white = WhitePixels(frame);
    const VelRect box0{104, 360, 544, 384}, box1{104, 398, 544, 422};
    int inFirst = 0, inSecond = 0;
    for (const QPoint& p : white) {
        inFirst += Inside(p, box0);
        inSecond += Inside(p, box1);
        EXPECT_TRUE(Inside(p, box0) || Inside(p, box1)) << p.x() << "," << p.y();
    }
    EXPECT_GT(inFirst, 0);
    EXPECT_GT(inSecond, 0);
    // The shadow is far darker than the dimmed box under it (red 16).
    int shadow = 0;
    for (int y = box0.top; y < box0.bottom; ++y)
        for (int x = box0.left; x < box0.right; ++x)
            shadow += qRed(frame.pixel(x, y)) <= 4;
    EXPECT_GT(shadow, 0);
}

TEST(ViewPaint, LargeFullScreenLayout) {
    // The size follows the width and is cut to a whole number: 16 * 1024 / 640 = 25.6 gives 25.
    EXPECT_EQ(ViewFont(1024).pixelSize(), 25);
    EXPECT_EQ(ViewFont(640).pixelSize(), 16);
    EXPECT_FALSE(ViewFont(640).bold());
    // QFontInfo reports the font really in use, so this fails when the family is not installed and
    // Qt puts another in its place.
    EXPECT_EQ(QFontInfo(ViewFont(640)).family(), "IPAPGothic");

    ViewGame v("I{}G\"BG01.BMP\"W0", 1024, 768);
    v.g.app.m_fullScreen = 1;
    v.Settle();
    CVelDoc& d = v.doc();
    // Writes the lines straight into the document, past the script, so that each paint shows
    // exactly these texts.
    auto lines = [&](std::vector<std::string> texts) {
        d.m_lineCount = int(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            d.m_textLines[i] = texts[i];
        return v.Paint();
    };
    QImage first = lines({"X"});
    // The text box of the 640-wide view times 1.6, cut to whole pixels: 54, 358, 580, 436 become
    // 86, 572, 928, 697.
    for (const QPoint& p : WhitePixels(first))
        EXPECT_TRUE(Inside(p, {86, 572, 928, 697})) << p.x() << "," << p.y();
    const int top = TopWhiteRow(first);
    ASSERT_GE(top, 572);
    // An empty line keeps its place, so X moves down by one row: 18 * 1.6 = 28.8, cut to 28.
    EXPECT_EQ(TopWhiteRow(lines({"", "X"})), top + 28);

    // Puts the document into the state of waiting for a choice by hand. The lines are removed
    // first, so that the only white left is the captions'.
    d.m_lineCount = 0;
    d.m_awaitingChoice = 1;
    d.m_choiceMode = 1;
    d.m_waitTicks = 0;
    auto captions = [&](std::vector<std::string> texts) {
        d.m_choiceCount = int(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            d.m_choiceTexts[i] = texts[i];
        return v.Paint();
    };
    QImage caption = captions({"X"});
    for (const QPoint& p : WhitePixels(caption))
        EXPECT_TRUE(Inside(p, {166, 576, 870, 614})) << p.x() << "," << p.y();
    const int captionTop = TopWhiteRow(caption);
    ASSERT_GE(captionTop, 576);
    // Captions are 38 pixels apart at 640 wide; 38 * 1.6 = 60.8, cut to 60.
    EXPECT_EQ(TopWhiteRow(captions({"", "X"})), captionTop + 60);
}

TEST(ViewPaint, DeferredClipStartsOnceWithTheTextLines) {
    ViewGame v("I{}G\"BG01.BMP\"B\"clip.wav\"P\"x\"W0");
    ASSERT_EQ(v.doc().m_clipStartPending, 1);
    ASSERT_EQ(v.doc().m_clipVoice, 0);
    // Drops the calls made while loading, so that what remains comes from painting alone.
    v.device.calls.clear();
    v.Paint();  // still in the start-up transition steps
    v.Settle();
    // The right button hides the text windows and, pressed again, brings them back; while they are
    // hidden the clip must keep waiting.
    v.view->OnRButtonUp();
    v.Paint();  // windows hidden
    EXPECT_TRUE(v.device.calls.empty());
    EXPECT_EQ(v.doc().m_clipStartPending, 1);
    v.view->OnRButtonUp();
    v.Paint();
    // The second paint must not start the clip again, as the first one has cleared the pending
    // flag.
    v.Paint();
    EXPECT_EQ(v.device.calls, (std::vector<std::string>{"play 0 once"}));
    EXPECT_EQ(v.doc().m_clipStartPending, 0);
}

// ---- the clock ----

TEST(ViewTick, SmallCharacterRectangleScales) {
    ViewGame v("I{=802 1 G\"BG01.BMP\"}P\"x\"W0", 1024, 768);
    v.Settle();
    v.view->calls.clear();
    v.Tick(2);  // the cell changes at one of the two
    ASSERT_EQ(v.view->calls.size(), 1u);
    EXPECT_FALSE(v.view->calls[0].whole);
    // The rectangle is in pixels of the 1024 x 768 view, not of the 640 x 480 picture.
    EXPECT_EQ(v.view->calls[0].rect, (VelRect{9, 563, 67, 620}));
}

// ---- clicks ----

TEST(ViewClick, ChoiceUnderThePoint) {
    struct Case {
        // The points sit on the edges of the choices: A takes x 96 to 543 and y 352 to 383, and B
        // starts 38 rows lower. So (543, 383) still picks A, while (544, 360) and (100, 384) pick
        // nothing.
        int x, y;
        const char* line;  // nullptr: nothing picked
        int index;         // m_choiceIndex afterwards
    } cases[] = {
        {96, 352, "picked A", -1}, {543, 383, "picked A", -1}, {100, 390, "picked B", -1},
        {544, 360, nullptr, 2},    {100, 384, nullptr, 2},     {100, 422, nullptr, 2},
        {95, 400, nullptr, 2},     {300, 20, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        // A fresh game for each point, since a pick moves the script on and removes the choices.
        ViewGame v(kChoices);
        v.Settle();
        v.view->OnLButtonUp(5, 5);
        ASSERT_EQ(v.doc().m_awaitingChoice, 1);
        v.view->OnLButtonUp(c.x, c.y);
        EXPECT_EQ(v.g.Lines(), std::vector<std::string>{c.line ? c.line : "q"});
        EXPECT_EQ(v.doc().m_awaitingChoice, c.line ? 0 : 1);
        // After a pick the index is back at -1; a click beside the choices leaves it at 2, one
        // past the last choice.
        EXPECT_EQ(v.doc().m_choiceIndex, c.index);
    }
}

TEST(ViewHover, RepaintsEveryChoiceWhenTheChoiceChanges) {
    ViewGame v(kChoices);
    v.Settle();
    v.view->OnMouseMove(100, 360);  // not awaiting choices yet
    EXPECT_EQ(v.doc().m_choiceIndex, -1);
    v.view->OnLButtonUp(5, 5);
    v.view->calls.clear();
    v.view->OnMouseMove(100, 360);
    EXPECT_EQ(v.doc().m_choiceIndex, 0);
    ASSERT_EQ(v.view->calls.size(), 2u);
    // The repainted area is the clickable one widened by 6 pixels on each side: 96, 352, 544, 384
    // gives 90, 346, 550, 390.
    EXPECT_EQ(v.view->calls[0].rect, (VelRect{90, 346, 550, 390}));
    EXPECT_EQ(v.view->calls[1].rect, (VelRect{90, 384, 550, 428}));
    v.view->calls.clear();
    v.view->OnMouseMove(110, 370);
    // The pointer moved but is still on choice A, so nothing may be repainted.
    EXPECT_TRUE(v.view->calls.empty());
    v.view->OnMouseMove(10, 10);
    EXPECT_EQ(v.doc().m_choiceIndex, 2);
    EXPECT_EQ(v.view->calls.size(), 2u);
}

// ---- Ctrl ----

TEST(ViewCtrl, OnlyAFreshPressEndsTheWait) {
    ViewGame v("I{}G\"BG01.BMP\"P\"a\"W30");
    v.Settle();
    // A repeat count of 2 stands for a key already held: it turns skipping on but leaves the wait
    // at 30.
    v.view->OnKeyDown(17, 2);
    EXPECT_EQ(v.doc().m_waitTicks, 30);
    EXPECT_EQ(v.g.app.m_skipHeld, 1);
    v.view->OnKeyDown(65, 1);  // any other key does nothing
    EXPECT_EQ(v.doc().m_waitTicks, 30);
}

// ---- Qt events ----

TEST(ViewEvents, MouseAndCtrlEventsReachTheHandlers) {
    ViewGame v(kChoices);
    v.Settle();
    // sendEvent delivers before it returns, so the document can be checked on the next line. The
    // event takes Qt's whole path through the widget, not a direct call of the handler.
    auto release = [&](Qt::MouseButton button, QPoint at) {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(at), QPointF(at), button, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(v.view.get(), &e);
    };
    auto key = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent e(type, Qt::Key_Control,
                    type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier, QString(),
                    autoRepeat);
        QApplication::sendEvent(v.view.get(), &e);
    };
    release(Qt::LeftButton, {5, 5});
    ASSERT_EQ(v.doc().m_awaitingChoice, 1);

    QMouseEvent move(QEvent::MouseMove, QPointF(100, 400), QPointF(100, 400), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v.view.get(), &move);
    EXPECT_EQ(v.doc().m_choiceIndex, 1);

    release(Qt::RightButton, {5, 5});
    EXPECT_EQ(v.doc().m_windowsHidden, 1);
    release(Qt::RightButton, {5, 5});
    EXPECT_EQ(v.doc().m_windowsHidden, 0);

    key(QEvent::KeyPress, false);
    EXPECT_EQ(v.g.app.m_skipHeld, 1);
    // Some platforms send release and press pairs while a key is held; taking such a release as
    // real would stop the skipping under the player's finger.
    key(QEvent::KeyRelease, true);  // auto-repeat
    EXPECT_EQ(v.g.app.m_skipHeld, 1);
    key(QEvent::KeyRelease, false);
    EXPECT_EQ(v.g.app.m_skipHeld, 0);

    release(Qt::LeftButton, {100, 400});
    EXPECT_EQ(v.g.Lines(), std::vector<std::string>{"picked B"});

    // An auto-repeated press keeps the wait.
    v.doc().m_waitTicks = 30;
    key(QEvent::KeyPress, true);
    EXPECT_EQ(v.doc().m_waitTicks, 30);
    key(QEvent::KeyPress, false);
    // A fresh press cuts the wait to one tick rather than to zero.
    EXPECT_EQ(v.doc().m_waitTicks, 1);

    // Without mouse tracking Qt sends moves only while a button is down, and hovering over the
    // choices would do nothing.
    EXPECT_TRUE(v.view->hasMouseTracking());
    EXPECT_EQ(v.view->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(v.view->testAttribute(Qt::WA_OpaquePaintEvent));
    // One view serves as both the picture and the choice window. The cast compares the interface's
    // address, which may differ from the widget's own.
    EXPECT_EQ(v.g.app.m_pPictureWnd, static_cast<IVelWnd*>(v.view.get()));
    EXPECT_EQ(v.g.app.m_pChoiceWnd, static_cast<IVelWnd*>(v.view.get()));
}

// ---- size ----

TEST(ViewSize, FrameMovesOnePixelTowardsTheBaseClientSize) {
    struct Case {
        int cw, ch, frameW, frameH;
    } cases[] = {
        {638, 478, 649, 527}, {640, 478, 648, 527}, {640, 480, 648, 526},
        {700, 480, 647, 526}, {600, 500, 649, 525},
    };
    ViewGame v("I{}W0");
    for (const Case& c : cases) {
        // OnSize changes the stored frame size, so each case starts again from 648 x 526.
        v.g.app.m_frameWidth = 648;
        v.g.app.m_frameHeight = 526;
        v.view->OnSize(c.cw, c.ch);
        EXPECT_EQ(v.g.app.m_clientWidth, c.cw);
        EXPECT_EQ(v.g.app.m_clientHeight, c.ch);
        // Each side moves by one whatever the distance: a width of 638 or 600 gives 649, 700 gives
        // 647, and 640 leaves 648. Height does the same around 480.
        EXPECT_EQ(v.g.app.m_frameWidth, c.frameW) << c.cw << "x" << c.ch;
        EXPECT_EQ(v.g.app.m_frameHeight, c.frameH) << c.cw << "x" << c.ch;
    }
}

}  // namespace
