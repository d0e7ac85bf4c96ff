// Pictures found by fuzzing the loader, kept so that what was wrong with them stays mended.
#include <gtest/gtest.h>

#include <string>

#include "gfx/Dib.h"
#include "tests/support/Bytes.h"
#include "tests/support/Fakes.h"

namespace {

// A 24-bit picture 1,811,939,333 pixels wide: the message about its row length multiplied the
// width by 3 in 32 bits, which overflowed (undefined behaviour, and a negative length shown).
TEST(FuzzRegressionPicture, AHugeOddWidthIsReportedWithItsTrueRowLength) {
    std::string bmp = MakeBmp(4, 1, 0x102030);
    PutLe32(bmp, 18, 1811939333);  // the width
    TempDir dir;
    dir.Write("gra.mbm", bmp);

    const auto* info = reinterpret_cast<const uint8_t*>(bmp.data()) + 14;
    EXPECT_EQ(CheckDibShape(info, bmp.size() - 14, DibShape::Keyed).error().reason,
              "width 1811939333: rows of 5435817999 bytes are not a whole number of 32-bit words");

    CDib dib;
    VelResult<void> loaded = dib.LoadAt(dir.path() + "gra.mbm", 0, "WIDE.BMP", DibShape::Keyed);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().reason.find("rows of 5435817999 bytes"), std::string::npos);
    EXPECT_EQ(dib.m_bLoaded, 0);
}

}  // namespace
