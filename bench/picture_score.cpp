/*
 * Makes both sides of a picture comparison and the measure between them. ReadFrame gives a frame's
 * true colours and BoxFiltered shrinks or stretches them to the terminal's sample grid; SampleAt
 * reads the same grid from the model screen, through Shown. Error gathers the squared differences,
 * and Psnr turns them into decibels.
 */
#include "bench/picture_score.hpp"

#include <algorithm>
#include <cmath>

#include "bench/bench_run.hpp"
#include "platform/hardware/screen.hpp"
#include "tests/support/png_picture.hpp"

using platform::kScreenPixels;
using platform::kScreenWidth;

Frame ReadFrame(const std::string& path) {
  PngPicture png;
  if (!LoadPng(path, png) || png.width != 320 || png.height != 200) {
    Fail(path + " is no 320x200 8-bit indexed picture");
  }
  Frame frame;
  frame.pixels = png.pixels;
  for (std::size_t i = 0; i < png.palette.size() && i < 256; ++i) {
    // Widened levels lose their low two bits: 255 gives 63, 170 gives 42. Entries the palette
    // lacks keep level 0.
    for (int c = 0; c < 3; ++c) frame.levels[3 * i + c] = static_cast<std::uint8_t>(png.palette[i][c] >> 2);
  }
  frame.rgb.resize(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::size_t p = frame.pixels[i];
    // A palette may have fewer than 256 entries, so the index is checked before it is used.
    if (p >= png.palette.size()) Fail(path + ": a pixel outside the palette");
    frame.rgb[i] = {double(png.palette[p][0]), double(png.palette[p][1]), double(png.palette[p][2])};
  }
  return frame;
}

Rgb Shown(const TerminalColour& colour) {
  switch (colour.kind) {
    case TerminalColour::Kind::kRgb:
      return {double(colour.value >> 16), double(colour.value >> 8 & 255), double(colour.value & 255)};
    case TerminalColour::Kind::kIndexed: {
      if (colour.value < 16) Fail("a colour below 16, which every terminal shows its own way");
      const auto rgb = Xterm(int(colour.value));
      return {double(rgb[0]), double(rgb[1]), double(rgb[2])};
    }
    case TerminalColour::Kind::kDefault: break;
  }
  return {};
}

Rgb SampleAt(const TerminalScreen& screen, int column, int row, int x, int y) {
  // Two samples share a cell: y = 5 is the lower half of the third row down.
  const TerminalScreen::Halves halves = screen.HalvesAt(column + x, row + y / 2);
  return Shown(y % 2 ? halves.lower : halves.upper);
}

namespace {

// The sRGB curve from 0..255 to light in 0..1; 188 comes out near 0.5.
double ToLinear(double v) {
  v /= 255;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double FromLinear(double v) {
  v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return std::clamp(v, 0.0, 1.0) * 255;
}

}  // namespace

// At width 128 a sample is 2.5 pixels wide: sample 1 spans 2.5 to 5, taking half of pixel 2 and
// all of 3 and 4. Above 320 a sample can lie within one pixel.
std::vector<Rgb> BoxFiltered(const Frame& frame, int width, int height, bool linear) {
  std::vector<Rgb> out(std::size_t(width) * height);
  const double sx = 320.0 / width, sy = 200.0 / height;
  for (int j = 0; j < height; ++j) {
    const double y0 = j * sy, y1 = (j + 1) * sy;
    for (int i = 0; i < width; ++i) {
      const double x0 = i * sx, x1 = (i + 1) * sx;
      Rgb sum;
      double area = 0;
      // The bound keeps a rounding error in y1 from reaching a row past the picture.
      for (int y = int(y0); y < std::min(200.0, std::ceil(y1)); ++y) {
        const double h = std::min(y1, y + 1.0) - std::max(y0, double(y));
        if (h <= 0) continue;
        for (int x = int(x0); x < std::min(320.0, std::ceil(x1)); ++x) {
          const double w = (std::min(x1, x + 1.0) - std::max(x0, double(x))) * h;
          if (w <= 0) continue;
          const Rgb& p = frame.rgb[y * kScreenWidth + x];
          if (linear) {
            sum.r += w * ToLinear(p.r), sum.g += w * ToLinear(p.g), sum.b += w * ToLinear(p.b);
          } else {
            sum.r += w * p.r, sum.g += w * p.g, sum.b += w * p.b;
          }
          area += w;
        }
      }
      // Dividing by the area actually summed keeps the weights' total at one, even where edges
      // were rounded.
      out[std::size_t(j) * width + i] =
          linear ? Rgb{FromLinear(sum.r / area), FromLinear(sum.g / area), FromLinear(sum.b / area)}
                 : Rgb{sum.r / area, sum.g / area, sum.b / area};
    }
  }
  return out;
}

void Error::Add(const Rgb& a, const Rgb& b) {
  squared += (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
  count += 3;
}

// A difference of 5 in every channel has mean square 25, giving about 34.2 dB. Equal pictures give
// infinity, as does an Error with nothing added, which avoids 0 / 0.
double Error::Psnr() const { return squared == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / (squared / count)); }
