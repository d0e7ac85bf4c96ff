#include "gfx/TextLayer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/Sjis.h"

namespace {

constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
constexpr int kLineFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

QRect ToQRect(const VelRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The font as a painter on a picture holds it after setFont(font): resolved against the default
// font and bound to a picture's resolution.
QFont PaintedFont(const QFont& font) {
    static const QImage picture(1, 1, QImage::Format_RGB32);
    const QFont deviceFont(QFont(), &picture);
    return QFont(font.resolve(deviceFont), &picture);
}

}  // namespace

// The face's only substitutions join characters to combining marks that no Shift-JIS text
// decodes to, and it has no positioning tables: laid out without shaping, its text comes out in
// the same glyphs at the same places, in far less time.
bool IsPlainFace(const QRawFont& face) {
    return face.isValid() && face.familyName() == QLatin1String("IPAPGothic");
}

// The exceptions: characters the face has no glyph for (controls, the private area), to which
// shaping gives the face's empty box and the plain layout nothing; and, where lines wrap, the
// half-width voiced marks, which shaping keeps in one cluster with the character before them,
// so that a line with nowhere to break is not cut between the two.
bool ShapingLeavesAlone(const QRawFont& face, QStringView text, bool singleLine,
                        std::vector<uint8_t>& known) {
    if (known.size() != 0x10000) known.assign(0x10000, 0);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == QChar::LineSeparator) continue;
        if (!singleLine && (u == 0xFF9E || u == 0xFF9F)) return false;
        uint8_t& k = known[u];
        if (k == 0) {
            const bool plain = u >= 0x20 && !(u >= 0x7F && u < 0xA0) &&
                               !(u >= 0xD800 && u < 0xF900) && face.supportsCharacter(c);
            k = plain ? 1 : 2;
        }
        if (k != 1) return false;
    }
    return true;
}

QFont ViewFont(int clientWidth) {
    return ViewFontOfHeight(clientWidth / 40);
}

QFont ViewFontOfHeight(int cellHeight) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, cellHeight));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

bool CTextLayer::Update(const CVelDoc& doc, bool captions, bool lines, const ViewLayout& layout) {
    bool changed = false;
    if (m_fontKey != layout.fontHeight || m_font.family().isEmpty()) {
        m_font = PaintedFont(ViewFontOfHeight(layout.fontHeight));
        m_plainFont = m_font;
        m_plainFont.setStyleStrategy(QFont::PreferNoShaping);
        m_face = QRawFont::fromFont(m_font);
        m_plainFace = IsPlainFace(m_face);
        m_plainChars.clear();
        m_family = m_face.familyName();
        m_fontKey = layout.fontHeight;
        m_leading = QFontMetricsF(m_font).leading();
        m_option.setTextDirection(Qt::LayoutDirectionAuto);
        m_option.setAlignment(Qt::AlignLeft);
        m_blending = Blending::Unknown;
        m_probeDue = false;
        m_ink.Clear();
        m_glyphs.clear();
        changed = true;
    }
    const ViewLayout& was = m_layout;
    if (!(was.textBox == layout.textBox && was.captionBox == layout.captionBox &&
          was.linePitch == layout.linePitch && was.captionPitch == layout.captionPitch &&
          was.fontHeight == layout.fontHeight)) {
        m_layout = layout;
        changed = true;
    }
    const int captionCount = captions ? std::clamp(doc.m_choiceCount, 0, kMaxChoices) : 0;
    const int lineCount = lines ? std::clamp(doc.m_lineCount, 0, kMaxLines) : 0;
    changed |= captionCount != m_captionCount || lineCount != m_lineCount;
    m_captionCount = captionCount;
    m_lineCount = lineCount;
    const QSize captionBox = ToQRect(layout.captionBox).size();
    const QSize textBox = ToQRect(layout.textBox).size();
    for (int i = 0; i < m_captionCount; ++i)
        changed |= Take(m_captions[i], doc.m_choiceTexts[i], captionBox, true);
    for (int i = 0; i < m_lineCount; ++i)
        changed |= Take(m_lines[i], doc.m_textLines[i], textBox, false);
    if (changed) m_inkMade = false;
    return changed;
}

