// The counted length of a picture's codes against what giflib itself writes
// for the same indices.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/capture/gif_code_count.hpp"

namespace {

using platform::GifCodeCount;

int Collect(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// The bytes giflib writes for the picture's data: what follows its 10-byte
// descriptor up to and including the block that ends it.
std::size_t GiflibBytes(const std::vector<std::uint8_t>& indices, int width, int bits) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Collect, &error);
  EXPECT_NE(gif, nullptr);
  std::vector<GifColorType> colours(std::size_t{1} << bits);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  const int height = static_cast<int>(indices.size()) / width;
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  GifFreeMapObject(map);
  const std::size_t start = out.size();
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
  std::vector<GifPixelType> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    row.assign(indices.begin() + y * width, indices.begin() + (y + 1) * width);
    EXPECT_EQ(EGifPutLine(gif, row.data(), width), GIF_OK);
  }
  const std::size_t end = out.size();
  EGifCloseFile(gif, &error);
  return end - start - 10;
}

std::size_t Counted(const std::vector<std::uint8_t>& indices, int bits) {
  GifCodeCount count(bits);
  for (const std::uint8_t i : indices) count.Add(i);
  return count.Bytes();
}

struct Stream {
  const char* what;
  int bits, width, height;
  int colours;  // indices drawn from 0 .. colours - 1
  int run;      // the longest run of one index
};
// Short and long pictures, at every code size, from noise that fills the
// table many times over to long runs that never do.
const Stream kStreams[] = {
    {"one pixel", 1, 1, 1, 2, 1},
    {"noise in 2 bits", 2, 320, 200, 4, 1},
    {"runs in 2 bits", 2, 320, 200, 3, 40},
    {"noise in 4 bits", 4, 97, 61, 16, 1},
    {"runs in 5 bits", 5, 320, 200, 32, 12},
    {"noise in 8 bits", 8, 320, 200, 256, 1},
    {"runs in 8 bits", 8, 306, 186, 256, 6},
    {"few colours in 8 bits", 8, 320, 200, 3, 3},
    {"one colour", 8, 320, 200, 1, 64000},
};

TEST(GifCodeCount, CountsWhatGiflibWrites) {
  std::mt19937 random(5);
  for (const Stream& s : kStreams) {
    std::vector<std::uint8_t> indices;
    while (static_cast<int>(indices.size()) < s.width * s.height) {
      const auto index = static_cast<std::uint8_t>(random() % s.colours);
      const int length = 1 + static_cast<int>(random() % s.run);
      for (int k = 0; k < length && static_cast<int>(indices.size()) < s.width * s.height; ++k) indices.push_back(index);
    }
    EXPECT_EQ(Counted(indices, s.bits), GiflibBytes(indices, s.width, s.bits)) << s.what;
  }
}

// Continues says whether the next index would lengthen the string being
// matched: after "0 1" the table holds "0 1", so "0" then "1" continues.
TEST(GifCodeCount, ContinuesWhereTheTableHoldsTheString) {
  GifCodeCount count(2);
  EXPECT_FALSE(count.Continues(0)) << "nothing is matched at the start";
  count.Add(0);
  EXPECT_FALSE(count.Continues(1));
  count.Add(1);  // makes "0 1"
  count.Add(0);  // "1 0"
  EXPECT_TRUE(count.Continues(1)) << "\"0 1\" is in the table";
  EXPECT_FALSE(count.Continues(2));
}

}  // namespace
