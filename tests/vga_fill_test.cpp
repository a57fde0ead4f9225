// HLine and FillQuad, each result compared byte for byte with a surface
// painted from the spans expected, inside guard bytes that must stay as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "vga/fill.hpp"
#include "vga/surface.hpp"

namespace {

constexpr std::size_t kGuard = 1024;
constexpr std::uint8_t kBackground = 0x5A;
constexpr std::uint8_t kInk = 0xC3;

// One row's filled columns, both ends included.
struct Span {
  int y, from, to;
};

// A surface with guard bytes on both sides, all of background colour.
struct Guarded {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSurfaceBytes + 2 * kGuard, kBackground);
  Surface surface() { return Surface(bytes.data() + kGuard, kSurfaceBytes); }
};

Guarded Painted(const std::vector<Span>& spans) {
  Guarded g;
  for (const Span& s : spans) {
    for (int x = s.from; x <= s.to; ++x) g.surface()[s.y * kSurfaceWidth + x] = kInk;
  }
  return g;
}

::testing::AssertionResult SameBytes(const Guarded& expected, const Guarded& actual) {
  int differences = 0;
  std::string first;
  for (std::size_t i = 0; i < expected.bytes.size(); ++i) {
    if (expected.bytes[i] == actual.bytes[i]) continue;
    if (differences++ == 0) {
      const long offset = static_cast<long>(i) - static_cast<long>(kGuard);
      first = offset < 0 || offset >= static_cast<long>(kSurfaceBytes)
                  ? "guard byte at offset " + std::to_string(offset)
                  : "pixel (" + std::to_string(offset % kSurfaceWidth) + ", " + std::to_string(offset / kSurfaceWidth) + ")";
      first += " is " + std::to_string(actual.bytes[i]) + ", expected " + std::to_string(expected.bytes[i]);
    }
  }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " bytes differ; first: " << first;
}

std::vector<Span> Rows(int top, int bottom, int from, int to) {
  std::vector<Span> spans;
  for (int y = top; y <= bottom; ++y) spans.push_back({y, from, to});
  return spans;
}

// Rows 0 to 199, each filled from column 0 to column y.
std::vector<Span> DiagonalFromTopLeft() {
  std::vector<Span> spans;
  for (int y = 0; y < kSurfaceHeight; ++y) spans.push_back({y, 0, y});
  return spans;
}

struct HLineCase {
  const char* name;
  std::int16_t x1, x2, y;
  std::vector<Span> spans;
};

void PrintTo(const HLineCase& c, std::ostream* os) { *os << c.name; }

class HLineTest : public ::testing::TestWithParam<HLineCase> {};

TEST_P(HLineTest, FillsFromX1UpToButNotIncludingX2) {
  const HLineCase& c = GetParam();
  Guarded actual;
  HLine(c.x1, c.x2, c.y, kInk, actual.surface());
  EXPECT_TRUE(SameBytes(Painted(c.spans), actual));
}