QRect CTextLayer::Reach() const {
    QRect reach;
    QRect box = ToQRect(m_layout.captionBox);
    for (int i = 0; i < m_captionCount; ++i) {
        reach |= box.adjusted(0, 0, 1, 1);
        box.translate(0, m_layout.captionPitch);
    }
    box = ToQRect(m_layout.textBox);
    for (int i = 0; i < m_lineCount; ++i) {
        reach |= box;
        box.translate(0, m_layout.linePitch);
    }
    if (reach.isEmpty()) return QRect();
    const int m = Margin();
    return reach.adjusted(-m, -m, m, m);
}

// Lays a text out as QPainter::drawText does with the caption's or the line's flags: carriage
// returns and tabs become blanks, a line break becomes a blank in a single line and a line
// separator otherwise; lines are stacked from the top of the box on whole pixels, the leading
// between them, until one reaches the bottom of the box.
bool CTextLayer::Take(Entry& e, const std::string& sjis, const QSize& box, bool singleLine) {
    if (e.valid && e.sjis == sjis && e.fontKey == m_fontKey && e.box == box &&
        e.singleLine == singleLine) {
        return false;
    }
    e.valid = true;
    e.sjis = sjis;
    e.fontKey = m_fontKey;
    e.box = box;
    e.singleLine = singleLine;
    e.layout.reset();
    e.width = e.height = 0;
    // As SjisToUtf8 decodes it, with the decoder kept.
    e.text = m_decoder.decode(QByteArrayView(sjis.data(), qsizetype(sjis.size())));
    m_decoder.resetState();
    // A text with a length-variant separator is left to drawText as it stands.
    e.viaDrawText = e.text.contains(QChar(ushort(0x9C)));
    if (e.viaDrawText || e.text.isEmpty()) return true;
    for (qsizetype i = 0; i < e.text.size(); ++i) {
        const QChar c = e.text.at(i);
        if (c == u'\r' || (singleLine && c == u'\n') || c == u'\t') {
            e.text[i] = u' ';
        } else if (c == u'\n') {
            e.text[i] = QChar::LineSeparator;
        }
    }

    e.layout = std::make_unique<QTextLayout>(
        e.text, m_plainFace && ShapingLeavesAlone(m_face, e.text, singleLine, m_plainChars)
                    ? m_plainFont
                    : m_font);
    e.layout->setTextOption(m_option);
    e.layout->setCacheEnabled(true);
    const qreal lineWidth = singleLine ? qreal(0x01000000) : std::max<qreal>(0, box.width());
    const qreal leading = m_leading;
    qreal height = -leading, width = 0;
    e.layout->beginLayout();
    for (;;) {
        QTextLine line = e.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        height += leading;
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (height >= box.height()) break;
    }
    e.layout->endLayout();
    e.width = width;
    e.height = height;
    return true;
}

void CTextLayer::DrawEntry(QPainter& painter, const Entry& e, const QRect& box, int flags) const {
    if (e.viaDrawText) {
        painter.setFont(m_font);
        painter.drawText(box, flags, e.text);
        return;
    }
    if (!e.layout) return;
    const QRectF r(box);
    const bool clip = !r.contains(QRectF(r.x(), r.y(), e.width, e.height));
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    for (int i = 0; i < e.layout->lineCount(); ++i)
        e.layout->lineAt(i).draw(&painter, r.topLeft());
    if (clip) painter.restore();
}

void CTextLayer::Draw(QPainter& painter, const QRect& area) const {
    const int margin = Margin();
    auto reaches = [&](const QRect& box) {
        return box.adjusted(-margin, -margin, margin, margin).intersects(area);
    };
    const QColor shadow(1, 1, 1);
    const QColor white(255, 255, 255);
    QRect box = ToQRect(m_layout.captionBox);
    for (int i = 0; i < m_captionCount; ++i) {
        if (reaches(box.adjusted(0, 0, 1, 1))) {
            painter.setPen(shadow);
            DrawEntry(painter, m_captions[i], box.translated(1, 1), kCaptionFlags);
            painter.setPen(white);
            DrawEntry(painter, m_captions[i], box, kCaptionFlags);
        }
        box.translate(0, m_layout.captionPitch);
    }
    if (m_lineCount == 0) return;
    painter.setPen(white);
    box = ToQRect(m_layout.textBox);
    for (int i = 0; i < m_lineCount; ++i) {
        if (reaches(box)) DrawEntry(painter, m_lines[i], box, kLineFlags);
        box.translate(0, m_layout.linePitch);
    }
}

