// The text layer's ink against Qt's own drawing of the same text: blended over a picture of
// noise, mask by mask and row by row, it must give every pixel Qt gives, at the faces the view
// uses (640 x 480, and the large face of a full screen, which Qt fills as outlines).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Sjis.h"
#include "gfx/Compose.h"
#include "gfx/TextInk.h"
#include "gfx/TextLayer.h"
#include "tests/support/Fakes.h"

namespace {

QImage Noise(const QSize& size, uint32_t seed) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = 0xFF000000u | (seed >> 8);
        }
    }
    return image;
}

int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST(TextInk, OnePixelIsQtsRoundedBlend) {
    // White over black at coverage c reads back as c in every channel, which is how the masks
    // are read from Qt's drawing; full coverage is the colour, none leaves the pixel.
    for (int c = 0; c < 256; ++c) {
        const uint32_t grey = 0xFF000000u | uint32_t(c) * 0x010101u;
        EXPECT_EQ(CTextInk::BlendPixel(0xFF000000u, 0xFFFFFFFFu, c), grey) << c;
    }
    EXPECT_EQ(CTextInk::BlendPixel(0xFF123456u, 0xFF010101u, 255), 0xFF010101u);
    EXPECT_EQ(CTextInk::BlendPixel(0xFF123456u, 0xFFFFFFFFu, 0), 0xFF123456u);
    // Half coverage of white over 0x80: 128 + round(128 * 127 / 255) with Qt's rounding.
    EXPECT_EQ(CTextInk::BlendPixel(0xFF808080u, 0xFFFFFFFFu, 128), 0xFFC0C0C0u);
}

TEST(TextInk, OverlappingMasksKeepTheirOrderRowByRowAsMaskByMask) {
    // Three masks in two colours over one another and side by side, some cut: the rows, whose
    // neighbouring segments are joined into spans, give what blending the masks one after
    // another gives, whichever order of the picture's parts is asked.
    std::vector<uint8_t> a(9 * 5), b(7 * 4), c(20 * 3);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(i * 37 % 256);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(255 - i * 11 % 256);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = uint8_t(i % 5 == 0 ? 0 : i * 53 % 256);
    const CTextInk::Box all = {-100, -100, 100, 100}, cut = {0, 0, 15, 6};
    CTextInk ink;
    ink.Add(a.data(), 9, 5, 9, 2, 1, 0xFFFFFFFFu, all);
    ink.Add(b.data(), 7, 4, 7, 6, 2, 0xFF010101u, all);
    ink.Add(c.data(), 20, 3, 20, -3, 4, 0xFFFFFFFFu, cut);
    ink.Add(a.data(), 9, 5, 9, 12, 0, 0xFFFFFFFFu, all);

    const QImage picture = Noise(QSize(24, 9), 7);
    QImage plain = picture.copy();
    auto blend = [&](const std::vector<uint8_t>& m, int w, int h, int x0, int y0, uint32_t color,
                     const CTextInk::Box& clip) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int x = x0 + i, y = y0 + j;
                if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
                if (x < 0 || y < 0 || x >= plain.width() || y >= plain.height()) continue;
                const uint8_t cov = m[size_t(j * w + i)];
                if (cov) plain.setPixel(x, y, CTextInk::BlendPixel(plain.pixel(x, y), color, cov));
            }
    };
    blend(a, 9, 5, 2, 1, 0xFFFFFFFFu, all);
    blend(b, 7, 4, 6, 2, 0xFF010101u, all);
    blend(c, 20, 3, -3, 4, 0xFFFFFFFFu, cut);
    blend(a, 9, 5, 12, 0, 0xFFFFFFFFu, all);

    QImage over = picture.copy();
    ink.BlendOver(over.bits(), size_t(over.bytesPerLine()), {0, 0, 24, 9});
    EXPECT_EQ(over, plain);

    ink.Finish();
    QImage rows = picture.copy();
    for (int y = 0; y < 9; ++y) {
        // In two parts, the second first.
        uint32_t* row = reinterpret_cast<uint32_t*>(rows.scanLine(y));
        ink.BlendRow(y, row + 10, 10, 24);
        ink.BlendRow(y, row, 0, 10);
        int x0 = 0, x1 = 0;
        if (!ink.Covers(y, &x0, &x1)) {
            EXPECT_EQ(std::memcmp(row, picture.constScanLine(y), 24 * 4), 0) << y;
        }
    }
    EXPECT_EQ(rows, plain);
    int x0 = 0, x1 = 0;
    EXPECT_TRUE(ink.Covers(4, &x0, &x1));
    EXPECT_EQ(x0, 0);  // the cut mask from the clip's left edge
    EXPECT_EQ(x1, 21);
    EXPECT_FALSE(ink.Covers(9, &x0, &x1));
}

