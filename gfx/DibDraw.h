// Presenting a picture in Qt: its bottom-up blue-green-red rows become top-down 32-bit rows,
// stretched to the client area by nearest neighbour.
#pragma once

#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

// Where each column and row of a w x h client area takes its pixel from in a 640 x 480 picture.
// The choice is the one Qt's nearest-neighbour stretch of the whole picture over the whole area
// makes (16.16 fixed-point steps from the first pixel centre), so that the view looks exactly as
// it does when Qt stretches it.
class CPresentMap {
  public:
    void Set(int w, int h);
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    // Picture row (0 = top) shown on client row y, and picture column on client column x.
    int SourceRow(int y) const { return m_row[size_t(y)]; }
    int SourceColumn(int x) const { return m_col[size_t(x)]; }
    // The picture column of every client column, Columns() of them.
    const int* SourceColumns() const { return m_col.data(); }
    // Client columns and rows the stretch covers, from 0 (Qt may leave the last one out).
    int Columns() const { return int(m_col.size()); }
    int Rows() const { return int(m_row.size()); }
    // Each picture column shown on exactly this many neighbouring client columns, or 0.
    int ColumnFactor() const { return m_factor; }

    // A client row being put together, and the part of one an overlay is blended over.
    std::vector<uint32_t> m_rowBuffer;
    std::vector<uint32_t> m_blendBuffer;

  private:
    int m_w = -1, m_h = -1;
    std::vector<int> m_col, m_row;
    int m_factor = 0;
};

// Rows finished elsewhere (the picture with something drawn over it), taken instead of the
// stretched picture where they differ from it.
class CPresentOverlay {
  public:
    virtual ~CPresentOverlay() = default;
    // Whether client row y differs from the picture, and if so the columns [*x0, *x1) it differs
    // in.
    virtual bool Covers(int y, int* x0, int* x1) const = 0;
    // Client row y as it is to be shown, from client column x on, for x in [First(), Last()).
    virtual const uint32_t* Row(int y, int x) const = 0;
    virtual int First() const = 0;
    virtual int Last() const = 0;
    // Whether the overlay is laid over the stretched rows by Blend instead (then Row, First
    // and Last are not asked).
    virtual bool Blends() const { return false; }
    // Lays the overlay over the part [x0, x1) of client row y; row[0] is client column x0.
    virtual void Blend(int /*y*/, uint32_t* /*row*/, int /*x0*/, int /*x1*/) const {}
};

// Writes the part `rect` of a 640 x 480 picture stretched over the client area, with `overlay`
// (when given) over it: `bits` are the picture's bottom-up 24-bit rows; client pixel (x, y) goes
// to out + (y - rect.top()) * stride + (x - rect.left()) * 4 as 0xFFRRGGBB (QImage::Format_RGB32).
// Only what the stretch covers is written.
void PresentRect(const uint8_t* bits, CPresentMap& map, const QRect& rect, uint8_t* out,
                 size_t stride, const CPresentOverlay* overlay = nullptr);
// Whether PresentRect writes `rect` past the caches (then what goes over the rows is best laid
// over them as they are written).
bool PresentStreams(const QRect& rect);
// Fills w x h pixels from `out` (rows `stride` bytes apart) with opaque black, 0xFF000000, as
// QPainter::fillRect with Qt::black does on a 32-bit picture; past the caches when `stream`.
void FillBlack(uint8_t* out, size_t stride, int w, int h, bool stream);