void CTextLayer::InkRows(const QRect& rect, std::vector<int>* from, std::vector<int>* to) const {
    const int rows = std::max(rect.height(), 0);
    from->assign(size_t(rows), 0);
    to->assign(size_t(rows), 0);
    const int m = Margin();
    auto mark = [&](QRect r) {
        r &= rect;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const size_t i = size_t(y - rect.top());
            if ((*from)[i] == (*to)[i]) {
                (*from)[i] = r.left();
                (*to)[i] = r.right() + 1;
            } else {
                (*from)[i] = std::min((*from)[i], r.left());
                (*to)[i] = std::max((*to)[i], r.right() + 1);
            }
        }
    };
    // One entry drawn in `box`.
    auto entry = [&](const Entry& e, const QRect& box) {
        const QRect reach = box.adjusted(-m, -m, m, m);
        if (!e.layout) {  // left to drawText, or empty
            if (e.viaDrawText) mark(reach);
            return;
        }
        const bool clip = !QRectF(box).contains(QRectF(box.x(), box.y(), e.width, e.height));
        for (int i = 0; i < e.layout->lineCount(); ++i) {
            const QTextLine line = e.layout->lineAt(i);
            QRect r(QPoint(box.left() + int(std::floor(line.x())) - m,
                           box.top() + int(std::floor(line.y())) - m),
                    QPoint(box.left() + int(std::ceil(line.x() + line.naturalTextWidth())) + m,
                           box.top() + int(std::ceil(line.y() + line.height())) + m));
            if (clip) r &= box;
            mark(r & reach);
        }
    };
    QRect box = ToQRect(m_layout.captionBox);
    for (int i = 0; i < m_captionCount; ++i) {
        entry(m_captions[i], box.translated(1, 1));
        entry(m_captions[i], box);
        box.translate(0, m_layout.captionPitch);
    }
    box = ToQRect(m_layout.textBox);
    for (int i = 0; i < m_lineCount; ++i) {
        entry(m_lines[i], box);
        box.translate(0, m_layout.linePitch);
    }
}

// ---- the text as coverage masks ----
//
// Qt blends antialiased text in one colour pixel by pixel from coverage masks, in the order it
// draws them: glyph after glyph where it takes the glyphs from its glyph cache, and run after
// run (each run's outlines filled together, as one mask) for the larger faces it fills as
// outlines. Where two glyphs touch the same pixel the order changes the result, so the ink
// keeps every mask apart and blends them in Qt's order. The masks are Qt's own: each piece drawn
// alone, white on black, gives its coverage back in every channel (the blend of white over
// black at coverage c is c). A cached glyph's mask is the same wherever its origin falls within
// a pixel the same way; an outline's fill is not quite (its curves are flattened where they lie),
// so a run is drawn at the very place of the very picture Qt draws it in, the view's tile.

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kShadow = 0xFF010101u;
// Room around a piece's outline box for the pixels its antialiasing reaches.
constexpr int kPieceMargin = 3;

const CTextInk::Box kNoClip = {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};

// A glyph's origin's place within its pixel, in 64ths (Qt positions glyphs in 64ths of a
// pixel); false when it is not on one of them.
bool SixtyFourths(qreal v, int* at) {
    const qreal f = (v - std::floor(v)) * 64;
    if (f != std::floor(f) || f < 0 || f >= 64) return false;
    *at = int(f);
    return true;
}

