// Line: the error-term drawer, against its exact cases and the closed form of
// the pixels it sets, for every line the surface holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "vga/line.hpp"

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels Drawn(const std::array<std::uint8_t, kSurfaceBytes>& s, std::uint8_t colour) {
  Pixels p;
  for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i) {
    if (s[i] == colour) p.insert({i % kSurfaceWidth, i / kSurfaceWidth});
  }
  return p;
}

Pixels Draw(int x1, int y1, int x2, int y2) {
  std::array<std::uint8_t, kSurfaceBytes> s{};
  Line(x1, y1, x2, y2, 9, Surface(s));
  return Drawn(s, 9);
}

}  // namespace

TEST(Line, ExactCases) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels expected;
  };
  const Case cases[] = {
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},  // not the same pixels as A to B
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},
      {5, 5, 5, 5, {{5, 5}}},
      {319, 199, 319, 199, {{319, 199}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Draw(c.x1, c.y1, c.x2, c.y2), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
  Pixels bottomRow;
  for (int x = 0; x <= 319; ++x) bottomRow.insert({x, 199});
  EXPECT_EQ(Draw(319, 199, 0, 199), bottomRow);
}

TEST(Line, AnEndOffTheSurfaceDrawsNothingAndWritesNothingOutside) {
  // The surface sits inside a larger buffer whose guard bytes must stay 0.
  std::vector<std::uint8_t> memory(kSurfaceBytes + 2 * 1024, 0);
  const Surface s(memory.data() + 1024, kSurfaceBytes);
  const int ends[][4] = {{-1, 0, 10, 10}, {10, 10, 320, 5}, {0, -5, 0, 5}, {5, 5, 5, 200}, {-30000, -30000, 30000, 30000}};
  for (const auto& e : ends) Line(e[0], e[1], e[2], e[3], 7, s);
  for (std::uint8_t b : memory) ASSERT_EQ(b, 0);
}

namespace {

// The least integer not below a / b, for b > 0.
int CeilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

}  // namespace

// Every line the surface holds, by its deltas along the major and the minor
// axis and its octant, against the closed form of the error term: pixel k of
// an x-major line is (x1 + k sx, y1 + sy ceil((k dy - dx / 2) / dx)), and
// likewise with the axes swapped. Each line starts somewhere else, so that
// the ends and the ways along the rows and down them are all met.
TEST(Line, EveryLineFollowsTheClosedForm) {
  std::vector<std::uint8_t> memory(kSurfaceBytes, 0);
  const Surface s(memory.data(), kSurfaceBytes);
  int lines = 0;
  std::uint32_t start = 1;
  for (const bool xMajor : {true, false}) {
    for (int major = 0; major <= (xMajor ? 319 : 199); ++major) {
      // x-major takes equal deltas; y-major only a minor delta below the major.
      for (int minor = 0; minor <= std::min(xMajor ? major : major - 1, 199); ++minor) {
        const int dx = xMajor ? major : minor, dy = xMajor ? minor : major;
        for (const int sx : {1, -1}) {
          for (const int sy : {1, -1}) {
            start = start * 1103515245u + 12345u;  // any spread of starts will do
            const int x1 = (sx > 0 ? 0 : dx) + int(start >> 8 & 0x7fff) % (320 - dx);
            const int y1 = (sy > 0 ? 0 : dy) + int(start >> 16 & 0x7fff) % (200 - dy);
            const int x2 = x1 + sx * dx, y2 = y1 + sy * dy;
            Line(x1, y1, x2, y2, 9, s);
            ++lines;
            for (int k = 0; k <= major; ++k) {
              const int shift = major ? CeilDiv(k * minor - major / 2, major) : 0;
              const int x = xMajor ? x1 + sx * k : x1 + sx * shift, y = xMajor ? y1 + sy * shift : y1 + sy * k;
              ASSERT_EQ(memory[y * kSurfaceWidth + x], 9) << "pixel " << k << " (" << x << "," << y << ") of " << x1 << ","
                                                 << y1 << " to " << x2 << "," << y2;
              memory[y * kSurfaceWidth + x] = 0;
            }
          }
        }
      }
      // What the closed form did not clear, a line of this major delta drew.
      const auto stray = std::find_if(memory.begin(), memory.end(), [](std::uint8_t b) { return b != 0; });
      ASSERT_EQ(stray, memory.end()) << "a pixel off the line at " << (stray - memory.begin()) % kSurfaceWidth << ","
                                     << (stray - memory.begin()) / kSurfaceWidth << ", from a line with "
                                     << (xMajor ? "dx " : "dy ") << major;
    }
  }
  // 320 x-major deltas with up to 200 minor ones, 199 y-major with fewer, four ways each.
  EXPECT_EQ(lines, 4 * (200 * 201 / 2 + 120 * 200 + 199 * 200 / 2));
}
