#include "gfx/DibDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/Compose.h"
#include "gfx/Cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEL_X86 1
#endif

namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// One row of blue-green-red pixels as 0xFFRRGGBB.
void ConvertRowPlain(const uint8_t* s, uint32_t* d, int n) {
    for (int i = 0; i < n; ++i, s += 3)
        d[i] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
}

#if VEL_X86
// Sixteen pixels (48 bytes) at a time: each group of three bytes is spread to four and the
// fourth set to 0xFF. The loads stay inside the row.
__attribute__((target("ssse3"))) void ConvertRowSsse3(const uint8_t* s, uint32_t* d, int n) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 16 <= n; i += 16, s += 48) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        __m128i* out = reinterpret_cast<__m128i*>(d + i);
        _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(a0, spread), alpha));
        _mm_storeu_si128(
            out + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(a1, a0, 12), spread), alpha));
        _mm_storeu_si128(out + 2,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(a2, a1, 8), spread), alpha));
        _mm_storeu_si128(out + 3,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(a2, 4), spread), alpha));
    }
    ConvertRowPlain(s, d + i, n - i);
}

// Eight pixels (24 bytes) a register: the two halves load 12 bytes each. The last 16 pixels are
// left to the narrower code, whose loads do not reach past the row.
__attribute__((target("avx2"))) void ConvertRowAvx2(const uint8_t* s, uint32_t* d, int n) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 32 <= n; i += 16, s += 48) {
        const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 12),
                                              reinterpret_cast<const __m128i*>(s));
        const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 36),
                                              reinterpret_cast<const __m128i*>(s + 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_or_si256(_mm256_shuffle_epi8(a, spread), alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 8),
                            _mm256_or_si256(_mm256_shuffle_epi8(b, spread), alpha));
    }
    _mm256_zeroupper();
    ConvertRowSsse3(s, d + i, n - i);
}

enum class Isa { Plain, Ssse3, Avx2 };
Isa BestIsa() {
    static const Isa isa = CpuHasAvx2()                      ? Isa::Avx2
                           : __builtin_cpu_supports("ssse3") ? Isa::Ssse3
                                                             : Isa::Plain;
    return isa;
}
#endif

void ConvertRow(const uint8_t* s, uint32_t* d, int n) {
#if VEL_X86
    switch (BestIsa()) {
        case Isa::Avx2:
            ConvertRowAvx2(s, d, n);
            return;
        case Isa::Ssse3:
            ConvertRowSsse3(s, d, n);
            return;
        case Isa::Plain:
            break;
    }
#endif
    ConvertRowPlain(s, d, n);
}