void LayOutSingleLine(QTextLayout& layout, const QTextOption& option) {
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(qreal(0x01000000));
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

// The outline box of glyphs [from, to) of `run`, from the layout's origin.
QRectF OutlineBox(const QGlyphRun& run, qsizetype from, qsizetype to) {
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    QRectF box;
    for (qsizetype g = from; g < to && g < glyphs.size(); ++g)
        box |= font.boundingRect(glyphs[g]).translated(positions[g]);
    return box;
}

QRect WithMargin(const QRectF& r) {
    return QRect(
        QPoint(int(std::floor(r.left())) - kPieceMargin, int(std::floor(r.top())) - kPieceMargin),
        QPoint(int(std::ceil(r.right())) + kPieceMargin - 1,
               int(std::ceil(r.bottom())) + kPieceMargin - 1));
}

}  // namespace

bool CTextLayer::Pieces(const QTextLayout& layout, const QPoint& origin, uint32_t color,
                        const CTextInk::Box& clip, Blending blending, std::vector<QGlyphRun>* runs,
                        std::vector<Piece>* pieces) {
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QList<QGlyphRun> lineRuns = layout.lineAt(i).glyphRuns();
        for (const QGlyphRun& run : lineRuns) {
            // Only the face's own glyphs: another face may be drawn another way.
            const QRawFont font = run.rawFont();
            if (!(font == m_rawFont)) {
                if (font.familyName() != m_family || font.pixelSize() != m_font.pixelSize() ||
                    font.style() != QFont::StyleNormal || font.weight() != m_font.weight()) {
                    return false;
                }
                m_rawFont = font;
            }
            const size_t r = runs->size();
            runs->push_back(run);
            if (blending == Blending::Runs) {
                pieces->push_back({r, -1, color, clip, origin});
                continue;
            }
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            if (glyphs.size() != positions.size()) return false;
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                // The origin is a whole pixel: the glyph lies within its pixel in the client as
                // it does in the layout.
                const QPointF at = positions[g];
                int fx, fy;
                if (!SixtyFourths(at.x(), &fx) || !SixtyFourths(at.y(), &fy)) return false;
                Piece p{r, int(g), color, clip, origin};
                p.x = origin.x() + int(std::floor(at.x()));
                p.y = origin.y() + int(std::floor(at.y()));
                p.key = uint64_t(glyphs[g]) | uint64_t(fx) << 32 | uint64_t(fy) << 40;
                pieces->push_back(p);
            }
        }
    }
    return true;
}

// The coverage in the part `cut` of `picture` (white drawn over black), placed at client pixel
// `at` (cut's corner). Ink on an edge of `cut` may have gone on past it: false, unless that
// edge is not one of `whole`'s (the picture ends there, as Qt's drawing would).
bool CTextLayer::ReadMask(const QImage& picture, const QRect& cut, const QRect& whole,
                          const QPoint& at, GlyphMask* m) {
    int left = cut.width(), right = -1, top = cut.height(), bottom = -1;
    for (int j = 0; j < cut.height(); ++j) {
        const QRgb* row =
            reinterpret_cast<const QRgb*>(picture.constScanLine(cut.top() + j)) + cut.left();
        for (int k = 0; k < cut.width(); ++k) {
            const QRgb v = row[k] & 0xFFFFFFu;
            if (v == 0) continue;
            // Coverage comes back grey; anything else is not a plain mask.
            if (qRed(v) != qBlue(v) || qGreen(v) != qBlue(v)) return false;
            if ((k == 0 && cut.left() == whole.left()) ||
                (k == cut.width() - 1 && cut.right() == whole.right()) ||
                (j == 0 && cut.top() == whole.top()) ||
                (j == cut.height() - 1 && cut.bottom() == whole.bottom())) {
                return false;
            }
            left = std::min(left, k);
            right = std::max(right, k);
            top = std::min(top, j);
            bottom = std::max(bottom, j);
        }
    }
    *m = GlyphMask();
    if (right < left) return true;
    m->w = right - left + 1;
    m->h = bottom - top + 1;
    m->dx = at.x() + left;
    m->dy = at.y() + top;
    m->bits.resize(size_t(m->w) * size_t(m->h));
    for (int j = 0; j < m->h; ++j) {
        const QRgb* row =
            reinterpret_cast<const QRgb*>(picture.constScanLine(cut.top() + top + j)) + cut.left() +
            left;
        uint8_t* d = m->bits.data() + size_t(j) * size_t(m->w);
        for (int k = 0; k < m->w; ++k)
            d[k] = uint8_t(qBlue(row[k]));
    }
    return true;
}

