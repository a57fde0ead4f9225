// Any bytes after a PCX header decode without reading or writing out of bounds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vga/pcx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The loader hands the decoder at most its 64000-byte work buffer.
  if (size > 64000) size = 64000;
  static std::array<std::uint8_t, 64000> picture;
  static std::array<std::uint8_t, 768> palette;
  DecodePcx(std::span<const std::uint8_t>(data, size), Palette(palette), Surface(picture));
  for (std::uint8_t level : palette) {
    if (level > 63) __builtin_trap();  // the DAC takes six bits
  }
  return 0;
}
