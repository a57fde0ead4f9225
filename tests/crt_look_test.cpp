// The CRT look against a plain evaluation of its beam, the lines' spectrum,
// its brightness against the sharp scaler's, and its redrawing of changed
// rows only.
#include "platform/picture/crt_look.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "platform/picture/picture_scaler.hpp"
#ifndef __EMSCRIPTEN__
#include "png_picture.hpp"
#include "run_program.hpp"
#endif

namespace {

using platform::CrtLook;
using platform::kCrtLines;
using platform::kScreenHeight;
using platform::kScreenPixels;
using platform::kScreenWidth;

// The spot as the look defines it, from its constants alone: a Gaussian cut
// off at kSpotReach sigmas, holding a light of 1.
double Spot(double d, double sigma) {
  if (std::abs(d) > platform::kSpotReach * sigma) return 0;
  const double whole = std::erf(platform::kSpotReach / std::sqrt(2.0));
  return std::exp(-d * d / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * std::numbers::pi) * whole);
}

// The light that source row `lit` alone, all its pixels of light L, gives
// output row y of `rows`: its two lines' spots, each (1 - L) dark and L
// bright, summed at many points of the output row.
double BeamLight(int rows, int y, int lit, double light) {
  const bool lined = rows >= platform::kFewestLinedRows;
  const double dark = lined ? platform::kDarkSpot : platform::kSoftSpot;
  const double bright = lined ? platform::kBrightSpot : platform::kSoftSpot;
  constexpr int kSteps = 2000;
  double sum = 0;
  for (int s = 0; s < kSteps; ++s) {
    const double v = (y + (s + 0.5) / kSteps) * kCrtLines / rows;  // in line pitches
    for (int k = 2 * lit; k < 2 * lit + 2; ++k) {
      const double d = v - (k + 0.5);
      sum += light * ((1 - light) * Spot(d, dark) + light * Spot(d, bright));
    }
  }
  return sum / kSteps;
}

TEST(CrtRowWeights, MatchTheBeamSummedDirectly) {
  // Sizes on both sides of where the lines show, a few rows a line to less
  // than one; the rows at the picture's edges and some in its middle.
  for (int rows : {240, 480, 720, 959, 960, 1111, 1440, 2000}) {
    const auto weights = platform::CrtRowWeights(rows);
    ASSERT_EQ(static_cast<int>(weights.size()), rows);
    std::vector<int> sampled;
    for (int y = 0; y < 8; ++y) sampled.insert(sampled.end(), {y, rows / 2 - 4 + y, rows - 1 - y});
    for (int y : sampled) {
      const int centre = static_cast<int>((y + 0.5) * kScreenHeight / rows);
      for (int r = std::max(0, centre - 3); r <= std::min(kScreenHeight - 1, centre + 3); ++r) {
        platform::CrtRowTap tap{r, 0, 0};
        for (const auto& t : weights[y]) {
          if (t.row == r) tap = t;
        }
        for (double light : {0.0, 0.2, 0.6, 1.0}) {
          EXPECT_NEAR(tap.dark * light + tap.growth * light * light, BeamLight(rows, y, r, light), 2e-3)
              << rows << " rows: output row " << y << ", source row " << r << ", light " << light;
        }
      }
      // Top first, each source row once.
      for (std::size_t t = 1; t < weights[y].size(); ++t) EXPECT_LT(weights[y][t - 1].row, weights[y][t].row);
    }
  }
}

// The share of pixel j at u (in pixel widths) when the beam ramps across
// `ramp` at each edge; past the picture's edges the edge pixels go on.
double Share(int j, double u, double ramp) {
  const auto step = [ramp](double t) { return ramp == 0 ? (t >= 0 ? 1.0 : 0.0) : std::clamp(t / ramp + 0.5, 0.0, 1.0); };
  const double up = j == 0 ? 1 : step(u - j), down = j == kScreenWidth - 1 ? 0 : step(u - j - 1);
  return up - down;
}