bool CTextLayer::DrawGlyphs(const std::vector<QGlyphRun>& runs,
                            const std::vector<const Piece*>& pieces,
                            std::vector<GlyphMask>* masks) {
    // Each glyph gets a cell of the scratch picture, on shelves of cells; the cells' corners
    // are whole pixels, so each glyph lies within its pixel as in the text.
    struct Cell {
        QGlyphRun run;
        QRect box;  // in the layout's pixels
        QPoint at;  // in the scratch picture
    };
    std::vector<Cell> cells;
    cells.reserve(pieces.size());
    constexpr int kShelf = 2048;
    int x = 0, y = 0, shelf = 0, width = 1;
    for (const Piece* p : pieces) {
        const QGlyphRun& run = runs[p->run];
        Cell c;
        c.run.setRawFont(run.rawFont());
        c.run.setGlyphIndexes({run.glyphIndexes()[p->glyph]});
        c.run.setPositions({run.positions()[p->glyph]});
        c.run.setFlags(run.flags());
        c.box = WithMargin(OutlineBox(run, p->glyph, p->glyph + 1));
        if (x > 0 && x + c.box.width() > kShelf) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        c.at = QPoint(x, y);
        x += c.box.width();
        width = std::max(width, x);
        shelf = std::max(shelf, c.box.height());
        cells.push_back(std::move(c));
    }
    const int height = std::max(y + shelf, 1);
    if (m_scratch.width() < width || m_scratch.height() < height) {
        m_scratch = QImage(std::max(width, m_scratch.width()), std::max(height, m_scratch.height()),
                           QImage::Format_RGB32);
    }
    if (m_scratch.isNull()) return false;
    m_scratch.fill(Qt::black);
    {
        QPainter painter(&m_scratch);
        painter.setPen(QColor(255, 255, 255));
        for (const Cell& c : cells)
            painter.drawGlyphRun(QPointF(c.at - c.box.topLeft()), c.run);
    }
    masks->resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        const QRect cell(c.at, c.box.size());
        // Kept from the glyph's origin pixel, so that the glyph at the same place within
        // another pixel takes it too.
        const QPointF origin = c.run.positions().front();
        const QPoint at =
            c.box.topLeft() - QPoint(int(std::floor(origin.x())), int(std::floor(origin.y())));
        if (!ReadMask(m_scratch, cell, cell, at, &(*masks)[i])) return false;
    }
    return true;
}

bool CTextLayer::DrawRuns(const std::vector<QGlyphRun>& runs,
                          const std::vector<const Piece*>& pieces, const QRect& frame,
                          std::vector<GlyphMask>* masks) {
    if (frame.isEmpty()) return false;
    if (m_scratch.width() < frame.width() || m_scratch.height() < frame.height()) {
        m_scratch = QImage(std::max(frame.width(), m_scratch.width()),
                           std::max(frame.height(), m_scratch.height()), QImage::Format_RGB32);
    }
    if (m_scratch.isNull()) return false;
    const QRect inFrame(QPoint(0, 0), frame.size());
    masks->resize(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = *pieces[i];
        const QGlyphRun& run = runs[p.run];
        // In the frame's pixels, where Qt would draw it.
        const QRect box = WithMargin(OutlineBox(run, 0, run.glyphIndexes().size()))
                              .translated(p.origin - frame.topLeft());
        const QRect cut = box & inFrame;
        if (cut.isEmpty()) {
            (*masks)[i] = GlyphMask();
            continue;
        }
        for (int y = cut.top(); y <= cut.bottom(); ++y)
            std::memset(m_scratch.scanLine(y) + size_t(cut.left()) * 4, 0, size_t(cut.width()) * 4);
        {
            QPainter painter(&m_scratch);
            painter.translate(-frame.topLeft());
            painter.setPen(QColor(255, 255, 255));
            painter.drawGlyphRun(QPointF(p.origin), run);
        }
        if (!ReadMask(m_scratch, cut, box, cut.topLeft() + frame.topLeft(), &(*masks)[i]))
            return false;
    }
    // A picture the size of a large face's text is not kept between texts.
    if (m_scratch.sizeInBytes() > (4 << 20)) m_scratch = QImage();
    return true;
}

