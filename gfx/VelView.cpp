#include "gfx/VelView.h"

#include <QBasicTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>

#include "engine/VelDoc.h"
#include "gfx/Compose.h"
#include "gfx/DibDraw.h"
#include "gfx/TextLayer.h"
#include "sound/SoundBank.h"

namespace {

constexpr int kTickMs = 100;
constexpr int kKeyControl = 17;
constexpr int kHoverMargin = 6;

}  // namespace

struct CVelView::Impl {
    QBasicTimer timer;
    QImage canvas;  // the client area as last painted
    QImage frame;   // m_backDib, top-down
    CTextLayer text;
};

CVelView::CVelView(CVelApp& app, CVelDoc& doc, QWidget* parent)
    : QWidget(parent), m_impl(new Impl), m_app(app), m_doc(doc) {
    // Every paint covers the whole client area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_app.m_pPictureWnd = this;
    m_app.m_pTextWnd = this;
    m_app.m_pChoiceWnd = this;
    m_windowsHidden = 0;
    StartTimer();
}

CVelView::~CVelView() {
    StopTimer();
    // The document outlives the view; it must not call into it any more.
    if (m_app.m_pPictureWnd == this) m_app.m_pPictureWnd = nullptr;
    if (m_app.m_pTextWnd == this) m_app.m_pTextWnd = nullptr;
    if (m_app.m_pChoiceWnd == this) m_app.m_pChoiceWnd = nullptr;
    delete m_impl;
}

void CVelView::Invalidate() {
    update();
}

void CVelView::InvalidateRect(const VelRect& rect) {
    update(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void CVelView::StartTimer() {
    m_impl->timer.start(kTickMs, this);
}

void CVelView::StopTimer() {
    m_impl->timer.stop();
}

QImage CVelView::LastFrame() const {
    return m_impl->canvas;
}

// ---- painting ----

void CVelView::paintEvent(QPaintEvent* event) {
    const int w = width(), h = height();
    QImage& canvas = m_impl->canvas;
    if (canvas.size() != QSize(w, h)) canvas = QImage(w, h, QImage::Format_RGB32);
    if (w > 0 && h > 0) {
        QPainter p(&canvas);
        const ComposedFrame composed = ComposeFrame(m_doc, m_app, m_windowsHidden);
        if (!composed.present || !DibToImage(m_doc.m_backDib, &m_impl->frame)) {
            p.fillRect(0, 0, w, h, Qt::black);
        } else {
            DrawStretched(p, m_impl->frame, w, h);
            const ViewLayout layout = LayoutFor(w, h, m_app.m_fullScreen);
            p.setFont(ViewFont(w));
            if (composed.captions) m_impl->text.DrawCaptions(p, m_doc, layout);
            if (composed.textLines) {
                m_impl->text.DrawLines(p, m_doc, layout);
                if (!m_app.m_noSound && m_doc.m_clipStartPending) {
                    if (m_doc.m_clipVoice != kNoSoundSlot && m_app.m_pSoundBank) {
                        m_app.m_pSoundBank->Play(m_doc.m_clipVoice, 0);
                    }
                    m_doc.m_clipStartPending = 0;
                }
            }
        }
    }
    QPainter out(this);
    const QRect dirty = event->rect();
    out.drawImage(dirty, canvas, dirty);
}

// ---- the clock ----

void CVelView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_impl->timer.timerId()) {
        OnTimer();
    } else {
        QWidget::timerEvent(event);
    }
}

void CVelView::OnTimer() {
    ++m_app.m_tick;
    InvalidateRect(ChibiRect(width(), height()));

    if (m_doc.m_bgTransition < 8) {
        ++m_doc.m_bgTransition;
        Invalidate();
        return;
    }

    bool faded = false;
    for (int& fade : m_doc.m_spriteFade) {
        if (++fade > 5) {
            fade = 5;
        } else {
            faded = true;
        }
    }
    if (faded) {
        Invalidate();
        return;
    }

    if (m_doc.m_waitTicks == -1 || m_doc.m_waitTicks == 0) return;
    // A dialog opened by the script is up, so the script is still inside its run: the wait may
    // only run out at the first tick after the dialog has closed.
    if (m_doc.m_waitTicks == 1 && m_holdResume && m_holdResume()) return;
    if (--m_doc.m_waitTicks == 0) {
        m_doc.m_awaitingChoice = 0;
        m_doc.m_choiceIndex = -1;
        m_doc.m_newPagePending = 1;
        m_doc.Resume();
    }
}

