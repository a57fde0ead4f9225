// Rows of a picture as the picture's scaler draws it into a target of w x h,
// black outside the picture's 4:3: what the page's canvas must hold, for the
// browser tests to compare with.
//   picture_scaler_rows PICTURE W H ROW...
// PICTURE is 64000 palette indices and then the DAC's 768 six-bit levels;
// MODE13_SCALE chooses the scaling, as the window's does.
// Prints each row as one line of RRGGBB words.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/colour.hpp"
#include "platform/picture/picture_scaler.hpp"

int main(int argc, char** argv) {
  using namespace platform;
  if (argc < 5) {
    std::fprintf(stderr, "usage: picture_scaler_rows PICTURE W H ROW...\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  if (bytes.size() != kScreenPixels + 768 || w < 1 || h < 1) {
    std::fprintf(stderr, "picture_scaler_rows: %s is not 64768 bytes, or the size is not whole\n", argv[1]);
    return 1;
  }
  DacLevels levels;
  for (int i = 0; i < 768; ++i) levels[i] = static_cast<std::uint8_t>(bytes[kScreenPixels + i]);
  const char* scale = std::getenv("MODE13_SCALE");
  std::optional<ScaleMode> mode;
  for (const ScaleModeName& m : kScaleModes) {
    if (!scale || !*scale || m.name == scale) {
      mode = m.mode;
      break;
    }
  }
  if (!mode) {
    std::fprintf(stderr, "picture_scaler_rows: MODE13_SCALE is '%s'\n", scale);
    return 1;
  }
  PictureScaler scaler(*mode);
  scaler.Fit(w, h);
  scaler.SetColours(ColourTable<std::uint32_t>(levels, [](Rgb c) {
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
  }));
  std::vector<std::uint32_t> target(static_cast<std::size_t>(w) * h, 0);
  scaler.Draw(reinterpret_cast<const std::uint8_t*>(bytes.data()), true, target.data(), static_cast<std::ptrdiff_t>(w) * 4);
  for (int a = 4; a < argc; ++a) {
    const int y = std::atoi(argv[a]);
    if (y < 0 || y >= h) {
      std::fprintf(stderr, "picture_scaler_rows: row %s is outside 0..%d\n", argv[a], h - 1);
      return 1;
    }
    std::string line;
    char word[8];
    for (int x = 0; x < w; ++x) {
      std::snprintf(word, sizeof word, "%06x", target[static_cast<std::size_t>(y) * w + x] & 0xFFFFFFu);
      if (x) line += ' ';
      line += word;
    }
    std::puts(line.c_str());
  }
  return 0;
}
