/*
 * Computes SHA-256 digests, with the processor's SHA instructions where they exist and through Qt
 * elsewhere; both ways give the same bytes. Sha256 chooses the way by asking Sha256Accelerated,
 * and Sha256Hex only spells out its result. On the fast way, CompressSha works through the whole
 * blocks in place and is then called once more for the padded tail, with the state array carrying
 * the hash from one call to the next.
 */
#include "engine/Sha256.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VEL_SHA_X86 1
#endif

namespace {

#ifdef VEL_SHA_X86

// Aligned to 16 bytes because CompressSha reads it with _mm_load_si128, which faults on an
// unaligned address.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Reads SSSE3 and SSE4.1 from CPUID leaf 1 and SHA from leaf 7. All three are needed, as
// CompressSha is compiled for them whatever the build's own flags, and running it without them
// would be an illegal instruction.
bool HasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// The compression function over `blocks` 64-byte blocks. The state is kept as the instructions
// want it: A, B, E, F in one register and C, D, G, H in the other.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressSha(uint32_t state[8], const uint8_t* data,
                                                             size_t blocks) {
    // Message words are big-endian: this reverses the bytes of each word, so that 61 62 63 80 is
    // read as 0x61626380.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // Names list the lanes from high to low. Swapping neighbours gives C, D, A, B and reversing
    // gives E, F, G, H; the next two lines pair their halves.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i w[16];
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                w[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            } else {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four words at a time.
                __m128i t = _mm_sha256msg1_epu32(w[g - 4], w[g - 3]);
                // Adds W[t-7]. For g = 4 these are words 9 to 12, which straddle w[2] and w[3],
                // hence the shift by one word. msg2 then adds the s1 term, including for the upper
                // two words, which depend on the lower two just made.
                t = _mm_add_epi32(t, _mm_alignr_epi8(w[g - 1], w[g - 2], 4));
                w[g] = _mm_sha256msg2_epu32(t, w[g - 1]);
            }
            __m128i k = _mm_add_epi32(
                w[g], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
            // Each call does two rounds with the low two words of k and returns the new A, B, E,
            // F; the old ones become C, D, G, H. So the variables trade roles here, and trade back
            // in the second call, after the shuffle has brought down the upper two words.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
            k = _mm_shuffle_epi32(k, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
        }
        // The state from before the block is added back in, as SHA-256 requires, before the next
        // block starts.
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    // Undoes the rearrangement made at the start, so that state is again A to H in order for the
    // next call or the digest.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

VelSha256 Sha256WithShaInstructions(const uint8_t* data, size_t size) {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const size_t whole = size / 64;
    if (whole > 0) CompressSha(state, data, whole);
    // The rest, the 0x80 byte, zeros and the length in bits (big-endian) fill one or two blocks.
    uint8_t tail[128] = {};
    const size_t rest = size - whole * 64;
    // With nothing left over, memcpy is not called, so empty input may come with a null pointer.
    if (rest > 0) std::memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    // The marker and the length take 9 bytes: 55 left over just fill one block, 56 need a second.
    const size_t tailBlocks = rest + 1 + 8 <= 64 ? 1 : 2;
    const uint64_t bits = uint64_t(size) * 8;
    // The lowest byte goes last. For 200 bytes the length is 1600 bits, 0x640, so the block ends
    // in 06 40.
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    CompressSha(state, tail, tailBlocks);

    VelSha256 digest{};
    // The digest is the state words in big-endian order, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = uint8_t(state[i] >> 24);
        digest[4 * i + 1] = uint8_t(state[i] >> 16);
        digest[4 * i + 2] = uint8_t(state[i] >> 8);
        digest[4 * i + 3] = uint8_t(state[i]);
    }
    return digest;
}

#endif  // VEL_SHA_X86

}  // namespace

bool Sha256Accelerated() {
#ifdef VEL_SHA_X86
    // A local static, so the processor is asked once, on the first call, and the initialisation is
    // thread-safe.
    static const bool has = HasShaInstructions();
    return has;
#else
    return false;
#endif
}

VelSha256 Sha256(const uint8_t* data, size_t size) {
#ifdef VEL_SHA_X86
    if (Sha256Accelerated()) return Sha256WithShaInstructions(data, size);
#endif
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
        QCryptographicHash::Sha256);
    VelSha256 digest{};
    std::memcpy(digest.data(), hash.constData(), digest.size());
    return digest;
}

std::string Sha256Hex(const uint8_t* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const VelSha256 digest = Sha256(data, size);
    std::string hex;
    hex.reserve(64);
    for (uint8_t byte : digest) {
        // High half first: the byte 0xAF gives "af", and 32 bytes give the 64 characters reserved.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}
