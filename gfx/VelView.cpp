#include "gfx/VelView.h"

#include <QBasicTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/VelDoc.h"
#include "gfx/Compose.h"
#include "gfx/DibDraw.h"
#include "gfx/Letterbox.h"
#include "gfx/TextLayer.h"

namespace {

constexpr int kTickMs = 100;
constexpr int kKeyControl = 17;
constexpr int kHoverMargin = 6;

}  // namespace

// A paint writes the picture straight into the pixels of the window's buffer when they are a
// plain 32-bit picture (through a small band picture otherwise): at large client sizes a
// whole-window picture in between would double the memory traffic of every frame. The text is
// blended over each row as it is written, from the coverage masks the text layer took from Qt
// (its ink), as Qt would blend it. Where the layer has no ink, the text is drawn by Qt once, into
// a tile of the area it covers over the picture under it; the pixels it changed there are laid
// over the picture as it is written, until the text or the picture under it changes. What the paint
// used (the composed picture, the text) is kept, so that the frame can be drawn whole into a
// picture when asked for (LastFrame).
struct CVelView::Impl {
    QBasicTimer timer;
    bool painted = false;  // a paint has happened
    // The last paint in device pixels: the client, and the picture's place in it (the whole
    // client but in the player's full screen); everything below is in the picture's coordinates.
    QSize client;
    QRect place;
    qreal ratio = 1;
    QSize size;            // of the picture
    bool picture = false;  // it showed the work picture (else black)
    // The work picture's pixels it showed: those of `source` until they are about to change,
    // then a copy of them taken at that moment.
    CDib* source = nullptr;
    bool kept = false;
    // FrameInputs and ShownChibiCell of the document at the last composition.
    uint64_t composedInputs = 0;
    int composedCell = -1;
    std::vector<uint8_t> shown;
    const uint8_t* Shown() const { return kept ? shown.data() : source->m_pBits; }
    static void Keep(void* impl);
    void Watch(CDib* dib);
    CTextLayer text;        // and the text it wrote over them
    CReadingLayer reading;  // the backlog and the marks, written over the whole
    int wheelRest = 0;      // wheel turns short of a notch
    CPresentMap map;
    QImage band;  // client rows on their way to a window whose pixels cannot be written directly

    // The picture with the text over it, for the client rectangle `rect` the text can reach.
    struct Tile : CPresentOverlay {
        bool Covers(int y, int* x0, int* x1) const override;
        const uint32_t* Row(int y, int x) const override;
        int First() const override { return rect.left(); }
        int Last() const override { return rect.right() + 1; }
        QRect rect;
        QImage image;
        bool valid = false;
        QRect source;                // the picture's pixels under it (picture coordinates)
        std::vector<uint8_t> under;  // and their bytes, to tell when they change
        // Per row of rect, the client columns [x0, x1) where the text can change the picture
        // (x0 == x1: nowhere), made when the text changes (CTextLayer::InkRows); the tile holds
        // the finished pixels of all of rect, so more than the text changed is taken safely.
        std::vector<int> inkFrom, inkTo;
        bool inkValid = false;
        // The last paint blended the text's ink over the picture whose pixels `under` holds (the
        // tile itself not made): a paint of the same again makes the tile and lays it over.
        bool inkPainted = false;
    } tile;
    // The text blended over the picture as it is written, where the text layer has it as ink.
    struct Ink : CPresentOverlay {
        bool Covers(int y, int* x0, int* x1) const override { return ink->Covers(y, x0, x1); }
        const uint32_t* Row(int, int) const override { return nullptr; }
        int First() const override { return 0; }
        int Last() const override { return 0; }
        bool Blends() const override { return true; }
        void Blend(int y, uint32_t* row, int x0, int x1) const override {
            ink->BlendRow(y, row, x0, x1);
        }
        const CTextInk* ink = nullptr;
    };

    mutable QImage frame;  // the last paint drawn whole, made when first asked for
    mutable bool frameValid = false;

