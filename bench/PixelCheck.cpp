// vel-pixel-check: the fast paths of the pixel operations (copied runs, masked rows, thinned runs,
// 16-byte boxes) against the plain per-pixel rules, on random pictures at random places, clipped
// ones included, at every kind of level. Prints each difference; exit status 1 if any.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "gfx/Dib.h"
#include "tests/support/Fakes.h"

namespace {

// The keyed blit as the rules state it: every pixel in order, its running number counted over
// the whole picture, black left out, what falls outside the screen left out.
void PlainBlit(const CDib& dib, uint8_t* dest, int x, int y, int level) {
    if (!dib.m_bLoaded || level <= 0) return;
    const int w = dib.Width(), h = dib.Height();
    long k = 0;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i, ++k) {
            const uint8_t* s = dib.m_pBits + (size_t(j) * size_t(w) + size_t(i)) * 3;
            const long sx = long(x) + i, row = 480L - y - h + j;
            if (sx < 0 || sx >= 640 || row < 0 || row >= 480) continue;
            if ((s[0] | s[1] | s[2]) && k % 5 < level)
                std::memcpy(dest + row * 1920 + sx * 3, s, 3);
        }
    }
}

void PlainBox(uint8_t* pixels, int x, int y, int w, int h, bool highlight) {
    const int left = x & ~3, cols = (w / 4) * 4;
    for (int line = y - 1; line <= y + h - 2; ++line) {
        for (int c = left; c < left + cols; ++c) {
            if (line < 0 || line >= 480 || c < 0 || c >= 640) continue;
            uint8_t* p = pixels + 1920 * (479 - line) + 3 * c;
            for (int b = 0; b < 3; ++b)
                p[b] = highlight ? uint8_t(b == 0 ? 160 : 128) : uint8_t(p[b] >> 2);
        }
    }
}

unsigned Mix(unsigned x, unsigned y, unsigned seed) {
    unsigned h = (x * 73856093u) ^ (y * 19349663u) ^ seed;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Four kinds of picture: speckled (too broken up for runs), a figure with holes, all black, and
// bars of colour with one-byte pixels among them.
unsigned PicturePixel(int kind, int w, int h, int x, int y, unsigned seed) {
    const unsigned r = Mix(unsigned(x), unsigned(y), seed);
    switch (kind) {
        case 0:
            return r % 3 == 0 ? 0 : (r & 0xFFFFFF) | 1;
        case 1: {
            const long dx = x - w / 2, dy = y - h / 2;
            if (dx * dx * 4 * h * h + dy * dy * 4 * w * w >= long(w) * w * h * h) return 0;
            if (r % 97 == 0) return 0;
            if (r % 7 == 0) return 1u << (8 * (r % 3));
            return (r & 0xFFFFFF) | 0x10;
        }
        case 2:
            return 0;
        default:
            return x % 17 < 12 ? (r % 5 == 0 ? 0x000001u : 0x010000u + (r & 0xFFFF)) : 0;
    }
}

// A random rectangle of the screen, partly outside it at times, empty at times.
VelRect RandomClip(std::mt19937& rng) {
    const int left = int(rng() % 700) - 30, top = int(rng() % 540) - 30;
    return {left, top, left + int(rng() % 300) - 20, top + int(rng() % 300) - 20};
}

// `whole` inside `clip` and `before` outside it.
std::vector<uint8_t> Inside(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& before,
                            const VelRect& clip) {
    std::vector<uint8_t> out = before;
    for (int line = std::max(clip.top, 0); line < std::min(clip.bottom, 480); ++line)
        for (int c = std::max(clip.left, 0); c < std::min(clip.right, 640); ++c)
            std::memcpy(out.data() + 1920 * (479 - line) + 3 * c,
                        whole.data() + 1920 * (479 - line) + 3 * c, 3);
    return out;
}

}  // namespace