// A row of 640 converted pixels, each repeated `factor` times (2, 3 or 4).
void WidenRow(const uint32_t* s, uint32_t* d, int factor) {
#if VEL_X86
    for (int i = 0; i < kPictureWidth; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i* out = reinterpret_cast<__m128i*>(d + size_t(i) * size_t(factor));
        if (factor == 2) {
            _mm_storeu_si128(out, _mm_unpacklo_epi32(v, v));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(v, v));
        } else if (factor == 3) {
            _mm_storeu_si128(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
            _mm_storeu_si128(out + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
            _mm_storeu_si128(out + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
        } else {
            _mm_storeu_si128(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
            _mm_storeu_si128(out + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_storeu_si128(out + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
            _mm_storeu_si128(out + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
#else
    for (int i = 0; i < kPictureWidth; ++i)
        for (int k = 0; k < factor; ++k)
            d[size_t(i) * size_t(factor) + size_t(k)] = s[i];
#endif
}

#if VEL_X86
// Conversion and widening in one pass: eight pixels a register, spread to `factor` (2, 3 or 4)
// registers by permutation. The last eight pixels, whose loads would reach past the row, are
// done one by one.
__attribute__((target("avx2"))) void ConvertWidenAvx2(const uint8_t* s, uint32_t* d, int factor) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    alignas(32) static const int32_t kPick[3][4][8] = {
        {{0, 0, 1, 1, 2, 2, 3, 3}, {4, 4, 5, 5, 6, 6, 7, 7}},
        {{0, 0, 0, 1, 1, 1, 2, 2}, {2, 3, 3, 3, 4, 4, 4, 5}, {5, 5, 6, 6, 6, 7, 7, 7}},
        {{0, 0, 0, 0, 1, 1, 1, 1},
         {2, 2, 2, 2, 3, 3, 3, 3},
         {4, 4, 4, 4, 5, 5, 5, 5},
         {6, 6, 6, 6, 7, 7, 7, 7}},
    };
    __m256i pick[4];
    for (int k = 0; k < factor; ++k)
        pick[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPick[factor - 2][k]));
    int i = 0;
    for (; i + 8 < kPictureWidth; i += 8, s += 24) {
        const __m256i v = _mm256_or_si256(
            _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 12),
                                                    reinterpret_cast<const __m128i*>(s)),
                                spread),
            alpha);
        __m256i* out = reinterpret_cast<__m256i*>(d + size_t(i) * size_t(factor));
        for (int k = 0; k < factor; ++k)
            _mm256_storeu_si256(out + k, _mm256_permutevar8x32_epi32(v, pick[k]));
    }
    _mm256_zeroupper();
    uint32_t last[8];
    ConvertRowPlain(s, last, kPictureWidth - i);
    for (int j = 0; j < kPictureWidth - i; ++j)
        for (int k = 0; k < factor; ++k)
            d[size_t(i + j) * size_t(factor) + size_t(k)] = last[j];
}
#endif

// d[x] = picture[columns[x]] for n client columns: the stretch at a scale that is not a whole
// number.
void GatherRowPlain(const uint32_t* picture, const int* columns, uint32_t* d, int n) {
    for (int x = 0; x < n; ++x)
        d[x] = picture[columns[x]];
}

#if VEL_X86
// Eight columns a load.
__attribute__((target("avx2"))) void GatherRowAvx2(const uint32_t* picture, const int* columns,
                                                   uint32_t* d, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(picture), at, 4));
    }
    _mm256_zeroupper();
    GatherRowPlain(picture, columns + x, d + x, n - x);
}
#endif

void GatherRow(const uint32_t* picture, const int* columns, uint32_t* d, int n) {
#if VEL_X86
    if (BestIsa() == Isa::Avx2) {
        GatherRowAvx2(picture, columns, d, n);
        return;
    }
#endif
    GatherRowPlain(picture, columns, d, n);
}

// Writes larger than this go past the caches: the caches the picture would have to pass through
// are shared with everything else that runs, and writing it through them costs half again as
// much as streaming it out.
constexpr size_t kStreamBytes = 4 << 20;

// A destination that does not start on 16 bytes has its first few bytes written through the
// cache: the rest of the copy still goes past it.
size_t UnalignedHead(uint8_t* d, const uint8_t* s, size_t n) {
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    if (head == 0 || n < head + 16) return 0;
    std::memcpy(d, s, head);
    return head;
}

// A copy whose stores go past the caches (the destination is not read again soon). Every store
// of a row that is a whole number of 16 bytes goes past them: a line written partly through the
// cache and partly past it costs more than either.
void StreamCopySse2(uint8_t* d, const uint8_t* s, size_t n) {
#if VEL_X86
    const size_t head = UnalignedHead(d, s, n);
    d += head;
    s += head;
    n -= head;
    if ((reinterpret_cast<uintptr_t>(d) & 15) == 0) {
        for (; n >= 16; n -= 16, d += 16, s += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(d),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    }
#endif
    std::memcpy(d, s, n);
}

#if VEL_X86
// The same 32 bytes a store where the destination allows.
__attribute__((target("avx2"))) void StreamCopyAvx2(uint8_t* d, const uint8_t* s, size_t n) {
    const size_t head = UnalignedHead(d, s, n);
    d += head;
    s += head;
    n -= head;
    if ((reinterpret_cast<uintptr_t>(d) & 15) == 0) {
        if ((reinterpret_cast<uintptr_t>(d) & 31) != 0 && n >= 16) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(d),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
            d += 16;
            s += 16;
            n -= 16;
        }
        for (; n >= 64; n -= 64, d += 64, s += 64) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d), a);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d + 32), b);
        }
        for (; n >= 16; n -= 16, d += 16, s += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(d),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        _mm256_zeroupper();
    }
    std::memcpy(d, s, n);
}
#endif

