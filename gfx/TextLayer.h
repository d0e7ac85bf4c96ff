// The text the view writes over the presented picture: the choice captions and the lines of the
// text page, in a proportional Japanese Gothic face.
#pragma once

#include <QFont>
#include <QString>
#include <string>

#include "engine/VelDoc.h"
#include "gfx/Compose.h"

class QPainter;

// The text font for a client area `clientWidth` wide: cell height clientWidth / 40, regular
// weight.
QFont ViewFont(int clientWidth);

class CTextLayer {
  public:
    // Each caption in a single line, shadowed one pixel right and down, clipped to its box.
    void DrawCaptions(QPainter& painter, const CVelDoc& doc, const ViewLayout& layout);
    // Each line word-wrapped in a box of the text box's height, one pitch below the last; a
    // wrapped line runs on over the next line's place.
    void DrawLines(QPainter& painter, const CVelDoc& doc, const ViewLayout& layout);

  private:
    // The Unicode form of a Shift-JIS text, converted again only when the text changes.
    struct Entry {
        bool valid = false;
        std::string sjis;
        QString text;
    };
    static const QString& Text(Entry& entry, const std::string& sjis);

    Entry m_lines[kMaxLines];
    Entry m_captions[kMaxChoices];
};
