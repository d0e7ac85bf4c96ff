// Conversions between the game's Shift-JIS (code page 932) text and UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Shift-JIS to UTF-8; bytes that are not valid Shift-JIS become U+FFFD.
std::string SjisToUtf8(std::string_view sjis);
// The name of that code page for QStringDecoder, for a caller that keeps one decoder for many
// texts.
const char* SjisCodePage();
// The same, false when some bytes are no code page 932 text (SjisToUtf8 drops or replaces them).
bool SjisToUtf8Exact(std::string_view sjis, std::string* utf8);

// UTF-8 to Shift-JIS. Returns false when the text holds a character that code page 932 cannot
// represent (or is not valid UTF-8); *badChar then receives the index, counted in characters from
// 0, of the first such character.
bool Utf8ToSjis(std::string_view utf8, std::string* sjis, size_t* badChar = nullptr);

// Shift-JIS form of a fixed text of the program, written in UTF-8 in the source.
std::string Sjis(std::string_view utf8);

// A UTF-8 text (a script being encoded or checked) to Shift-JIS, one character at a time, with, for
// every byte of the result, the offset of the UTF-8 character it came from (`sourceOffset` may be
// null), so that what is found in the result can be shown where it stands in the source. Returns
// false when a character has no Shift-JIS form or is not valid UTF-8; *badAt is then its offset.
bool Utf8TextToSjis(std::string_view utf8, std::string* sjis, std::vector<size_t>* sourceOffset,
                    size_t* badAt);

// Lines and columns of a UTF-8 text, both from 1. A column counts characters, as an editor shows
// them, split the way Utf8TextToSjis splits them. The text must outlive the index.
class CUtf8LineIndex {
  public:
    explicit CUtf8LineIndex(std::string_view utf8);
    // Of the character at byte offset `pos`; an offset past the end is the end.
    void LineColumn(size_t pos, int* line, int* column) const;

  private:
    std::string_view m_text;
    std::vector<size_t> m_lineStarts;
};
