/*
 * Checks how picture names are matched and how CDib loads, replaces, copies and refuses 24-bit BMP
 * pictures kept in one archive file. A test builds its archive in a temporary directory from
 * generated bitmaps, with a table that gives each name its byte offset, and then loads by name or
 * straight from an offset. Loaded pixels are compared in their stored order, bottom row first. A
 * refused load must leave the CDib empty even if it held a good picture before, and must return a
 * reason that names the picture.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Sjis.h"
#include "gfx/Dib.h"
#include "tests/support/Bytes.h"
#include "tests/support/Fakes.h"

namespace {

// An archive of pictures stored back to back, with its table.
struct Archive {
    // Each offset is the number of bytes written before its picture: after a 640 x 480 background
    // of 54 + 921600 bytes, the next picture starts at 921654.
    explicit Archive(std::vector<std::pair<std::string, std::string>> pictures,
                     const std::string& file = "data/gra.mbm")
        : path(dir.path() + file) {
        std::string bytes;
        for (auto& [utf8, bmp] : pictures) {
            names.push_back(Sjis(utf8));
            offsets.push_back(uint32_t(bytes.size()));
            bytes += bmp;
        }
        // The rows keep pointers into the strings of names, so they are made only after the last
        // name is in; a growing vector would move its strings and leave earlier pointers dangling.
        // The table in turn points into rows, so neither vector may change afterwards.
        for (size_t i = 0; i < names.size(); ++i)
            rows.push_back({names[i].c_str(), offsets[i]});
        table = {rows.data(), rows.size()};
        dir.Write(file, bytes);
    }

    // Must stay ahead of path, which is initialised from it; members are initialised in the order
    // they are declared.
    TempDir dir;
    std::string path;
    std::vector<std::string> names;
    std::vector<uint32_t> offsets;
    std::vector<CPictureRow> rows;
    CPictureTable table;
};

// Here row counts stored rows, so row 0 is the bottom line of the picture. Rows follow each other
// without padding, since the loader refuses widths whose rows would need it.
unsigned PixelAt(const CDib& dib, int x, int row) {
    const uint8_t* p = dib.m_pBits + size_t(row) * size_t(dib.Width()) * 3 + size_t(x) * 3;
    return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
}

// Describes what the object shows, not what memory it holds: after Unload the fields read as empty
// although the block is kept for the next picture.
void ExpectEmpty(const CDib& dib) {
    EXPECT_EQ(dib.m_bLoaded, 0);
    EXPECT_EQ(dib.m_pInfo, nullptr);
    EXPECT_EQ(dib.m_pBits, nullptr);
    EXPECT_EQ(dib.m_infoSize, 0u);
}

TEST(SjisNameTest, MatchesLettersWithoutCaseAndEverythingElseExactly) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The distance between cases is not uniform in Shift-JIS: full-width Latin letters lie 0x21
    // apart, and Cyrillic ones 0x30 up to Н (844E, 847E) but 0x31 from О on (844F, 8480). In the
    // katakana row, taking ｱ for a lead byte would swallow the letter after it and make the names
    // differ.
    const Case cases[] = {
        {"ちび.BMP", "ちび.bmp", true},
        {"ＡＢＣＺ.BMP", "ａｂｃｚ.Bmp", true},  // full-width Latin
        {"ΑΩβ", "αωΒ", true},                    // Greek
        {"АЁНОЯ", "аёноя", true},                // Cyrillic, on both sides of the gap at 0x847F
        {"Ａ", "A", false},                      // full-width is not half-width
        {"ちび", "ちび.BMP", false},             // a prefix
        {"ちび.BMP", "ちび", false},
        {"ちび.BMP", "ちび.BMP ", false},
        {"ｱa", "ｱA", true},  // half-width katakana are single bytes
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SjisNameEqualNoCase(Sjis(c.a), Sjis(c.b)), c.equal) << c.a << " / " << c.b;
    }
    // The trail byte of a double-byte character is not a letter: ャ (83 61) is not ア (83 41).
    EXPECT_FALSE(SjisNameEqualNoCase("\x83\x61", "\x83\x41"));
    // 0x5C as a trail byte is part of its character.
    EXPECT_TRUE(SjisNameEqualNoCase(Sjis("表.bmp"), Sjis("表.BMP")));
}

TEST(SjisNameTest, FindPictureTakesTheFirstMatchingRow) {
    const CPictureRow rows[] = {{"BG01.BMP", 0}, {"CH01.bmp", 100}, {"ch01.BMP", 200}};
    const CPictureTable table{rows, 3};
    // Rows 1 and 2 both match without regard to case; the lower index wins. A name that is only
    // the start of a row's name finds nothing and gives -1, as does an empty table.
    EXPECT_EQ(FindPicture(table, "Ch01.Bmp"), 1);
    EXPECT_EQ(FindPicture(table, "bg01.bmp"), 0);
    EXPECT_EQ(FindPicture(table, "BG0"), -1);
    EXPECT_EQ(FindPicture(CPictureTable{}, "BG01.BMP"), -1);
}

TEST(DibLoadTest, LoadsThePictureTheNameFindsWhateverTheCase) {
    Archive archive({{"BG01.BMP", MakeBmp(640, 480, 0x112233)},
                     {"ちび.BMP", MakeBmp(36, 1044, [](int, int y) { return unsigned(y); })}});
    CDib dib;
    // Each pixel of this sheet holds its line number from the top, so stored row 0 must read 1043
    // and stored row 1043 must read 0.
    ASSERT_TRUE(dib.Load(archive.path, Sjis("ちび.bmp"), archive.table, DibShape::Chibi));
    EXPECT_EQ(dib.m_bLoaded, 1);
    EXPECT_EQ(dib.Width(), 36);
    EXPECT_EQ(dib.Height(), 1044);
    EXPECT_EQ(dib.BitCount(), 24);
    // Header and pixels share one block: 40 bytes of information header, then the pixels, and
    // m_infoSize counts both.
    EXPECT_EQ(dib.m_pBits, dib.m_pInfo + 40);
    EXPECT_EQ(dib.m_infoSize, 40u + 36 * 3 * 1044);
    EXPECT_EQ(dib.PixelBytes(), 36u * 3 * 1044);
    EXPECT_EQ(PixelAt(dib, 0, 0), 1043u);  // bottom row first
    EXPECT_EQ(PixelAt(dib, 35, 1043), 0u);

    // Loading again replaces the picture.
    ASSERT_TRUE(dib.Load(archive.path, "bg01.bmp", archive.table, DibShape::Screen));
    EXPECT_EQ(dib.Width(), 640);
    EXPECT_EQ(PixelAt(dib, 639, 479), 0x112233u);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(dib.Load(archive.path, "BG01.BMP", archive.table));
    EXPECT_EQ(dib.m_infoSize, 40u + kScreenBytes);

    dib.Release();
    ExpectEmpty(dib);
    // Releasing an empty picture must do no harm, and Width() must answer 0 although there is no
    // header left to read.
    dib.Release();
    ExpectEmpty(dib);
    EXPECT_EQ(dib.Width(), 0);
}

TEST(DibLoadTest, APictureOfTheSizeHeldTakesOverItsBlockWhole) {
    // Two backgrounds of one size, a character of another; every pixel of each differs.
    auto first = [](int x, int y) { return unsigned(x * 7 + y * 640 + 1) & 0xFFFFFF; };
    auto second = [](int x, int y) { return unsigned(x * 13 + y * 3 + 0x800000) & 0xFFFFFF; };
    Archive archive({{"BG01.BMP", MakeBmp(640, 480, first)},
                     {"BG02.BMP", MakeBmp(640, 480, second)},
                     {"CH02.BMP", MakeBmp(100, 100, 0x20E020)},
                     {"BAD.BMP", "XM" + MakeBmp(640, 480, first).substr(2)}});
    // Counts the wrong pixels and reports once, so a wrong background gives one failure instead of
    // up to 307200. The pixel function takes y from the top, hence the flipped row.
    auto expectPixels = [](const CDib& dib, const std::function<unsigned(int, int)>& pixel) {
        int wrong = 0;
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x)
                wrong += PixelAt(dib, x, dib.Height() - 1 - y) != pixel(x, y);
        EXPECT_EQ(wrong, 0);
    };
    CDib dib;
    ASSERT_TRUE(dib.Load(archive.path, "BG01.BMP", archive.table, DibShape::Screen));
    // The address is kept to show reuse: the next picture of the same size must land in this very
    // block, with all of its pixels replaced.
    const uint8_t* block = dib.m_pInfo;
    ASSERT_TRUE(dib.Load(archive.path, "BG02.BMP", archive.table, DibShape::Screen));
    EXPECT_EQ(dib.m_pInfo, block);
    expectPixels(dib, second);

    // Emptied, it keeps the block for the next picture of that size.
    dib.Unload();
    ExpectEmpty(dib);
    ASSERT_TRUE(dib.Load(archive.path, "BG01.BMP", archive.table, DibShape::Screen));
    EXPECT_EQ(dib.m_pInfo, block);
    expectPixels(dib, first);

    // A picture of another size, a picture that cannot be had: each leaves what it should.
    ASSERT_TRUE(dib.Load(archive.path, "CH02.BMP", archive.table));
    EXPECT_EQ(dib.m_infoSize, 40u + 100 * 100 * 3);
    expectPixels(dib, [](int, int) { return 0x20E020u; });
    // BAD.BMP has a background's size but the wrong signature. The character held until now must
    // be gone, not left showing in its place.
    EXPECT_FALSE(dib.Load(archive.path, "BAD.BMP", archive.table));
    ExpectEmpty(dib);
    // BG01 itself is fine, but it does not have the size the small character's sheet must have, so
    // the shape asked for decides. The load after it shows that refusals leave the object usable.
    EXPECT_FALSE(dib.Load(archive.path, "BG01.BMP", archive.table, DibShape::Chibi));
    ExpectEmpty(dib);
    ASSERT_TRUE(dib.Load(archive.path, "BG02.BMP", archive.table, DibShape::Screen));
    expectPixels(dib, second);

    // A copy has the pixels in a block of its own; a copy of an empty picture is empty.
    CDib copy;
    ASSERT_TRUE(copy.CopyPictureOf(dib));
    EXPECT_NE(copy.m_pInfo, dib.m_pInfo);
    EXPECT_EQ(copy.m_infoSize, dib.m_infoSize);
    EXPECT_EQ(copy.m_pBits, copy.m_pInfo + 40);
    expectPixels(copy, second);
    ASSERT_TRUE(dib.Load(archive.path, "CH02.BMP", archive.table));
    ASSERT_TRUE(copy.CopyPictureOf(dib));
    // The copy must bring along the run data that goes with the picture, not only its pixels.
    EXPECT_EQ(copy.m_runRow, dib.m_runRow);
    EXPECT_EQ(copy.m_runs.size(), dib.m_runs.size());
    dib.Release();
    // Copying an empty picture succeeds and drops what the copy held before.
    ASSERT_TRUE(copy.CopyPictureOf(dib));
    ExpectEmpty(copy);
}

TEST(DibLoadTest, ANameNotInTheTableOrAMissingArchiveEmptiesThePictureAndSaysWhy) {
    Archive archive({{"BG01.BMP", MakeBmp(640, 480, 0x112233)}});
    CDib dib;
    // Load a good picture first, so that the empty state checked afterwards is the work of the
    // failed load. The same is done again before the missing archive.
    ASSERT_TRUE(dib.Load(archive.path, "BG01.BMP", archive.table));
    VelResult<void> loaded = dib.Load(archive.path, "BG0", archive.table);
    ASSERT_FALSE(loaded);
    ExpectEmpty(dib);
    EXPECT_EQ(loaded.error().reason, "picture \"BG0\": not in the picture table");

    TempDir dir;
    ASSERT_TRUE(dib.Load(archive.path, "BG01.BMP", archive.table));
    // The name is in the table, so the message can give the row's offset, byte 0, even though the
    // archive cannot be opened. The system's error code is passed on as well.
    loaded = dib.Load(dir.path() + "data/gra.mbm", "BG01.BMP", archive.table);
    ASSERT_FALSE(loaded);
    ExpectEmpty(dib);
    EXPECT_EQ(loaded.error().reason,
              "picture \"BG01.BMP\" at byte 0: cannot open the archive: No such file or directory");
    EXPECT_EQ(loaded.error().sysErrno, ENOENT);
}

TEST(DibLoadTest, FillsInAZeroImageSize) {
    std::string bmp = MakeBmp(640, 480, 0x010203);
    // Offset 34 is the image size, which BMP allows to be zero for uncompressed pictures. The
    // loader must then work it out: 640 * 480 * 3 = 921600.
    PutLe32(bmp, 34, 0);
    Archive archive({{"BG01.BMP", bmp}});
    CDib dib;
    ASSERT_TRUE(dib.Load(archive.path, "BG01.BMP", archive.table, DibShape::Screen));
    EXPECT_EQ(dib.SizeImage(), 921600u);
}

TEST(DibLoadTest, PixelsStartAfterTheInformationHeaderWhateverTheFileHeaderSays) {
    std::string bmp = MakeBmp(4, 2, [](int x, int y) { return unsigned(0x100 * y + x + 1); });
    // Offset 10 says where the pixels start. B.BMP is only 54 + 24 = 78 bytes long, so believing
    // 1078 would read far outside it.
    PutLe32(bmp, 10, 1078);
    Archive archive({{"A.BMP", MakeBmp(8, 8, 0x777777)}, {"B.BMP", bmp}});
    CDib dib;
    ASSERT_TRUE(dib.Load(archive.path, "b.bmp", archive.table));
    EXPECT_EQ(dib.m_pBits, dib.m_pInfo + 40);
    EXPECT_EQ(PixelAt(dib, 0, 0), 0x101u);  // stored bottom row: y = 1
    // Stored row 1 is the top line, y = 0, so x = 3 gives 0 + 3 + 1 = 4.
    EXPECT_EQ(PixelAt(dib, 3, 1), 0x004u);
}

// A picture the loader must refuse, and the words of its diagnostic.
struct BadCase {
    const char* what;
    std::string bmp;
    DibShape shape;
    const char* diagnostic;
    size_t cut = 0;  // bytes dropped from the end of the archive
};

// Takes the string by value, so the good picture a case starts from stays as it was.
std::string With32(std::string s, size_t at, uint32_t v) {
    PutLe32(s, at, v);
    return s;
}
std::string With16(std::string s, size_t at, unsigned v) {
    PutLe16(s, at, v);
    return s;
}

TEST(DibLoadTest, RefusesPicturesThatCannotBeUsed) {
    const std::string good = MakeBmp(8, 4, 0x203040);
    const std::string tall = MakeBmp(36, 1008, 0x203040);
    // Each case breaks one thing. The good picture is 54 + 8 * 4 * 3 = 150 bytes, so a size field
    // of 151 passes the archive's end by one, and cutting 140 bytes leaves 10 of the 14 header
    // bytes. Height 5 needs 8 * 3 * 5 = 120 bytes where 96 are stored, and a width of 5 makes rows
    // of 15 bytes, which would need padding.
    const BadCase cases[] = {
        {"not BM", "XM" + good.substr(2), DibShape::Keyed, "no BMP file header"},
        {"size below 54", With32(good, 2, 53), DibShape::Keyed, "is below 54"},
        {"size past the end", With32(good, 2, uint32_t(good.size() + 1)), DibShape::Keyed,
         "reaches past the end of the archive"},
        {"archive cut inside the picture", good, DibShape::Keyed,
         "reaches past the end of the archive", 10},
        {"archive cut inside the file header", good, DibShape::Keyed,
         "ends before the 14-byte file header", good.size() - 10},
        {"core header", With32(good, 14, 12), DibShape::Keyed, "information header of 12 bytes"},
        {"8 bits", With16(good, 28, 8), DibShape::Keyed, "not 24 bits a pixel"},
        {"compressed", With32(good, 30, 1), DibShape::Keyed, "compressed"},
        {"zero width", With32(good, 18, 0), DibShape::Keyed, "must be positive"},
        {"top-down rows", With32(good, 22, uint32_t(-4)), DibShape::Keyed, "must be positive"},
        {"padded rows", MakeBmp(5, 4, 0x203040), DibShape::Keyed, "not a whole number of 32-bit"},
        {"too few pixels", With32(good, 22, 5), DibShape::Keyed, "need 120 bytes"},
        {"background of another size", good, DibShape::Screen, "not 640 x 480"},
        {"sheet of another size", tall, DibShape::Chibi, "not 36 x 1044"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The 4 x 4 picture in front takes 54 + 48 = 102 bytes, so the bad one starts at byte 102.
        // Even the largest cut leaves the front picture whole, so it can be loaded first and must
        // then be cleared by the refusal.
        std::string bytes = MakeBmp(4, 4, 0x111111) + c.bmp;
        Archive archive({{"BG01.BMP", bytes.substr(0, bytes.size() - c.cut)}});
        CDib dib;
        ASSERT_TRUE(dib.Load(archive.path, "BG01.BMP", archive.table));
        VelResult<void> loaded = dib.LoadAt(archive.path, 102, Sjis("テスト.BMP"), c.shape);
        ASSERT_FALSE(loaded);
        ExpectEmpty(dib);
        const std::string& reason = loaded.error().reason;
        // The name goes in as Shift-JIS and must come out as UTF-8 at the very start of the
        // message, which has to stay on one line.
        EXPECT_EQ(reason.rfind("picture \"テスト.BMP\" at byte 102: ", 0), 0u) << reason;
        EXPECT_NE(reason.find(c.diagnostic), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    }
}

}  // namespace
