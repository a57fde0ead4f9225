// Writes 320x200 pictures with 256 colours as PCX files of the one shape the
// graphics library reads: 8 bits a pixel, one plane, run-length coded rows,
// the palette after the pixel data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/hardware/screen.hpp"

// pixels: 200 rows of 320 palette indices, top row first. levels: 256 entries
// of red, green, blue, each 0 to 63, stored in the file as 8-bit levels that
// give the same value back when shifted right by two. Returns the whole file.
std::vector<std::uint8_t> EncodePcx(std::span<const std::uint8_t, platform::kScreenPixels> pixels,
                                    std::span<const std::uint8_t, 768> levels);
