// The window's scaler on plain buffers: where the picture goes, that each
// pixel of it shows the nearest source pixel, and that a redraw writes only
// the rows whose source rows changed.
#include "platform/display/window/window_scaler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace {

using platform::kPictureHeight;
using platform::kPicturePixels;
using platform::kPictureWidth;
using platform::PictureArea;
using platform::ScalerRect;
using platform::WindowScaler;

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

TEST(WindowScalerArea, Table) {
  for (const AreaCase& c : kAreas) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
    ExpectRect(PictureArea(c.w, c.h), c.expected, what.c_str());
  }
}

// At every size: inside, filling one side, centred, and as near 4:3 as whole
// pixels allow.
TEST(WindowScalerArea, LargestCentredFourToThree) {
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

// The source pixel whose span the centre of target pixel d falls in; a centre
// on the line between two takes the first.
int Nearest(int d, int target, int source) {
  return static_cast<int>(((2LL * d + 1) * source - 1) / (2LL * target));
}

constexpr std::uint32_t kUntouched = 0xFFFFFFFFu;  // no colour of the table
constexpr int kPad = 3;                            // pixels past each row's end

std::array<std::uint32_t, 256> Colours() {
  std::array<std::uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[i] = 0x00A00000u + static_cast<std::uint32_t>(i) * 0x0101u;
  return colours;
}

std::vector<std::uint8_t> RandomPicture(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(kPicturePixels);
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

// Checks that the target rows `drawn` (relative to the area) show `picture`
// and that every other pixel, padding included, is untouched.
void ExpectDrawn(const Target& t, const ScalerRect& area, const std::vector<std::uint8_t>& picture,
                 const std::vector<bool>& drawn, const std::string& what) {
  const auto colours = Colours();
  int wrong = 0;
  for (int y = 0; y < t.h; ++y) {
    for (int x = 0; x < t.w + kPad; ++x) {
      const bool inArea = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
      std::uint32_t expected = kUntouched;
      if (inArea && drawn[y - area.y]) {
        const int sx = Nearest(x - area.x, area.w, kPictureWidth);
        const int sy = Nearest(y - area.y, area.h, kPictureHeight);
        expected = colours[picture[sy * kPictureWidth + sx]];
      }
      if (t.At(x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << t.At(x, y) << ", not "
                      << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

const int kSizes[][2] = {
    {40, 30},    // fewer target rows than source rows: most are skipped
    {160, 120},  // half size
    {333, 250},  // 1.04 columns and 1.25 rows a pixel: some repeated
    {640, 480},  // 2 columns and 2.4 rows a pixel
    {700, 500},  // wider: bars left and right, 2.5 rows a pixel
    {321, 300},  // taller: bars above and below
};

TEST(WindowScalerDraw, EveryPixelShowsTheNearestSourcePixel) {
  WindowScaler scaler;
  scaler.SetColours(Colours());
  const std::vector<std::uint8_t> picture = RandomPicture(1);
  for (const auto& size : kSizes) {
    const std::string what = std::to_string(size[0]) + "x" + std::to_string(size[1]);
    Target t(size[0], size[1]);
    scaler.Fit(t.w, t.h);
    const ScalerRect area = scaler.Area();
    ExpectRect(area, PictureArea(t.w, t.h), what.c_str());
    const ScalerRect band = scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());
    ExpectRect(band, area, what.c_str());
    ExpectDrawn(t, area, picture, std::vector<bool>(area.h, true), what);
  }
}

TEST(WindowScalerDraw, AnUnchangedPictureDrawsNoRowsUnlessAskedTo) {
  WindowScaler scaler;
  scaler.SetColours(Colours());
  const std::vector<std::uint8_t> picture = RandomPicture(2);
  Target t(333, 250);
  scaler.Fit(t.w, t.h);
  const ScalerRect area = scaler.Area();
  scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());

  t.Clear();
  const ScalerRect none = scaler.Draw(picture.data(), false, t.pixels.data(), t.Pitch());
  ExpectRect(none, ScalerRect{area.x, area.y, area.w, 0}, "unchanged");
  ExpectDrawn(t, area, picture, std::vector<bool>(area.h, false), "unchanged");

  const ScalerRect all = scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());
  ExpectRect(all, area, "every row");
  ExpectDrawn(t, area, picture, std::vector<bool>(area.h, true), "every row");
}

struct ChangeCase {
  int w, h;
  std::set<int> rows;  // the source rows changed
  bool shown;          // whether any target row samples them
};

const ChangeCase kChanges[] = {
    {333, 250, {77}, true},        // a row drawn twice: once converted, once copied
    {333, 250, {0}, true},
    {333, 250, {199}, true},
    {640, 480, {100}, true},
    {700, 500, {10, 150}, true},   // two bands: the rows between are not drawn
    {40, 30, {3}, true},           // the first target row samples row 3
    {40, 30, {0}, false},          // no target row samples row 0
};

TEST(WindowScalerDraw, ChangedRowsDrawOnlyTheirBand) {
  for (const ChangeCase& c : kChanges) {
    std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " rows";
    for (int r : c.rows) what += " " + std::to_string(r);
    WindowScaler scaler;
    scaler.SetColours(Colours());
    std::vector<std::uint8_t> picture = RandomPicture(3);
    Target t(c.w, c.h);
    scaler.Fit(t.w, t.h);
    const ScalerRect area = scaler.Area();
    scaler.Draw(picture.data(), true, t.pixels.data(), t.Pitch());

    for (int r : c.rows) {
      for (int x = 0; x < kPictureWidth; ++x) picture[r * kPictureWidth + x] ^= static_cast<std::uint8_t>(1 + x % 255);
    }
    std::vector<bool> drawn(area.h);
    int first = -1, last = -1;
    for (int y = 0; y < area.h; ++y) {
      drawn[y] = c.rows.count(Nearest(y, area.h, kPictureHeight)) != 0;
      if (drawn[y] && first < 0) first = y;
      if (drawn[y]) last = y;
    }
    ASSERT_EQ(first >= 0, c.shown) << what;

    t.Clear();
    const ScalerRect band = scaler.Draw(picture.data(), false, t.pixels.data(), t.Pitch());
    const ScalerRect expected = first < 0 ? ScalerRect{area.x, area.y, area.w, 0}
                                          : ScalerRect{area.x, area.y + first, area.w, last - first + 1};
    ExpectRect(band, expected, what.c_str());
    ExpectDrawn(t, area, picture, drawn, what);
  }
}

}  // namespace
