// SHA-256, with the processor's SHA instructions where it has them (about twenty times faster
// than the portable code, which matters for the 512 KiB script digested at every start) and Qt's
// portable code where it has not. Both give the same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using VelSha256 = std::array<uint8_t, 32>;

VelSha256 Sha256(const uint8_t* data, size_t size);
// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const uint8_t* data, size_t size);

// Whether Sha256 uses the processor's SHA instructions on this machine.
bool Sha256Accelerated();
