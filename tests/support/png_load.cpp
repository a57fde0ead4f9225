/*
 * Reads an 8-bit palette PNG into indices and colours through libpng. LoadPng opens and closes the
 * file around Decode, so a libpng error, which jumps back inside Decode, still gets the file
 * closed.
 */
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "png_picture.hpp"

namespace {

// libpng reports errors by longjmp: nothing here may need a destructor.
bool Decode(std::FILE* file, PngPicture& picture) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error comes back here with setjmp nonzero, so it shares this clean-up with a failed
  // creation. The short circuit keeps a null png away from setjmp.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  // The row copy below takes one byte for one pixel, which other depths and colour types do not
  // give.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  // The rows and the palette belong to the libpng structs, so both are copied out before those are
  // destroyed.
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

bool LoadPng(const std::string& path, PngPicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const bool read = Decode(file, picture);
  std::fclose(file);
  return read;
}
