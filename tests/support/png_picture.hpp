// Reads back the display's indexed PNG pictures for the tests (LoadPng,
// also for the bench and the tools without GoogleTest, in png_load.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // palette indices, row by row
  std::vector<std::array<std::uint8_t, 3>> palette;

  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False when the file cannot be read or is not an 8-bit indexed PNG.
bool LoadPng(const std::string& path, PngPicture& picture);

// Fails the calling test (with the reason) when the file is not an 8-bit indexed PNG.
PngPicture ReadPng(const std::string& path);

// Where a dumped picture differs from the expected palette indices: empty when
// they are equal, else the first differing pixel and how many differ.
std::string Differences(const PngPicture& picture, const std::uint8_t* expected);

// The frame number's angle for an angle that starts at 0 and steps by `step`
// up to 360 before it starts again at 0.
int AngleAtFrame(int frame, int step);
