// Little-endian fields of the game's binary files, written and read byte by byte. The fuzz targets
// use it too, so it needs nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string Le16(unsigned v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}

inline std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// Writes over the bytes at `at`, which must be there.
inline void PutLe16(std::string& s, size_t at, unsigned v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8 & 0xFF);
}

inline void PutLe32(std::string& s, size_t at, uint32_t v) {
    PutLe16(s, at, v & 0xFFFF);
    PutLe16(s, at + 2, v >> 16);
}

inline uint32_t GetLe32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