void StreamCopy(uint8_t* d, const uint8_t* s, size_t n) {
#if VEL_X86
    if (BestIsa() == Isa::Avx2) {
        StreamCopyAvx2(d, s, n);
        return;
    }
#endif
    StreamCopySse2(d, s, n);
}

}  // namespace

void CPresentMap::Set(int w, int h) {
    if (w == m_w && h == m_h) return;
    m_w = w;
    m_h = h;
    m_col.clear();
    m_row.clear();
    m_factor = 0;
    if (w <= 0 || h <= 0) return;
    // As Qt's stretch of a 32-bit picture: the step is the scale in 16.16 fixed point, truncated;
    // the first position is the centre of the first client pixel, rounded up, less one; a last
    // column or row that would fall outside the picture is left out.
    auto axis = [](int target, int source, std::vector<int>* map) {
        const double scale = double(source) / double(target);
        const int step = int(0x00010000 * scale);
        const uint32_t first = uint32_t(int(std::ceil((0 + 0.5 - 0.0) * scale * 65536)) - 1);
        int count = target;
        const int last = int((first + uint32_t(step * (count - 1))) >> 16);
        if (last < 0 || last >= source) --count;
        map->resize(size_t(std::max(count, 0)));
        uint32_t at = first;
        for (int i = 0; i < count; ++i, at += uint32_t(step))
            (*map)[size_t(i)] = std::min(int(at >> 16), source - 1);
    };
    axis(w, kPictureWidth, &m_col);
    axis(h, kPictureHeight, &m_row);
    for (int f = 1; f <= 4; ++f) {
        if (w != kPictureWidth * f || Columns() != w) continue;
        bool exact = true;
        for (int x = 0; x < w && exact; ++x)
            exact = m_col[size_t(x)] == x / f;
        if (exact) m_factor = f;
    }
}

namespace {
// Bytes [a, b) of a destination row.
struct ByteSpan {
    size_t a, b;
};

// The bytes of the destination row `row` (rowBytes long, client columns [left, right)) that
// hold client columns [x0, x1), widened to whole 64-byte lines of the destination.
ByteSpan WholeLines(const uint8_t* row, size_t rowBytes, int left, int right, int x0, int x1) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(row);
    const size_t first = size_t(std::max(x0, left) - left) * 4;
    const size_t reach = size_t(std::min(x1, right) - left) * 4;
    const uintptr_t lineA = (at + first) & ~uintptr_t(63);
    const uintptr_t lineB = (at + reach + 63) & ~uintptr_t(63);
    return {lineA > at ? size_t(lineA - at) : 0, std::min(rowBytes, size_t(lineB - at))};
}
}  // namespace

bool PresentStreams(const QRect& rect) {
    return !rect.isEmpty() && size_t(rect.width()) * 4 * size_t(rect.height()) >= kStreamBytes;
}

void FillBlack(uint8_t* out, size_t stride, int w, int h, bool stream) {
    if (w <= 0 || h <= 0) return;
    constexpr uint32_t kBlack = 0xFF000000u;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(out + size_t(y) * stride);
        int x = 0;
#if VEL_X86
        if (stream) {
            // Up to 16 bytes through the cache, then whole 16-byte stores past it.
            for (; x < w && (reinterpret_cast<uintptr_t>(row + x) & 15) != 0; ++x)
                row[x] = kBlack;
            const __m128i black = _mm_set1_epi32(int(kBlack));
            for (; x + 4 <= w; x += 4)
                _mm_stream_si128(reinterpret_cast<__m128i*>(row + x), black);
        }
#else
        (void)stream;
#endif
        std::fill(row + x, row + w, kBlack);
    }
#if VEL_X86
    if (stream) _mm_sfence();
#endif
}

