// The pixel operations on 640 x 480 screen buffers: copies, the interlaced transition step, the
// colour-keyed blit with its dissolve level, the small-character cell and the window boxes.
//
// Every frame runs through these, so they work on whole rows: block copies, 16 bytes at a time
// where SSE2 is there, and for pictures with runs of non-black pixels found at load time, whole
// runs copied without a test per pixel.
#include <algorithm>
#include <cstring>

#include "gfx/Cpu.h"
#include "gfx/Dib.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

const int g_chibiFirstCell[7] = {0, 3, 8, 13, 16, 21, 25};
const int g_chibiCellCount[7] = {3, 5, 5, 3, 5, 4, 4};

namespace {

constexpr int kChibiSize = 36;
constexpr int kChibiCells = 29;
constexpr size_t kChibiCellBytes = size_t(kChibiSize) * kChibiSize * 3;  // 3888
constexpr int kChibiX = 6, kChibiY = 352;
constexpr size_t kChibiTarget = 92 * size_t(kScreenStride) + 6 * 3;  // pixel (6, 387)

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

#if defined(__SSE2__)
// The keyed copy's choice of bytes for 16 pixels (48 bytes, three registers): 0xFF over the three
// bytes of each pixel that has a non-zero byte. The flags of each pixel are gathered onto its
// first byte, then spread back over its three bytes.
inline void KeyMask(__m128i a0, __m128i a1, __m128i a2, __m128i* m0, __m128i* m1, __m128i* m2) {
    const __m128i start0 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i start1 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i start2 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(-1);
    __m128i n0 = _mm_xor_si128(_mm_cmpeq_epi8(a0, zero), ones);
    __m128i n1 = _mm_xor_si128(_mm_cmpeq_epi8(a1, zero), ones);
    __m128i n2 = _mm_xor_si128(_mm_cmpeq_epi8(a2, zero), ones);
    __m128i g0 =
        _mm_and_si128(_mm_or_si128(n0, _mm_or_si128(Ahead<1>(n0, n1), Ahead<2>(n0, n1))), start0);
    __m128i g1 =
        _mm_and_si128(_mm_or_si128(n1, _mm_or_si128(Ahead<1>(n1, n2), Ahead<2>(n1, n2))), start1);
    __m128i g2 = _mm_and_si128(
        _mm_or_si128(n2, _mm_or_si128(Ahead<1>(n2, zero), Ahead<2>(n2, zero))), start2);
    *m0 = _mm_or_si128(g0, _mm_or_si128(Behind<1>(zero, g0), Behind<2>(zero, g0)));
    *m1 = _mm_or_si128(g1, _mm_or_si128(Behind<1>(g0, g1), Behind<2>(g0, g1)));
    *m2 = _mm_or_si128(g2, _mm_or_si128(Behind<1>(g1, g2), Behind<2>(g1, g2)));
}

// The dissolve's choice for 32 pixels (96 bytes): for level L (1..4) and the remainder p of the
// first pixel's running number, 0xFF over the pixels whose remainder is below L. The first 48
// bytes are the choice for 16 pixels; the next 16 pixels start at remainder p + 1, the next 32 at
// p + 2.
struct DissolveMasks {
    alignas(32) uint8_t bytes[4][5][96];
};
constexpr DissolveMasks MakeDissolveMasks() {
    DissolveMasks m{};
    for (int level = 1; level <= 4; ++level)
        for (int phase = 0; phase < 5; ++phase)
            for (int i = 0; i < 96; ++i)
                m.bytes[level - 1][phase][i] = (phase + i / 3) % 5 < level ? 0xFF : 0;
    return m;
}
constexpr DissolveMasks kDissolve = MakeDissolveMasks();

// The 48 bytes at d become a0..a2 where m0..m2 are set.
inline void Select48(uint8_t* d, __m128i a0, __m128i a1, __m128i a2, __m128i m0, __m128i m1,
                     __m128i m2) {
    __m128i* dv = reinterpret_cast<__m128i*>(d);
    const __m128i d0 = _mm_loadu_si128(dv), d1 = _mm_loadu_si128(dv + 1),
                  d2 = _mm_loadu_si128(dv + 2);
    _mm_storeu_si128(dv, _mm_or_si128(_mm_and_si128(m0, a0), _mm_andnot_si128(m0, d0)));
    _mm_storeu_si128(dv + 1, _mm_or_si128(_mm_and_si128(m1, a1), _mm_andnot_si128(m1, d1)));
    _mm_storeu_si128(dv + 2, _mm_or_si128(_mm_and_si128(m2, a2), _mm_andnot_si128(m2, d2)));
}
inline void Select48(uint8_t* d, const uint8_t* s, __m128i m0, __m128i m1, __m128i m2) {
    const __m128i* sv = reinterpret_cast<const __m128i*>(s);
    Select48(d, _mm_loadu_si128(sv), _mm_loadu_si128(sv + 1), _mm_loadu_si128(sv + 2), m0, m1, m2);
}

inline const __m128i* DissolveMask(int level, int phase) {
    return reinterpret_cast<const __m128i*>(kDissolve.bytes[level - 1][phase]);
}
#endif

inline void CopyPixel(uint8_t* d, const uint8_t* s) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// Copies the non-black pixels of one row of `n` pixels; with a `level` of 1..4, only those whose
// running number leaves a remainder below it (`phase` is the first pixel's remainder).
inline void KeyedRow(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int phase = 0,
                     int level = 5) {
    int i = 0;
#if defined(__SSE2__)
    // 16 at a time; in a row of 16 or more, the last block ends with the row and overlaps the one
    // before it (drawing a pixel twice gives what drawing it once does). Inlined by force: a
    // sanitizer build would otherwise call it, and check what it captures, for every 16 pixels.
    const auto block = [&](int at, int blockPhase) __attribute__((always_inline)) {
        const __m128i* sv = reinterpret_cast<const __m128i*>(s + 3 * at);
        const __m128i a0 = _mm_loadu_si128(sv), a1 = _mm_loadu_si128(sv + 1),
                      a2 = _mm_loadu_si128(sv + 2);
        __m128i m0, m1, m2;
        KeyMask(a0, a1, a2, &m0, &m1, &m2);
        if (level < 5) {
            const __m128i* dm = DissolveMask(level, blockPhase);
            m0 = _mm_and_si128(m0, _mm_load_si128(dm));
            m1 = _mm_and_si128(m1, _mm_load_si128(dm + 1));
            m2 = _mm_and_si128(m2, _mm_load_si128(dm + 2));
        }
        Select48(d + 3 * at, a0, a1, a2, m0, m1, m2);
    };
    if (n >= 16) {
        const int last = n - 16;
        const int lastPhase = level < 5 ? (phase + last) % 5 : 0;
        for (; i < last; i += 16) {
            block(i, phase);
            if (level < 5 && ++phase == 5) phase = 0;
        }
        block(last, lastPhase);
        return;
    }
#endif
    for (; i < n; ++i) {
        const uint8_t* sp = s + 3 * i;
        if ((sp[0] | sp[1] | sp[2]) && phase < level) CopyPixel(d + 3 * i, sp);
        if (level < 5 && ++phase == 5) phase = 0;
    }
}

#if defined(__x86_64__) || defined(__i386__)

// A quarter of each byte of a row, 64 bytes at a time; returns the bytes done.
__attribute__((target("avx2"))) size_t DimRowAvx2(uint8_t* row, size_t bytes) {
    const __m256i keep = _mm256_set1_epi8(0x3F);
    size_t at = 0;
    for (; at + 64 <= bytes; at += 64) {
        __m256i* p = reinterpret_cast<__m256i*>(row + at);
        const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
        _mm256_storeu_si256(p, _mm256_and_si256(_mm256_srli_epi16(a, 2), keep));
        _mm256_storeu_si256(p + 1, _mm256_and_si256(_mm256_srli_epi16(b, 2), keep));
    }
    _mm256_zeroupper();
    return at;
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// 32 pixels (96 bytes) of a dissolve from remainder `phase`.
__attribute__((target("avx2"))) inline void Dissolve32(uint8_t* d, const uint8_t* s, int phase,
                                                       int level) {
    const __m256i* m = reinterpret_cast<const __m256i*>(kDissolve.bytes[level - 1][phase]);
    __m256i* dv = reinterpret_cast<__m256i*>(d);
    const __m256i* sv = reinterpret_cast<const __m256i*>(s);
    const __m256i d0 = _mm256_loadu_si256(dv), d1 = _mm256_loadu_si256(dv + 1),
                  d2 = _mm256_loadu_si256(dv + 2);
    const __m256i s0 = _mm256_loadu_si256(sv), s1 = _mm256_loadu_si256(sv + 1),
                  s2 = _mm256_loadu_si256(sv + 2);
    _mm256_storeu_si256(dv, _mm256_blendv_epi8(d0, s0, _mm256_load_si256(m)));
    _mm256_storeu_si256(dv + 1, _mm256_blendv_epi8(d1, s1, _mm256_load_si256(m + 1)));
    _mm256_storeu_si256(dv + 2, _mm256_blendv_epi8(d2, s2, _mm256_load_si256(m + 2)));
}

// DissolveRun for a run of at least 32 pixels, 32 at a time. The last block ends with the run
// and overlaps the one before it: drawing a pixel twice gives what drawing it once does.
__attribute__((target("avx2"))) void DissolveRunAvx2(uint8_t* __restrict d,
                                                     const uint8_t* __restrict s, int n, int phase,
                                                     int level) {
    const int last = n - 32;
    const int lastPhase = (phase + last) % 5;
    for (int i = 0; i < last; i += 32) {
        Dissolve32(d + 3 * i, s + 3 * i, phase, level);
        phase += 2;
        if (phase >= 5) phase -= 5;
    }
    Dissolve32(d + 3 * last, s + 3 * last, lastPhase, level);
    _mm256_zeroupper();
}
#endif

// Draws `n` pixels that are all non-black, thinned by `level` (1..4) from remainder `phase`.
inline void DissolveRun(uint8_t* __restrict d, const uint8_t* __restrict s, int n, int phase,
                        int level) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (n >= 32 && CpuHasAvx2()) {
        DissolveRunAvx2(d, s, n, phase, level);
        return;
    }
#endif
    int i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // 16 at a time, the last block ending with the run (see DissolveRunAvx2).
        const int last = n - 16;
        const int lastPhase = (phase + last) % 5;
        for (; i < last; i += 16) {
            const __m128i* dm = DissolveMask(level, phase);
            Select48(d + 3 * i, s + 3 * i, _mm_load_si128(dm), _mm_load_si128(dm + 1),
                     _mm_load_si128(dm + 2));
            if (++phase == 5) phase = 0;
        }
        const __m128i* dm = DissolveMask(level, lastPhase);
        Select48(d + 3 * last, s + 3 * last, _mm_load_si128(dm), _mm_load_si128(dm + 1),
                 _mm_load_si128(dm + 2));
        return;
    }
#endif
    for (; i < n; ++i) {
        if (phase < level) CopyPixel(d + 3 * i, s + 3 * i);
        if (++phase == 5) phase = 0;
    }
}

