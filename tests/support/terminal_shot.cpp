// A screenshot of a terminal's window, for terminal_images_test.sh:
//   terminal_shot kitty|sixel DUMP.png SHOT.ppm WIDTH HEIGHT CELL_HEIGHT
// whether the window shows the dumped picture somewhere as the terminal
// display draws it into a terminal of WIDTH x HEIGHT pixels (its cells' area;
// CELL_HEIGHT a cell's): kitty, every pixel of the dump scaled by the sharp
// rule; sixel, every pixel of the dump at the whole multiple that fits above
// the bottom row, each channel within the registers' rounding. Prints where
// and the largest channel difference ("ok at X,Y WxH, off by at most N"), or
// why not, and exits 1.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/picture/picture_scaler.hpp"
#include "png_picture.hpp"

namespace {

// Percent registers come back to within this much of each 8-bit channel.
constexpr int kSixelBound = 2;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// A binary PPM (P6, 8 bits a channel), as ImageMagick writes it.
bool LoadPpm(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int most = 0;
  if (!(in >> magic >> image.width >> image.height >> most) || magic != "P6" || most != 255) return false;
  in.get();
  std::vector<unsigned char> bytes(static_cast<std::size_t>(image.width) * image.height * 3);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
  image.rgb.resize(bytes.size() / 3);
  for (std::size_t i = 0; i < image.rgb.size(); ++i) {
    image.rgb[i] = std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
  }
  return true;
}

int Difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)));
  }
  return most;
}

Image Expected(bool kitty, const PngPicture& dump, int width, int height, int cellHeight) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < dump.palette.size() && i < colours.size(); ++i) {
    colours[i] = std::uint32_t{dump.palette[i][0]} << 16 | std::uint32_t{dump.palette[i][1]} << 8 | dump.palette[i][2];
  }
  Image image;
  if (kitty) {
    platform::PictureScaler scaler(platform::ScaleMode::kSharp);
    const platform::ScalerRect area = platform::PictureArea(width, height);
    scaler.Fit(area.w, area.h);
    scaler.SetColours(colours);
    image.width = area.w;
    image.height = area.h;
    image.rgb.assign(static_cast<std::size_t>(area.w) * area.h, 0);
    scaler.Draw(dump.pixels.data(), true, image.rgb.data(), static_cast<std::ptrdiff_t>(area.w) * 4);
    return image;
  }
  const platform::WholeFactors f = platform::IntegerFactors(width, height - cellHeight);
  if (f.x == 0) return image;
  image.width = dump.width * f.x;
  image.height = dump.height * f.y;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.rgb[static_cast<std::size_t>(y) * image.width + x] = colours[dump.At(x / f.x, y / f.y)];
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: terminal_shot kitty|sixel DUMP.png SHOT.ppm WIDTH HEIGHT CELL_HEIGHT\n");
    return 2;
  }
  const bool kitty = std::string(argv[1]) == "kitty";
  PngPicture dump;
  Image shot;
  if (!LoadPng(argv[2], dump) || !LoadPpm(argv[3], shot)) {
    std::printf("cannot read %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  const Image want = Expected(kitty, dump, std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  if (want.width == 0 || want.width > shot.width || want.height > shot.height) {
    std::printf("the picture (%dx%d) does not fit the window (%dx%d)\n", want.width, want.height, shot.width,
                shot.height);
    return 1;
  }
  const int bound = kitty ? 0 : kSixelBound;
  // Tried first at every place: pixels spread over the picture, its lit ones
  // where it has some, so that a wrong place fails early.
  std::vector<std::size_t> probes;
  for (std::size_t i = 0; i < want.rgb.size(); ++i) {
    if (want.rgb[i] != 0) probes.push_back(i);
  }
  if (probes.empty()) probes.resize(want.rgb.size(), 0);
  const std::size_t step = std::max<std::size_t>(1, probes.size() / 256);
  std::vector<std::size_t> sample;
  for (std::size_t i = 0; i < probes.size(); i += step) sample.push_back(probes.empty() ? i : probes[i]);
  int bestMatches = -1, bestX = 0, bestY = 0;
  for (int oy = 0; oy + want.height <= shot.height; ++oy) {
    for (int ox = 0; ox + want.width <= shot.width; ++ox) {
      int matches = 0;
      for (const std::size_t i : sample) {
        const int x = static_cast<int>(i % want.width), y = static_cast<int>(i / want.width);
        if (Difference(shot.At(ox + x, oy + y), want.rgb[i]) > bound) break;
        ++matches;
      }
      if (matches > bestMatches) bestMatches = matches, bestX = ox, bestY = oy;
      if (matches < static_cast<int>(sample.size())) continue;
      int most = 0, wrong = 0;
      for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
          const int d = Difference(shot.At(ox + x, oy + y), want.At(x, y));
          most = std::max(most, d);
          wrong += d > bound;
        }
      }
      if (wrong == 0) {
        std::printf("ok at %d,%d %dx%d, off by at most %d\n", ox, oy, want.width, want.height, most);
        return 0;
      }
      bestMatches = static_cast<int>(sample.size()), bestX = ox, bestY = oy;
      std::printf("at %d,%d %d of %dx%d pixels are wrong\n", ox, oy, wrong, want.width, want.height);
      return 1;
    }
  }
  std::printf("the %dx%d picture is nowhere in the %dx%d window (nearest at %d,%d: %d of %zu pixels tried)\n",
              want.width, want.height, shot.width, shot.height, bestX, bestY, bestMatches, sample.size());
  return 1;
}
