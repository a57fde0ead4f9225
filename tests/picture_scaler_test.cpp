// The picture's scaler on plain buffers: where the picture goes; that each
// pixel of it is what sharp bilinear scaling, nearest neighbour or whole
// multiples make of the source; and that a redraw writes only the rows whose
// source rows changed, and in them only the columns on the columns changed.
#include "platform/picture/picture_scaler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/host/environment.hpp"
#include "platform/picture/sampling.hpp"

namespace {

using platform::kScreenHeight;
using platform::kScreenPixels;
using platform::kScreenWidth;
using platform::IntegerFactors;
using platform::PictureArea;
using platform::ScaleMode;
using platform::ScalerRect;
using platform::WholeFactors;
using platform::PictureScaler;

struct AreaCase {
  int w, h;
  ScalerRect expected;
};

const AreaCase kAreas[] = {
    {1280, 960, {0, 0, 1280, 960}},    // 4:3 already
    {1000, 600, {100, 0, 800, 600}},   // wider: bars left and right
    {640, 720, {0, 120, 640, 480}},    // taller: bars above and below
    {1920, 1080, {240, 0, 1440, 1080}},
    {320, 200, {26, 0, 267, 200}},     // 266.67 wide, rounded
    {101, 100, {0, 12, 101, 76}},      // 75.75 tall, rounded
    {100, 101, {0, 13, 100, 75}},
    {102, 100, {0, 11, 102, 77}},      // 76.5 tall: a half rounds up
    {102, 76, {0, 0, 101, 76}},        // 101.33 wide; the odd pixel left of it
    {641, 480, {0, 0, 640, 480}},
    {642, 480, {1, 0, 640, 480}},
    {1, 1, {0, 0, 1, 1}},
    {0, 0, {0, 0, 0, 0}},
};

void ExpectRect(const ScalerRect& got, const ScalerRect& expected, const char* what) {
  EXPECT_EQ(got.x, expected.x) << what;
  EXPECT_EQ(got.y, expected.y) << what;
  EXPECT_EQ(got.w, expected.w) << what;
  EXPECT_EQ(got.h, expected.h) << what;
}

TEST(PictureScalerArea, Table) {
  for (const AreaCase& c : kAreas) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
    ExpectRect(PictureArea(c.w, c.h), c.expected, what.c_str());
  }
}

// At every size: inside, filling one side, centred, and as near 4:3 as whole
// pixels allow.
TEST(PictureScalerArea, LargestCentredFourToThree) {
  for (int w = 1; w <= 300; ++w) {
    for (int h = 1; h <= 300; ++h) {
      const ScalerRect a = PictureArea(w, h);
      ASSERT_TRUE(a.w == w || a.h == h) << w << "x" << h;
      ASSERT_GE(a.x, 0) << w << "x" << h;
      ASSERT_GE(a.y, 0) << w << "x" << h;
      ASSERT_LE(a.x + a.w, w) << w << "x" << h;
      ASSERT_LE(a.y + a.h, h) << w << "x" << h;
      ASSERT_LE(std::abs((w - a.x - a.w) - a.x), 1) << w << "x" << h;
      ASSERT_LE(std::abs((h - a.y - a.h) - a.y), 1) << w << "x" << h;
      // Rounded to the nearest whole pixel: off 4:3 by at most half a pixel.
      ASSERT_LE(std::abs(3 * a.w - 4 * a.h), 2) << w << "x" << h;
    }
  }
}

// ---------------------------------------------------------------------------
// References, written from the definitions rather than from the scaler.

// The source pixel whose span the centre of target pixel d falls in; a centre
// on the line between two takes the first.
int Nearest(int d, int target, int source) {
  return static_cast<int>(((2LL * d + 1) * source - 1) / (2LL * target));
}

