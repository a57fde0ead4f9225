// make_pathsolid_data OUTDIR: writes pathsolid's background picture
// (vectbkgn.pcx) and path (route.dat) into OUTDIR. The output depends on
// nothing but this file, so every run gives the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tools/pcx_writer.hpp"

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

constexpr double kTau = 2 * std::numbers::pi;

// pathsolid rotates entries 1 to 180 every frame and paints its own shading
// ramp into 193 to 212; the picture keeps off the ramp and gives its static
// frame entries from 213 up.
constexpr int kFlowFirst = 1, kFlowCount = 180;
constexpr int kFrameFirst = 213, kFrameShades = 24;
constexpr int kBorder = 7;

struct Rgb {
  double r, g, b;
};

using Levels = std::array<std::uint8_t, 768>;

std::uint8_t Level(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 63.0))); }

void SetEntry(Levels& levels, int index, Rgb c) {
  levels[3 * index] = Level(c.r);
  levels[3 * index + 1] = Level(c.g);
  levels[3 * index + 2] = Level(c.b);
}

// One turn through deep blue, cyan, a pale crest, teal and back: cool
// colours, against which the red-violet solid stands out. Entry 180 leads
// smoothly back into entry 1, so the cycling shows no seam.
Rgb FlowColour(double t) {
  constexpr std::array<Rgb, 6> stops{{
      {2, 3, 16}, {6, 18, 46}, {14, 44, 60}, {46, 60, 63}, {4, 38, 42}, {1, 14, 24},
  }};
  const double at = t * stops.size();
  const auto i = static_cast<std::size_t>(at);
  const Rgb a = stops[i % stops.size()], b = stops[(i + 1) % stops.size()];
  const double f = (1 - std::cos(std::numbers::pi * (at - i))) / 2;  // eased, no kinks at the stops
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Brushed steel from dark (0) to light (1), for the frame's bevel.
Rgb FrameColour(double t) { return {6 + 40 * t, 8 + 42 * t, 12 + 46 * t}; }

Levels MakeLevels() {
  Levels levels{};  // entry 0 black
  for (int i = 0; i < kFlowCount; ++i) SetEntry(levels, kFlowFirst + i, FlowColour(double(i) / kFlowCount));
  // The shading ramp the program puts in, so that the file alone shows the
  // same colours.
  for (int i = 1; i <= 20; ++i) SetEntry(levels, 192 + i, {2.0 * i + 15, 0, i + 15.0});
  for (int i = 0; i < kFrameShades; ++i) SetEntry(levels, kFrameFirst + i, FrameColour(double(i) / (kFrameShades - 1)));
  return levels;
}

// Where in the colour turn a pixel of the moving field lies: a plasma of
// crossing waves bent around two slowly turning whirls. Only the fraction
// counts, so the field may wind through the palette many times.
double FlowPhase(int x, int y) {
  const double px = x, py = y * 1.2;  // a mode 0x13 pixel is 1.2 times as tall as wide
  auto whirl = [&](double cx, double cy, double turns) {
    const double dx = px - cx, dy = py - cy * 1.2;
    return std::hypot(dx, dy) / 55 + turns * std::atan2(dy, dx) / kTau;
  };
  return whirl(95, 70, 1) - whirl(235, 135, 1) + 0.35 * std::sin(px / 31) * std::cos(py / 23) +
         0.25 * std::sin((px + py) / 47);
}

std::uint8_t FlowIndex(int x, int y) {
  const double phase = FlowPhase(x, y);
  const int step = static_cast<int>(std::floor((phase - std::floor(phase)) * kFlowCount));
  return static_cast<std::uint8_t>(kFlowFirst + std::min(step, kFlowCount - 1));
}

// The frame: light top and left edges, dark bottom and right, a dark line on
// both sides of the bevel.
std::uint8_t FrameIndex(int x, int y) {
  const int fromEdge = std::min(std::min(x, y), std::min(kScreenWidth - 1 - x, kScreenHeight - 1 - y));
  if (fromEdge == 0 || fromEdge == kBorder - 1) return kFrameFirst;
  const bool lit = std::min(x, y) == fromEdge;
  const double depth = double(fromEdge - 1) / (kBorder - 3);
  const double shade = lit ? 1.0 - 0.35 * depth : 0.15 + 0.25 * depth;
  return static_cast<std::uint8_t>(kFrameFirst + std::lround(shade * (kFrameShades - 1)));
}

std::array<std::uint8_t, platform::kScreenPixels> MakePixels() {
  std::array<std::uint8_t, platform::kScreenPixels> pixels{};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool frame = x < kBorder || y < kBorder || x >= kScreenWidth - kBorder || y >= kScreenHeight - kBorder;
      pixels[y * kScreenWidth + x] = frame ? FrameIndex(x, y) : FlowIndex(x, y);
    }
  }
  return pixels;
}

// 315 pairs of lines, horizontal then depth offset. The program shows entries
// 0 to 313 in a loop, so the path closes over 314 steps; entry 314 repeats
// entry 0. It starts next to where the program first puts the solid (centre x
// 60, distance 20), swings across the screen twice as often in depth as
// sideways, and keeps the solid well away from the eye (depth offset -2 at
// least, distance 20).
std::string MakeRoute() {
  std::string text;
  for (int k = 0; k <= 314; ++k) {
    const double t = kTau * k / 314;
    const long across = std::lround(-100 * std::cos(t) + 20 * std::sin(2 * t));
    const long depth = std::lround(14 - 16 * std::cos(2 * t) + 6 * std::sin(t) * std::sin(t));
    text += std::to_string(across) + "\r\n" + std::to_string(depth) + "\r\n";
  }
  return text;
}

bool WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) std::fprintf(stderr, "make_pathsolid_data: cannot write %s\n", path.c_str());
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pathsolid_data OUTDIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "make_pathsolid_data: cannot make %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  const auto pixels = MakePixels();
  const auto levels = MakeLevels();
  const std::vector<std::uint8_t> picture = EncodePcx(pixels, levels);
  const std::string route = MakeRoute();
  const bool ok = WriteFile(dir / "vectbkgn.pcx", picture.data(), picture.size()) &&
                  WriteFile(dir / "route.dat", route.data(), route.size());
  return ok ? 0 : 1;
}
