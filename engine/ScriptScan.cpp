/*
 * Steps through script bytes by position: to the next number, past a given byte, to the next of up
 * to three bytes, or out of a block. ScanBlockRest is built on two of the others: FindAny takes it
 * to the next brace or quote, and ScanPast carries it over quoted text. Nothing is kept between
 * calls, so the caller passes the returned position on.
 */
#include "engine/ScriptScan.h"

#include <cstring>

#include "engine/Grammar.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t ScanNumber(ScriptBytes text, size_t pos, uint32_t* value, size_t* digitsAt) {
    const size_t size = text.size();
    while (pos < size && !IsScriptDigit(text[pos]))
        ++pos;
    if (pos >= size) return kScanEnd;
    if (digitsAt) *digitsAt = pos;
    uint32_t n = 0;
    while (pos < size && IsScriptDigit(text[pos])) {
        uint32_t digit = text[pos] - '0';
        // Tested before multiplying, so n * 10 + digit cannot pass kNumberLimit. Once there, n
        // stays there, but further digits are still consumed.
        n = n > (kNumberLimit - digit) / 10 ? kNumberLimit : n * 10 + digit;
        ++pos;
    }
    *value = n;
    return pos;
}

size_t ScanPast(ScriptBytes text, size_t pos, uint8_t byte) {
    if (pos >= text.size()) return kScanEnd;
    const void* hit = std::memchr(text.data() + pos, byte, text.size() - pos);
    return hit ? size_t(static_cast<const uint8_t*>(hit) - text.data()) + 1 : kScanEnd;
}

size_t FindAny(ScriptBytes text, size_t pos, const uint8_t* set, int n) {
    const uint8_t* buf = text.data();
    const size_t size = text.size();
    // A set shorter than three repeats its first byte, so the comparisons below need no count.
    const uint8_t a = set[0], b = n > 1 ? set[1] : a, c = n > 2 ? set[2] : a;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(char(a)), vb = _mm_set1_epi8(char(b)),
                  vc = _mm_set1_epi8(char(c));
    auto hits = [&](const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc))));
    };
    for (; pos + 32 <= size; pos += 32) {
        // Bit i of m stands for byte pos + i: a hit at byte 3 of the second half is bit 19. The
        // lowest set bit is the earliest hit.
        const unsigned m = hits(buf + pos) | hits(buf + pos + 16) << 16;
        if (m) return pos + size_t(__builtin_ctz(m));
    }
#endif
    for (; pos < size; ++pos) {
        const uint8_t x = buf[pos];
        if (x == a || x == b || x == c) return pos;
    }
    return size;
}

size_t ScanBlockRest(ScriptBytes text, size_t pos, size_t* quoteAt) {
    static const uint8_t kBlockBytes[3] = {'{', '}', '"'};
    *quoteAt = kScanEnd;
    // The opening brace is already behind pos. For x{"}"}} read from 0, depth goes 1, 2, 1, 0; the
    // quoted brace is not counted and the result is 7.
    size_t depth = 1;
    while ((pos = FindAny(text, pos, kBlockBytes, 3)) < text.size()) {
        uint8_t c = text[pos++];
        if (c == '{') {
            ++depth;
        } else if (c == '"') {
            size_t after = ScanPast(text, pos, '"');
            if (after == kScanEnd) {
                *quoteAt = pos - 1;
                return kScanEnd;
            }
            pos = after;
        } else if (--depth == 0) {
            return pos;
        }
    }
    return kScanEnd;
}