// Sharp bilinear along one axis: the source scaled up k times, k the largest
// whole factor that fits (at least 1), is sampled bilinearly at the centre of
// target pixel d. The two prescaled pixels either side of it, as the source
// pixels they copy, and the share of the right one.
struct Sample {
  int first, second;
  double share;
};

Sample SharpSample(int d, int target, int source) {
  const int k = std::max(1, target / source);
  const int prescaled = source * k;
  const double centre = (d + 0.5) * prescaled / target;  // in prescaled pixels
  const double left = std::floor(centre - 0.5);          // whose centre is at left + 0.5
  const auto copied = [&](double texel) {
    return static_cast<int>(std::clamp(texel, 0.0, prescaled - 1.0)) / k;
  };
  return Sample{copied(left), copied(left + 1), centre - 0.5 - left};
}

// The share in 256ths, to nearest. Ties fall only where 256 divides the
// target; the sizes below have none, which this makes sure of.
int Weight(const Sample& s) {
  const double w = s.share * 256;
  EXPECT_GT(std::abs(w - std::floor(w) - 0.5), 1e-6) << "a tie: the rounding is the scaler's to choose";
  return static_cast<int>(std::lround(w));
}

// Each byte of a over b, b weighing w / 256, rounded to nearest.
std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, int w) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>(a >> shift & 0xFF), cb = static_cast<int>(b >> shift & 0xFF);
    out |= static_cast<std::uint32_t>((ca * (256 - w) + cb * w + 128) / 256) << shift;
  }
  return out;
}

constexpr std::uint32_t kUntouched = 0xFFFFFFFFu;  // no colour of the table, nor any blend of them
constexpr int kPad = 3;                            // pixels past each row's end

// Every byte of each colour different, the low one below 0xFF.
std::array<std::uint32_t, 256> Colours() {
  std::mt19937 random(99);
  std::array<std::uint32_t, 256> colours{};
  for (auto& c : colours) c = static_cast<std::uint32_t>(random()) & 0xFFFFFFFEu;
  return colours;
}

std::vector<std::uint8_t> RandomPicture(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(kScreenPixels);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
  return pixels;
}

// A w x h target with padding at the end of each row, all of it untouched.
struct Target {
  Target(int w, int h) : w(w), h(h), pixels(static_cast<std::size_t>(w + kPad) * h, kUntouched) {}
  std::ptrdiff_t Pitch() const { return static_cast<std::ptrdiff_t>(w + kPad) * 4; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * (w + kPad) + x]; }
  void Clear() { std::fill(pixels.begin(), pixels.end(), kUntouched); }
  int w, h;
  std::vector<std::uint32_t> pixels;
};

// What a mode shows of a picture: where, each pixel, and on which source rows
// each target row depends, and on which source columns each target column.
struct Expected {
  ScalerRect area;
  std::function<std::uint32_t(int x, int y)> pixel;  // relative to the area
  std::function<std::set<int>(int y)> rows;
  std::function<std::set<int>(int x)> columns;
};

Expected NearestExpected(int w, int h, const std::vector<std::uint8_t>& picture,
                         const std::array<std::uint32_t, 256>& colours) {
  const ScalerRect a = PictureArea(w, h);
  return Expected{
      a,
      [=](int x, int y) {
        return colours[picture[Nearest(y, a.h, kScreenHeight) * kScreenWidth + Nearest(x, a.w, kScreenWidth)]];
      },
      [=](int y) { return std::set<int>{Nearest(y, a.h, kScreenHeight)}; },
      [=](int x) { return std::set<int>{Nearest(x, a.w, kScreenWidth)}; }};
}

// The source pixels sample d of `target` blends, by their weights.
std::set<int> SharpTaps(int d, int target, int source) {
  const Sample s = SharpSample(d, target, source);
  const int w = Weight(s);
  std::set<int> taps;
  if (w < 256) taps.insert(s.first);
  if (w > 0) taps.insert(s.second);
  return taps;
}