TEST(CrtColumnWeights, MatchTheRampedBeamAndMeetAtMostTwoPixels) {
  for (int columns : {320, 400, 640, 700, 960, 1000, 1280, 1440, 1920}) {
    const auto taps = platform::CrtColumnWeights(columns);
    ASSERT_EQ(static_cast<int>(taps.size()), columns);
    const double width = static_cast<double>(kScreenWidth) / columns;
    const double ramp = std::min(platform::kEdgeRamp, 1 - width);
    for (int x = 0; x < columns; ++x) {
      const platform::BlendTap& tap = taps[x];
      ASSERT_GE(tap.index, 0);
      ASSERT_LT(tap.index + (tap.weight != 0), kScreenWidth);
      const int first = static_cast<int>(width * x) - 2, last = static_cast<int>(width * (x + 1)) + 2;
      for (int j = std::max(0, first); j <= std::min(kScreenWidth - 1, last); ++j) {
        constexpr int kSteps = 4000;
        double mean = 0;
        for (int s = 0; s < kSteps; ++s) mean += Share(j, width * (x + (s + 0.5) / kSteps), ramp);
        mean /= kSteps;
        const double given = j == tap.index ? 1 - tap.weight / 256.0 : j == tap.index + 1 ? tap.weight / 256.0 : 0;
        EXPECT_NEAR(given, mean, 1 / 512.0 + 1e-3) << columns << " columns: column " << x << ", pixel " << j;
      }
    }
  }
}

// Grey pixels of light `light`, 0 to 1, as 32-bit opaque pixels.
std::uint32_t Grey(double light) {
  const auto level = static_cast<std::uint32_t>(std::lround(255 * platform::LightToLevel(light)));
  return 0xFF000000u | level * 0x010101u;
}

struct Drawn {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
};

Drawn DrawCrt(const std::vector<std::uint8_t>& picture, const std::array<std::uint32_t, 256>& colours, int w, int h) {
  CrtLook look;
  look.Fit(w, h);
  look.SetColours(colours);
  Drawn d{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0)};
  const CrtLook::Band band = look.Draw(picture.data(), false, d.pixels.data(), w * 4);
  EXPECT_EQ(band.first, 0);
  EXPECT_EQ(band.count, h);
  return d;
}

double Light(std::uint32_t pixel, int channel) { return platform::LevelToLight(((pixel >> (8 * channel)) & 0xFF) / 255.0); }

// Each source row its own grey: every output pixel is its taps' light,
// taken to a level, with no more than rounding's error; the top byte stays.
TEST(CrtLook, DrawsTheWeightsLight) {
  std::array<std::uint32_t, 256> colours{};
  std::vector<std::uint8_t> picture(kScreenPixels);
  for (int i = 0; i < 256; ++i) colours[i] = Grey(i / 255.0);
  for (int y = 0; y < kScreenHeight; ++y) std::fill_n(&picture[y * kScreenWidth], kScreenWidth, (y * 37) % 256);
  for (auto [w, h] : {std::pair{1280, 960}, {640, 480}, {1920, 1440}, {200, 150}}) {
    const Drawn d = DrawCrt(picture, colours, w, h);
    const auto weights = platform::CrtRowWeights(h);
    for (int y = 0; y < h; ++y) {
      double light = 0;
      for (const auto& t : weights[y]) {
        const double l = Light(colours[picture[t.row * kScreenWidth]], 0);
        light += t.dark * l + t.growth * l * l;
      }
      const double level = 255 * platform::LightToLevel(std::min(light, 1.0));
      for (int x : {0, w / 3, w - 1}) {
        const std::uint32_t p = d.At(x, y);
        ASSERT_EQ(p >> 24, 0xFFu) << w << "x" << h << " at " << x << "," << y;
        for (int c = 0; c < 3; ++c) {
          ASSERT_NEAR(static_cast<double>((p >> (8 * c)) & 0xFF), level, 1.0) << w << "x" << h << " at " << x << "," << y;
        }
      }
    }
  }
}

