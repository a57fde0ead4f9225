#include "png_picture.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <sstream>

namespace {

// libpng reports errors by longjmp: nothing here may need a destructor.
bool Decode(std::FILE* file, PngPicture& picture) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  png_bytepp rows = png_get_rows(png, info);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    std::copy(rows[y], rows[y] + picture.width, picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width);
  }
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  for (int i = 0; i < count; ++i) picture.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

PngPicture ReadPng(const std::string& path) {
  PngPicture picture;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return picture;
  }
  if (!Decode(file, picture)) {
    ADD_FAILURE() << path << " is not an 8-bit indexed PNG";
    picture = PngPicture{};
  }
  std::fclose(file);
  return picture;
}

std::string Differences(const PngPicture& picture, const std::uint8_t* expected) {
  if (picture.width != 320 || picture.height != 200) return "the picture is not 320x200";
  int count = 0;
  std::string first;
  for (int i = 0; i < 64000; ++i) {
    if (picture.pixels[i] == expected[i]) continue;
    if (count++ == 0) {
      std::ostringstream where;
      where << "(" << i % 320 << ", " << i / 320 << ") is " << int(picture.pixels[i]) << ", expected "
            << int(expected[i]);
      first = where.str();
    }
  }
  return count ? first + "; " + std::to_string(count) + " pixels differ" : "";
}

int AngleAtFrame(int frame, int step) { return ((frame - 1) % (360 / step + 1)) * step; }