// Bilinear on the prescaled picture: across each of the two rows, then down.
Expected SharpExpected(int w, int h, const std::vector<std::uint8_t>& picture,
                       const std::array<std::uint32_t, 256>& colours) {
  const ScalerRect a = PictureArea(w, h);
  const auto at = [picture, colours](int x, int y) { return colours[picture[y * kScreenWidth + x]]; };
  return Expected{
      a,
      [=](int x, int y) {
        const Sample sx = SharpSample(x, a.w, kScreenWidth), sy = SharpSample(y, a.h, kScreenHeight);
        const int wx = Weight(sx), wy = Weight(sy);
        return Lerp(Lerp(at(sx.first, sy.first), at(sx.second, sy.first), wx),
                    Lerp(at(sx.first, sy.second), at(sx.second, sy.second), wx), wy);
      },
      [=](int y) { return SharpTaps(y, a.h, kScreenHeight); },
      [=](int x) { return SharpTaps(x, a.w, kScreenWidth); }};
}

// Each source pixel an x by y block, the blocks centred.
Expected IntegerExpected(int w, int h, WholeFactors f, const std::vector<std::uint8_t>& picture,
                         const std::array<std::uint32_t, 256>& colours) {
  const ScalerRect a{(w - kScreenWidth * f.x) / 2, (h - kScreenHeight * f.y) / 2, kScreenWidth * f.x,
                     kScreenHeight * f.y};
  return Expected{a, [=](int x, int y) { return colours[picture[(y / f.y) * kScreenWidth + x / f.x]]; },
                  [=](int y) { return std::set<int>{y / f.y}; }, [=](int x) { return std::set<int>{x / f.x}; }};
}

