// UTF-8 scripts converted for the tools, and the places they report in them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Sjis.h"

namespace {

TEST(Utf8TextToSjis, MapsEveryByteBackToTheCharacterItCameFrom) {
    std::string sjis;
    std::vector<size_t> from;
    size_t bad = 0;
    ASSERT_TRUE(Utf8TextToSjis("P\"あa\"", &sjis, &from, &bad));
    EXPECT_EQ(sjis, Sjis("P\"あa\""));
    // "あ" is three bytes of UTF-8 and two of Shift-JIS.
    EXPECT_EQ(from, (std::vector<size_t>{0, 1, 2, 2, 5, 6}));
    EXPECT_FALSE(Utf8TextToSjis("P\"a😀\"", &sjis, &from, &bad));
    EXPECT_EQ(bad, 3u);
    EXPECT_FALSE(Utf8TextToSjis("ab\xE3\x81z", &sjis, nullptr, &bad));  // a character cut short
    EXPECT_EQ(bad, 2u);
}

TEST(CUtf8LineIndex, ColumnsCountCharacters) {
    const std::string text = "aあ😀b\n\nxé\r\n\x80\x80z";
    const CUtf8LineIndex lines(text);
    const struct {
        size_t pos;
        int line, column;
    } cases[] = {
        {0, 1, 1},  {1, 1, 2},  {4, 1, 3},   {8, 1, 4},  {9, 1, 5},   // the "\n" ends line 1
        {10, 2, 1}, {11, 3, 1}, {12, 3, 2},  {14, 3, 3}, {16, 4, 1},  // an empty line, "\r\n"
        {18, 4, 3}, {19, 4, 4}, {500, 4, 4},  // stray continuation bytes count one each; the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        int line = 0, column = 0;
        lines.LineColumn(c.pos, &line, &column);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(column, c.column);
    }
}

}  // namespace
