// The pixel operations on 640 x 480 screen buffers: copies, the interlaced transition step, the
// colour-keyed blit with its dissolve level, the small-character cell and the window boxes.
//
// Every frame runs through these, so they work on whole rows: block copies, word-wide arithmetic
// and, for the keyed copy, 16 pixels at a time where SSE2 is there.
#include <algorithm>
#include <cstring>

#include "gfx/Dib.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const int g_chibiFirstCell[7] = {0, 3, 8, 13, 16, 21, 25};
const int g_chibiCellCount[7] = {3, 5, 5, 3, 5, 4, 4};

namespace {

constexpr int kChibiSize = 36;
constexpr int kChibiCells = 29;
constexpr size_t kChibiCellBytes = size_t(kChibiSize) * kChibiSize * 3;  // 3888
constexpr size_t kChibiTarget = 92 * size_t(kScreenStride) + 6 * 3;      // pixel (6, 387)

#if defined(__SSE2__)
// The 16 bytes that begin k bytes into the pair (a, b).
template <int k>
inline __m128i Ahead(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_srli_si128(a, k), _mm_slli_si128(b, 16 - k));
}
// The 16 bytes that begin k bytes before b, continuing from the end of a.
template <int k>
inline __m128i Behind(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_slli_si128(b, k), _mm_srli_si128(a, 16 - k));
}
#endif

// Copies the non-black pixels of one row of `n` pixels.
inline void KeyedRow(uint8_t* __restrict d, const uint8_t* __restrict s, int n) {
    int i = 0;
#if defined(__SSE2__)
    // 16 pixels are 48 bytes, three registers. A byte is copied when any byte of its pixel is
    // non-zero: the flags of each pixel are gathered onto its first byte, then spread back over
    // its three bytes.
    const __m128i start0 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i start1 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i start2 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(-1);
    for (; i + 16 <= n; i += 16) {
        const uint8_t* sp = s + 3 * i;
        uint8_t* dp = d + 3 * i;
        __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp));
        __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 16));
        __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 32));
        __m128i n0 = _mm_xor_si128(_mm_cmpeq_epi8(a0, zero), ones);
        __m128i n1 = _mm_xor_si128(_mm_cmpeq_epi8(a1, zero), ones);
        __m128i n2 = _mm_xor_si128(_mm_cmpeq_epi8(a2, zero), ones);
        __m128i g0 = _mm_and_si128(
            _mm_or_si128(n0, _mm_or_si128(Ahead<1>(n0, n1), Ahead<2>(n0, n1))), start0);
        __m128i g1 = _mm_and_si128(
            _mm_or_si128(n1, _mm_or_si128(Ahead<1>(n1, n2), Ahead<2>(n1, n2))), start1);
        __m128i g2 = _mm_and_si128(
            _mm_or_si128(n2, _mm_or_si128(Ahead<1>(n2, zero), Ahead<2>(n2, zero))), start2);
        __m128i m0 = _mm_or_si128(g0, _mm_or_si128(Behind<1>(zero, g0), Behind<2>(zero, g0)));
        __m128i m1 = _mm_or_si128(g1, _mm_or_si128(Behind<1>(g0, g1), Behind<2>(g0, g1)));
        __m128i m2 = _mm_or_si128(g2, _mm_or_si128(Behind<1>(g1, g2), Behind<2>(g1, g2)));
        __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
        __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + 16));
        __m128i d2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp),
                         _mm_or_si128(_mm_and_si128(m0, a0), _mm_andnot_si128(m0, d0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + 16),
                         _mm_or_si128(_mm_and_si128(m1, a1), _mm_andnot_si128(m1, d1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + 32),
                         _mm_or_si128(_mm_and_si128(m2, a2), _mm_andnot_si128(m2, d2)));
    }
#endif
    for (; i < n; ++i) {
        const uint8_t b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
        if (b | g | r) {
            d[3 * i] = b;
            d[3 * i + 1] = g;
            d[3 * i + 2] = r;
        }
    }
}

// The same, drawing only the pixels whose running number leaves a remainder below `level` (1..4)
// when divided by 5; `phase` is that remainder for the first pixel.
inline void DissolveRow(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int phase,
                        int level) {
    for (int i = 0; i < n; ++i) {
        const uint8_t b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
        if ((b | g | r) && phase < level) {
            d[3 * i] = b;
            d[3 * i + 1] = g;
            d[3 * i + 2] = r;
        }
        if (++phase == 5) phase = 0;
    }
}

// The part of a box of the view that lies in the buffer: whole groups of four pixels, starting
// at x rounded down to a multiple of 4, on the lines y - 1 .. y + h - 2.
struct BoxSpan {
    int firstRow = 0;  // storage row of the lowest line
    int rows = 0;
    size_t firstByte = 0;
    size_t bytes = 0;  // per row, a multiple of 12
};

BoxSpan ClipBox(int x, int y, int w, int h) {
    int64_t left = int64_t(x) & ~int64_t(3);
    int64_t right = left + int64_t(w / 4) * 4;
    int64_t top = int64_t(y) - 1;
    int64_t bottom = top + h;  // one past the last line
    left = std::max<int64_t>(left, 0);
    right = std::min<int64_t>(right, kScreenWidth);
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, kScreenHeight);
    BoxSpan span;
    if (left >= right || top >= bottom) return span;
    span.firstRow = int(kScreenHeight - bottom);
    span.rows = int(bottom - top);
    span.firstByte = size_t(left) * 3;
    span.bytes = size_t(right - left) * 3;
    return span;
}

}  // namespace