// Checks that the target rows `drawn` (relative to the area), in the columns
// `drawnColumns` or all of them, show what is expected and that every other
// pixel, padding included, is untouched.
void ExpectDrawn(const Target& t, const Expected& e, const std::vector<bool>& drawn, const std::string& what,
                 const std::vector<bool>& drawnColumns = {}) {
  const ScalerRect& area = e.area;
  int wrong = 0;
  for (int y = 0; y < t.h; ++y) {
    for (int x = 0; x < t.w + kPad; ++x) {
      const bool inArea = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
      const bool shown = inArea && drawn[y - area.y] && (drawnColumns.empty() || drawnColumns[x - area.x]);
      const std::uint32_t expected = shown ? e.pixel(x - area.x, y - area.y) : kUntouched;
      if (t.At(x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << t.At(x, y) << ", not "
                      << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

std::string Named(ScaleMode mode, int w, int h) {
  const char* name = mode == ScaleMode::kSharp ? "sharp" : mode == ScaleMode::kNearest ? "nearest" : "integer";
  return std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h);
}

Expected ExpectedOf(ScaleMode mode, int w, int h, const std::vector<std::uint8_t>& picture) {
  const auto colours = Colours();
  if (mode == ScaleMode::kNearest) return NearestExpected(w, h, picture, colours);
  const WholeFactors f = IntegerFactors(w, h);
  if (mode == ScaleMode::kInteger && f.x > 0) return IntegerExpected(w, h, f, picture, colours);
  return SharpExpected(w, h, picture, colours);
}

// A new w x h target with `picture` drawn whole on it by `scaler`, given the
// colours and fitted to it first.
Target DrawnWhole(PictureScaler& scaler, int w, int h, const std::vector<std::uint8_t>& picture) {
  scaler.SetColours(Colours());
  Target t(w, h);
  scaler.Fit(t.w, t.h);
  scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());
  return t;
}

const ScaleMode kModes[] = {ScaleMode::kSharp, ScaleMode::kNearest, ScaleMode::kInteger};

const int kSizes[][2] = {
    {40, 30},    // fewer target rows than source rows: most are skipped; sharp blends them all
    {160, 120},  // half size
    {333, 250},  // 1.04 columns and 1.25 rows a pixel: some repeated
    {640, 480},  // 2 columns and 2.4 rows a pixel; the integer mode 2 x 2
    {700, 500},  // wider: bars left and right, 2.5 rows a pixel
    {321, 300},  // taller: bars above and below
    {1000, 750}, // 3.125 columns and 3.75 rows a pixel; the integer mode 3 x 3
    {1280, 960}, // 4 columns a pixel, 4.8 rows; the integer mode 3 x 4
    {1170, 878}, // a phone's page: 3.66 columns and 4.39 rows a pixel
    {946, 710},  // 2.96 columns a pixel: half the columns blend
    {300, 200},  // too small for the integer mode, which draws as the sharp one
};

// ---------------------------------------------------------------------------

// MODE13_SCALE read through the modes' table: empty is unset, and the
// window's default, sharp, is the table's first; a word in another case is
// none of them.
TEST(PictureScalerModes, Names) {
  const std::pair<const char*, std::optional<ScaleMode>> cases[] = {
      {"", ScaleMode::kSharp},       {"sharp", ScaleMode::kSharp}, {"nearest", ScaleMode::kNearest},
      {"integer", ScaleMode::kInteger}, {"Sharp", std::nullopt},    {"linear", std::nullopt},
      {"crt", ScaleMode::kCrt},         {"CRT", std::nullopt},
  };
  EXPECT_EQ(platform::kScaleModes[0].mode, ScaleMode::kSharp);
  for (const auto& [name, mode] : cases) {
    setenv("MODE13_SCALE", name, 1);
    const platform::ScaleModeName* chosen = nullptr;
    std::string error;
    const bool read = platform::ReadChoice("MODE13_SCALE", platform::kScaleModes, chosen, error);
    ASSERT_EQ(read, mode.has_value()) << "'" << name << "': " << error;
    if (mode) {
      EXPECT_EQ(chosen ? chosen->mode : platform::kScaleModes[0].mode, *mode) << "'" << name << "'";
    } else {
      EXPECT_EQ(error, "MODE13_SCALE is '" + std::string(name) + "': choose sharp, nearest, integer or crt");
    }
  }
  unsetenv("MODE13_SCALE");
}

// The map's samples sit where the formula puts them, to half a 256th of a
// pixel; only samples on the edge between two source pixels blend.
TEST(SharpBilinearMap, FollowsTheFormula) {
  for (int source : {1, 2, 7, 200, 320}) {
    for (int target = 1; target <= 1700; ++target) {
      const std::vector<platform::BlendTap> map = platform::SharpBilinearMap(target, source);
      ASSERT_EQ(map.size(), static_cast<std::size_t>(target));
      for (int d = 0; d < target; ++d) {
        const Sample s = SharpSample(d, target, source);
        const double expected = s.first == s.second ? s.first : s.first + s.share;
        const platform::BlendTap& tap = map[d];
        ASSERT_GE(tap.weight, 0) << target << " of " << source << " at " << d;
        ASSERT_LT(tap.weight, 256) << target << " of " << source << " at " << d;
        ASSERT_GE(tap.index, 0) << target << " of " << source << " at " << d;
        ASSERT_LT(tap.index + (tap.weight > 0 ? 1 : 0), source) << target << " of " << source << " at " << d;
        ASSERT_NEAR(tap.index + tap.weight / 256.0, expected, 1.0 / 512 + 1e-9)
            << target << " of " << source << " at " << d;
      }
    }
  }
}

// At a whole multiple every sample is one pixel's: sharp is nearest.
TEST(SharpBilinearMap, WholeMultiplesBlendNothing) {
  const int cases[][2] = {{320, 320}, {640, 320}, {1280, 320}, {1600, 320}, {200, 200}, {1200, 200}, {7, 1}};
  for (const auto& [target, source] : cases) {
    const std::vector<platform::BlendTap> map = platform::SharpBilinearMap(target, source);
    for (int d = 0; d < target; ++d) {
      EXPECT_EQ(map[d].weight, 0) << target << " of " << source << " at " << d;
      EXPECT_EQ(map[d].index, Nearest(d, target, source)) << target << " of " << source << " at " << d;
    }
  }
}

// As whole multiples the shape is 4:3 at most as far off as whole numbers
// force: no larger picture that fits is as near 4:3.
TEST(PictureScalerInteger, FactorsTable) {
  struct Case {
    int w, h;
    WholeFactors expected;
  };
  const Case cases[] = {
      {1280, 960, {3, 4}},    // 960x800: 4 x 4 would be 1.2 times too wide
      {1280, 1000, {4, 5}},   // 1280x1000
      {1920, 1080, {4, 5}},
      {1600, 1200, {5, 6}},   // 4:3 exactly
      {2560, 1440, {6, 7}},
      {3840, 2160, {8, 10}},
      {1000, 750, {3, 3}},    // 3 x 4 needs 800 rows
      {960, 800, {3, 4}},
      {959, 800, {2, 2}},
      {640, 480, {2, 2}},
      {320, 240, {1, 1}},
      {320, 200, {1, 1}},
      {400, 2000, {1, 1}},    // narrow: no more rows for one column a pixel
      {3000, 400, {2, 2}},
      {319, 200, {0, 0}},     // too small
      {320, 199, {0, 0}},
      {0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    const WholeFactors f = IntegerFactors(c.w, c.h);
    EXPECT_EQ(f.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(f.y, c.expected.y) << c.w << "x" << c.h;
  }
}

TEST(PictureScalerInteger, NoLargerPictureIsAsNearFourToThree) {
  const auto off = [](int x, int y) { return std::abs(y / static_cast<double>(x) - 1.2); };
  for (int w = 320; w <= 4000; w += 23) {
    for (int h = 200; h <= 2500; h += 17) {
      const WholeFactors f = IntegerFactors(w, h);
      ASSERT_GE(f.x, 1) << w << "x" << h;
      ASSERT_GE(f.y, 1) << w << "x" << h;
      ASSERT_LE(kScreenWidth * f.x, w) << w << "x" << h;
      ASSERT_LE(kScreenHeight * f.y, h) << w << "x" << h;
      for (int x = 1; x <= w / kScreenWidth; ++x) {
        for (int y = 1; y <= h / kScreenHeight; ++y) {
          if (x * y > f.x * f.y) {
            ASSERT_GT(off(x, y), off(f.x, f.y)) << w << "x" << h << ": " << x << " x " << y << " against " << f.x
                                                << " x " << f.y;
          }
        }
      }
    }
  }
}

TEST(PictureScalerDraw, EveryPixelIsWhatTheModeMakesOfTheSource) {
  const std::vector<std::uint8_t> picture = RandomPicture(1);
  for (ScaleMode mode : kModes) {
    PictureScaler scaler(mode);
    scaler.SetColours(Colours());
    for (const auto& size : kSizes) {
      const std::string what = Named(mode, size[0], size[1]);
      Target t(size[0], size[1]);
      scaler.Fit(t.w, t.h);
      const Expected e = ExpectedOf(mode, t.w, t.h, picture);
      ExpectRect(scaler.Area(), e.area, what.c_str());
      const ScalerRect band = scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());
      ExpectRect(band, e.area, what.c_str());
      ExpectDrawn(t, e, std::vector<bool>(e.area.h, true), what);
    }
  }
}

// Where both sides are whole multiples of the source, as 4:3 first allows at
// 1600x1200, sharp blends nothing: each pixel is the nearest source pixel.
TEST(PictureScalerDraw, SharpAtWholeMultiplesIsNearest) {
  const std::vector<std::uint8_t> picture = RandomPicture(4);
  for (const auto& [w, h] : {std::pair{1600, 1200}, std::pair{1700, 1200}, std::pair{3200, 2400}}) {
    PictureScaler scaler(ScaleMode::kSharp);
    const Target t = DrawnWhole(scaler, w, h, picture);
    const Expected e = NearestExpected(w, h, picture, Colours());
    ExpectDrawn(t, e, std::vector<bool>(e.area.h, true), Named(ScaleMode::kSharp, w, h));
  }
}

// Blends of one colour are that colour, whatever its bytes.
TEST(PictureScalerDraw, AFlatColourStaysExact) {
  const std::uint32_t flats[] = {0x00000000u, 0x00FFFFFFu, 0xFF123456u, 0x80FF0001u, 0xFFFFFFFEu};
  const std::vector<std::uint8_t> picture(kScreenPixels, 7);
  for (ScaleMode mode : kModes) {
    for (std::uint32_t flat : flats) {
      std::array<std::uint32_t, 256> colours{};
      colours[7] = flat;
      PictureScaler scaler(mode);
      scaler.SetColours(colours);
      for (const auto& size : kSizes) {
        Target t(size[0], size[1]);
        scaler.Fit(t.w, t.h);
        scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());
        const ScalerRect a = scaler.Area();
        int wrong = 0;
        for (int y = a.y; y < a.y + a.h; ++y) {
          for (int x = a.x; x < a.x + a.w; ++x) wrong += t.At(x, y) != flat;
        }
        EXPECT_EQ(wrong, 0) << Named(mode, t.w, t.h) << " colour " << std::hex << flat;
        EXPECT_GT(a.w * a.h, 0) << Named(mode, t.w, t.h);
      }
    }
  }
}

TEST(PictureScalerDraw, AnUnchangedPictureDrawsNoRowsUnlessAskedTo) {
  const std::vector<std::uint8_t> picture = RandomPicture(2);
  for (ScaleMode mode : kModes) {
    const std::string what = Named(mode, 1000, 750);
    PictureScaler scaler(mode);
    scaler.SetColours(Colours());
    Target t(1000, 750);
    scaler.Fit(t.w, t.h);
    const Expected e = ExpectedOf(mode, t.w, t.h, picture);
    scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());

    t.Clear();
    const ScalerRect none = scaler.Draw(picture.data(), false, t.pixels.data(), t.Pitch());
    ExpectRect(none, ScalerRect{e.area.x, e.area.y, e.area.w, 0}, (what + " unchanged").c_str());
    ExpectDrawn(t, e, std::vector<bool>(e.area.h, false), what + " unchanged");

    const ScalerRect all = scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());
    ExpectRect(all, e.area, (what + " every row").c_str());
    ExpectDrawn(t, e, std::vector<bool>(e.area.h, true), what + " every row");

    // New colours, or a new size, redraw everything unasked.
    t.Clear();
    scaler.SetColours(Colours());
    ExpectRect(scaler.Draw(picture.data(), false, t.pixels.data(), t.Pitch()), e.area, (what + " colours").c_str());
    ExpectDrawn(t, e, std::vector<bool>(e.area.h, true), what + " colours");
    t.Clear();
    scaler.Fit(t.w, t.h);
    ExpectRect(scaler.Draw(picture.data(), false, t.pixels.data(), t.Pitch()), e.area, (what + " fit").c_str());
    ExpectDrawn(t, e, std::vector<bool>(e.area.h, true), what + " fit");
  }
}

struct ChangeCase {
  int w, h;
  std::set<int> rows;  // the source rows changed
};

const ChangeCase kChanges[] = {
    {333, 250, {77}},      // nearest: a row drawn twice, once converted, once copied
    {333, 250, {0}},
    {333, 250, {199}},
    {640, 480, {100}},
    {700, 500, {10, 150}}, // two bands: the rows between are not drawn
    {1280, 960, {57}},     // sharp: the blended rows either side are drawn too
    {1280, 960, {58, 59}},
    {40, 30, {3}},
    {40, 30, {0}},         // nearest: no target row samples row 0
};

TEST(PictureScalerDraw, ChangedRowsDrawOnlyTheRowsOnThem) {
  for (ScaleMode mode : kModes) {
    for (const ChangeCase& c : kChanges) {
      std::string what = Named(mode, c.w, c.h) + " rows";
      for (int r : c.rows) what += " " + std::to_string(r);
      PictureScaler scaler(mode);
      std::vector<std::uint8_t> picture = RandomPicture(3);
      Target t = DrawnWhole(scaler, c.w, c.h, picture);

      for (int r : c.rows) {
        for (int x = 0; x < kScreenWidth; ++x) {
          picture[r * kScreenWidth + x] ^= static_cast<std::uint8_t>(1 + x % 255);
        }
      }
      const Expected e = ExpectedOf(mode, c.w, c.h, picture);
      std::vector<bool> drawn(e.area.h);
      int first = -1, last = -1;
      for (int y = 0; y < e.area.h; ++y) {
        for (int r : e.rows(y)) drawn[y] = drawn[y] || c.rows.count(r) != 0;
        if (drawn[y] && first < 0) first = y;
        if (drawn[y]) last = y;
      }
      t.Clear();
      const ScalerRect band = scaler.Draw(picture.data(), false, t.pixels.data(), t.Pitch());
      const ScalerRect expected = first < 0 ? ScalerRect{e.area.x, e.area.y, e.area.w, 0}
                                            : ScalerRect{e.area.x, e.area.y + first, e.area.w, last - first + 1};
      ExpectRect(band, expected, what.c_str());
      ExpectDrawn(t, e, drawn, what);
    }
  }
}

// A change in a few columns: only the target columns on the span from the
// first column changed to the last, in any changed row, are drawn, in the
// target rows on the changed rows.
struct Patch {
  int row, first, last;  // source columns first to last of the row
};

struct PatchCase {
  int w, h;
  std::vector<Patch> patches;
};

const PatchCase kPatches[] = {
    {1280, 960, {{57, 100, 150}}},              // sharp: whole multiples across, blended rows down
    {1280, 960, {{10, 0, 0}, {150, 0, 0}}},     // the first column, two bands of rows
    {1280, 960, {{20, 10, 12}, {100, 300, 305}}},  // the span runs from one patch to the other
    {1000, 750, {{5, 40, 41}, {6, 40, 41}}},    // 3.125 columns a pixel: blended columns either side
    {333, 250, {{77, 319, 319}}},               // the last column
    {700, 500, {{199, 160, 160}}},
    {40, 30, {{3, 7, 7}}},                      // nearest skips most columns: maybe none drawn
    {40, 30, {{3, 0, 319}}},
};

TEST(PictureScalerDraw, ChangedColumnsDrawOnlyTheColumnsOnThem) {
  for (ScaleMode mode : kModes) {
    for (const PatchCase& c : kPatches) {
      std::string what = Named(mode, c.w, c.h) + " patches";
      std::set<int> rows;
      int first = kScreenWidth, last = -1;
      for (const Patch& p : c.patches) {
        what += " " + std::to_string(p.row) + ":" + std::to_string(p.first) + "-" + std::to_string(p.last);
        rows.insert(p.row);
        first = std::min(first, p.first);
        last = std::max(last, p.last);
      }
      PictureScaler scaler(mode);
      std::vector<std::uint8_t> picture = RandomPicture(6);
      Target t = DrawnWhole(scaler, c.w, c.h, picture);

      for (const Patch& p : c.patches) {
        for (int x = p.first; x <= p.last; ++x) picture[p.row * kScreenWidth + x] ^= 0x5A;
      }
      const Expected e = ExpectedOf(mode, c.w, c.h, picture);
      std::vector<bool> drawnRows(e.area.h), drawnColumns(e.area.w);
      ScalerRect expected{e.area.x, e.area.y, e.area.w, 0};
      int top = -1, bottom = -1, leftmost = -1, rightmost = -1;
      for (int y = 0; y < e.area.h; ++y) {
        for (int r : e.rows(y)) drawnRows[y] = drawnRows[y] || rows.count(r) != 0;
        if (drawnRows[y] && top < 0) top = y;
        if (drawnRows[y]) bottom = y;
      }
      for (int x = 0; x < e.area.w; ++x) {
        for (int column : e.columns(x)) drawnColumns[x] = drawnColumns[x] || (column >= first && column <= last);
        if (drawnColumns[x] && leftmost < 0) leftmost = x;
        if (drawnColumns[x]) rightmost = x;
      }
      if (top >= 0 && leftmost >= 0) {
        expected = ScalerRect{e.area.x + leftmost, e.area.y + top, rightmost - leftmost + 1, bottom - top + 1};
      } else {
        std::fill(drawnRows.begin(), drawnRows.end(), false);
      }
      t.Clear();
      ExpectRect(scaler.Draw(picture.data(), false, t.pixels.data(), t.Pitch()), expected, what.c_str());
      ExpectDrawn(t, e, drawnRows, what, drawnColumns);
    }
  }
}

// Patch after patch, each drawn over the last: the target is always the
// whole picture as it now is, though each draw wrote only a part of it.
TEST(PictureScalerDraw, PatchAfterPatchLeavesThePictureWhole) {
  constexpr int kSteps = 16;
  for (ScaleMode mode : kModes) {
    for (const auto& [w, h] : {std::pair{40, 30}, std::pair{333, 250}, std::pair{1000, 750}, std::pair{1280, 960}}) {
      PictureScaler scaler(mode);
      std::vector<std::uint8_t> picture = RandomPicture(7);
      Target t = DrawnWhole(scaler, w, h, picture);
      std::mt19937 random(8);
      for (int step = 1; step <= kSteps; ++step) {
        // A small rectangle, or now and then a row across.
        const int top = static_cast<int>(random() % kScreenHeight), left = static_cast<int>(random() % kScreenWidth);
        const int rows = 1 + static_cast<int>(random() % 6);
        const int columns = step % 5 == 0 ? kScreenWidth - left : 1 + static_cast<int>(random() % 12);
        for (int y = top; y < std::min(kScreenHeight, top + rows); ++y) {
          for (int x = left; x < std::min(kScreenWidth, left + columns); ++x) {
            picture[y * kScreenWidth + x] = static_cast<std::uint8_t>(random());
          }
        }
        scaler.Draw(picture.data(), false, t.pixels.data(), t.Pitch());
        // Every step where that is quick, and the last at every size.
        if (w * h <= 100000 || step == kSteps) {
          const Expected e = ExpectedOf(mode, w, h, picture);
          ExpectDrawn(t, e, std::vector<bool>(e.area.h, true), Named(mode, w, h) + " step " + std::to_string(step));
        }
      }
    }
  }
}

// What the rows above are for: in sharp mode at 1280x960 a changed row is
// drawn on more target rows than it covers, and 40x30 in nearest skips row 0.
TEST(PictureScalerDraw, SharpRowsDependOnTheirNeighbours) {
  const std::vector<std::uint8_t> picture = RandomPicture(5);
  const Expected sharp = SharpExpected(1280, 960, picture, Colours());
  int both = 0;
  for (int y = 0; y < sharp.area.h; ++y) both += sharp.rows(y).size() == 2;
  EXPECT_GT(both, 0);
  EXPECT_LT(both, sharp.area.h / 2);
  const Expected nearest = NearestExpected(40, 30, picture, Colours());
  for (int y = 0; y < nearest.area.h; ++y) EXPECT_EQ(nearest.rows(y).count(0), 0u) << y;
}

}  // namespace