    // Draws the part `area` (device pixels) of the last paint's frame: the bars around the
    // picture black, the picture through Render.
    void RenderClient(QPainter& painter, const QRect& area);
    // Draws the part `area` of the last paint's picture.
    void Render(QPainter& painter, const QRect& area);
    void RenderPicture(QPainter& painter, const QRect& r);
    void DrawPicture(QPainter& painter, QImage* target, const QPoint& offset, const QRect& r,
                     const CPresentOverlay* overlay = nullptr);
    // Blends `ink` over the part `area` (client pixels, cut to the client) of `image`, whose
    // top-left pixel is client pixel `corner`.
    void BlendInk(const CTextInk& ink, QImage* image, const QPoint& corner,
                  const QRect& area) const;
    bool UnderSame() const;
    void KeepUnder();
    // Makes the tile again unless it is made and `underSame` (UnderSame()).
    void MakeTile(bool underSame);
};

void CVelView::Impl::Keep(void* impl) {
    Impl& m = *static_cast<Impl*>(impl);
    CDib* dib = m.source;
    if (dib && !m.kept) {
        m.shown.assign(dib->m_pBits, dib->m_pBits + kScreenBytes);
        m.kept = true;
    }
    if (dib) {
        dib->m_pBeforeChange = nullptr;
        dib->m_pBeforeChangeContext = nullptr;
    }
}

// Shows the frame from the pixels of `dib` (none: stops watching), keeping a copy of them only
// if they change before the next paint.
void CVelView::Impl::Watch(CDib* dib) {
    if (source && source->m_pBeforeChangeContext == this) {
        source->m_pBeforeChange = nullptr;
        source->m_pBeforeChangeContext = nullptr;
    }
    source = dib;
    kept = false;
    if (dib) {
        dib->m_pBeforeChange = &Impl::Keep;
        dib->m_pBeforeChangeContext = this;
    }
}

namespace {

// The pixels the painter's engine writes, when they are a 32-bit picture that client pixel (x, y)
// maps to at (x, y) + *offset, and the part `r` of the client area may all be written.
QImage* Target(QPainter& painter, const QRect& r, QPoint* offset) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    // On a screen of more device pixels than logical ones the painter is scaled back to device
    // pixels: the transform below tells whether it was.
    QImage* image = dynamic_cast<QImage*>(engine->paintDevice());
    if (!image || image->isNull()) return nullptr;
    switch (image->format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            break;
        default:
            return nullptr;
    }
    const QTransform& t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy())) {
        return nullptr;
    }
    *offset = QPoint(int(t.dx()), int(t.dy()));
    const QRegion clip = engine->systemClip();
    if (!clip.isEmpty() && !QRegion(r.translated(*offset)).subtracted(clip).isEmpty())
        return nullptr;
    return image;
}

// Where the stretched rows and columns of a client rectangle come from in the picture.
QRect SourceOf(const CPresentMap& map, const QRect& r) {
    const QRect c = r & QRect(0, 0, map.Columns(), map.Rows());
    if (c.isEmpty()) return QRect();
    const int x0 = map.SourceColumn(c.left()), x1 = map.SourceColumn(c.right());
    const int y0 = map.SourceRow(c.top()), y1 = map.SourceRow(c.bottom());
    return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)),
                 QPoint(std::max(x0, x1), std::max(y0, y1)));
}

void CopyPart(const uint8_t* bits, const QRect& source, std::vector<uint8_t>* out) {
    out->resize(size_t(source.width()) * size_t(source.height()) * 3);
    uint8_t* d = out->data();
    for (int y = source.top(); y <= source.bottom(); ++y) {
        const uint8_t* s = bits + size_t(479 - y) * kScreenStride + size_t(source.left()) * 3;
        std::memcpy(d, s, size_t(source.width()) * 3);
        d += size_t(source.width()) * 3;
    }
}

}  // namespace