// Runs shorter than this on average cost more in bookkeeping than testing every pixel.
constexpr size_t kMinMeanRun = 12;

// The part of a box of the view that lies in the buffer: whole groups of four pixels, starting
// at x rounded down to a multiple of 4, on the lines y - 1 .. y + h - 2.
struct BoxSpan {
    int firstRow = 0;  // storage row of the lowest line
    int rows = 0;
    size_t firstByte = 0;
    size_t bytes = 0;  // per row, a multiple of 12
};

BoxSpan ClipBox(int x, int y, int w, int h, const VelRect* clip) {
    int64_t left = int64_t(x) & ~int64_t(3);
    int64_t right = left + int64_t(w / 4) * 4;
    int64_t top = int64_t(y) - 1;
    int64_t bottom = top + h;  // one past the last line
    left = std::max<int64_t>(left, 0);
    right = std::min<int64_t>(right, kScreenWidth);
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, kScreenHeight);
    if (clip) {
        left = std::max<int64_t>(left, clip->left);
        right = std::min<int64_t>(right, clip->right);
        top = std::max<int64_t>(top, clip->top);
        bottom = std::min<int64_t>(bottom, clip->bottom);
    }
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
    BeforeChange();
    std::memcpy(m_pBits, src, std::min(size_t(n), PixelBytes()));
    m_runRow.clear();
    m_runs.clear();
}

