// The script file and the lexical rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/VelDoc.h"
#include "tests/support/Fakes.h"

namespace {

struct Lexer : ::testing::Test {
    CVelApp app;
    std::unique_ptr<CVelDoc> doc = std::make_unique<CVelDoc>(app);
    void Set(const std::string& text) {
        std::memset(doc->m_scriptBuffer, 0, kScriptSize);
        std::memcpy(doc->m_scriptBuffer, text.data(), text.size());
        doc->ScriptTextChanged();
    }
};

TEST_F(Lexer, NumbersSkipEverythingButDigits) {
    struct Case {
        const char* text;
        uint32_t value;
        VelPos after;
    } cases[] = {
        {"-12x", 12, 3},      // the minus sign is passed over
        {"abc 7", 7, 5},      // letters and spaces before the digits
        {"\r\n42\"", 42, 4},  // a line break too
        {"0009", 9, 4},
        {"99999999999 ", 0x7FFFFFFF, 11},  // too long for 32 bits: stops at the largest value
    };
    for (const Case& c : cases) {
        Set(c.text);
        uint32_t v = 1234;
        EXPECT_EQ(doc->ReadNumber(0, &v), c.after) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST_F(Lexer, QuotedTextHasNoEscapes) {
    Set("P \"a{b}%d\"rest");
    char buf[64];
    size_t len = 0;
    EXPECT_EQ(doc->ReadQuoted(1, buf, sizeof buf, &len), 10u);
    EXPECT_STREQ(buf, "a{b}%d");
    EXPECT_EQ(len, 6u);
}

TEST_F(Lexer, BlocksSkipNestedBlocksAndQuotedBraces) {
    struct Case {
        const char* text;  // SkipBlock from 0
        VelPos after;
    } cases[] = {
        {"{abc}x", 5},    {"  {P\"}\" P\"{\"}x", 13},  // braces inside quotes do not count
        {"{{a}{b}}x", 8},                              // nested blocks back to back
        {"{}{}x", 2},     {"x{ {{}} \"}\" }y", 13},
    };
    for (const Case& c : cases) {
        Set(c.text);
        EXPECT_EQ(doc->SkipBlock(0), c.after) << c.text;
    }
}

TEST_F(Lexer, FindSceneSkipsBlocksAndTakesTheFirstLabel) {
    Set("I{S5 P\"S5\"} S3 I{} W0 S5 I{} W0 S5 I{}");
    EXPECT_EQ(doc->FindScene(3), 14u);
    EXPECT_EQ(doc->FindScene(5), 24u);  // the label inside the block is never taken
    EXPECT_EQ(doc->FindScene(4), kNoPos);
}

TEST_F(Lexer, FindSceneLooksAtTheByteAfterALabelOnlyForABrace) {
    Set("S1S2 S1{S2}S3");
    EXPECT_EQ(doc->FindScene(2), kNoPos);  // "S2" right after "S1" is passed over
    EXPECT_EQ(doc->FindScene(3), 13u);
}

TEST(ScriptFile, InvertedAndPlainFilesFillTheRestDifferently) {
    TempDir dir;
    std::string text = "0123456789";
    std::string inverted = text;
    for (char& c : inverted)
        c = char(~uint8_t(c));
    dir.Write("IPTXT.DAT", inverted);
    dir.Write("IP_TEXT.TXT", text);
    CVelApp app;
    auto doc = std::make_unique<CVelDoc>(app);
    ASSERT_TRUE(doc->LoadScriptFile(dir.path() + "IPTXT.DAT", true));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->m_scriptBuffer), 10), text);
    EXPECT_EQ(doc->m_scriptBuffer[10], 0xFF);
    EXPECT_EQ(doc->m_scriptBuffer[kScriptSize - 1], 0xFF);
    ASSERT_TRUE(doc->LoadScriptFile(dir.path() + "IP_TEXT.TXT", false));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->m_scriptBuffer), 10), text);
    EXPECT_EQ(doc->m_scriptBuffer[10], 0x00);
    EXPECT_EQ(doc->m_scriptBuffer[kScriptSize - 1], 0x00);
}

