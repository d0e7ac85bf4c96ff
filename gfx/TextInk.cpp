#include "gfx/TextInk.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "gfx/Cpu.h"

namespace {

// x * a / 255 for two 8-bit channels at once (bits 0-7 and 16-23), rounded as Qt's BYTE_MUL
// rounds: (t + t / 256 + 128) / 256 with t = x * a.
inline uint32_t MulPair(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0x00FF00FFu) * a;
    t = (t + ((t >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8;
    return t & 0x00FF00FFu;
}

inline uint32_t ByteMul(uint32_t x, uint32_t a) {
    return MulPair(x, a) | MulPair(x >> 8, a) << 8;
}

// Where two segments of coverage on a row lie this close, in the same colour, one span takes
// both: a coverage of 0 leaves a pixel as it is.
constexpr int kJoinGap = 16;

#if defined(__SSE2__)
// The same rounding on eight 16-bit lanes (every product fits in 16 bits).
inline __m128i Mul16(__m128i x, __m128i a) {
    const __m128i t = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(128)), 8);
}

// Two pixels (eight 16-bit channels) under coverages `c` (each pixel's coverage in its four
// lanes).
inline __m128i BlendTwo(__m128i d, __m128i c, __m128i color) {
    const __m128i s = Mul16(color, c);
    return _mm_add_epi16(s, Mul16(d, _mm_sub_epi16(_mm_set1_epi16(255), c)));
}
#endif

#if defined(__SSE2__)
// Four pixels under four coverages.
inline __m128i BlendFour(__m128i px, uint32_t four, __m128i color16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cw = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
    const __m128i cp = _mm_unpacklo_epi16(cw, cw);  // c0 c0 c1 c1 c2 c2 c3 c3
    const __m128i lo = BlendTwo(_mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi32(cp, cp), color16);
    const __m128i hi = BlendTwo(_mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi32(cp, cp), color16);
    return _mm_packus_epi16(lo, hi);
}
#endif

#if defined(__SSE2__)
// Four pixels under four coverages, in place.
inline void BlendFourAt(uint32_t* d, uint32_t four, __m128i color16) {
    __m128i* p = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(p, BlendFour(_mm_loadu_si128(p), four, color16));
}

// One to three pixels one at a time, in the low lane.
inline void BlendFew(uint32_t* d, const uint8_t* c, int n, __m128i color16) {
    for (int i = 0; i < n; ++i) {
        const uint32_t one = c[i];
        if (one == 0) continue;
        d[i] = uint32_t(_mm_cvtsi128_si32(BlendFour(_mm_cvtsi32_si128(int(d[i])), one, color16)));
    }
}

void BlendSpanSse2(uint32_t* d, const uint8_t* c, int n, uint32_t color) {
    const __m128i color16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128());
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t four;
        std::memcpy(&four, c + i, 4);
        if (four != 0) BlendFourAt(d + i, four, color16);
    }
    BlendFew(d + i, c + i, n - i, color16);
}

// Eight pixels under eight coverages: the same arithmetic on sixteen 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Mul16x16(__m256i x, __m256i a) {
    const __m256i t = _mm256_mullo_epi16(x, a);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(128)), 8);
}

__attribute__((target("avx2"))) inline __m256i BlendEight(__m256i px, uint64_t eight,
                                                          __m256i color16) {
    // Each pixel's coverage in its four lanes: pixels 0-3 from bytes 0-3, 4-7 from 4-7.
    const __m256i c = _mm256_set1_epi64x(int64_t(eight));
    const __m256i cLo = _mm256_shuffle_epi8(
        c, _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 2, -1, 2, -1, 2,
                            -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1));
    const __m256i cHi = _mm256_shuffle_epi8(
        c, _mm256_setr_epi8(4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1, 6, -1, 6, -1, 6,
                            -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1));
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(px));
    const __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(px, 1));
    const __m256i rLo =
        _mm256_add_epi16(Mul16x16(color16, cLo), Mul16x16(lo, _mm256_sub_epi16(full, cLo)));
    const __m256i rHi =
        _mm256_add_epi16(Mul16x16(color16, cHi), Mul16x16(hi, _mm256_sub_epi16(full, cHi)));
    // The pack works within each half: pixels 0 1 4 5 | 2 3 6 7, put back in order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(rLo, rHi), 0xD8);
}

__attribute__((target("avx2"))) void BlendSpanAvx2(uint32_t* d, const uint8_t* c, int n,
                                                   uint32_t color) {
    const __m256i color16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(int(color)));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, c + i, 8);
        if (eight == 0) continue;
        __m256i* p = reinterpret_cast<__m256i*>(d + i);
        _mm256_storeu_si256(p, BlendEight(_mm256_loadu_si256(p), eight, color16));
    }
    const __m128i color16x4 = _mm256_castsi256_si128(color16);
    if (i + 4 <= n) {
        uint32_t four;
        std::memcpy(&four, c + i, 4);
        if (four != 0) BlendFourAt(d + i, four, color16x4);
        i += 4;
    }
    BlendFew(d + i, c + i, n - i, color16x4);
}
#endif