INSTANTIATE_TEST_SUITE_P(
    Spans, HLineTest,
    ::testing::ValuesIn(std::vector<HLineCase>{
        {"OnePixel", 10, 11, 5, {{5, 10, 10}}},
        {"EmptyWhenX1EqualsX2", 10, 10, 5, {}},
        {"WholeBottomRow", 0, 320, 199, {{199, 0, 319}}},
        {"OddLengthFromEvenColumn", 4, 9, 100, {{100, 4, 8}}},
        {"OddLengthFromOddColumn", 7, 10, 60, {{60, 7, 9}}},
        {"EvenLengthFromOddColumn", 7, 13, 50, {{50, 7, 12}}},
        {"LastPixelOfTopRow", 319, 320, 0, {{0, 319, 319}}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Every length from 0 to 320 at every start a row allows, so that each way
// of storing a span (by size, and however its start is aligned) meets its
// ends exactly: nothing before x1, nothing from x2 on.
// (A store can stray at most one store's width past a span, so the bytes
// checked are the row and a store's width around it.)
TEST(HLine, EveryLengthFromEveryStartSetsExactlyItsBytes) {
  Guarded actual;
  std::uint8_t* row = actual.bytes.data() + kGuard + 3 * kSurfaceWidth;
  for (int x1 = 0; x1 < kSurfaceWidth; ++x1) {
    for (int x2 = x1; x2 <= 320; ++x2) {
      HLine(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(x2), 3, kInk, actual.surface());
      for (int x = -64; x < kSurfaceWidth + 64; ++x) {
        ASSERT_EQ(row[x], x >= x1 && x < x2 ? kInk : kBackground) << "column " << x << ", " << x1 << " to " << x2;
        row[x] = kBackground;
      }
    }
  }
}

struct QuadCase {
  const char* name;
  std::array<std::int16_t, 8> corners;  // x1, y1, x2, y2, x3, y3, x4, y4
  std::vector<Span> spans;
};

void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }

class FillQuadTest : public ::testing::TestWithParam<QuadCase> {};

TEST_P(FillQuadTest, FillsExactlyTheExpectedSpans) {
  const QuadCase& c = GetParam();
  const auto& p = c.corners;
  Guarded actual;
  FillQuad(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], kInk, actual.surface());
  EXPECT_TRUE(SameBytes(Painted(c.spans), actual));
}

std::vector<QuadCase> QuadCases() {
  return {
      {"SquareIncludesAllFourSides", {10, 10, 20, 10, 20, 20, 10, 20}, Rows(10, 20, 10, 20)},
      // Crossings truncate toward the first corner of their edge, so the
      // direction in which an edge is given shows on row 1.
      {"EdgeFromTopCornerTruncatesLeft", {0, 0, 3, 2, 0, 2, 0, 2}, {{0, 0, 0}, {1, 0, 1}, {2, 0, 3}}},
      {"EdgeFromBottomCornerTruncatesRight", {3, 2, 0, 0, 0, 2, 0, 2}, {{0, 0, 0}, {1, 0, 2}, {2, 0, 3}}},
      // The closing edge runs from the repeated third corner back to the
      // first: (5,3) to (0,0) crosses rows 1 and 2 at 2 and 4, not 1 and 3.
      {"TriangleClosesFromItsThirdCorner", {0, 0, 0, 3, 5, 3, 5, 3}, {{0, 0, 0}, {1, 0, 2}, {2, 0, 4}, {3, 0, 5}}},
      {"AllCornersOnOneRowDrawNothing", {5, 50, 100, 50, 200, 50, 300, 50}, {}},
      {"OnePointDrawsNothing", {7, 7, 7, 7, 7, 7, 7, 7}, {}},
      // A crossing past column 319 stops the row at 317, leaving 318 and 319.
      {"RightCrossingPastEdgeStopsAt317", {300, 10, 400, 10, 400, 12, 300, 12}, Rows(10, 12, 300, 317)},
      {"RightCrossingAt320StopsAt317", {300, 20, 320, 20, 320, 22, 300, 22}, Rows(20, 22, 300, 317)},
      {"RightCrossingAt319FillsTo319", {300, 30, 319, 30, 319, 32, 300, 32}, Rows(30, 32, 300, 319)},
      {"LeftCrossingBelowZeroStartsAtZero", {-50, 40, 10, 40, 10, 42, -50, 42}, Rows(40, 42, 0, 10)},
      {"RightCrossingAtZeroFillsColumnZero", {-50, 50, 0, 50, 0, 52, -50, 52}, Rows(50, 52, 0, 0)},
      {"WhollyLeftDrawsNothing", {-50, 60, -1, 60, -1, 70, -50, 70}, {}},
      {"WhollyRightDrawsNothing", {320, 60, 400, 60, 400, 70, 320, 70}, {}},
      // Left 318 lies beyond the right end once that is cut back to 317.
      {"From318PastRightEdgeDrawsNothing", {318, 80, 330, 80, 330, 81, 318, 81}, {}},
      {"WhollyAboveDrawsNothing", {10, -20, 20, -20, 20, -1, 10, -1}, {}},
      {"WhollyBelowDrawsNothing", {10, 200, 20, 200, 20, 250, 10, 250}, {}},
      {"EndingOnRowZeroFillsRowZero", {10, -30, 20, -30, 20, 0, 10, 0}, Rows(0, 0, 10, 20)},
      {"StartingOnRow199FillsRow199", {10, 199, 20, 199, 20, 250, 10, 250}, Rows(199, 199, 10, 20)},
      // Rows from 0 down use the edge from (0,-7): 9(y+7)/10 truncated.
      {"PartlyAboveUsesUnclippedEdges", {0, -7, 9, 3, 0, 3, 0, 3}, {{0, 0, 6}, {1, 0, 7}, {2, 0, 8}, {3, 0, 9}}},
      // A V with its notch at the top: each row runs from the leftmost to
      // the rightmost crossing, notch filled in.
      {"ConcaveNotchIsFilledIn",
       {100, 100, 105, 110, 110, 100, 105, 105},
       {{100, 100, 110},
        {101, 100, 109},
        {102, 101, 109},
        {103, 101, 108},
        {104, 102, 108},
        {105, 102, 107},
        {106, 103, 107},
        {107, 103, 106},
        {108, 104, 106},
        {109, 104, 105},
        {110, 105, 105}}},
      // 60000-wide differences do not fit in 16 bits.
      {"CornersAt30000", {-30000, -30000, 30000, 30000, -30000, 30000, -30000, 30000}, DiagonalFromTopLeft()},
      {"DiamondAt30000CoversScreenTo317", {0, -30000, 30000, 0, 0, 30000, -30000, 0}, Rows(0, 199, 0, 317)},
      // (y + 32768) * 65535 passes 2^31 from row 1 on.
      {"ExtremeCornersNeedMoreThan32Bits",
       {-32768, -32768, 32767, 32767, -32768, 32767, -32768, 32767},
       DiagonalFromTopLeft()},
  };
}

INSTANTIATE_TEST_SUITE_P(Polygons, FillQuadTest, ::testing::ValuesIn(QuadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// FillQuad as plainly as it can be said: on each row, every edge that spans it
// crosses at xs + (y - ys)(xe - xs) / (ye - ys), truncated toward zero.
void PlainFillQuad(const int (&c)[8], std::uint8_t colour, std::uint8_t* s) {
  const int xs[4] = {c[6], c[0], c[2], c[4]}, ys[4] = {c[7], c[1], c[3], c[5]};
  const int xe[4] = {c[0], c[2], c[4], c[6]}, ye[4] = {c[1], c[3], c[5], c[7]};
  const int top = std::max(0, std::min({c[1], c[3], c[5], c[7]}));
  const int bottom = std::min(199, std::max({c[1], c[3], c[5], c[7]}));
  for (int y = top; y <= bottom; ++y) {
    long long left = 320, right = -1;
    for (int e = 0; e < 4; ++e) {
      if (ys[e] == ye[e] || y < std::min(ys[e], ye[e]) || y > std::max(ys[e], ye[e])) continue;
      const long long x = xs[e] + (static_cast<long long>(y - ys[e]) * (xe[e] - xs[e])) / (ye[e] - ys[e]);
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (left < 0) left = 0;
    if (right > 319) right = 317;
    for (long long x = left; x <= right; ++x) s[y * kSurfaceWidth + x] = colour;
  }
}

}  // namespace

TEST(FillQuadAgainstThePlainRule, RandomQuadsOfEveryScale) {
  std::mt19937 random(13);
  for (int scale : {8, 40, 400, 32767}) {
    std::uniform_int_distribution<int> coordinate(-scale, scale);
    for (int n = 0; n < 3000; ++n) {
      int c[8];
      for (int i = 0; i < 8; ++i) c[i] = coordinate(random) + (i % 2 ? 100 : 160) * (scale < 32767);
      for (int& v : c) v = std::clamp(v, -32768, 32767);
      if (n % 3 == 0) {  // a triangle, its third corner passed again as the fourth
        c[6] = c[4];
        c[7] = c[5];
      }
      std::array<std::uint8_t, kSurfaceBytes> got{}, want{};
      FillQuad(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 5, Surface(got));
      PlainFillQuad(c, 5, want.data());
      ASSERT_EQ(got, want) << "corners " << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " " << c[4] << ","
                           << c[5] << " " << c[6] << "," << c[7];
    }
  }
}

// The steepest and longest edges 16-bit corners allow, where a stepped
// crossing has the least room to stay exact, mixed with corners on and just
// past the surface's borders.
TEST(FillQuadAgainstThePlainRule, CornersAtTheLimitsOf16Bits) {
  const int values[] = {-32768, -32767, -32766, -1, 0, 1, 198, 199, 200, 318, 319, 320, 32766, 32767};
  std::mt19937 random(29);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
  for (int n = 0; n < 20000; ++n) {
    int c[8];
    for (int& v : c) v = values[pick(random)];
    std::array<std::uint8_t, kSurfaceBytes> got{}, want{};
    FillQuad(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 5, Surface(got));
    PlainFillQuad(c, 5, want.data());
    ASSERT_EQ(got, want) << "corners " << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " " << c[4] << ","
                         << c[5] << " " << c[6] << "," << c[7];
  }
}