void CVelView::Impl::DrawPicture(QPainter& painter, QImage* target, const QPoint& offset,
                                 const QRect& r, const CPresentOverlay* overlay) {
    if (r.isEmpty()) return;
    if (target) {
        const QRect d = r.translated(offset) & target->rect();
        if (d.isEmpty()) return;
        const QRect c = d.translated(-offset);
        PresentRect(Shown(), map, c, target->scanLine(d.top()) + size_t(d.left()) * 4,
                    size_t(target->bytesPerLine()), overlay);
        return;
    }
    const int w = size.width();
    // About 256 KiB a band, a few rows at the least.
    const int rows = std::clamp(int((256 << 10) / (size_t(w) * 4)), 4, 256);
    if (band.width() != w || band.height() != rows) band = QImage(w, rows, QImage::Format_RGB32);
    for (int top = r.top(); top <= r.bottom(); top += rows) {
        const QRect part(r.left(), top, r.width(), std::min(rows, r.bottom() + 1 - top));
        PresentRect(Shown(), map, part, band.bits(), size_t(band.bytesPerLine()), overlay);
        painter.drawImage(part.topLeft(), band, QRect(0, 0, part.width(), part.height()));
    }
}

void CVelView::Impl::BlendInk(const CTextInk& ink, QImage* image, const QPoint& corner,
                              const QRect& area) const {
    const QRect c = area & QRect(0, 0, map.Columns(), map.Rows());
    if (c.isEmpty()) return;
    ink.BlendOver(image->scanLine(c.top() - corner.y()) + size_t(c.left() - corner.x()) * 4,
                  size_t(image->bytesPerLine()),
                  {c.left(), c.top(), c.right() + 1, c.bottom() + 1});
}

bool CVelView::Impl::UnderSame() const {
    const QRect source = SourceOf(map, tile.rect);
    if (source != tile.source) return false;
    const size_t rowBytes = size_t(source.width()) * 3;
    if (tile.under.size() < rowBytes * size_t(std::max(source.height(), 0))) return false;
    const uint8_t* u = tile.under.data();
    for (int y = source.top(); y <= source.bottom(); ++y, u += rowBytes) {
        if (std::memcmp(u, Shown() + size_t(479 - y) * kScreenStride + size_t(source.left()) * 3,
                        rowBytes) != 0)
            return false;
    }
    return true;
}

void CVelView::Impl::KeepUnder() {
    tile.source = SourceOf(map, tile.rect);
    CopyPart(Shown(), tile.source, &tile.under);
}

void CVelView::Impl::MakeTile(bool underSame) {
    // Unchanged unless the picture under the text changed.
    if (tile.valid && underSame) return;
    tile.inkPainted = false;
    KeepUnder();
    if (tile.image.size() != tile.rect.size())
        tile.image = QImage(tile.rect.size(), QImage::Format_RGB32);
    PresentRect(Shown(), map, tile.rect, tile.image.bits(), size_t(tile.image.bytesPerLine()));
    if (const CTextInk* ink = text.Ink(tile.rect)) {
        BlendInk(*ink, &tile.image, tile.rect.topLeft(), tile.rect);
    } else {
        QPainter p(&tile.image);
        p.translate(-tile.rect.topLeft());
        text.Draw(p, tile.rect);
    }
    // Where the text can have changed each row: the same for every picture under the same text.
    if (!tile.inkValid) {
        text.InkRows(tile.rect, &tile.inkFrom, &tile.inkTo);
        tile.inkValid = true;
    }
    tile.valid = true;
}

bool CVelView::Impl::Tile::Covers(int y, int* x0, int* x1) const {
    if (!valid || y < rect.top() || y > rect.bottom()) return false;
    *x0 = inkFrom[size_t(y - rect.top())];
    *x1 = inkTo[size_t(y - rect.top())];
    return *x0 < *x1;
}

const uint32_t* CVelView::Impl::Tile::Row(int y, int x) const {
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y - rect.top())) +
           (x - rect.left());
}

