#include "gfx/TextLayer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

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
        m_fontKey = layout.fontHeight;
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
    e.text = QString::fromStdString(SjisToUtf8(sjis));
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

    e.layout = std::make_unique<QTextLayout>(e.text, m_font);
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(Qt::AlignLeft);
    e.layout->setTextOption(option);
    e.layout->setCacheEnabled(true);
    const qreal lineWidth = singleLine ? qreal(0x01000000) : std::max<qreal>(0, box.width());
    const qreal leading = QFontMetricsF(m_font).leading();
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
