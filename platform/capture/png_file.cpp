#include "platform/capture/png_file.hpp"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/capture/complete_file.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/picture/colour.hpp"

namespace platform {
namespace {

// libpng would print its own report; the caller says what failed, in one line.
[[noreturn]] void Failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warned(png_structp, png_const_charp) {}

struct Bytes {
  std::vector<unsigned char> data;
};

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->data.insert(out->data.end(), data, data + size);
}
void Flushed(png_structp) {}

// One coding of the picture into `out`. Kept free of objects with
// destructors: libpng reports errors by longjmp.
bool EncodePng(Bytes* out, const std::uint8_t* pixels, const png_color* colours, int filters, int strategy,
               int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Failed, Warned);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, Append, Flushed);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_compression_level(png, level);
  png_set_compression_mem_level(png, 9);
  png_set_compression_strategy(png, strategy);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, pixels + y * kScreenWidth);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A few codings, as optipng tries them: no filter or each row's best,
// zlib's default strategy, its filtered one or its run-length one for flat
// areas. They are ranked at zlib's level 6 and the shortest is coded again
// at 9: ranked at 9, a sparse picture (starvector's stars) took four times
// as long, for files at most a few per cent shorter.
bool WritePng(std::FILE* file, const std::uint8_t* pixels, const png_color* colours) {
  constexpr int kRankLevel = 6, kBestLevel = 9;
  Bytes best;
  int bestFilters = 0, bestStrategy = 0;
  const int filters[] = {PNG_FILTER_NONE, PNG_ALL_FILTERS};
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE};
  for (const int f : filters) {
    for (const int z : strategies) {
      Bytes candidate;
      if (!EncodePng(&candidate, pixels, colours, f, z, kRankLevel)) return false;
      if (best.data.empty() || candidate.data.size() < best.data.size()) {
        best = std::move(candidate);
        bestFilters = f;
        bestStrategy = z;
      }
    }
  }
  Bytes again;
  if (!EncodePng(&again, pixels, colours, bestFilters, bestStrategy, kBestLevel)) return false;
  if (again.data.size() < best.data.size()) best = std::move(again);
  return std::fwrite(best.data.data(), 1, best.data.size(), file) == best.data.size();
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const std::uint8_t* pixels, const DacLevels& levels, std::string& error) {
  const auto colours = ColourTable<png_color>(levels, [](Rgb c) { return png_color{c.red, c.green, c.blue}; });
  CompleteFile out;
  if (!out.Open(path, error)) return false;
  // The stream closes its own copy of the descriptor; the file keeps its own.
  std::FILE* file = fdopen(dup(out.Descriptor()), "wb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  errno = 0;
  bool ok = WritePng(file, pixels, colours.data());
  if (std::fflush(file) != 0) ok = false;
  const int savedErrno = errno;
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    error = savedErrno ? std::strerror(savedErrno) : "the PNG could not be written";
    return false;
  }
  return out.Commit(error);
}

}  // namespace platform