void CVelView::Impl::RenderClient(QPainter& painter, const QRect& area) {
    const QRect a = area & QRect(QPoint(0, 0), client);
    if (a.isEmpty()) return;
    if (!place.contains(a)) {
        // Written as the picture is, past the caches where it is: in a full screen of more
        // pixels the bars take a good part of it.
        QPoint offset;
        QImage* target = Target(painter, a, &offset);
        const bool stream = PresentStreams(a);
        for (const QRect& bar : QRegion(a).subtracted(QRegion(place))) {
            const QRect d = target ? bar.translated(offset) & target->rect() : QRect();
            if (target && d == bar.translated(offset)) {
                FillBlack(target->scanLine(d.top()) + size_t(d.left()) * 4,
                          size_t(target->bytesPerLine()), d.width(), d.height(), stream);
            } else {
                painter.fillRect(bar, Qt::black);
            }
        }
    }
    const QRect inner = a & place;
    if (inner.isEmpty()) return;
    if (place.topLeft().isNull()) {
        Render(painter, inner);
        return;
    }
    painter.save();
    painter.translate(place.topLeft());
    Render(painter, inner.translated(-place.topLeft()));
    painter.restore();
}

void CVelView::Impl::Render(QPainter& painter, const QRect& area) {
    const QRect r = area & QRect(QPoint(0, 0), size);
    if (r.isEmpty()) return;
    if (!picture) {
        painter.fillRect(r, Qt::black);
        return;
    }
    RenderPicture(painter, r);
    if (!reading.Empty()) reading.Draw(painter, r);
}

void CVelView::Impl::RenderPicture(QPainter& painter, const QRect& r) {
    QPoint offset;
    QImage* target = Target(painter, r, &offset);
    const QRect t = r & tile.rect;
    if (t.isEmpty()) {
        DrawPicture(painter, target, offset, r);
        return;
    }
    if (target) {
        // The first paint after a change blends the text's ink over the picture as it is
        // written; a paint of the same again makes the tile and lays it over, as without ink.
        CTextInk* ink = text.Ink(tile.rect);
        // (Nothing to compare with once the text has changed.)
        const bool underSame = (tile.valid || tile.inkPainted) && UnderSame();
        if (ink && !underSame) {
            tile.valid = false;
            tile.inkPainted = true;
            KeepUnder();
            if (PresentStreams(r)) {
                // Each row with the text blended over it as it is written.
                ink->Finish();
                Ink overlay;
                overlay.ink = ink;
                DrawPicture(painter, target, offset, r, &overlay);
                return;
            }
            // The picture, then the text over it while it is in the cache.
            DrawPicture(painter, target, offset, r);
            BlendInk(*ink, target, -offset,
                     (r.translated(offset) & target->rect()).translated(-offset));
            return;
        }
        // The picture with the text's runs laid over it as it is written.
        MakeTile(underSame);
        DrawPicture(painter, target, offset, r, &tile);
        return;
    }
    // The picture above, below, left and right of the tile, then the tile.
    DrawPicture(painter, target, offset, QRect(r.left(), r.top(), r.width(), t.top() - r.top()));
    DrawPicture(painter, target, offset,
                QRect(r.left(), t.bottom() + 1, r.width(), r.bottom() - t.bottom()));
    DrawPicture(painter, target, offset, QRect(r.left(), t.top(), t.left() - r.left(), t.height()));
    DrawPicture(painter, target, offset,
                QRect(t.right() + 1, t.top(), r.right() - t.right(), t.height()));
    MakeTile(UnderSame());
    painter.drawImage(t.topLeft(), tile.image, t.translated(-tile.rect.topLeft()));
}

CVelView::CVelView(CVelApp& app, CVelDoc& doc, QWidget* parent)
    : QWidget(parent), m_impl(new Impl), m_app(app), m_doc(doc) {
    // Every paint covers the whole client area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_app.m_pPictureWnd = this;
    m_app.m_pTextWnd = this;
    m_app.m_pChoiceWnd = this;
    StartTimer();
}

CVelView::~CVelView() {
    StopTimer();
    // The document outlives the view; it must not call into it any more.
    if (m_app.m_pPictureWnd == this) m_app.m_pPictureWnd = nullptr;
    if (m_app.m_pTextWnd == this) m_app.m_pTextWnd = nullptr;
    if (m_app.m_pChoiceWnd == this) m_app.m_pChoiceWnd = nullptr;
    m_impl->Watch(nullptr);
    delete m_impl;
}

void CVelView::Invalidate() {
    update();
}