int main() {
    std::mt19937 rng(20240611);
    // Screens start from random bytes, so that a pixel written where none should be shows.
    std::vector<uint8_t> noise(921600);
    for (uint8_t& v : noise)
        v = uint8_t(rng());
    std::vector<uint8_t> fast(noise.size()), plain(noise.size());
    TempDir dir;
    int bad = 0, cases = 0, withRuns = 0;
    const int pictures = 300;
    for (int t = 0; t < pictures; ++t) {
        const int w = 4 * (1 + int(rng() % 60)), h = 1 + int(rng() % 120);
        const int kind = int(rng() % 4);
        const unsigned seed = unsigned(rng());
        dir.Write("p.mbm", MakeBmp(w, h, [&](int x, int y) {
                      return PicturePixel(kind, w, h, x, y, seed);
                  }));
        CDib dib;
        if (!dib.LoadAt(dir.path() + "p.mbm", 0, "P")) return 1;
        withRuns += !dib.m_runRow.empty();
        for (int r = 0; r < 12; ++r) {
            int x = int(rng() % 800) - 80, y = int(rng() % 640) - 80;
            if (r < 4) {  // wholly inside, as the game places its pictures
                x = int(rng() % unsigned(std::max(1, 641 - w)));
                y = int(rng() % unsigned(std::max(1, 481 - h)));
            }
            static const int kLevels[] = {-1, 0, 1, 2, 3, 4, 5, 6, 16};
            const int level = kLevels[rng() % 9];
            fast = noise;
            plain = noise;
            dib.BlitKeyed(fast.data(), x, y, level);
            PlainBlit(dib, plain.data(), x, y, level);
            ++cases;
            if (fast != plain) {
                ++bad;
                std::printf("BlitKeyed differs: %d x %d kind %d at (%d, %d) level %d, %s\n", w, h,
                            kind, x, y, level, dib.m_runRow.empty() ? "masked" : "runs");
            }
            // The same drawn only inside a clip.
            const VelRect clip = RandomClip(rng);
            fast = noise;
            dib.BlitKeyed(fast.data(), x, y, level, clip);
            ++cases;
            if (fast != Inside(plain, noise, clip)) {
                ++bad;
                std::printf(
                    "BlitKeyed in (%d, %d, %d, %d) differs: %d x %d kind %d at (%d, %d) "
                    "level %d\n",
                    clip.left, clip.top, clip.right, clip.bottom, w, h, kind, x, y, level);
            }
        }
    }
    for (int t = 0; t < 1500; ++t) {
        const int x = int(rng() % 700) - 30, y = int(rng() % 540) - 30;
        const int w = int(rng() % 700) - 10, h = int(rng() % 540) - 10;
        const bool highlight = rng() % 2;
        fast = noise;
        plain = noise;
        if (highlight) {
            HighlightBox(fast.data(), x, y, w, h);
        } else {
            DimBox(fast.data(), x, y, w, h);
        }
        PlainBox(plain.data(), x, y, w, h, highlight);
        ++cases;
        if (fast != plain) {
            ++bad;
            std::printf("%s differs: (%d, %d, %d, %d)\n", highlight ? "HighlightBox" : "DimBox", x,
                        y, w, h);
        }
        const VelRect clip = RandomClip(rng);
        fast = noise;
        if (highlight) {
            HighlightBoxIn(fast.data(), x, y, w, h, &clip);
        } else {
            DimBoxIn(fast.data(), x, y, w, h, &clip);
        }
        ++cases;
        if (fast != Inside(plain, noise, clip)) {
            ++bad;
            std::printf("%s in (%d, %d, %d, %d) differs: (%d, %d, %d, %d)\n",
                        highlight ? "HighlightBox" : "DimBox", clip.left, clip.top, clip.right,
                        clip.bottom, x, y, w, h);
        }
    }
    // The small character's cell and the copy of a part of a screen, inside clips around the
    // cell's place.
    dir.Write("c.mbm", MakeBmp(36, 36 * 29,
                               [](int x, int y) { return PicturePixel(0, 36, 1044, x, y, 7); }));
    CDib chibi, screen;
    if (!chibi.LoadAt(dir.path() + "c.mbm", 0, "C", DibShape::Chibi)) return 1;
    dir.Write("s.mbm", MakeBmp(640, 480, 0x123456));
    if (!screen.LoadAt(dir.path() + "s.mbm", 0, "S", DibShape::Screen)) return 1;
    for (int t = 0; t < 400; ++t) {
        const int left = int(rng() % 60) - 10, top = 340 + int(rng() % 60);
        const VelRect clip{left, top, left + int(rng() % 50), top + int(rng() % 50)};
        const int tick = int(rng() % 100), sequence = int(rng() % 8);
        plain = noise;
        chibi.DrawChibiCell(plain.data(), tick, sequence);
        fast = noise;
        chibi.DrawChibiCell(fast.data(), tick, sequence, clip);
        ++cases;
        if (fast != Inside(plain, noise, clip)) {
            ++bad;
            std::printf("DrawChibiCell in (%d, %d, %d, %d) differs: tick %d sequence %d\n",
                        clip.left, clip.top, clip.right, clip.bottom, tick, sequence);
        }
        const VelRect part = RandomClip(rng);
        std::memset(screen.m_pBits, 0x33, 921600);
        std::vector<uint8_t> before(screen.m_pBits, screen.m_pBits + 921600);
        screen.CopyRectFrom(noise.data(), part);
        ++cases;
        const std::vector<uint8_t> want = Inside(noise, before, part);
        if (!std::equal(want.begin(), want.end(), screen.m_pBits)) {
            ++bad;
            std::printf("CopyRectFrom (%d, %d, %d, %d) differs\n", part.left, part.top, part.right,
                        part.bottom);
        }
    }
    std::printf("%d cases (%d of %d pictures with runs), %d differences\n", cases, withRuns,
                pictures, bad);
    return bad ? 1 : 0;
}
