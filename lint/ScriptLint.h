// The script checker behind vel-lint: reads a script the way the interpreter and the scene search
// read it and reports what would make the game misbehave, each fault at its byte offset.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Dib.h"

constexpr size_t kLintNoPos = static_cast<size_t>(-1);

struct LintFinding {
    size_t pos = kLintNoPos;  // byte offset in the text; kLintNoPos for the script as a whole
    bool error = false;       // false: a warning
    std::string message;      // UTF-8
};

// Checks `text` (the plain Shift-JIS script, as the game holds it after reading the file) against
// the picture table and the WAV files of `soundDir` (a folder path ending in "/"). The findings
// come in the order of their positions, those about the script as a whole first.
std::vector<LintFinding> LintScript(std::string_view text, const CPictureTable& pictures,
                                    const std::string& soundDir);

// Whether a script file's bytes are stored inverted, judged from the bytes alone: a plain script
// is full of line breaks and double quotes, an inverted one of their complements.
bool LooksInverted(std::string_view bytes);

// Line and column (both from 1, the column in bytes) of byte offset `pos` in `text`.
void LintLineColumn(std::string_view text, size_t pos, int* line, int* column);

// The same for many positions of one text.
class LintLineIndex {
  public:
    explicit LintLineIndex(std::string_view text);
    void LineColumn(size_t pos, int* line, int* column) const;

  private:
    std::vector<size_t> m_lineStarts;
    size_t m_size;
};
