// Conversions between the game's Shift-JIS (code page 932) text and UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Shift-JIS to UTF-8; bytes that are not valid Shift-JIS become U+FFFD.
std::string SjisToUtf8(std::string_view sjis);

// UTF-8 to Shift-JIS. Returns false when the text holds a character that code page 932 cannot
// represent (or is not valid UTF-8); *badChar then receives the index, counted in characters from
// 0, of the first such character.
bool Utf8ToSjis(std::string_view utf8, std::string* sjis, size_t* badChar = nullptr);

// Shift-JIS form of a fixed text of the program, written in UTF-8 in the source.
std::string Sjis(std::string_view utf8);