void BlendSpan(uint32_t* d, const uint8_t* c, int n, uint32_t color) {
#if defined(__SSE2__)
    if (CpuHasAvx2()) {
        BlendSpanAvx2(d, c, n, color);
    } else {
        BlendSpanSse2(d, c, n, color);
    }
#else
    for (int i = 0; i < n; ++i)
        if (c[i]) d[i] = CTextInk::BlendPixel(d[i], color, c[i]);
#endif
}

// A mask's rows, w x h, under `color`: d and c step by their strides. A row of four pixels or
// more ends with a block that overlaps the one before it, blended from the pixels as they were
// before that block was written: a pixel blended from the same value under the same coverage
// comes out the same, whichever store is last.
#if defined(__SSE2__)
void BlendRectSse2(uint8_t* d, size_t stride, const uint8_t* c, size_t cstride, int w, int h,
                   uint32_t color) {
    const __m128i color16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128());
    for (int y = 0; y < h; ++y, d += stride, c += cstride) {
        uint32_t* row = reinterpret_cast<uint32_t*>(d);
        if (w < 4) {
            BlendFew(row, c, w, color16);
            continue;
        }
        uint32_t lastFour;
        std::memcpy(&lastFour, c + w - 4, 4);
        __m128i* const lastAt = reinterpret_cast<__m128i*>(row + w - 4);
        const __m128i last = BlendFour(_mm_loadu_si128(lastAt), lastFour, color16);
        for (int i = 0; i + 4 < w; i += 4) {
            uint32_t four;
            std::memcpy(&four, c + i, 4);
            if (four != 0) BlendFourAt(row + i, four, color16);
        }
        if (lastFour != 0) _mm_storeu_si128(lastAt, last);
    }
}

__attribute__((target("avx2"))) void BlendRectAvx2(uint8_t* d, size_t stride, const uint8_t* c,
                                                   size_t cstride, int w, int h, uint32_t color) {
    if (w < 8) {
        BlendRectSse2(d, stride, c, cstride, w, h, color);
        return;
    }
    const __m256i color16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(int(color)));
    for (int y = 0; y < h; ++y, d += stride, c += cstride) {
        uint32_t* row = reinterpret_cast<uint32_t*>(d);
        uint64_t lastEight;
        std::memcpy(&lastEight, c + w - 8, 8);
        __m256i* const lastAt = reinterpret_cast<__m256i*>(row + w - 8);
        const __m256i last = BlendEight(_mm256_loadu_si256(lastAt), lastEight, color16);
        for (int i = 0; i + 8 < w; i += 8) {
            uint64_t eight;
            std::memcpy(&eight, c + i, 8);
            if (eight == 0) continue;
            __m256i* p = reinterpret_cast<__m256i*>(row + i);
            _mm256_storeu_si256(p, BlendEight(_mm256_loadu_si256(p), eight, color16));
        }
        if (lastEight != 0) _mm256_storeu_si256(lastAt, last);
    }
}
#endif

void BlendRect(uint8_t* d, size_t stride, const uint8_t* c, size_t cstride, int w, int h,
               uint32_t color) {
#if defined(__SSE2__)
    if (CpuHasAvx2()) {
        BlendRectAvx2(d, stride, c, cstride, w, h, color);
    } else {
        BlendRectSse2(d, stride, c, cstride, w, h, color);
    }
#else
    for (int y = 0; y < h; ++y, d += stride, c += cstride)
        BlendSpan(reinterpret_cast<uint32_t*>(d), c, w, color);
#endif
}

}  // namespace

uint32_t CTextInk::BlendPixel(uint32_t dst, uint32_t color, int coverage) {
    const uint32_t s = ByteMul(color, uint32_t(coverage));
    return s + ByteMul(dst, 255u - (s >> 24));
}

void CTextInk::Clear() {
    m_masks.clear();
    m_finished = false;
    m_top = 0;
    m_rowStart.clear();
    m_rowFrom.clear();
    m_rowTo.clear();
    m_spans.clear();
    m_used = 0;
}

void CTextInk::Add(const uint8_t* mask, int w, int h, int stride, int x, int y, uint32_t color,
                   const Box& clip) {
    // Only the part inside the clip is kept.
    const int left = std::max(x, clip.left), right = std::min(x + w, clip.right);
    const int top = std::max(y, clip.top), bottom = std::min(y + h, clip.bottom);
    if (left >= right || top >= bottom) return;
    m_masks.push_back({mask + size_t(top - y) * size_t(stride) + size_t(left - x), right - left,
                       bottom - top, stride, left, top, color});
    m_finished = false;
}

