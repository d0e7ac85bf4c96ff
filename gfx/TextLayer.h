// The text the view writes over the presented picture: the choice captions and the lines of the
// text page, in a proportional Japanese Gothic face.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QStringDecoder>
#include <QTextLayout>
#include <QTextOption>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Sjis.h"
#include "engine/VelDoc.h"
#include "gfx/Compose.h"
#include "gfx/TextInk.h"

class QPainter;

// Whether `face` is one whose text laid out without shaping (QFont::PreferNoShaping) comes out
// as shaped, for the texts ShapingLeavesAlone passes.
bool IsPlainFace(const QRawFont& face);
// Whether `text` in such a face, in one line or in lines that wrap, comes out the same laid out
// without shaping. `known` keeps the answer for each character between calls (one table for
// each face).
bool ShapingLeavesAlone(const QRawFont& face, QStringView text, bool singleLine,
                        std::vector<uint8_t>& known);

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
    // What Draw would blend, as coverage masks taken from Qt's own drawing of the glyphs, for
    // the view to blend over whatever picture lies under the text; made when first asked for
    // after a change. Null where Draw must draw: a text left to drawText, a glyph of another
    // face, a face whose drawing the masks were not found to reproduce exactly, and the first
    // time a face is asked for.
    // `frame` is the client rectangle Draw is to draw in (the view's tile).
    CTextInk* Ink(const QRect& frame);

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

    // How Qt blends the face's text: glyph by glyph (the faces it draws from its glyph cache),
    // run by run (each run's outlines filled together), or neither of the two (not known).
    enum class Blending { Unknown, Glyphs, Runs, Neither };
    // A glyph's coverage, placed from the whole pixel its origin falls in.
    struct GlyphMask {
        int dx = 0, dy = 0, w = 0, h = 0;
        std::vector<uint8_t> bits;
    };
    // Something Qt draws as one: a run of glyphs, or one glyph of it, at client positions.
    struct Piece {
        size_t run;  // in the runs it was made with
        int glyph;   // or -1: the whole run
        uint32_t color;
        CTextInk::Box clip;
        QPoint origin;     // of the layout, in the client
        int x = 0, y = 0;  // the client pixel the glyph's origin falls in
        uint64_t key = 0;  // of the glyph's mask: the glyph and where in that pixel its origin is
    };
    // Adds the pieces of `layout` drawn at `origin` (client pixels) to `pieces`.
    bool Pieces(const QTextLayout& layout, const QPoint& origin, uint32_t color,
                const CTextInk::Box& clip, Blending blending, std::vector<QGlyphRun>* runs,
                std::vector<Piece>* pieces);
    // Adds the pieces' masks to `ink` (used up before the next call): each glyph's mask
    // from those kept or drawn now, each run's drawn now where Qt draws it, in a picture that
    // covers the client rectangle `frame`.
    bool InkOf(const std::vector<QGlyphRun>& runs, const std::vector<Piece>& pieces,
               const QRect& frame, CTextInk* ink);
    // Each glyph drawn alone, white on black, and its coverage read back, placed from the pixel
    // its origin falls in.
    bool DrawGlyphs(const std::vector<QGlyphRun>& runs, const std::vector<const Piece*>& pieces,
                    std::vector<GlyphMask>* masks);
    // Each run drawn alone in a picture covering `frame` as Qt draws it there, and its coverage
    // read back, placed in the client.
    bool DrawRuns(const std::vector<QGlyphRun>& runs, const std::vector<const Piece*>& pieces,
                  const QRect& frame, std::vector<GlyphMask>* masks);
    static bool ReadMask(const QImage& picture, const QRect& cut, const QRect& whole,
                         const QPoint& at, GlyphMask* m);
    Blending Probe();

    QFont m_font;
    QFont m_plainFont;  // m_font, laid out without shaping
    int m_fontKey = 0;  // cell height of m_font
    qreal m_leading = 0;
    bool m_plainFace = false;           // m_font is the face whose shaping changes nothing
    QRawFont m_face;                    // m_font's own face
    std::vector<uint8_t> m_plainChars;  // by UTF-16 unit: 0 not asked yet, 1 yes, 2 no
    QTextOption m_option;               // of every layout
    QStringDecoder m_decoder{SjisCodePage()};
    ViewLayout m_layout;
    int m_captionCount = 0;
    int m_lineCount = 0;
    Entry m_lines[kMaxLines];
    Entry m_captions[kMaxChoices];

    Blending m_blending = Blending::Unknown;  // of m_font
    bool m_probeDue = false;
    QString m_family;    // of m_face
    QRawFont m_rawFont;  // the last of them seen
    std::unordered_map<uint64_t, GlyphMask> m_glyphs;
    std::vector<GlyphMask> m_runMasks;  // of the ink, for faces blended by runs
    std::vector<QGlyphRun> m_runs;
    std::vector<Piece> m_pieces;
    CTextInk m_ink;
    bool m_inkMade = false;
    bool m_inkValid = false;
    QRect m_inkFrame;
    QImage m_scratch;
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
