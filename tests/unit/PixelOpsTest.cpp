#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gfx/Dib.h"
#include "tests/support/Fakes.h"

namespace {

// A loaded picture made from MakeBmp (pixel(x, y) in picture coordinates, y from the top).
struct Picture {
    Picture(int w, int h, const std::function<unsigned(int, int)>& pixel,
            DibShape shape = DibShape::Keyed) {
        dir.Write("p.mbm", MakeBmp(w, h, pixel));
        EXPECT_TRUE(dib.LoadAt(dir.path() + "p.mbm", 0, "P.BMP", shape));
    }
    Picture(int w, int h, unsigned rgb, DibShape shape = DibShape::Keyed)
        : Picture(
              w, h, [rgb](int, int) { return rgb; }, shape) {}
    TempDir dir;
    CDib dib;
};

// A 640 x 480 screen buffer with guard bytes on both sides, so writes outside it show.
struct Screen {
    static constexpr size_t kGuard = 4096;
    explicit Screen(unsigned rgb = 0x808080) : bytes(kScreenBytes + 2 * kGuard, 0xEE) {
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                Set(x, y, rgb);
    }
    uint8_t* pixels() { return bytes.data() + kGuard; }
    uint8_t* At(int x, int y) { return pixels() + 1920 * size_t(479 - y) + 3 * size_t(x); }
    unsigned Get(int x, int y) {
        uint8_t* p = At(x, y);
        return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
    }
    void Set(int x, int y, unsigned rgb) {
        uint8_t* p = At(x, y);
        p[0] = uint8_t(rgb);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb >> 16);
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != 0xEE || bytes[kGuard + kScreenBytes + i] != 0xEE) return false;
        return true;
    }
    std::vector<uint8_t> bytes;
};