TEST(TextInk, EveryWidthOfMaskBlendsAsPixelByPixel) {
    // The blocks of four and eight pixels, the block that overlaps the one before it at the end
    // of each row, and the last one to three pixels: masks of every width from 1 to 40, with
    // runs of zero coverage, full coverage and anything between, each over the one before.
    const QImage picture = Noise(QSize(48, 4), 11);
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int w = 1; w <= 40; ++w) {
        SCOPED_TRACE(w);
        std::vector<std::vector<uint8_t>> masks(3, std::vector<uint8_t>(size_t(w) * 3));
        for (std::vector<uint8_t>& m : masks)
            for (uint8_t& c : m) {
                const uint32_t r = next() % 8;
                c = r < 3 ? 0 : r < 5 ? 255 : uint8_t(next());
            }
        const uint32_t colors[3] = {0xFFFFFFFFu, 0xFF010101u, 0xFF000000u | next()};
        const CTextInk::Box all = {0, 0, 48, 4};
        CTextInk ink;
        QImage plain = picture.copy();
        for (int k = 0; k < 3; ++k) {
            const int x0 = k * 3, y0 = k % 2;
            ink.Add(masks[size_t(k)].data(), w, 3, w, x0, y0, colors[k], all);
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < w; ++i) {
                    const uint8_t cov = masks[size_t(k)][size_t(j * w + i)];
                    const int x = x0 + i, y = y0 + j;
                    if (cov && x < 48 && y < 4)
                        plain.setPixel(x, y,
                                       CTextInk::BlendPixel(plain.pixel(x, y), colors[k], cov));
                }
        }
        QImage over = picture.copy();
        ink.BlendOver(over.bits(), size_t(over.bytesPerLine()), all);
        EXPECT_EQ(Differing(over, plain), 0);
        ink.Finish();
        QImage rows = picture.copy();
        for (int y = 0; y < 4; ++y)
            ink.BlendRow(y, reinterpret_cast<uint32_t*>(rows.scanLine(y)), 0, 48);
        EXPECT_EQ(Differing(rows, plain), 0);
    }
}

// A view's text as the layer takes it: lines or captions of a document.
struct TextCase {
    const char* name;
    int w, h, fullScreen;
    bool captions;
    std::vector<std::string> texts;  // UTF-8
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class TextInkAgainstQt : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextInkAgainstQt, EveryPixelAsQtDrawsIt) {
    const TextCase& c = GetParam();
    TestGame g;
    CVelDoc& d = *g.doc;
    if (c.captions) {
        d.m_choiceCount = int(c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i)
            d.m_choiceTexts[i] = Sjis(c.texts[i]);
    } else {
        d.m_lineCount = int(c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i)
            d.m_textLines[i] = Sjis(c.texts[i]);
    }
    CTextLayer layer;
    layer.Update(d, c.captions, !c.captions, LayoutFor(c.w, c.h, c.fullScreen));
    // The view's tile: where the text can reach in the picture.
    const QRect frame = layer.Reach() & QRect(0, 0, c.w, c.h);
    ASSERT_FALSE(frame.isEmpty());
    const QImage picture = Noise(frame.size(), uint32_t(frame.width() * 31 + c.w));
    QImage qt = picture.copy();
    {
        QPainter p(&qt);
        p.translate(-frame.topLeft());
        layer.Draw(p, frame);
    }
    ASSERT_NE(qt, picture) << "no text drawn";
    // The first time a face is asked for, Qt draws it.
    EXPECT_EQ(layer.Ink(frame), nullptr);
    CTextInk* ink = layer.Ink(frame);
    ASSERT_NE(ink, nullptr) << "the layer left this text to Qt";

    QImage over = picture.copy();
    ink->BlendOver(over.bits(), size_t(over.bytesPerLine()),
                   {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1});
    EXPECT_EQ(Differing(over, qt), 0) << "mask by mask";

    ink->Finish();
    QImage rows = picture.copy();
    for (int y = 0; y < frame.height(); ++y) {
        ink->BlendRow(frame.top() + y, reinterpret_cast<uint32_t*>(rows.scanLine(y)), frame.left(),
                      frame.right() + 1);
    }
    EXPECT_EQ(Differing(rows, qt), 0) << "row by row";
}

// Kana, kanji, punctuation, half-width kana and Latin letters whose edges share pixels; dashes
// and long marks that run into one another; lines long enough to wrap over the next line's
// place; a word too long for its box, cut to it.
const std::vector<std::string> kTouching = {
    "「もう少しだけここで待っていてもいいかな」と小さな声で言うと、返事の代わりに風鈴がひとつ鳴"
    "った。",
    "――ーー〜〜＿＿……！？、。ﾊﾝｶｸｶﾀｶﾅ ﾃﾞｯﾊﾟ「漢字」『二重』（括弧）・：；",
    "WWVVAAff//\\\\ AVAWAY Tom & Jerry, 窓の外では朝から細い雨が降り続いていた。",
    "Averyveryverylongwordwithoutanyspacesthatcannotbebrokenatawordboundaryatallinthisbox",
};

const std::vector<std::string> kCaptions = {
    "図書館へ行って調べてみる",
    "――ーー〜〜「漢字」、ｶﾅ。",
    "駅前の喫茶店で待つ……！？",
    "WWVVAA//ff ﾊﾝｶｸ",
};

INSTANTIATE_TEST_SUITE_P(
    Faces, TextInkAgainstQt,
    ::testing::Values(TextCase{"Lines640", 640, 480, 0, false, kTouching},
                      TextCase{"Captions640", 640, 480, 0, true, kCaptions},
                      TextCase{"Lines1920Full", 1920, 1440, 1, false, kTouching},
                      // The player's full screen of a 3840 x 2160 screen: a 72-pixel face.
                      TextCase{"LinesLargeFace", 2880, 2160, 1, false, kTouching},
                      TextCase{"CaptionsLargeFace", 2880, 2160, 1, true, kCaptions}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

}  // namespace
