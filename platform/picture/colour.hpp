// The colours the DAC drives the monitor with, as a host shows them. The one
// place the 6-bit to 8-bit rule lives: every display and every picture file
// takes its colours from here.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware/dac_levels.hpp"

namespace platform {

// The DAC keeps six bits a channel; the top two are repeated below them, so
// that 0 stays 0 and 63 becomes 255.
inline constexpr std::uint8_t ExpandLevel(std::uint8_t level) {
  const unsigned v = level & 63u;
  return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

inline Rgb HostColour(const DacLevels& levels, int index) {
  return {ExpandLevel(levels[3 * index]), ExpandLevel(levels[3 * index + 1]), ExpandLevel(levels[3 * index + 2])};
}

// The 256 colours, each made into a host's own kind by `make` (a pixel of the
// window's format, a PNG or GIF palette entry, a terminal colour).
template <typename T, typename Make>
std::array<T, 256> ColourTable(const DacLevels& levels, Make make) {
  std::array<T, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = make(HostColour(levels, i));
  return table;
}

}  // namespace platform
