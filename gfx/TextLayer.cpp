#include "gfx/TextLayer.h"

#include <QPainter>
#include <algorithm>

#include "engine/Sjis.h"

namespace {

QRect ToQRect(const VelRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

QFont ViewFont(int clientWidth) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, clientWidth / 40));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

const QString& CTextLayer::Text(Entry& entry, const std::string& sjis) {
    if (!entry.valid || entry.sjis != sjis) {
        entry.sjis = sjis;
        entry.text = QString::fromStdString(SjisToUtf8(sjis));
        entry.valid = true;
    }
    return entry.text;
}

void CTextLayer::DrawCaptions(QPainter& painter, const CVelDoc& doc, const ViewLayout& layout) {
    constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    const QColor shadow(1, 1, 1);
    const QColor white(255, 255, 255);
    QRect box = ToQRect(layout.captionBox);
    const int count = std::min(doc.m_choiceCount, kMaxChoices);
    for (int i = 0; i < count; ++i) {
        const QString& text = Text(m_captions[i], doc.m_choiceTexts[i]);
        painter.setPen(shadow);
        painter.drawText(box.translated(1, 1), kFlags, text);
        painter.setPen(white);
        painter.drawText(box, kFlags, text);
        box.translate(0, layout.captionPitch);
    }
}

void CTextLayer::DrawLines(QPainter& painter, const CVelDoc& doc, const ViewLayout& layout) {
    constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    painter.setPen(QColor(255, 255, 255));
    QRect box = ToQRect(layout.textBox);
    const int count = std::min(doc.m_lineCount, kMaxLines);
    for (int i = 0; i < count; ++i) {
        painter.drawText(box, kFlags, Text(m_lines[i], doc.m_textLines[i]));
        box.translate(0, layout.linePitch);
    }
}