void CDib::CopyTo(uint8_t* dest, int n) const {
    if (!m_bLoaded || n <= 0) return;
    std::memcpy(dest, m_pBits, std::min(size_t(n), PixelBytes()));
}

void CDib::CopyFrom(const uint8_t* src, int n) {
    if (!m_bLoaded || n <= 0) return;
    std::memcpy(m_pBits, src, std::min(size_t(n), PixelBytes()));
}

void CDib::CopyInterlaced(const uint8_t* src, int /*n*/, int step) {
    if (!m_bLoaded || Width() != kScreenWidth || Height() != kScreenHeight) return;
    if (step < 0 || step >= 4) return;
    for (int row = step; row < kScreenHeight; row += 4) {
        std::memcpy(m_pBits + size_t(row) * kScreenStride, src + size_t(row) * kScreenStride,
                    kScreenStride);
    }
}

void CDib::BlitKeyed(uint8_t* dest, int x, int y, int level) const {
    if (!m_bLoaded || level <= 0) return;
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0 || PixelBytes() < size_t(w) * 3 * size_t(h)) return;

    // Source row j (0 = the bottom one) lands on storage row firstRow + j. Only the part inside
    // the buffer is drawn; the running pixel numbers stay those of the whole picture.
    const int64_t firstRow = int64_t(kScreenHeight) - y - h;
    const int64_t j0 = std::max<int64_t>(0, -firstRow);
    const int64_t j1 = std::min<int64_t>(h, kScreenHeight - firstRow);
    const int64_t i0 = std::max<int64_t>(0, -int64_t(x));
    const int64_t i1 = std::min<int64_t>(w, int64_t(kScreenWidth) - x);
    if (j0 >= j1 || i0 >= i1) return;

    const size_t srcStride = size_t(w) * 3;
    const int cols = int(i1 - i0);
    const uint8_t* src = m_pBits + size_t(j0) * srcStride + size_t(i0) * 3;
    uint8_t* dst = dest + size_t(firstRow + j0) * kScreenStride + size_t(x + i0) * 3;
    if (level >= 5) {
        for (int64_t j = j0; j < j1; ++j, src += srcStride, dst += kScreenStride) {
            KeyedRow(dst, src, cols);
        }
        return;
    }
    int phase = int((j0 * w + i0) % 5);
    const int rowStep = w % 5;
    for (int64_t j = j0; j < j1; ++j, src += srcStride, dst += kScreenStride) {
        DissolveRow(dst, src, cols, phase, level);
        phase = (phase + rowStep) % 5;
    }
}

int ChibiCellIndex(int tick, int sequence) {
    if (sequence < 0 || sequence > 6) return -1;
    uint32_t half = uint32_t(tick / 2);
    return g_chibiFirstCell[sequence] + int(half % uint32_t(g_chibiCellCount[sequence]));
}

void CDib::DrawChibiCell(uint8_t* dest, int tick, int sequence) const {
    const int cell = ChibiCellIndex(tick, sequence);
    if (cell < 0 || !m_bLoaded || Width() != kChibiSize || Height() != kChibiSize * kChibiCells) {
        return;
    }
    const uint8_t* src = m_pBits + size_t(kChibiCells - 1 - cell) * kChibiCellBytes;
    uint8_t* dst = dest + kChibiTarget;
    for (int row = 0; row < kChibiSize; ++row) {
        KeyedRow(dst, src, kChibiSize);
        src += kChibiSize * 3;
        dst += kScreenStride;
    }
}

void DimBox(uint8_t* pixels, int x, int y, int w, int h) {
    const BoxSpan span = ClipBox(x, y, w, h);
    uint8_t* row = pixels + size_t(span.firstRow) * kScreenStride + span.firstByte;
    for (int r = 0; r < span.rows; ++r, row += kScreenStride) {
        // Four pixels are three 32-bit words; a quarter of each byte is the byte shifted right
        // by 2 with the bits that crossed from its neighbour masked off.
        for (size_t at = 0; at < span.bytes; at += 4) {
            uint32_t word;
            std::memcpy(&word, row + at, 4);
            word = (word >> 2) & 0x3F3F3F3Fu;
            std::memcpy(row + at, &word, 4);
        }
    }
}

void HighlightBox(uint8_t* pixels, int x, int y, int w, int h) {
    // Four pixels of blue 160, green 128, red 128.
    static constexpr uint8_t kGroup[12] = {160, 128, 128, 160, 128, 128,
                                           160, 128, 128, 160, 128, 128};
    const BoxSpan span = ClipBox(x, y, w, h);
    uint8_t* row = pixels + size_t(span.firstRow) * kScreenStride + span.firstByte;
    for (int r = 0; r < span.rows; ++r, row += kScreenStride) {
        for (size_t at = 0; at < span.bytes; at += sizeof kGroup) {
            std::memcpy(row + at, kGroup, sizeof kGroup);
        }
    }
}