void CDib::CopyInterlaced(const uint8_t* src, int /*n*/, int step) {
    if (!m_bLoaded || Width() != kScreenWidth || Height() != kScreenHeight) return;
    if (step < 0 || step >= 4) return;
    BeforeChange();
    m_runRow.clear();
    m_runs.clear();
    for (int row = step; row < kScreenHeight; row += 4) {
        std::memcpy(m_pBits + size_t(row) * kScreenStride, src + size_t(row) * kScreenStride,
                    kScreenStride);
    }
}

void CDib::FindOpaqueRuns() {
    m_runRow.clear();
    m_runs.clear();
    if (!m_bLoaded) return;
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0 || PixelBytes() < size_t(w) * 3 * size_t(h)) return;
    // Past this many runs the picture is too speckled for them; a row adds at most w / 2 + 1.
    const auto limitFor = [](size_t cols, size_t rows) { return cols * rows / kMinMeanRun + 64; };
    const auto roomFor = [&](size_t cols, size_t rows) {
        return limitFor(cols, rows) + cols / 2 + 2;
    };
    const size_t limit = limitFor(size_t(w), size_t(h));
    // The runs are gathered in a buffer of the thread's, kept from one picture to the next as
    // long as it holds no more than a screen picture's room (a larger picture's is given back),
    // and the picture is given just what it found.
    thread_local std::vector<CRun> gathered;
    const size_t room = roomFor(size_t(w), size_t(h));
    if (gathered.size() < room) gathered.resize(room);
    CRun* const out = gathered.data();
    size_t count = 0, opaque = 0;
    std::vector<uint32_t> rowStart(size_t(h) + 1);
    const size_t stride = size_t(w) * 3;
    for (int j = 0; j < h && count <= limit; ++j) {
        rowStart[size_t(j)] = uint32_t(count);
        const uint8_t* row = m_pBits + size_t(j) * stride;
        int first = -1;  // where the run under way began
        // Pixel i is set or not: a run begins or ends there.
        const auto pixel = [&](int i, bool set) {
            if (set && first < 0) {
                first = i;
            } else if (!set && first >= 0) {
                out[count++] = {uint32_t(first), uint32_t(i - first)};
                opaque += size_t(i - first);
                first = -1;
            }
        };
        int i = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time: each pixel's three flags are alike, so the runs begin and end
        // where the flags change, found three bits a pixel.
        constexpr uint64_t kAll = (uint64_t(1) << 48) - 1;
        for (; i + 16 <= w; i += 16) {
            const __m128i* sv = reinterpret_cast<const __m128i*>(row + size_t(i) * 3);
            __m128i m0, m1, m2;
            KeyMask(_mm_loadu_si128(sv), _mm_loadu_si128(sv + 1), _mm_loadu_si128(sv + 2), &m0, &m1,
                    &m2);
            const uint64_t set = uint64_t(uint32_t(_mm_movemask_epi8(m0))) |
                                 uint64_t(uint32_t(_mm_movemask_epi8(m1))) << 16 |
                                 uint64_t(uint32_t(_mm_movemask_epi8(m2))) << 32;
            // The next pixel unlike the run's state, until there is none among the sixteen.
            for (int bit = 0;;) {
                const uint64_t ahead = ((first < 0 ? set : ~set) & kAll) >> bit;
                if (ahead == 0) break;
                bit += __builtin_ctzll(ahead);
                pixel(i + bit / 3, first < 0);
            }
        }
#endif
        for (; i < w; ++i) {
            const uint8_t* p = row + size_t(i) * 3;
            pixel(i, (p[0] | p[1] | p[2]) != 0);
        }
        pixel(w, false);
    }
    if (count <= limit && count * kMinMeanRun <= opaque) {
        rowStart[size_t(h)] = uint32_t(count);
        m_runRow = std::move(rowStart);
        m_runs = std::vector<CRun>(out, out + count);  // just the room it needs
    }
    if (gathered.size() > roomFor(kScreenWidth, kScreenHeight)) std::vector<CRun>().swap(gathered);
}