bool CTextLayer::InkOf(const std::vector<QGlyphRun>& runs, const std::vector<Piece>& pieces,
                       const QRect& frame, CTextInk* ink) {
    std::vector<const Piece*> draw;
    if (!pieces.empty() && pieces.front().glyph < 0) {
        // Whole runs: each drawn now, and kept until the ink is finished.
        for (const Piece& p : pieces)
            draw.push_back(&p);
        if (!DrawRuns(runs, draw, frame, &m_runMasks)) return false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const GlyphMask& m = m_runMasks[i];
            ink->Add(m.bits.data(), m.w, m.h, m.w, m.dx, m.dy, pieces[i].color, pieces[i].clip);
        }
        return true;
    }
    // Glyphs: the masks not in hand are drawn together, each glyph at each place within its
    // pixel once.
    std::vector<const GlyphMask*> masks(pieces.size(), nullptr);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.glyph < 0) return false;
        const auto found = m_glyphs.find(p.key);
        if (found != m_glyphs.end()) {
            masks[i] = &found->second;
        } else {
            draw.push_back(&p);
        }
    }
    if (!draw.empty()) {
        std::sort(draw.begin(), draw.end(),
                  [](const Piece* a, const Piece* b) { return a->key < b->key; });
        draw.erase(std::unique(draw.begin(), draw.end(),
                               [](const Piece* a, const Piece* b) { return a->key == b->key; }),
                   draw.end());
        std::vector<GlyphMask> drawn;
        if (!DrawGlyphs(runs, draw, &drawn)) return false;
        for (size_t i = 0; i < draw.size(); ++i)
            m_glyphs.emplace(draw[i]->key, std::move(drawn[i]));
        for (size_t i = 0; i < pieces.size(); ++i)
            if (!masks[i]) masks[i] = &m_glyphs.find(pieces[i].key)->second;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        const GlyphMask& m = *masks[i];
        ink->Add(m.bits.data(), m.w, m.h, m.w, p.x + m.dx, p.y + m.dy, p.color, p.clip);
    }
    return true;
}

// Which of the two ways Qt blends this face's text, from a line of glyphs that touch one
// another drawn by Qt and by each way over a picture of noise, in both colours of the text: the
// way that gives every pixel as Qt does, and Neither when none does or the line does not tell
// the two apart.
CTextLayer::Blending CTextLayer::Probe() {
    m_rawFont = QRawFont();
    QTextLayout layout(QStringLiteral(u"――ーー〜〜＿＿WWVVAA//ff「漢字」、ｶﾅ。ﾃﾞｯ…！？"), m_font);
    LayOutSingleLine(layout, m_option);
    if (layout.lineCount() != 1) return Blending::Neither;
    const QTextLine line = layout.lineAt(0);
    const int m = Margin() + 2;
    const QPoint origin(m, m);
    const QRect frame(0, 0, int(std::ceil(line.naturalTextWidth())) + 2 * m,
                      int(std::ceil(line.height())) + 2 * m);
    QImage noise(frame.size(), QImage::Format_RGB32);
    uint32_t seed = 0x9E3779B9u;
    for (int y = 0; y < frame.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (seed >> 8);
        }
    }
    QImage qt = noise.copy();
    {
        QPainter painter(&qt);
        painter.setPen(QColor(1, 1, 1));
        line.draw(&painter, QPointF(origin + QPoint(1, 1)));
        painter.setPen(QColor(255, 255, 255));
        line.draw(&painter, QPointF(origin));
    }
    QImage ways[2];
    const Blending tried[2] = {Blending::Glyphs, Blending::Runs};
    for (int i = 0; i < 2; ++i) {
        std::vector<QGlyphRun> runs;
        std::vector<Piece> pieces;
        CTextInk ink;
        if (!Pieces(layout, origin + QPoint(1, 1), kShadow, kNoClip, tried[i], &runs, &pieces) ||
            !Pieces(layout, origin, kWhite, kNoClip, tried[i], &runs, &pieces) ||
            !InkOf(runs, pieces, frame, &ink)) {
            continue;
        }
        ways[i] = noise.copy();
        ink.BlendOver(ways[i].bits(), size_t(ways[i].bytesPerLine()),
                      {0, 0, frame.width(), frame.height()});
    }
    if (ways[0] == ways[1]) return Blending::Neither;
    for (int i = 0; i < 2; ++i)
        if (ways[i] == qt) return tried[i];
    return Blending::Neither;
}