void PresentRect(const uint8_t* bits, CPresentMap& map, const QRect& rect, uint8_t* out,
                 size_t stride, const CPresentOverlay* overlay) {
    ClearUpperVectorState();
    const int top = std::max(rect.top(), 0), bottom = std::min(rect.bottom() + 1, map.Rows());
    const int left = std::max(rect.left(), 0), right = std::min(rect.right() + 1, map.Columns());
    if (top >= bottom || left >= right) return;
    out += size_t(top - rect.top()) * stride + size_t(left - rect.left()) * 4;
    const int cols = map.Columns();
    const int factor = map.ColumnFactor();
    const size_t rowBytes = size_t(right - left) * 4;
    // Far more than the caches hold is written past them, so that writing does not first read
    // what it overwrites.
    const bool stream = rowBytes * size_t(bottom - top) >= kStreamBytes;
    // Rows are converted straight into the destination where they are whole and nothing is
    // laid over them there (a blended overlay goes over them afterwards, in place).
    const bool whole = !stream && left == 0 && right == cols;
    const bool blends = overlay && overlay->Blends();
    alignas(16) uint32_t picture[kPictureWidth];
    map.m_rowBuffer.resize(size_t(cols));
    const uint8_t* last = nullptr;  // the client row the previous one was made in
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = out + size_t(y - top) * stride;
        const int sy = map.SourceRow(y);
        int x0 = 0, x1 = 0;
        const bool covered = overlay && overlay->Covers(y, &x0, &x1) && x0 < right && x1 > left;
        const bool direct = whole && (!overlay || (blends && !covered));
        if (y == top || map.SourceRow(y - 1) != sy) {
            const uint8_t* s = bits + size_t(kPictureHeight - 1 - sy) * size_t(kPictureWidth) * 3;
            uint32_t* d = direct ? reinterpret_cast<uint32_t*>(row) : map.m_rowBuffer.data();
            if (factor == 1) {
                ConvertRow(s, d, kPictureWidth);
#if VEL_X86
            } else if (factor >= 2 && BestIsa() == Isa::Avx2) {
                ConvertWidenAvx2(s, d, factor);
#endif
            } else {
                ConvertRow(s, picture, kPictureWidth);
                if (factor >= 2) {
                    WidenRow(picture, d, factor);
                } else {
                    const int x0 = direct ? 0 : left, x1 = direct ? cols : right;
                    GatherRow(picture, map.SourceColumns() + x0, d + x0, x1 - x0);
                }
            }
            if (direct) {
                last = row;
                continue;
            }
            last = reinterpret_cast<const uint8_t*>(map.m_rowBuffer.data() + left);
        }
        if (covered && blends) {
            if (stream) {
                // The part the overlay changes goes through a buffer in the cache, widened to
                // whole 64-byte lines of the destination.
                const auto [a, b] = WholeLines(row, rowBytes, left, right, x0, x1);
                map.m_blendBuffer.resize((b - a) / 4);
                uint32_t* part = map.m_blendBuffer.data();
                std::memcpy(part, last + a, b - a);
                overlay->Blend(y, part, left + int(a / 4), left + int(b / 4));
                StreamCopy(row, last, a);
                StreamCopy(row + a, reinterpret_cast<const uint8_t*>(part), b - a);
                StreamCopy(row + b, last + b, rowBytes - b);
            } else {
                if (row != last) std::memcpy(row, last, rowBytes);
                overlay->Blend(y, reinterpret_cast<uint32_t*>(row), left, right);
            }
            continue;
        }
        // The overlay goes onto a copy of the row while it is in the cache: the next client rows
        // may repeat the picture row.
        if (covered) {
            // The finished row is taken over the stretch it differs in, widened to whole 64-byte
            // lines of the destination, so that no line is written in two parts.
            const ByteSpan lines = WholeLines(row, rowBytes, left, right, x0, x1);
            // (Where the finished row does not reach that far, lines are written in two parts.)
            const size_t a = std::max(lines.a, size_t(std::max(overlay->First() - left, 0)) * 4);
            const size_t b = std::min(lines.b, size_t(std::max(overlay->Last() - left, 0)) * 4);
            const uint8_t* done =
                reinterpret_cast<const uint8_t*>(overlay->Row(y, left + int(a / 4)));
            if (stream) {
                StreamCopy(row, last, a);
                StreamCopy(row + a, done, b - a);
                StreamCopy(row + b, last + b, rowBytes - b);
            } else {
                std::memcpy(row, last, a);
                std::memcpy(row + a, done, b - a);
                std::memcpy(row + b, last + b, rowBytes - b);
            }
            continue;
        }
        if (stream) {
            StreamCopy(row, last, rowBytes);
        } else if (row != last) {
            std::memcpy(row, last, rowBytes);
        }
    }
#if VEL_X86
    if (stream) _mm_sfence();
#endif
}
