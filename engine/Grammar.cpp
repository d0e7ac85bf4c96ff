/*
 * Looks up command letters through a 256-entry index built at compile time from the grammar table,
 * so any byte is a valid subscript, and holds small text helpers.
 */
#include "engine/Grammar.h"

#include <array>

namespace {
constexpr std::array<signed char, 256> MakeIndex() {
    // Zero is a real row, '+', so unused letters need -1.
    std::array<signed char, 256> index{};
    for (signed char& i : index)
        i = -1;
    for (size_t i = 0; i < kVelCommandCount; ++i)
        index[uint8_t(g_velGrammar[i].letter)] = static_cast<signed char>(i);
    return index;
}
constexpr std::array<signed char, 256> kIndex = MakeIndex();
}  // namespace

int VelCommandIndex(uint8_t letter) {
    return kIndex[letter];
}

const VelCommand* FindVelCommand(uint8_t letter) {
    const int i = kIndex[letter];
    return i < 0 ? nullptr : &g_velGrammar[i];
}

bool IsPlainSoundName(std::string_view utf8) {
    return !utf8.empty() && utf8 != "." && utf8 != ".." &&
           utf8.find_first_of("/\\:") == std::string_view::npos;
}

std::string Ordinal(long long n) {
    // The teens go first: 111 leaves 11 and gives "111th", while 121 leaves 21 and gives "121st".
    const long long tens = n % 100, ones = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : ones == 1                ? "st"
                         : ones == 2                ? "nd"
                         : ones == 3                ? "rd"
                                                    : "th";
    return std::to_string(n) + suffix;
}