CTextInk* CTextLayer::Ink(const QRect& frame) {
    if (m_inkMade && m_inkFrame == frame) return m_inkValid ? &m_ink : nullptr;
    // The first frame of a face is drawn by Qt: the face is tried at the next one, so that the
    // first frame shown (at start-up, after a change of size) does not wait for it.
    if (m_blending == Blending::Unknown && !m_probeDue) {
        m_probeDue = true;
        return nullptr;
    }
    m_inkMade = true;
    m_inkFrame = frame;
    m_inkValid = false;
    m_ink.Clear();
    m_runMasks.clear();
    // The masks kept stay few: a face's glyphs at a few places within a pixel.
    if (m_glyphs.size() > 8192) m_glyphs.clear();
    if (m_blending == Blending::Unknown) m_blending = Probe();
    if (m_blending == Blending::Neither) return nullptr;
    // Kept between texts for their room.
    std::vector<QGlyphRun>& runs = m_runs;
    std::vector<Piece>& pieces = m_pieces;
    runs.clear();
    pieces.clear();
    // In the order Draw draws, and no further than the frame and Reach, as far as the view lets
    // Draw draw.
    const QRect reach = Reach() & frame;
    auto entry = [&](const Entry& e, const QRect& box, uint32_t color) {
        if (e.viaDrawText) return false;
        if (!e.layout) return true;
        const bool clip = !QRectF(box).contains(QRectF(box.x(), box.y(), e.width, e.height));
        const QRect cut = clip ? box & reach : reach;
        return Pieces(*e.layout, box.topLeft(), color,
                      {cut.left(), cut.top(), cut.right() + 1, cut.bottom() + 1}, m_blending, &runs,
                      &pieces);
    };
    bool ok = true;
    QRect box = ToQRect(m_layout.captionBox);
    for (int i = 0; i < m_captionCount && ok; ++i) {
        ok = entry(m_captions[i], box.translated(1, 1), kShadow) &&
             entry(m_captions[i], box, kWhite);
        box.translate(0, m_layout.captionPitch);
    }
    box = ToQRect(m_layout.textBox);
    for (int i = 0; i < m_lineCount && ok; ++i) {
        ok = entry(m_lines[i], box, kWhite);
        box.translate(0, m_layout.linePitch);
    }
    ok = ok && InkOf(runs, pieces, frame, &m_ink);
    if (!ok) {
        m_ink.Clear();
        return nullptr;
    }
    m_inkValid = true;
    return &m_ink;
}

// ---- the reader's layer ----

namespace {

QString EntryText(const CVelDoc::BacklogEntry& entry) {
    QString text;
    for (size_t i = 0; i < entry.lines.size(); ++i) {
        if (i) text += QChar::LineSeparator;
        text += QString::fromStdString(SjisToUtf8(entry.lines[i]));
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\t') {
            text[i] = u' ';
        } else if (c == u'\n') {
            text[i] = QChar::LineSeparator;
        }
    }
    if (entry.kind == CVelDoc::BacklogEntry::Kind::Choice) text.prepend(QStringLiteral("\u25B6 "));
    return text;
}

}  // namespace

