// The text the view writes over the presented picture: the choice captions and the lines of the
// text page, in a proportional Japanese Gothic face.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/VelDoc.h"
#include "gfx/Compose.h"

class QPainter;

// The text font for a client area `clientWidth` wide: cell height clientWidth / 40, regular
// weight.
QFont ViewFont(int clientWidth);
// The same face at a cell height of `cellHeight` (ViewLayout::fontHeight).
QFont ViewFontOfHeight(int cellHeight);

// Lays each caption and line out once, when it, the font or its box changes, and draws the
// layouts on every paint. What it draws is what QPainter::drawText draws for the same text, box
// and flags: the same line breaks and positions, the same clipping to the box.
class CTextLayer {
  public:
    // Takes the captions (when `captions`) and the lines of the page (when `lines`) of the
    // document for a client area laid out as `layout`, written in the face of
    // ViewFontOfHeight(layout.fontHeight). Returns whether anything to draw changed.
    bool Update(const CVelDoc& doc, bool captions, bool lines, const ViewLayout& layout);
    // Where the text can leave ink (empty when there is none): its boxes, the captions' shadows
    // and a margin for glyphs that reach past a box they are not clipped to.
    QRect Reach() const;
    // Draws what the last Update took: each caption in a single line, shadowed one pixel right
    // and down, clipped to its box; then each line word-wrapped in a box of the text box's
    // height, one pitch below the last, so that a wrapped line runs on over the next line's
    // place. Texts that cannot reach `area` are passed over.
    void Draw(QPainter& painter, const QRect& area) const;
    // For each client row of `rect`, the client columns [from, to) that Draw can change there
    // (from == to: none), from the layouts' lines: each line's extent, widened by the margin Reach
    // allows for glyphs, and cut to its box where the box clips it.
    void InkRows(const QRect& rect, std::vector<int>* from, std::vector<int>* to) const;

  private:
    struct Entry {
        std::string sjis;
        bool valid = false;
        int fontKey = 0;
        QSize box;
        bool singleLine = false;
        QString text;  // as drawText would lay it out
        bool viaDrawText = false;
        std::unique_ptr<QTextLayout> layout;
        qreal width = 0, height = 0;
    };
    bool Take(Entry& entry, const std::string& sjis, const QSize& box, bool singleLine);
    void DrawEntry(QPainter& painter, const Entry& entry, const QRect& box, int flags) const;

    int Margin() const { return m_font.pixelSize() / 4 + 2; }

    QFont m_font;
    int m_fontKey = 0;  // cell height of m_font
    ViewLayout m_layout;
    int m_captionCount = 0;
    int m_lineCount = 0;
    Entry m_lines[kMaxLines];
    Entry m_captions[kMaxChoices];
};

// What the view writes over the frame for the reader: the backlog, newest page at the bottom, over
// the darkened frame; and the marks of auto mode and of the skip of read text in the top right
// corner. Nothing while none of them is on.
class CReadingLayer {
  public:
    // Takes the backlog (when `backlog`) and the marks of the document for a client area of
    // w x h.
    void Update(const CVelDoc& doc, bool backlog, int w, int h);
    bool Empty() const { return m_entries.empty() && m_marks.empty(); }
    void Draw(QPainter& painter, const QRect& area) const;

  private:
    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0;
    };
    const Laid& Lay(const CVelDoc::BacklogEntry& entry);
    int Margin() const { return m_font.pixelSize() / 4 + 2; }

    QFont m_font;
    QFont m_markFont;
    int m_fontKey = 0;
    QRect m_area;  // where the backlog's text goes
    struct Shown {
        const Laid* laid;
        CVelDoc::BacklogEntry::Kind kind;
        int top;
    };
    std::vector<Shown> m_entries;  // from the bottom up
    std::vector<QString> m_marks;
    QRect m_markBox;
    std::unordered_map<std::string, Laid> m_cache;
};