// A picture of noise in colours of noise, a different top byte: every
// output pixel is its column's mix (the weights CrtColumnWeights gives) of
// its row's levels, each the light of that row's taps taken to a level,
// within a level for the rounding. Widths of every whole multiple of 320
// that has phases of its own, widths of none, heights with lines and
// without.
TEST(CrtLook, EveryPixelIsItsColumnsMixOfItsRowsLight) {
  std::array<std::uint32_t, 256> colours{};
  std::vector<std::uint8_t> picture(kScreenPixels);
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (auto& c : colours) c = 0x5A000000u | (next() & 0xFFFFFFu);
  for (auto& p : picture) p = static_cast<std::uint8_t>(next());
  std::array<std::array<double, 3>, 256> light{};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) light[i][c] = platform::LevelToLight(((colours[i] >> (8 * c)) & 0xFF) / 255.0);
  }
  for (auto [w, h] : {std::pair{320, 240}, {640, 480}, {640, 960}, {960, 720}, {1280, 960}, {1280, 1000}, {1600, 1200},
                      {1920, 1440}, {2560, 1920}, {2880, 2160}, {3840, 2880}, {4160, 1000}, {946, 710}, {1170, 878}, {333, 250},
                      {200, 150}}) {
    const Drawn d = DrawCrt(picture, colours, w, h);
    const auto rows = platform::CrtRowWeights(h);
    const auto columns = platform::CrtColumnWeights(w);
    std::vector<std::uint32_t> levels(kScreenWidth);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int j = 0; j < kScreenWidth; ++j) {
        std::uint32_t pixel = 0x5A000000u;
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          for (const auto& t : rows[y]) {
            const double l = light[picture[t.row * kScreenWidth + j]][c];
            sum += t.dark * l + t.growth * l * l;
          }
          pixel |= static_cast<std::uint32_t>(std::lround(255 * platform::LightToLevel(std::clamp(sum, 0.0, 1.0)))) << (8 * c);
        }
        levels[j] = pixel;
      }
      for (int x = 0; x < w; ++x) {
        const platform::BlendTap& tap = columns[x];
        const std::uint32_t want =
            tap.weight == 0 ? levels[tap.index]
                            : platform::Blend(levels[tap.index], levels[tap.index + 1], static_cast<std::uint32_t>(tap.weight));
        const std::uint32_t got = d.At(x, y);
        ASSERT_EQ(got >> 24, 0x5Au) << w << "x" << h << " at " << x << "," << y;
        for (int c = 0; c < 3; ++c) {
          const int off = std::abs(static_cast<int>((got >> (8 * c)) & 0xFF) - static_cast<int>((want >> (8 * c)) & 0xFF));
          worst = std::max(worst, off);
        }
      }
    }
    EXPECT_LE(worst, 1) << w << "x" << h;
  }
}

// The magnitude of each frequency of `values`, Hann-windowed, in cycles a
// column, as a share of the mean.
std::vector<double> Spectrum(const std::vector<double>& values) {
  const int n = static_cast<int>(values.size());
  std::vector<double> windowed(n);
  double mean = 0;
  for (int i = 0; i < n; ++i) {
    windowed[i] = values[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n));
    mean += windowed[i];
  }
  std::vector<double> magnitude(n / 2 + 1);
  for (int f = 0; f <= n / 2; ++f) {
    std::complex<double> sum = 0;
    for (int i = 0; i < n; ++i) sum += windowed[i] * std::polar(1.0, -2 * std::numbers::pi * f * i / n);
    magnitude[f] = 2 * std::abs(sum) / mean;
  }
  return magnitude;
}

// A flat colour's middle column: 400 cycles a picture height where the
// output has the rows for them, and no cycles at all (no lines, no moire
// of lines against rows) where it has not.
TEST(CrtLook, LinesShowOnlyWhereTheRowsResolveThem) {
  for (double grey : {0.05, 0.3, 0.7, 1.0}) {
    std::array<std::uint32_t, 256> colours{};
    colours[1] = Grey(grey);
    const std::vector<std::uint8_t> picture(kScreenPixels, 1);
    for (auto [w, h] : {std::pair{640, 480}, {960, 720}, {1240, 930}, {1280, 960}, {1600, 1200}, {1920, 1440}}) {
      const Drawn d = DrawCrt(picture, colours, w, h);
      std::vector<double> column(h);
      for (int y = 0; y < h; ++y) column[y] = Light(d.At(w / 2, y), 1);
      const std::vector<double> spectrum = Spectrum(column);
      // The Hann window itself spreads the mean into frequencies 1 and 2.
      const auto peak = std::max_element(spectrum.begin() + 3, spectrum.end());
      const std::string where = std::to_string(w) + "x" + std::to_string(h) + ", grey " + std::to_string(grey);
      if (h >= platform::kFewestLinedRows) {
        EXPECT_EQ(peak - spectrum.begin(), kCrtLines) << where;
        EXPECT_GT(*peak, 0.015) << where;
      } else {
        EXPECT_LT(*peak, 0.004) << where << ": frequency " << (peak - spectrum.begin());
      }
    }
  }
}

// The programs' own pictures come from their executables: natively only.
#ifndef __EMSCRIPTEN__
// The mean light of a picture's pixels, all channels.
double MeanLight(const Drawn& d) {
  double sum = 0;
  for (std::uint32_t p : d.pixels) sum += Light(p, 0) + Light(p, 1) + Light(p, 2);
  return sum / (3.0 * d.pixels.size());
}