void CDib::BlitKeyed(uint8_t* dest, int x, int y, int level) const {
    BlitKeyed(dest, x, y, level, VelRect{0, 0, kScreenWidth, kScreenHeight});
}

void CDib::BlitKeyed(uint8_t* dest, int x, int y, int level, const VelRect& clip) const {
    if (!m_bLoaded || level <= 0) return;
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0 || PixelBytes() < size_t(w) * 3 * size_t(h)) return;

    // Source row j (0 = the bottom one) lands on storage row firstRow + j. Only the part inside
    // the buffer is drawn; the running pixel numbers stay those of the whole picture.
    // The clip's lines top..bottom - 1 are the storage rows 480 - bottom .. 479 - top.
    const int64_t clipLeft = std::max(clip.left, 0), clipRight = std::min(clip.right, kScreenWidth);
    const int64_t clipTop = std::max(clip.top, 0),
                  clipBottom = std::min(clip.bottom, kScreenHeight);
    const int64_t firstRow = int64_t(kScreenHeight) - y - h;
    const int64_t j0 = std::max<int64_t>(0, kScreenHeight - clipBottom - firstRow);
    const int64_t j1 = std::min<int64_t>(h, kScreenHeight - clipTop - firstRow);
    const int64_t i0 = std::max<int64_t>(0, clipLeft - int64_t(x));
    const int64_t i1 = std::min<int64_t>(w, clipRight - int64_t(x));
    if (j0 >= j1 || i0 >= i1) return;

    const size_t srcStride = size_t(w) * 3;
    if (m_runRow.size() == size_t(h) + 1) {
        // Within a run no pixel is black: whole runs are copied, or thinned by the level alone.
        for (int64_t j = j0; j < j1; ++j) {
            const uint8_t* srcRow = m_pBits + size_t(j) * srcStride;
            uint8_t* dstRow = dest + size_t(firstRow + j) * kScreenStride;
            for (uint32_t r = m_runRow[size_t(j)]; r < m_runRow[size_t(j) + 1]; ++r) {
                const int64_t a = std::max<int64_t>(m_runs[r].x, i0);
                const int64_t b = std::min<int64_t>(int64_t(m_runs[r].x) + m_runs[r].n, i1);
                if (a >= b) continue;
                uint8_t* d = dstRow + size_t(x + a) * 3;
                const uint8_t* s = srcRow + size_t(a) * 3;
                if (level >= 5) {
                    std::memcpy(d, s, size_t(b - a) * 3);
                } else {
                    DissolveRun(d, s, int(b - a), int((j * w + a) % 5), level);
                }
            }
        }
        return;
    }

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
        KeyedRow(dst, src, cols, phase, level);
        phase = (phase + rowStep) % 5;
    }
}

