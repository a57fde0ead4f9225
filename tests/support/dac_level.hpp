// The tests' own copy of how a 6-bit DAC level shows as 8 bits, kept apart
// from the platform's so that a fault there is caught here.
#pragma once

#include <cstdint>

inline std::uint8_t EightBitLevel(int level) { return static_cast<std::uint8_t>((level << 2) | (level >> 4)); }
