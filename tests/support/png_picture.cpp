/*
 * Gives tests a PNG reader that fails the running test, a comparison of pictures and the angle
 * expected at a frame.
 */
#include "png_picture.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/hardware/screen.hpp"

using platform::kScreenPixels;
using platform::kScreenWidth;

PngPicture ReadPng(const std::string& path) {
  PngPicture picture;
  if (!LoadPng(path, picture)) {
    ADD_FAILURE() << "cannot read " << path << " as an 8-bit indexed PNG";
    picture = PngPicture{};
  }
  return picture;
}

std::string Differences(const PngPicture& picture, const std::uint8_t* expected) {
  // Checked first, since the loop indexes all 64000 pixels.
  if (picture.width != 320 || picture.height != 200) return "the picture is not 320x200";
  int count = 0;
  std::string first;
  for (int i = 0; i < kScreenPixels; ++i) {
    if (picture.pixels[i] == expected[i]) continue;
    if (count++ == 0) {
      std::ostringstream where;
      where << "(" << i % kScreenWidth << ", " << i / kScreenWidth << ") is " << int(picture.pixels[i]) << ", expected "
            << int(expected[i]);
      first = where.str();
    }
  }
  return count ? first + "; " + std::to_string(count) + " pixels differ" : "";
}

// Step 2 has 181 values, so frame 181 gives 360 and frame 182 gives 0. A step that does not divide
// 360 stops short of it: 7 ends at 357.
int AngleAtFrame(int frame, int step) { return ((frame - 1) % (360 / step + 1)) * step; }