// A document reads one script after another into the same buffer, clearing only what the last
// one filled: whatever came before, the buffer holds the new text and its filler, and nothing else.
TEST(ScriptFile, AScriptReadOverAnotherLeavesNothingOfIt) {
    std::string longText = "S5 I{P\"";
    longText.append(3000, 'x');
    longText += "\"W0}X";
    struct Step {
        std::string text;
        bool inverted;
    };
    struct Case {
        const char* what;
        Step first, second;
        bool writtenBetween;  // bytes written into the buffer directly, and said so
    } cases[] = {
        {"a shorter inverted file", {longText, true}, {"I{}J5", true}, false},
        {"a shorter plain file", {longText, false}, {"I{}J5", false}, false},
        {"plain after inverted", {longText, true}, {"I{}J5", false}, false},
        {"inverted after plain", {longText, false}, {"I{}J5", true}, false},
        {"an empty file after an inverted one", {longText, true}, {"", true}, false},
        {"an empty file after a plain one", {longText, false}, {"", false}, false},
        {"after bytes written directly", {"I{}", false}, {"I{}J5", false}, true},
    };
    TempDir dir;
    auto write = [&](const std::string& name, const Step& step) {
        std::string bytes = step.text;
        if (step.inverted)
            for (char& c : bytes)
                c = char(~uint8_t(c));
        dir.Write(name, bytes);
        return dir.path() + name;
    };
    for (const Case& c : cases) {
        CVelApp app;
        auto doc = std::make_unique<CVelDoc>(app);
        ASSERT_TRUE(doc->LoadScriptFile(write("first", c.first), c.first.inverted)) << c.what;
        if (c.writtenBetween) {
            std::memset(doc->m_scriptBuffer + 100, 'S', 2000);
            doc->ScriptTextChanged();
        }
        ASSERT_TRUE(doc->LoadScriptFile(write("second", c.second), c.second.inverted)) << c.what;
        std::string expected = c.second.text;
        expected.resize(kScriptSize, c.second.inverted ? '\xFF' : '\0');
        const std::string got(reinterpret_cast<const char*>(doc->m_scriptBuffer), kScriptSize);
        EXPECT_EQ(got.compare(expected), 0)
            << c.what << ": first difference at byte "
            << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
        // Nothing of the first script is found any more.
        EXPECT_EQ(doc->FindScene(5), kNoPos) << c.what;
    }
}

TEST(ScriptFile, ALongerFileIsCutAtTheBuffer) {
    TempDir dir;
    std::string text(kScriptSize + 100, 'a');
    text[kScriptSize - 1] = 'z';
    text[kScriptSize] = 'y';
    dir.Write("IP_TEXT.TXT", text);
    CVelApp app;
    auto doc = std::make_unique<CVelDoc>(app);
    CaptureStream err;  // with no reporter installed, reports are lines on standard error
    ASSERT_TRUE(doc->LoadScriptFile(dir.path() + "IP_TEXT.TXT", false));
    EXPECT_EQ(doc->m_scriptBuffer[kScriptSize - 1], 'z');
    EXPECT_EQ(err.Take(),
              "IP_TEXT.TXT: warning: the script is 524388 bytes long; only its first 524288 bytes "
              "are used\n");
    // Exactly the size of the buffer is no cut.
    dir.Write("IP_TEXT.TXT", text.substr(0, kScriptSize));
    ASSERT_TRUE(doc->LoadScriptFile(dir.path() + "IP_TEXT.TXT", false));
    EXPECT_EQ(err.Take(), "");
}

TEST(ScriptFile, AMissingFileLeavesTheBufferAndSaysSo) {
    TempDir dir;
    CVelApp app;
    auto doc = std::make_unique<CVelDoc>(app);
    doc->m_scriptBuffer[0] = 'Q';
    FakeReporter err;
    EXPECT_FALSE(doc->LoadScriptFile(dir.path() + "IPTXT.DAT", true));
    EXPECT_EQ(doc->m_scriptBuffer[0], 'Q');
    EXPECT_NE(err.Take().find("入力ファイルが開けません: No such file or directory\n"),
              std::string::npos);
}

}  // namespace