// ---- input ----

void CVelView::OnLButtonUp(int x, int y) {
    if (m_doc.m_bgTransition < 4) return;
    for (int fade : m_doc.m_spriteFade)
        if (fade != 5) return;
    // Never run the script from inside its own run.
    if (m_holdResume && m_holdResume()) return;

    if (m_doc.m_resumeAt != kNoPos) {
        if (m_windowsHidden != 0 || m_doc.m_waitTicks != -1) return;
        m_doc.m_awaitingChoice = 0;
        if (m_doc.m_clipVoice != kNoSoundSlot) {
            if (m_app.m_pSoundBank) {
                m_app.m_pSoundBank->Stop(m_doc.m_clipVoice);
                m_app.m_pSoundBank->Release(m_doc.m_clipVoice);
            }
            m_doc.m_clipVoice = kNoSoundSlot;
        }
        m_doc.m_newPagePending = 1;
        m_doc.m_choiceIndex = -1;
        m_doc.Resume();
        return;
    }

    const int count = m_doc.m_choiceCount;
    const int k = ChoicesClickable(m_doc) ? ChoiceAt(width(), height(), count, x, y) : count;
    m_doc.m_choiceIndex = k;
    if (m_windowsHidden != 0 || k >= count) return;
    m_doc.m_awaitingChoice = 0;
    m_doc.m_newPagePending = 1;
    m_doc.Resume();
    m_doc.m_choiceIndex = -1;
}

void CVelView::OnMouseMove(int x, int y) {
    if (m_doc.m_awaitingChoice == 0) return;
    const int w = width(), h = height();
    const int count = m_doc.m_choiceCount;
    const int k = ChoicesClickable(m_doc) ? ChoiceAt(w, h, count, x, y) : count;
    if (k == m_doc.m_choiceIndex) return;
    m_doc.m_choiceIndex = k;
    for (int j = 0; j < count; ++j) {
        VelRect r = ChoiceBox(w, h, j);
        InvalidateRect({r.left - kHoverMargin, r.top - kHoverMargin, r.right + kHoverMargin,
                        r.bottom + kHoverMargin});
    }
}

void CVelView::OnRButtonUp() {
    m_windowsHidden = m_windowsHidden ? 0 : 1;
    Invalidate();
}

void CVelView::OnKeyDown(int key, int repeatCount) {
    if (key != kKeyControl) return;
    m_app.m_skipHeld = 1;
    if (repeatCount == 1 && m_doc.m_awaitingChoice == 0) m_doc.m_waitTicks = 1;
}

void CVelView::OnKeyUp(int key) {
    if (key == kKeyControl) m_app.m_skipHeld = 0;
}

void CVelView::OnSize(int cw, int ch) {
    m_app.m_clientWidth = cw;
    m_app.m_clientHeight = ch;
    if (cw == m_app.m_baseWidth && ch == m_app.m_baseHeight) return;
    if (cw < m_app.m_baseWidth) ++m_app.m_frameWidth;
    if (cw > m_app.m_baseWidth) --m_app.m_frameWidth;
    if (ch < m_app.m_baseHeight) ++m_app.m_frameHeight;
    if (ch > m_app.m_baseHeight) --m_app.m_frameHeight;
}

void CVelView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(p.x(), p.y());
    } else if (event->button() == Qt::RightButton) {
        OnRButtonUp();
    }
    event->accept();
}

void CVelView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    OnMouseMove(p.x(), p.y());
    event->accept();
}

void CVelView::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Control) {
        QWidget::keyPressEvent(event);  // lets the frame see its keys
        return;
    }
    OnKeyDown(kKeyControl, event->isAutoRepeat() ? 2 : 1);
    event->accept();
}

void CVelView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Control) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held key sends release and press pairs while it repeats; only the real release counts.
    if (!event->isAutoRepeat()) OnKeyUp(kKeyControl);
    event->accept();
}

void CVelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}