Drawn DrawSharp(const std::vector<std::uint8_t>& picture, const std::array<std::uint32_t, 256>& colours, int w, int h) {
  platform::PictureScaler sharp(platform::ScaleMode::kSharp);
  sharp.Fit(w, h);
  sharp.SetColours(colours);
  Drawn d{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0)};
  sharp.Draw(picture.data(), true, d.pixels.data(), w * 4);
  return d;
}

std::array<std::uint32_t, 256> ColoursOf(const PngPicture& png) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < png.palette.size() && i < 256; ++i) {
    colours[i] = 0xFF000000u | png.palette[i][0] << 16 | png.palette[i][1] << 8 | png.palette[i][2];
  }
  return colours;
}

TEST(CrtLook, AsBrightAsSharpWithinFivePercent) {
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(CopyPathsolidData(dir));
  std::vector<std::pair<std::string, PngPicture>> pictures;
  for (const char* program : {"litcube", "pathsolid"}) {
    const RunResult run = RunProgram(ProgramPath(program), {{"MODE13_DISPLAY", "headless"},
                                                             {"MODE13_SCRIPT", "60:dump=" + std::string(program) + ".png 61:x"}},
                                     dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    pictures.emplace_back(program, ReadPng(dir + "/" + program + ".png"));
  }
  PngPicture grey;
  grey.pixels.assign(kScreenPixels, 7);
  grey.palette.assign(256, {0, 0, 0});
  grey.palette[7] = {128, 128, 128};
  pictures.emplace_back("flat grey", grey);
  // The ratios go to the output too, for the docs.
  std::printf("mean light, CRT / sharp:\n%-10s %8s %8s %8s %9s\n", "", "640x480", "960x720", "1280x960", "1920x1440");
  for (const auto& [name, png] : pictures) {
    std::printf("%-10s", name.c_str());
    for (auto [w, h] : {std::pair{640, 480}, {960, 720}, {1280, 960}, {1920, 1440}}) {
      const double crt = MeanLight(DrawCrt(png.pixels, ColoursOf(png), w, h));
      const double sharp = MeanLight(DrawSharp(png.pixels, ColoursOf(png), w, h));
      ASSERT_GT(sharp, 0.005) << name;
      EXPECT_NEAR(crt / sharp, 1.0, 0.05) << name << " at " << w << "x" << h;
      std::printf(" %8.3f", crt / sharp);
    }
    std::printf("\n");
  }
}
#endif

// A picture changed in a few pixels, or in its colours, is drawn as a fresh
// look draws it, and only in the output rows those rows light and the
// columns near the changed ones.
TEST(CrtLook, RedrawsOnlyWhatChanged) {
  std::array<std::uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (i * 0x010203u & 0xFFFFFFu);
  std::vector<std::uint8_t> picture(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) picture[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  for (auto [w, h] : {std::pair{1280, 960}, {640, 480}, {946, 710}}) {
    const auto weights = platform::CrtRowWeights(h);
    CrtLook look;
    look.Fit(w, h);
    look.SetColours(colours);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    look.Draw(picture.data(), false, out.data(), w * 4);
    EXPECT_EQ(look.Draw(picture.data(), false, out.data(), w * 4).count, 0) << "nothing changed";
    // Rows at the top, middle and bottom, a pixel of each changed near the
    // left edge, in the middle, at the right edge, or two columns far apart.
    const std::pair<std::vector<int>, std::vector<int>> changes[] = {
        {{0}, {5}}, {{100}, {160}}, {{199}, {319}}, {{50, 51, 120}, {0, 200}}, {{7}, {1, 2, 3, 317}}};
    for (const auto& [rows, columns] : changes) {
      std::vector<std::uint8_t> changed = picture;
      for (int r : rows) {
        for (int c : columns) changed[r * kScreenWidth + c] ^= 0x55;
      }
      std::vector<std::uint32_t> before = out;
      // Every pixel marked: those outside the rows and columns drawn stay
      // marked, and those columns leave out every one further than three
      // pixels from the changed columns, from the first to the last. Within
      // them, rows that no changed row lights stay marked too.
      constexpr std::uint32_t kMark = 0x01020304u;
      std::fill(out.begin(), out.end(), kMark);
      const CrtLook::Band band = look.Draw(changed.data(), false, out.data(), w * 4);
      const auto [left, right] = std::minmax_element(columns.begin(), columns.end());
      for (int x = 0; x < w; ++x) {
        const double at = (x + 0.5) * kScreenWidth / w;
        const bool far = at < *left + 0.5 - 3 || at > *right + 0.5 + 3;
        const bool drawn = x >= band.left && x < band.left + band.columns;
        if (far) {
          ASSERT_FALSE(drawn) << w << "x" << h << ": column " << x << " is drawn again";
        }
        for (int y = 0; y < h; ++y) {
          if (!drawn || y < band.first || y >= band.first + band.count) {
            ASSERT_EQ(out[y * w + x], kMark) << w << "x" << h << " at " << x << "," << y << " outside the band";
          }
          // What was not drawn again is what was there.
          if (out[y * w + x] == kMark) out[y * w + x] = before[y * w + x];
        }
      }
      EXPECT_EQ(out, DrawCrt(changed, colours, w, h).pixels) << w << "x" << h;
      int first = -1, last = -1;
      for (int y = 0; y < h; ++y) {
        for (const auto& t : weights[y]) {
          if (std::find(rows.begin(), rows.end(), t.row) == rows.end()) continue;
          if (first < 0) first = y;
          last = y;
        }
      }
      EXPECT_EQ(band.first, first) << w << "x" << h << ", source row " << rows[0];
      EXPECT_EQ(band.count, last - first + 1) << w << "x" << h << ", source row " << rows[0];
      picture = changed;
    }
    colours[3] ^= 0x00808080u;
    look.SetColours(colours);
    const CrtLook::Band band = look.Draw(picture.data(), false, out.data(), w * 4);
    EXPECT_EQ(band.count, h) << "new colours redraw every row";
    EXPECT_EQ(band.left, 0);
    EXPECT_EQ(band.columns, w) << "and every column";
    EXPECT_EQ(out, DrawCrt(picture, colours, w, h).pixels);
    // Fitted again, it keeps its colours and draws every row.
    look.Fit(w, h);
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(look.Draw(picture.data(), false, out.data(), w * 4).count, h);
    EXPECT_EQ(out, DrawCrt(picture, colours, w, h).pixels) << w << "x" << h << " fitted again";
  }
}

// The shared scaler's CRT mode: the look at the letterboxed area, the
// borders left alone, the band in the target's rows.
TEST(CrtLook, ThroughTheScalerInItsArea) {
  std::array<std::uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[i] = i * 0x010101u;
  std::vector<std::uint8_t> picture(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) picture[i] = static_cast<std::uint8_t>(i / 320 + i % 320);
  for (auto [w, h] : {std::pair{1400, 960}, {1280, 1100}}) {
    platform::PictureScaler scaler(platform::ScaleMode::kCrt);
    scaler.Fit(w, h);
    scaler.SetColours(colours);
    const platform::ScalerRect a = scaler.Area();
    EXPECT_EQ(a.w * 3, a.h * 4);
    constexpr std::uint32_t kBorder = 0x12345678u;
    std::vector<std::uint32_t> target(static_cast<std::size_t>(w) * h, kBorder);
    const platform::ScalerRect band = scaler.Draw(picture.data(), false, target.data(), w * 4);
    EXPECT_EQ(band.x, a.x);
    EXPECT_EQ(band.y, a.y);
    EXPECT_EQ(band.w, a.w);
    EXPECT_EQ(band.h, a.h);
    const Drawn look = DrawCrt(picture, colours, a.w, a.h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
        const std::uint32_t want = inside ? look.At(x - a.x, y - a.y) : kBorder;
        ASSERT_EQ(target[static_cast<std::size_t>(y) * w + x], want) << w << "x" << h << " at " << x << "," << y;
      }
    }
    // One pixel changed: a rectangle in the area's middle, in the target's
    // columns as well as its rows.
    std::vector<std::uint8_t> changed = picture;
    changed[100 * kScreenWidth + 160] ^= 0x55;
    const platform::ScalerRect part = scaler.Draw(changed.data(), false, target.data(), w * 4);
    const Drawn now = DrawCrt(changed, colours, a.w, a.h);
    EXPECT_GT(part.x, a.x + a.w / 3);
    EXPECT_LT(part.x + part.w, a.x + 2 * a.w / 3);
    EXPECT_GT(part.y, a.y + a.h / 3);
    EXPECT_LT(part.y + part.h, a.y + 2 * a.h / 3);
    for (int y = a.y; y < a.y + a.h; ++y) {
      for (int x = a.x; x < a.x + a.w; ++x) {
        ASSERT_EQ(target[static_cast<std::size_t>(y) * w + x], now.At(x - a.x, y - a.y)) << w << "x" << h << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