void CTextInk::BlendOver(uint8_t* bits, size_t stride, const Box& area) const {
    for (const Mask& m : m_masks) {
        const int left = std::max(m.x, area.left), right = std::min(m.x + m.w, area.right);
        const int top = std::max(m.y, area.top), bottom = std::min(m.y + m.h, area.bottom);
        if (left >= right || top >= bottom) continue;
        BlendRect(bits + size_t(top - area.top) * stride + size_t(left - area.left) * 4, stride,
                  m.bits + size_t(top - m.y) * size_t(m.stride) + size_t(left - m.x),
                  size_t(m.stride), right - left, bottom - top, m.color);
    }
}

void CTextInk::Finish() {
    if (m_finished) return;
    m_finished = true;
    m_rowStart.clear();
    m_rowFrom.clear();
    m_rowTo.clear();
    m_spans.clear();
    m_used = 0;
    if (m_masks.empty()) return;
    int top = INT_MAX, bottom = INT_MIN;
    size_t most = 0;  // coverage bytes the spans can take, gaps included
    for (const Mask& m : m_masks) {
        top = std::min(top, m.y);
        bottom = std::max(bottom, m.y + m.h);
        most += size_t(m.w + kJoinGap) * size_t(m.h);
    }
    m_top = top;
    const size_t rows = size_t(bottom - top);
    // The masks on each row, in the order they were added (a counting sort by row).
    m_sortStart.assign(rows + 1, 0);
    uint32_t* start = m_sortStart.data();
    for (const Mask& m : m_masks)
        for (int y = m.y; y < m.y + m.h; ++y)
            ++start[y - top + 1];
    for (size_t r = 0; r < rows; ++r)
        start[r + 1] += start[r];
    if (m_sortRows.size() < start[rows]) m_sortRows.resize(start[rows]);
    uint32_t* onRow = m_sortRows.data();
    m_sortFill.assign(m_sortStart.begin(), m_sortStart.end() - 1);
    uint32_t* fill = m_sortFill.data();
    for (size_t i = 0; i < m_masks.size(); ++i) {
        const Mask& m = m_masks[i];
        for (int y = m.y; y < m.y + m.h; ++y)
            onRow[fill[y - top]++] = uint32_t(i);
    }
    // Each row's segments in order; one that starts at or after the end of the span before it,
    // in its colour, joins that span (its pixels meet none of that span's), so that the order
    // in which any one pixel takes its coverages stays the order of the masks.
    if (m_coverage.size() < most) m_coverage.resize(most);
    uint8_t* pool = m_coverage.data();
    size_t used = 0;
    m_rowStart.resize(rows + 1);
    m_rowFrom.resize(rows);
    m_rowTo.resize(rows);
    for (size_t r = 0; r < rows; ++r) {
        m_rowStart[r] = uint32_t(m_spans.size());
        const size_t first = m_spans.size();
        const int y = top + int(r);
        int from = INT_MAX, to = INT_MIN;
        for (uint32_t k = start[r]; k < start[r + 1]; ++k) {
            const Mask& m = m_masks[onRow[k]];
            const uint8_t* c = m.bits + size_t(y - m.y) * size_t(m.stride);
            from = std::min(from, m.x);
            to = std::max(to, m.x + m.w);
            if (m_spans.size() > first) {
                Span& last = m_spans.back();
                const int end = last.x + last.n;
                if (last.color == m.color && m.x >= end && m.x - end <= kJoinGap) {
                    std::memset(pool + used, 0, size_t(m.x - end));
                    used += size_t(m.x - end);
                    std::memcpy(pool + used, c, size_t(m.w));
                    used += size_t(m.w);
                    last.n = m.x + m.w - last.x;
                    continue;
                }
            }
            m_spans.push_back({m.x, m.w, m.color, uint32_t(used)});
            std::memcpy(pool + used, c, size_t(m.w));
            used += size_t(m.w);
        }
        m_rowFrom[r] = from < to ? from : 0;
        m_rowTo[r] = from < to ? to : 0;
    }
    m_rowStart[rows] = uint32_t(m_spans.size());
    m_used = used;
}

bool CTextInk::Covers(int y, int* x0, int* x1) const {
    if (y < m_top || y >= m_top + int(m_rowFrom.size())) return false;
    *x0 = m_rowFrom[size_t(y - m_top)];
    *x1 = m_rowTo[size_t(y - m_top)];
    return *x0 < *x1;
}

void CTextInk::BlendRow(int y, uint32_t* row, int x0, int x1) const {
    if (y < m_top || y >= m_top + int(m_rowFrom.size())) return;
    const size_t r = size_t(y - m_top);
    for (uint32_t k = m_rowStart[r]; k < m_rowStart[r + 1]; ++k) {
        const Span& s = m_spans[k];
        const int a = std::max(s.x, x0), b = std::min(s.x + s.n, x1);
        if (a >= b) continue;
        BlendSpan(row + (a - x0), m_coverage.data() + s.at + (a - s.x), b - a, s.color);
    }
}
