// 320x200 PCX pictures with 256 colours: run-length coded pixels after a
// 128-byte header, then a marker byte, then the palette in 8-bit levels.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vga/surface.hpp"

inline constexpr std::size_t kPaletteBytes = 768;
inline constexpr std::size_t kPcxHeaderBytes = 128;

// 256 entries of red, green, blue, each 0 to 63.
using Palette = std::span<std::uint8_t, kPaletteBytes>;

// Reads the named file: header, then the rest in one read into a 64000-byte
// work buffer from the heap; then decodes it. Every failure is a run-time
// error: 203 for the work buffer, 100 for a short file, or the operating
// system's number for the open, the size, a read or the close.
void LoadPcx(std::string_view fileName, Palette palette, Surface picture);

// Decodes what follows the header. The header itself is never read, so a file
// of another shape is decoded by the same rules.
void DecodePcx(std::span<const std::uint8_t> data, Palette palette, Surface picture);