void CVelView::InvalidateRect(const VelRect& rect) {
    const VelRect r = PictureToClient(PictureRect(), devicePixelRatioF(), rect);
    update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

VelRect CVelView::PictureRect() const {
    const qreal ratio = devicePixelRatioF();
    const int w = DevicePixels(width(), ratio), h = DevicePixels(height(), ratio);
    if (!m_app.m_playerFullScreen) return {0, 0, w, h};
    return FitPicture(w, h, VelFit(std::clamp(m_app.m_displayFit, 0, kVelFitCount - 1)));
}

int CVelView::LayoutMode() const {
    // The text of a larger window, of the full screen and of a dense screen is laid out as the
    // game lays out its own full screen's: the line pitch follows the height too.
    if (m_app.m_fullScreen) return m_app.m_fullScreen;
    return m_app.m_playerFullScreen || m_app.m_windowScale > 1 || devicePixelRatioF() != 1.0;
}

void CVelView::StartTimer() {
    m_impl->timer.start(kTickMs, this);
}

void CVelView::StopTimer() {
    m_impl->timer.stop();
}

QImage CVelView::LastFrame() const {
    Impl& m = *m_impl;
    if (!m.painted) return QImage();
    if (!m.frameValid) {
        m.frame = QImage(m.client, QImage::Format_RGB32);
        if (!m.frame.isNull()) {
            QPainter p(&m.frame);
            m.RenderClient(p, QRect(QPoint(0, 0), m.client));
        }
        m.frameValid = true;
    }
    return m.frame;
}

// ---- painting ----

void CVelView::paintEvent(QPaintEvent* event) {
    Impl& m = *m_impl;
    m.ratio = devicePixelRatioF();
    const VelRect place = PictureRect();
    const int w = place.right - place.left, h = place.bottom - place.top;
    CDib& back = m_doc.m_backDib;
    const int hidden = m_doc.m_windowsHidden;
    const uint64_t inputs = FrameInputs(m_doc, hidden);
    const int cell = ShownChibiCell(m_doc, m_app, hidden);
    // The work picture holds the frame already when nothing it is made of has changed since it
    // was composed (and nothing has written it since): then only the small character's cell is
    // drawn again, if it has moved on.
    const bool composedAlready = m.painted && m.picture && m.source == &back && !m.kept &&
                                 inputs == m.composedInputs && m_doc.m_bgTransition >= 8;
    m.painted = true;
    m.frameValid = false;
    m.client = QSize(DevicePixels(width(), m.ratio), DevicePixels(height(), m.ratio));
    m.place = QRect(place.left, place.top, w, h);
    m.size = QSize(w, h);
    m.picture = false;
    m.Watch(nullptr);  // composing the new frame must not keep the old one
    if (w > 0 && h > 0) {
        ComposedFrame composed;
        if (composedAlready) {
            const VelRect chibi = ChibiRect(kScreenWidth, kScreenHeight), none;
            composed = ComposeFrame(m_doc, m_app, hidden, cell != m.composedCell ? &chibi : &none);
        } else {
            composed = ComposeFrame(m_doc, m_app, hidden);
        }
        m.composedCell = cell;
        m.composedInputs = inputs;
        m.picture = composed.present && back.m_bLoaded && back.BitCount() == 24 &&
                    back.Width() == kScreenWidth && back.Height() == kScreenHeight &&
                    back.PixelBytes() >= kScreenBytes;
        if (m.picture) {
            m.Watch(&back);
            m.map.Set(w, h);
            const bool changed = m.text.Update(m_doc, composed.captions, composed.textLines,
                                               LayoutFor(w, h, LayoutMode()));
            const QRect reach = m.text.Reach() & QRect(0, 0, w, h);
            if (changed || reach != m.tile.rect)
                m.tile.valid = m.tile.inkValid = m.tile.inkPainted = false;
            m.tile.rect = reach;
            m.reading.Update(m_doc, composed.backlog, w, h);
            if (composed.textLines) m_doc.TextShown();
            m_doc.FramePresented(composed.textLines, composed.captions);
        }
    }
    QPainter out(this);
    if (m.ratio != 1.0) out.scale(1 / m.ratio, 1 / m.ratio);
    for (const QRect& r : event->region()) {
        const QRect d = r.isEmpty() ? QRect()
                                    : QRect(QPoint(int(std::floor(r.left() * m.ratio)),
                                                   int(std::floor(r.top() * m.ratio))),
                                            QPoint(int(std::ceil((r.right() + 1) * m.ratio)) - 1,
                                                   int(std::ceil((r.bottom() + 1) * m.ratio)) - 1));
        m.RenderClient(out, d);
    }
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
    const VelRect place = PictureRect();
    m_doc.Tick(place.right - place.left, place.bottom - place.top);
}

// ---- input ----

int CVelView::ChoiceUnder(int x, int y) const {
    const int count = m_doc.m_choiceCount;
    const VelRect place = PictureRect();
    int px = 0, py = 0;
    ClientToPicture(place, devicePixelRatioF(), x, y, &px, &py);
    const int k = ChoiceAt(place.right - place.left, place.bottom - place.top, count, px, py);
    return k < count ? k : CVelDoc::kNoChoice;
}

void CVelView::OnLButtonUp(int x, int y) {
    m_doc.Click(ChoiceUnder(x, y));
}

void CVelView::OnMouseMove(int x, int y) {
    if (!m_doc.Hover(ChoiceUnder(x, y))) return;
    const VelRect place = PictureRect();
    const int w = place.right - place.left, h = place.bottom - place.top;
    for (int j = 0; j < m_doc.m_choiceCount; ++j) {
        VelRect r = ChoiceBox(w, h, j);
        InvalidateRect({r.left - kHoverMargin, r.top - kHoverMargin, r.right + kHoverMargin,
                        r.bottom + kHoverMargin});
    }
}

void CVelView::OnRButtonUp() {
    m_doc.RightButton();
}

void CVelView::OnKeyDown(int key, int repeatCount) {
    if (key == kKeyControl) m_doc.CtrlDown(repeatCount == 1);
}

void CVelView::OnKeyUp(int key) {
    if (key == kKeyControl) m_doc.CtrlUp();
}

bool CVelView::OnReadingKey(int qtKey, bool repeat) {
    using K = CVelDoc::Key;
    K key;
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            key = K::Advance;
            break;
        case Qt::Key_Up:
            key = K::Up;
            break;
        case Qt::Key_Down:
            key = K::Down;
            break;
        case Qt::Key_PageUp:
            key = K::PageUp;
            break;
        case Qt::Key_PageDown:
            key = K::PageDown;
            break;
        case Qt::Key_Escape:
            key = K::Escape;
            break;
        case Qt::Key_Delete:
        case Qt::Key_H:
            key = K::Hide;
            break;
        case Qt::Key_A:
            key = K::Auto;
            break;
        case Qt::Key_Tab:
        case Qt::Key_S:
            key = K::SkipRead;
            break;
        default:
            return false;
    }
    m_doc.KeyDown(key, repeat);
    return true;
}

void CVelView::OnWheel(int notches) {
    m_doc.Wheel(notches);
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
    // Copy, for key events sent straight to the view (the frame's shortcut takes the real ones).
    if (event->matches(QKeySequence::Copy)) {
        m_doc.CopyPage();
        event->accept();
        return;
    }
    if (event->key() != Qt::Key_Control) {
        constexpr Qt::KeyboardModifiers kChords =
            Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (!(event->modifiers() & kChords) && OnReadingKey(event->key(), event->isAutoRepeat())) {
            event->accept();
            return;
        }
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

void CVelView::wheelEvent(QWheelEvent* event) {
    // A notch is 120; finer wheels and touch pads add up to notches.
    m_impl->wheelRest += event->angleDelta().y();
    const int notches = m_impl->wheelRest / 120;
    m_impl->wheelRest -= notches * 120;
    if (notches != 0) OnWheel(notches);
    event->accept();
}

bool CVelView::focusNextPrevChild(bool) {
    return false;
}

void CVelView::focusInEvent(QFocusEvent* event) {
    event->accept();
}

void CVelView::focusOutEvent(QFocusEvent* event) {
    event->accept();
}

void CVelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}
