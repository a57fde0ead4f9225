// The scalers' cost a frame at the window's, the page's and the phone's
// sizes: a whole redraw (new colours, as pathsolid's every refresh) and a
// band of rows changed in their middle (as litcube's), in the sharp and the
// CRT looks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/picture_scaler.hpp"

namespace {

using platform::kScreenHeight;
using platform::kScreenPixels;
using platform::kScreenWidth;

struct Size {
  const char* name;
  int w, h;
};
constexpr Size kSizes[] = {
    {"640x480", 640, 480},   {"946x710", 946, 710},     {"1170x878", 1170, 878},
    {"1280x960", 1280, 960}, {"1920x1440", 1920, 1440}, {"2880x2160", 2880, 2160},
    {"3840x2880", 3840, 2880},
};

// A picture of many colours in bands and blocks, and a palette of greys and
// hues, so that no row or colour is a special case.
std::vector<std::uint8_t> Picture() {
  std::vector<std::uint8_t> p(kScreenPixels);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) p[y * kScreenWidth + x] = static_cast<std::uint8_t>((x / 7) * 13 + (y / 5) * 29 + x * y / 97);
  }
  return p;
}

std::array<std::uint32_t, 256> Colours(int shift) {
  std::array<std::uint32_t, 256> c{};
  for (int i = 0; i < 256; ++i) {
    const int j = (i + shift) & 255;
    c[i] = 0xFF000000u | static_cast<std::uint32_t>(j) << 16 | static_cast<std::uint32_t>((j * 3) & 255) << 8 |
           static_cast<std::uint32_t>(255 - j);
  }
  return c;
}

// Every row, the colours changed before each frame.
void WholeFrame(benchmark::State& state, platform::ScaleMode mode, Size size) {
  platform::PictureScaler scaler(mode);
  scaler.Fit(size.w, size.h);
  const std::vector<std::uint8_t> picture = Picture();
  std::vector<std::uint32_t> target(static_cast<std::size_t>(size.w) * size.h);
  const std::array<std::uint32_t, 256> colours[2] = {Colours(0), Colours(1)};
  int frame = 0;
  for (auto _ : state) {
    scaler.SetColours(colours[frame++ & 1]);
    benchmark::DoNotOptimize(scaler.Draw(picture.data(), false, target.data(), size.w * 4));
    benchmark::ClobberMemory();
  }
}

// 80 changed source rows in the middle, changed from column 120 to 200 (as
// a moving object changes them), the rest as drawn last.
void Band(benchmark::State& state, platform::ScaleMode mode, Size size) {
  platform::PictureScaler scaler(mode);
  scaler.Fit(size.w, size.h);
  scaler.SetColours(Colours(0));
  std::vector<std::uint8_t> pictures[2] = {Picture(), Picture()};
  for (int y = 60; y < 140; ++y) {
    for (int x : {120, 160, 200}) pictures[1][y * kScreenWidth + x] ^= 0x5A;
  }
  std::vector<std::uint32_t> target(static_cast<std::size_t>(size.w) * size.h);
  scaler.Draw(pictures[0].data(), false, target.data(), size.w * 4);
  int frame = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scaler.Draw(pictures[frame++ & 1].data(), false, target.data(), size.w * 4));
    benchmark::ClobberMemory();
  }
}

// With --benchmark_repetitions, the fastest of the repetitions too: on a
// busy machine the least disturbed.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

const bool kRegistered = [] {
  for (const Size& size : kSizes) {
    for (auto [look, mode] : {std::pair{"sharp", platform::ScaleMode::kSharp}, {"crt", platform::ScaleMode::kCrt}}) {
      benchmark::RegisterBenchmark((std::string(look) + "/whole/" + size.name).c_str(), WholeFrame, mode, size)
          ->ComputeStatistics("min", Fastest);
      benchmark::RegisterBenchmark((std::string(look) + "/band/" + size.name).c_str(), Band, mode, size)
          ->ComputeStatistics("min", Fastest);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