int ChibiCellIndex(int tick, int sequence) {
    if (sequence < 0 || sequence > 6) return -1;
    uint32_t half = uint32_t(tick / 2);
    return g_chibiFirstCell[sequence] + int(half % uint32_t(g_chibiCellCount[sequence]));
}

void CDib::DrawChibiCell(uint8_t* dest, int tick, int sequence) const {
    DrawChibiCell(dest, tick, sequence, VelRect{0, 0, kScreenWidth, kScreenHeight});
}

void CDib::DrawChibiCell(uint8_t* dest, int tick, int sequence, const VelRect& clip) const {
    const int cell = ChibiCellIndex(tick, sequence);
    if (cell < 0 || !m_bLoaded || Width() != kChibiSize || Height() != kChibiSize * kChibiCells) {
        return;
    }
    // The cell's lines 352..387 and columns 6..41, the top line last in storage.
    const int c0 = std::clamp(clip.left - kChibiX, 0, kChibiSize);
    const int c1 = std::clamp(clip.right - kChibiX, 0, kChibiSize);
    const int r0 = std::clamp(kChibiY + kChibiSize - clip.bottom, 0, kChibiSize);
    const int r1 = std::clamp(kChibiY + kChibiSize - clip.top, 0, kChibiSize);
    if (c0 >= c1) return;
    const uint8_t* src = m_pBits + size_t(kChibiCells - 1 - cell) * kChibiCellBytes;
    uint8_t* dst = dest + kChibiTarget;
    for (int row = r0; row < r1; ++row) {
        KeyedRow(dst + size_t(row) * kScreenStride + size_t(c0) * 3,
                 src + size_t(row) * kChibiSize * 3 + size_t(c0) * 3, c1 - c0);
    }
}

