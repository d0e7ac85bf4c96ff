// Text laid over a picture as coverage masks, blended the way Qt's raster engine blends
// antialiased text in one solid colour on a 32-bit picture: each mask pixel of coverage c turns
// the pixel d under it into s + d * (255 - alpha(s)) / 255 with s = colour * c / 255, both
// products rounded as Qt rounds them, mask after mask in the order they were added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CTextInk {
  public:
    // Where a mask may leave ink (client pixels, right and bottom edges outside).
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    void Clear();
    // Adds a w x h mask of coverage bytes (rows `stride` bytes apart) whose top-left pixel lies
    // on client pixel (x, y), in the opaque colour `color` (0xFFRRGGBB), cut to `clip`. The mask
    // must stay where it is while the ink is used. Masks added later are blended over earlier
    // ones.
    void Add(const uint8_t* mask, int w, int h, int stride, int x, int y, uint32_t color,
             const Box& clip);
    bool Empty() const { return m_masks.empty(); }

    // Blends the text over the part `area` of a client picture of 32-bit pixels whose rows are
    // `stride` bytes apart; `bits` is area's top-left pixel.
    void BlendOver(uint8_t* bits, size_t stride, const Box& area) const;

    // The same row by row, for a picture written a row at a time: Finish sorts the masks' rows
    // (once after the last Add), then Covers and BlendRow may be asked.
    void Finish();
    // Whether the text changes client row y, and if so the columns [*x0, *x1) it can change.
    bool Covers(int y, int* x0, int* x1) const;
    // Blends the text over the part [x0, x1) of client row y; row[0] is client column x0.
    void BlendRow(int y, uint32_t* row, int x0, int x1) const;

    // One pixel, as Qt blends it: the reference the row blending is held to.
    static uint32_t BlendPixel(uint32_t dst, uint32_t color, int coverage);

  private:
    struct Mask {
        const uint8_t* bits;
        int w, h, stride, x, y;
        uint32_t color;
    };
    // A run of coverage on one row: `n` pixels from client column x.
    struct Span {
        int x, n;
        uint32_t color;
        uint32_t at;  // into m_coverage
    };
    std::vector<Mask> m_masks;
    bool m_finished = false;
    int m_top = 0;
    std::vector<uint32_t> m_rowStart;  // per row from m_top, into m_spans; one more at the end
    std::vector<int> m_rowFrom, m_rowTo;
    std::vector<Span> m_spans;
    // The spans' coverage, m_used bytes of it (the rest kept for the next Finish), and the
    // sorting's room.
    std::vector<uint8_t> m_coverage;
    size_t m_used = 0;
    std::vector<uint32_t> m_sortStart, m_sortRows, m_sortFill;
};