const CReadingLayer::Laid& CReadingLayer::Lay(const CVelDoc::BacklogEntry& entry) {
    std::string key(1, char('0' + int(entry.kind)));
    key += std::to_string(m_fontKey);
    key += '/';
    key += std::to_string(m_area.width());
    for (const std::string& line : entry.lines) {
        key += '\n';
        key += line;
    }
    auto found = m_cache.find(key);
    if (found != m_cache.end()) return found->second;
    Laid& laid = m_cache[key];
    const qreal pitch = qreal(m_font.pixelSize()) * 18 / 16;
    if (entry.kind == CVelDoc::BacklogEntry::Kind::Separator) {
        laid.height = pitch;
        return laid;
    }
    laid.layout = std::make_unique<QTextLayout>(EntryText(entry), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->setCacheEnabled(true);
    qreal y = 0;
    laid.layout->beginLayout();
    for (;;) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(m_area.width());
        line.setPosition(QPointF(0, y));
        y += std::max<qreal>(pitch, line.height());
    }
    laid.layout->endLayout();
    laid.height = std::max<qreal>(y, pitch);
    return laid;
}

void CReadingLayer::Update(const CVelDoc& doc, bool backlog, int w, int h) {
    if (m_fontKey != w || m_font.family().isEmpty()) {
        m_font = PaintedFont(ViewFont(w));
        m_markFont = m_font;
        m_markFont.setPixelSize(std::max(8, w * 12 / 640));
        m_fontKey = w;
        m_cache.clear();
    }
    m_marks.clear();
    if (doc.m_autoMode) m_marks.push_back(QStringLiteral("AUTO"));
    if (doc.m_skipRead) m_marks.push_back(QStringLiteral("SKIP"));
    const int markSize = m_markFont.pixelSize();
    m_markBox = QRect(QPoint(0, h * 6 / 480), QPoint(w - w * 10 / 640, h * 6 / 480 + markSize * 2));

    m_entries.clear();
    if (!backlog) return;
    if (m_cache.size() >= 512) m_cache.clear();  // before any entry points into it
    m_area = QRect(QPoint(w * 40 / 640, h * 24 / 480), QPoint(w - w * 40 / 640, h * 456 / 480));
    const int gap = m_font.pixelSize() / 2;
    int bottom = m_area.bottom() + 1;
    const int newest = int(doc.m_backlog.size()) - 1 - doc.m_backlogScroll;
    for (int i = std::min(newest, int(doc.m_backlog.size()) - 1); i >= 0; --i) {
        const CVelDoc::BacklogEntry& entry = doc.m_backlog[size_t(i)];
        const Laid& laid = Lay(entry);
        const int top = bottom - int(std::ceil(laid.height));
        m_entries.push_back({&laid, entry.kind, top});
        if (top <= m_area.top()) break;
        bottom = top - gap;
    }
}

void CReadingLayer::Draw(QPainter& painter, const QRect& area) const {
    if (Empty()) return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    if (!m_entries.empty() && area.intersects(m_area)) {
        painter.save();
        painter.setClipRect(m_area, Qt::IntersectClip);
        painter.setFont(m_font);
        const QColor page(255, 255, 255), choice(255, 216, 128), rule(160, 160, 160);
        const int margin = Margin();
        for (const Shown& s : m_entries) {
            // Only the entries the area reaches (a tick repaints a small part).
            const QRect box(m_area.left(), s.top, m_area.width(), int(std::ceil(s.laid->height)));
            if (!box.adjusted(-margin, -margin, margin, margin).intersects(area)) continue;
            if (s.kind == CVelDoc::BacklogEntry::Kind::Separator) {
                const int y = s.top + int(s.laid->height / 2);
                painter.fillRect(QRect(m_area.left(), y, m_area.width(), 1), rule);
                continue;
            }
            painter.setPen(s.kind == CVelDoc::BacklogEntry::Kind::Choice ? choice : page);
            for (int i = 0; i < s.laid->layout->lineCount(); ++i)
                s.laid->layout->lineAt(i).draw(&painter, QPointF(m_area.left(), s.top));
        }
        painter.restore();
    }
    if (!m_marks.empty() && area.intersects(m_markBox.adjusted(0, 0, 1, 1))) {
        QString text;
        for (const QString& mark : m_marks) {
            if (!text.isEmpty()) text += QStringLiteral("  ");
            text += mark;
        }
        painter.setFont(m_markFont);
        constexpr int kFlags = Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine;
        painter.setPen(QColor(1, 1, 1));
        painter.drawText(m_markBox.translated(1, 1), kFlags, text);
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(m_markBox, kFlags, text);
    }
    painter.restore();
}