void CDib::CopyRectFrom(const uint8_t* src, const VelRect& clip) {
    if (!m_bLoaded || Width() != kScreenWidth || Height() != kScreenHeight) return;
    const int left = std::max(clip.left, 0), right = std::min(clip.right, kScreenWidth);
    const int top = std::max(clip.top, 0), bottom = std::min(clip.bottom, kScreenHeight);
    if (left >= right || top >= bottom) return;
    BeforeChange();
    m_runRow.clear();
    m_runs.clear();
    for (int line = top; line < bottom; ++line) {
        const size_t at = size_t(kScreenHeight - 1 - line) * kScreenStride + size_t(left) * 3;
        std::memcpy(m_pBits + at, src + at, size_t(right - left) * 3);
    }
}

void DimBox(uint8_t* pixels, int x, int y, int w, int h) {
    DimBoxIn(pixels, x, y, w, h, nullptr);
}

void DimBoxIn(uint8_t* pixels, int x, int y, int w, int h, const VelRect* clip) {
    const BoxSpan span = ClipBox(x, y, w, h, clip);
    uint8_t* row = pixels + size_t(span.firstRow) * kScreenStride + span.firstByte;
    for (int r = 0; r < span.rows; ++r, row += kScreenStride) {
        // A quarter of each byte: the byte shifted right by 2. Sixteen bytes at a time, the bits
        // that cross from one byte into the next masked off.
        size_t at = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (CpuHasAvx2()) at = DimRowAvx2(row, span.bytes);
#endif
#if defined(__SSE2__)
        const __m128i keep = _mm_set1_epi8(0x3F);
        for (; at + 64 <= span.bytes; at += 64) {
            __m128i* p = reinterpret_cast<__m128i*>(row + at);
            const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1),
                          c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
            _mm_storeu_si128(p, _mm_and_si128(_mm_srli_epi16(a, 2), keep));
            _mm_storeu_si128(p + 1, _mm_and_si128(_mm_srli_epi16(b, 2), keep));
            _mm_storeu_si128(p + 2, _mm_and_si128(_mm_srli_epi16(c, 2), keep));
            _mm_storeu_si128(p + 3, _mm_and_si128(_mm_srli_epi16(d, 2), keep));
        }
        for (; at + 16 <= span.bytes; at += 16) {
            __m128i* p = reinterpret_cast<__m128i*>(row + at);
            _mm_storeu_si128(p, _mm_and_si128(_mm_srli_epi16(_mm_loadu_si128(p), 2), keep));
        }
#endif
        for (; at < span.bytes; ++at)
            row[at] = uint8_t(row[at] >> 2);
    }
}

void HighlightBox(uint8_t* pixels, int x, int y, int w, int h) {
    HighlightBoxIn(pixels, x, y, w, h, nullptr);
}

void HighlightBoxIn(uint8_t* pixels, int x, int y, int w, int h, const VelRect* clip) {
    // Pixels of blue 160, green 128, red 128; a row of the box is a whole number of groups of
    // four pixels (12 bytes), written 16 pixels (48 bytes) at a time where it can.
    static constexpr uint8_t kGroup[12] = {160, 128, 128, 160, 128, 128,
                                           160, 128, 128, 160, 128, 128};
    alignas(16) static constexpr uint8_t kBlock[48] = {
        160, 128, 128, 160, 128, 128, 160, 128, 128, 160, 128, 128, 160, 128, 128, 160,
        128, 128, 160, 128, 128, 160, 128, 128, 160, 128, 128, 160, 128, 128, 160, 128,
        128, 160, 128, 128, 160, 128, 128, 160, 128, 128, 160, 128, 128, 160, 128, 128};
    const BoxSpan span = ClipBox(x, y, w, h, clip);
    uint8_t* row = pixels + size_t(span.firstRow) * kScreenStride + span.firstByte;
    for (int r = 0; r < span.rows; ++r, row += kScreenStride) {
        size_t at = 0;
        // A clipped row need not be whole groups of four pixels.
        if (span.bytes % sizeof kGroup != 0) {
            for (; at < span.bytes; at += 3)
                std::memcpy(row + at, kGroup, 3);
            continue;
        }
        for (; at + sizeof kBlock <= span.bytes; at += sizeof kBlock)
            std::memcpy(row + at, kBlock, sizeof kBlock);
        for (; at < span.bytes; at += sizeof kGroup)
            std::memcpy(row + at, kGroup, sizeof kGroup);
    }
}
