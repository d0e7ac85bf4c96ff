// The lexical rules of a script over a span of its bytes, shared by the interpreter and the
// checker. Each scan returns the position after what it read, or kScanEnd when it ran into the end
// of the span; none of them reports: what an end means is for the caller to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

using ScriptBytes = std::span<const uint8_t>;
constexpr size_t kScanEnd = static_cast<size_t>(-1);

inline ScriptBytes BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

constexpr bool IsScriptDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Passes over every byte that is not a digit, then reads the digits as a decimal number (which
// stops growing at kNumberLimit). *digitsAt, when given, receives the first digit's position.
size_t ScanNumber(ScriptBytes text, size_t pos, uint32_t* value, size_t* digitsAt = nullptr);

// The position after the next `byte` from `pos`: a plain scan, quotes and braces mean nothing.
size_t ScanPast(ScriptBytes text, size_t pos, uint8_t byte);

// The first position from `pos` whose byte is one of the `n` (1 to 3) bytes of `set`, or
// text.size(). The scene search runs over the whole script at every scene change, so this looks
// at 32 bytes at a time where SSE2 is there.
size_t FindAny(ScriptBytes text, size_t pos, const uint8_t* set, int n);

// From just after an opening brace to just after its matching closing brace. Nested blocks are
// skipped whole and quoted text is passed over, so braces inside quotes do not count. *quoteAt
// receives the position of an opening quote that is never closed (or kScanEnd).
size_t ScanBlockRest(ScriptBytes text, size_t pos, size_t* quoteAt);