// What a keyed blit must leave: the picture's pixel (i, j) (j counted from the top) lands on
// (x + i, y + j); its running number counts from the bottom row, left to right.
void ExpectBlit(Screen& screen, unsigned background, int w, int h,
                const std::function<unsigned(int, int)>& pixel, int x, int y, int level) {
    int wrong = 0;
    for (int sy = 0; sy < kScreenHeight; ++sy) {
        for (int sx = 0; sx < kScreenWidth; ++sx) {
            unsigned want = background;
            int i = sx - x, j = sy - y;
            if (i >= 0 && i < w && j >= 0 && j < h) {
                long k = long(h - 1 - j) * w + i;
                unsigned p = pixel(i, j);
                if (p != 0 && k % 5 < level) want = p;
            }
            if (screen.Get(sx, sy) != want && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << sx << ", " << sy << ") is " << std::hex
                              << screen.Get(sx, sy) << ", want " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(screen.GuardsIntact());
}

// Non-black pixels differ from each other; some are black, some have one non-zero byte only.
unsigned Speckled(int x, int y) {
    unsigned n = unsigned(x * 7 + y * 13);
    if (n % 3 == 0) return 0;
    if (n % 4 == 0) return 1u << (8 * (n % 3));
    return 0x010101 + (unsigned(y) << 12) + unsigned(x);
}

TEST(OpaqueRunsTest, EachRowsRunsAreItsStretchesOfNonBlackPixels) {
    // Widths below, at and beyond the 16 pixels looked at together; stretches that begin and end
    // on either side of those blocks, pixels with one non-zero byte. A picture whose runs are
    // shorter than 12 pixels on average keeps none.
    struct Case {
        const char* what;
        int w, h;
        std::function<unsigned(int, int)> pixel;
    };
    const Case cases[] = {
        {"narrow", 4, 6, [](int x, int y) { return (x + y) % 5 < 3 ? 0x102030u : 0u; }},
        {"one block", 16, 4, [](int x, int) { return x >= 3 && x < 15 ? 0x000001u : 0u; }},
        {"stretches across blocks", 100, 5,
         [](int x, int y) { return (x + 3 * y) % 37 < 29 ? 1u << (x % 3 * 8) : 0u; }},
        {"all set", 48, 3, [](int, int) { return 0xFFFFFFu; }},
        {"frame", 36, 40, [](int x, int y) { return x < 4 || y < 4 || x >= 32 ? 0u : 0x0101u; }},
        // Runs of any length beginning and ending anywhere in a block, kept and too speckled.
        {"scattered", 332, 9,
         [](int x, int y) {
             return (((unsigned(x / 5) * 2654435761u) ^ unsigned(y) * 40503u) >> 13 & 7) < 6
                        ? 0x400000u
                        : 0u;
         }},
        {"scattered finely", 332, 9,
         [](int x, int y) {
             return (((unsigned(x / 3) * 2654435761u) ^ unsigned(y) * 40503u) >> 13 & 7) < 5
                        ? 0x400000u
                        : 0u;
         }},
        {"speckled from the bottom row", 64, 8, [](int x, int y) { return (x + y) % 2 ? 7u : 0u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pic(c.w, c.h, c.pixel);
        std::vector<uint32_t> rowStart;
        std::vector<std::pair<uint32_t, uint32_t>> want;
        size_t opaque = 0;
        for (int j = 0; j < c.h; ++j) {
            rowStart.push_back(uint32_t(want.size()));
            const int y = c.h - 1 - j;  // stored bottom row first
            for (int x = 0; x < c.w;) {
                if (c.pixel(x, y) == 0) {
                    ++x;
                    continue;
                }
                const int from = x;
                while (x < c.w && c.pixel(x, y) != 0)
                    ++x;
                want.emplace_back(uint32_t(from), uint32_t(x - from));
                opaque += size_t(x - from);
            }
        }
        rowStart.push_back(uint32_t(want.size()));
        if (want.size() * 12 > opaque) {
            rowStart.clear();
            want.clear();
        }
        ASSERT_EQ(pic.dib.m_runRow, rowStart);
        ASSERT_EQ(pic.dib.m_runs.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(pic.dib.m_runs[i].x, want[i].first) << i;
            EXPECT_EQ(pic.dib.m_runs[i].n, want[i].second) << i;
        }
    }
}

TEST(BlitKeyedTest, DissolveLevelsDrawTheirShareOfRunningNumbers) {
    // 36 wide: a whole 16-pixel block and a tail per row, and 36 % 5 moves the pattern on.
    for (int level : {-1, 0, 1, 3, 4, 5, 16}) {
        SCOPED_TRACE(level);
        Picture pic(36, 7, Speckled);
        Screen screen;
        pic.dib.BlitKeyed(screen.pixels(), 100, 50, level);
        ExpectBlit(screen, 0x808080, 36, 7, Speckled, 100, 50, level);
    }
}

TEST(BlitKeyedTest, BlackIsNeverDrawnAndAnyOtherColourIs) {
    std::mt19937 rng(7);
    std::vector<unsigned> colours(64 * 3);
    for (unsigned& c : colours) {
        unsigned r = rng();
        c = r % 2 ? 0 : (r >> 8) % 3 == 0 ? 1u << (8 * ((r >> 4) % 3)) : (r >> 8) & 0xFFFFFF;
    }
    colours[0] = 0x010000;
    colours[1] = 0x000001;
    colours[2] = 0x000100;
    auto pixel = [&](int x, int y) { return colours[size_t(y) * 64 + size_t(x)]; };
    Picture pic(64, 3, pixel);
    Screen screen(0x5A5A5A);
    pic.dib.BlitKeyed(screen.pixels(), 0, 0, 16);
    ExpectBlit(screen, 0x5A5A5A, 64, 3, pixel, 0, 0, 16);
    EXPECT_EQ(screen.Get(0, 0), 0x010000u);
    EXPECT_EQ(screen.Get(1, 0), 0x000001u);
}

TEST(BlitKeyedTest, FourPixelsWideAtLevelOneWalksAcrossTheRows) {
    Picture pic(4, 10, 0xFFFFFF);
    Screen screen(0);
    pic.dib.BlitKeyed(screen.pixels(), 0, 0, 1);
    // Stored rows from the bottom (screen line 9 up to 0): columns 0, 1, 2, 3, none, again.
    const int drawn[10] = {0, 1, 2, 3, -1, 0, 1, 2, 3, -1};
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(screen.Get(col, 9 - row) != 0, col == drawn[row])
                << "row " << row << " col " << col;
        }
    }
}

TEST(BlitKeyedTest, BottomRowOfAPictureAtTheLowestPlaceIsStorageRowZero) {
    Picture pic(8, 20, [](int, int y) { return y == 19 ? 0x123456u : 0x010101u; });
    Screen screen;
    pic.dib.BlitKeyed(screen.pixels(), 0, 460, 5);
    const uint8_t* first = screen.pixels();
    EXPECT_EQ(first[0], 0x56);
    EXPECT_EQ(first[1], 0x34);
    EXPECT_EQ(first[2], 0x12);
    EXPECT_EQ(screen.Get(0, 460), 0x010101u);
    EXPECT_EQ(screen.Get(0, 459), 0x808080u);
}

TEST(BlitKeyedTest, ClipsAtEveryEdgeKeepingTheRunningNumbers) {
    struct Place {
        int x, y;
    };
    const Place places[] = {{-5, 100},  {620, 100}, {300, -3},   {300, 470},  {-5, -3},
                            {620, 470}, {-36, 10},  {640, 10},   {10, 480},   {10, -7},
                            {-1000, 0}, {0, 2000},  {-20, -100}, {630, -100}, {-100, 476}};
    for (const Place& at : places) {
        SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
        for (int level : {3, 16}) {
            Picture pic(36, 7, Speckled);
            Screen screen;
            pic.dib.BlitKeyed(screen.pixels(), at.x, at.y, level);
            ExpectBlit(screen, 0x808080, 36, 7, Speckled, at.x, at.y, level);
        }
    }
    // Taller and wider than the screen.
    Picture big(660, 500, Speckled);
    Screen screen;
    big.dib.BlitKeyed(screen.pixels(), -7, -9, 2);
    ExpectBlit(screen, 0x808080, 660, 500, Speckled, -7, -9, 2);
}

TEST(BlitKeyedTest, EmptyPictureDrawsNothing) {
    CDib dib;
    Screen screen;
    dib.BlitKeyed(screen.pixels(), 0, 0, 16);
    EXPECT_EQ(screen.Get(0, 0), 0x808080u);
}

TEST(CopyTest, CopiesNeverReachPastThePicture) {
    Picture pic(4, 2, 0x0A0B0C);
    Screen screen;
    pic.dib.CopyTo(screen.pixels(), int(kScreenBytes));
    // 24 bytes: the first 8 pixels of storage row 0, the bottom line.
    EXPECT_EQ(screen.Get(0, 479), 0x0A0B0Cu);
    EXPECT_EQ(screen.Get(7, 479), 0x0A0B0Cu);
    EXPECT_EQ(screen.Get(8, 479), 0x808080u);
    EXPECT_EQ(screen.Get(0, 478), 0x808080u);
    EXPECT_TRUE(screen.GuardsIntact());

    Screen source(0x445566);
    pic.dib.CopyFrom(source.pixels(), int(kScreenBytes));
    EXPECT_EQ(pic.dib.m_pBits[23], 0x44);
    EXPECT_EQ(pic.dib.m_infoSize, 40u + 24);

    Picture bg(640, 480, 0x010203, DibShape::Screen);
    bg.dib.CopyFrom(source.pixels(), 6);
    EXPECT_EQ(bg.dib.m_pBits[5], 0x44);
    EXPECT_EQ(bg.dib.m_pBits[6], 0x03);
}

TEST(CopyInterlacedTest, EachStepCopiesItsQuarterOfTheLines) {
    for (int step = 0; step <= 7; ++step) {
        SCOPED_TRACE(step);
        Picture back(640, 480, 0x111111, DibShape::Screen);
        Screen source(0x222222);
        back.dib.CopyInterlaced(source.pixels(), int(kScreenBytes), step);
        Screen result;
        back.dib.CopyTo(result.pixels(), int(kScreenBytes));
        for (int y = 0; y < kScreenHeight; ++y) {
            bool copied = step < 4 && y % 4 == 3 - step;
            ASSERT_EQ(result.Get(y % 640, y), copied ? 0x222222u : 0x111111u) << "line " << y;
        }
    }
    Picture small(8, 480, 0x111111);
    Screen source(0x222222);
    small.dib.CopyInterlaced(source.pixels(), int(kScreenBytes), 0);
    EXPECT_EQ(small.dib.m_pBits[3 * 1920 - 1], 0x11);
}

TEST(ChibiTest, CellIndexMovesEverySecondTick) {
    struct Case {
        int tick, sequence, cell;
    };
    const Case cases[] = {{10, 6, 26}, {6, 6, 28}, {7, 6, 28}, {8, 6, 25}, {0, 0, 0}, {1, 0, 0},
                          {2, 0, 1},   {3, 0, 1},  {4, 0, 2},  {5, 0, 2},  {6, 0, 0}, {2, 1, 4},
                          {8, 5, 21},  {-4, 0, 2}, {0, 7, -1}, {0, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ChibiCellIndex(c.tick, c.sequence), c.cell) << c.tick << ", " << c.sequence;
    }
}

// Each 36 x 36 cell carries its number + 1 in red, inside a black border of 4 pixels.
unsigned SheetPixel(int x, int y) {
    int cy = y % 36;
    if (x < 4 || x >= 32 || cy < 4 || cy >= 32) return 0;
    return unsigned(y / 36 + 1) << 16 | 0x0101;
}

TEST(ChibiTest, DrawsTheCellAtItsPlaceLeavingBlackOut) {
    for (auto [tick, sequence] : {std::pair{6, 6}, std::pair{0, 0}, std::pair{9, 2}}) {
        SCOPED_TRACE(testing::Message() << tick << ", " << sequence);
        Picture sheet(36, 1044, SheetPixel, DibShape::Chibi);
        int cell = ChibiCellIndex(tick, sequence);
        Screen screen;
        sheet.dib.DrawChibiCell(screen.pixels(), tick, sequence);
        for (int y = 340; y < 400; ++y) {
            for (int x = 0; x < 50; ++x) {
                bool inside = x >= 6 && x < 42 && y >= 352 && y < 388;
                unsigned want = inside ? SheetPixel(x - 6, y - 352 + 36 * cell) : 0;
                ASSERT_EQ(screen.Get(x, y), want ? want : 0x808080u) << x << ", " << y;
            }
        }
        EXPECT_TRUE(screen.GuardsIntact());
    }
}

TEST(ChibiTest, CellsComeFromTheirPlaceInStorage) {
    Picture sheet(36, 1044, 0u, DibShape::Chibi);
    uint8_t* bits = sheet.dib.m_pBits;
    bits[0] = 0x28;                              // first stored byte: cell 28, bottom left
    bits[3888 - 1] = 0x29;                       // last byte of cell 28: its top right
    bits[sheet.dib.PixelBytes() - 3888] = 0x01;  // cell 0, bottom left
    Screen screen(0);
    sheet.dib.DrawChibiCell(screen.pixels(), 6, 6);
    EXPECT_EQ(screen.Get(6, 387), 0x28u);
    EXPECT_EQ(screen.Get(41, 352), 0x290000u);
    EXPECT_EQ(screen.Get(6, 352), 0u);
    Screen first(0);
    sheet.dib.DrawChibiCell(first.pixels(), 0, 0);
    EXPECT_EQ(first.Get(6, 387), 0x01u);
    EXPECT_EQ(first.Get(41, 352), 0u);

    Screen none(0);
    sheet.dib.DrawChibiCell(none.pixels(), 0, 7);
    EXPECT_EQ(none.bytes, Screen(0).bytes);
}

// The pixels a box must change: columns [left, right), lines [top, bottom).
struct BoxCase {
    int x, y, w, h;
    int left, right, top, bottom;
};
const BoxCase kBoxes[] = {
    {50, 354, 544, 94, 48, 592, 353, 447},       // the text window
    {98, 354 + 38, 448, 31, 96, 544, 391, 422},  // choice 1
    {-6, 0, 20, 3, 0, 12, 0, 2},
    {630, 475, 40, 10, 628, 640, 474, 480},
    {5, 10, 3, 5, 0, 0, 0, 0},  // narrower than 4 pixels: nothing
    {-100, -100, 50, 50, 0, 0, 0, 0},
    {0, 0, 640, 480, 0, 640, 0, 479},
};

template <typename Op>
void CheckBox(const BoxCase& c, Op op, unsigned before, unsigned after) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
    Screen screen(before);
    op(screen.pixels(), c.x, c.y, c.w, c.h);
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            if (screen.Get(x, y) != (inside ? after : before) && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_TRUE(screen.GuardsIntact());
}

TEST(BoxTest, DimBoxQuartersEveryByteOfItsPixels) {
    for (const BoxCase& c : kBoxes)
        CheckBox(c, DimBox, 0x07817F, 0x01201F);
}

TEST(BoxTest, HighlightBoxFillsTheSamePixels) {
    for (const BoxCase& c : kBoxes)
        CheckBox(c, HighlightBox, 0x07817F, 0x8080A0);
    Screen screen;
    HighlightBox(screen.pixels(), 98, 354, 448, 31);
    const uint8_t* p = screen.At(96, 353);
    EXPECT_EQ((std::vector<uint8_t>(p, p + 3)), (std::vector<uint8_t>{160, 128, 128}));
}

}  // namespace
