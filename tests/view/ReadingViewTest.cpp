// The reader's comforts in the real view: Qt's keys and wheel reach the document, and the backlog
// and the marks are written over the frame, leaving it as it was once they are gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "engine/Sjis.h"
#include "gfx/VelView.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestArchive.h"

namespace {

struct ReadingView {
    explicit ReadingView(const std::string& script) {
        view = std::make_unique<CVelView>(g.app, *g.doc);
        view->StopTimer();
        view->resize(640, 480);
        started = g.Start(script);
        g.Settle();
    }
    CVelDoc& doc() { return *g.doc; }
    QImage Paint() {
        view->grab();
        return view->LastFrame();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(), repeat);
        QApplication::sendEvent(view.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString(), repeat);
        QApplication::sendEvent(view.get(), &release);
    }
    void Wheel(int delta) {
        QWheelEvent e(QPointF(320, 240), QPointF(320, 240), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    }

    TestGame g;
    std::unique_ptr<CVelView> view;
    bool started = false;
};

const std::string kPages =
    "I{}V\"BG01.BMP\"P\"one\"W0P\"two\"W0P\"three\"W0P\"four\"W0P\"five\"W0"
    "C\"A\"{P\"picked A\"W0}C\"B\"{P\"picked B\"W0}}";

int WhiteIn(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            n += qRed(c) >= 0xC0 && qGreen(c) >= 0xC0 && qBlue(c) >= 0xC0;
        }
    return n;
}

TEST(ReadingView, QtsKeysReachTheDocument) {
    ReadingView v(kPages);
    ASSERT_TRUE(v.started);
    v.Key(Qt::Key_Return);
    v.Key(Qt::Key_Enter, Qt::KeypadModifier);
    v.Key(Qt::Key_Space);
    v.Key(Qt::Key_Space, Qt::NoModifier, true);  // held: the story does not race on
    EXPECT_EQ(v.doc().m_textLines[0], "four");
    v.Key(Qt::Key_Tab);  // not taken for a move of the focus
    EXPECT_EQ(v.doc().m_skipRead, 1);
    v.Key(Qt::Key_S);
    v.Key(Qt::Key_S, Qt::ControlModifier);  // a chord is the frame's
    v.Key(Qt::Key_A, Qt::AltModifier);
    v.Key(Qt::Key_A, Qt::NoModifier, true);
    EXPECT_EQ(v.doc().m_skipRead, 0);
    EXPECT_EQ(v.doc().m_autoMode, 0);
    v.Key(Qt::Key_A);
    EXPECT_EQ(v.doc().m_autoMode, 1);
    v.Key(Qt::Key_H);
    EXPECT_EQ(v.doc().m_windowsHidden, 1);
    v.Key(Qt::Key_Delete);
    EXPECT_EQ(v.doc().m_windowsHidden, 0);

    v.Key(Qt::Key_Return);
    v.Key(Qt::Key_Return);
    ASSERT_EQ(v.doc().m_awaitingChoice, 1);
    v.Key(Qt::Key_Down);
    v.Key(Qt::Key_Down, Qt::NoModifier, true);  // held: the highlight goes on moving
    EXPECT_EQ(v.doc().m_choiceIndex, 1);
    v.Key(Qt::Key_Return);
    EXPECT_EQ(v.doc().m_textLines[0], "picked B");

    // The wheel, in notches of 120, halves adding up.
    v.Wheel(60);
    EXPECT_EQ(v.doc().m_backlogOpen, 0);
    v.Wheel(60);
    EXPECT_EQ(v.doc().m_backlogOpen, 1);
    v.Key(Qt::Key_PageUp);
    v.Key(Qt::Key_Up);
    EXPECT_EQ(v.doc().m_backlogScroll, CVelDoc::kBacklogPageStep + 1);
    v.Key(Qt::Key_Escape);
    EXPECT_EQ(v.doc().m_backlogOpen, 0);
}

TEST(ReadingView, TheBacklogAndTheMarksAreWrittenOverTheFrameAndLeaveNoTrace) {
    std::string script = "I{}V\"BG01.BMP\"";
    for (int i = 1; i <= 10; ++i) {
        script += "P\"page ";
        script += std::to_string(i);
        script += "\"W0";
    }
    ReadingView v(script + "X");
    for (int i = 0; i < 9; ++i)
        v.doc().KeyDown(CVelDoc::Key::Advance);
    const QImage story = v.Paint();
    const QRect above(0, 0, 640, 340);  // where the story writes nothing
    const QRect corner(560, 0, 80, 30);
    ASSERT_EQ(WhiteIn(story, above), 0);
    EXPECT_GT(WhiteIn(story, QRect(54, 358, 526, 78)), 0);

    v.doc().Wheel(1);
    const QImage backlog = v.Paint();
    // Ten pages, the newest at the bottom: the older ones reach above the text window.
    EXPECT_GT(WhiteIn(backlog, above), 0);
    const QRgb bg = QColor(QRgb(kBg01Colour)).rgb();
    const QRgb dark = qRgb((qRed(bg) >> 2) + (qRed(bg) >> 3), (qGreen(bg) >> 2) + (qGreen(bg) >> 3),
                           (qBlue(bg) >> 2) + (qBlue(bg) >> 3));
    EXPECT_EQ(backlog.pixel(620, 300), dark);
    EXPECT_EQ(WhiteIn(backlog, corner), 0);
    // Scrolled back to the oldest, the newest is no longer at the bottom.
    v.doc().Wheel(10);
    EXPECT_NE(v.Paint(), backlog);
    v.doc().Wheel(-20);
    EXPECT_EQ(v.Paint(), story);

    v.doc().KeyDown(CVelDoc::Key::Auto);
    const QImage autoMark = v.Paint();
    EXPECT_GT(WhiteIn(autoMark, corner), 0);
    v.doc().KeyDown(CVelDoc::Key::SkipRead);
    const QImage both = v.Paint();
    EXPECT_GT(WhiteIn(both, QRect(480, 0, 160, 30)), WhiteIn(autoMark, QRect(480, 0, 160, 30)));
    // Only the corner changed.
    for (int y = 30; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7)
            ASSERT_EQ(both.pixel(x, y), story.pixel(x, y)) << x << "," << y;
    v.doc().KeyDown(CVelDoc::Key::Auto);
    v.doc().KeyDown(CVelDoc::Key::SkipRead);
    EXPECT_EQ(v.Paint(), story);
}

// What reaches the window: the offscreen platform's backing store.
QImage OnWindow(QWidget& view) {
    QBackingStore* store = view.backingStore();
    const QImage* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    if (!image) return QImage();
    return image->copy(0, 0, view.width(), view.height()).convertToFormat(QImage::Format_RGB32);
}

// Parts of the window repainted alone (as a tick repaints the small character) match the whole
// frame, with the backlog's text and the marks cut wherever the parts end.
TEST(ReadingView, PartsRepaintedAloneMatchTheWholeFrame) {
    std::string script = "I{}V\"BG01.BMP\"=802 1";
    for (int i = 1; i <= 12; ++i) {
        script += "P\"ページ ";
        script += std::to_string(i);
        script +=
            "、長い行は折り返して次の行の場所に続く。長い行は折り返して次の行の場所に続く。\"W0";
    }
    ReadingView v(Sjis(script + "X"));
    v.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.view.get()));
    for (int i = 0; i < 11; ++i)
        v.doc().KeyDown(CVelDoc::Key::Advance);
    v.doc().KeyDown(CVelDoc::Key::Auto);
    v.doc().KeyDown(CVelDoc::Key::SkipRead);
    v.doc().Wheel(2);
    v.view->repaint();
    const QImage whole = OnWindow(*v.view);
    ASSERT_FALSE(whole.isNull());
    ASSERT_EQ(whole, v.view->LastFrame());
    const QRect parts[] = {{6, 352, 36, 36}, {300, 200, 1, 1},  {40, 100, 280, 13},
                           {600, 0, 40, 20}, {0, 470, 640, 10}, {333, 20, 7, 300}};
    for (const QRect& r : parts) {
        v.view->repaint(r);
        EXPECT_EQ(OnWindow(*v.view), whole) << r.x() << "," << r.y();
    }
    // The small character goes on under the backlog.
    v.view->OnTimer();
    v.view->OnTimer();
    v.view->repaint(6, 352, 36, 36);
    EXPECT_EQ(OnWindow(*v.view), v.view->LastFrame());
}

}  // namespace
