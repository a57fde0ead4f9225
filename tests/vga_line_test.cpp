// Line: the error-term drawer, against its exact cases and the closed form of
// the pixels it sets in every octant.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "vga/line.hpp"

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels Drawn(const std::array<std::uint8_t, 64000>& s, std::uint8_t colour) {
  Pixels p;
  for (int i = 0; i < 64000; ++i) {
    if (s[i] == colour) p.insert({i % 320, i / 320});
  }
  return p;
}

Pixels Draw(int x1, int y1, int x2, int y2) {
  std::array<std::uint8_t, 64000> s{};
  Line(x1, y1, x2, y2, 9, Surface(s));
  return Drawn(s, 9);
}

// The least integer not below a / b, for b > 0.
int CeilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

Pixels ClosedForm(int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  Pixels p;
  if (dx == 0 && dy == 0) return {{x1, y1}};
  if (dy > dx) {
    for (int k = 0; k <= dy; ++k) p.insert({x1 + sx * CeilDiv(k * dx - dy / 2, dy), y1 + k * sy});
  } else {
    for (int k = 0; k <= dx; ++k) p.insert({x1 + k * sx, y1 + sy * CeilDiv(k * dy - dx / 2, dx)});
  }
  return p;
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

TEST(Line, EveryOctantFollowsTheClosedForm) {
  // Shallow, steep, diagonal and axis lines from the centre in every direction,
  // and the same lines drawn back towards the centre.
  const int offsets[][2] = {{7, 3}, {3, 7}, {5, 5}, {60, 1}, {1, 60}, {13, 0}, {0, 13}, {150, 99}, {99, 98}, {2, 1}};
  for (const auto& o : offsets) {
    for (int sx : {1, -1}) {
      for (int sy : {1, -1}) {
        const int x2 = 160 + sx * o[0], y2 = 100 + sy * o[1] * 99 / 100;
        EXPECT_EQ(Draw(160, 100, x2, y2), ClosedForm(160, 100, x2, y2)) << "to " << x2 << "," << y2;
        EXPECT_EQ(Draw(x2, y2, 160, 100), ClosedForm(x2, y2, 160, 100)) << "from " << x2 << "," << y2;
      }
    }
  }
}

TEST(Line, AnEndOffTheSurfaceDrawsNothingAndWritesNothingOutside) {
  // The surface sits inside a larger buffer whose guard bytes must stay 0.
  std::vector<std::uint8_t> memory(64000 + 2 * 1024, 0);
  const Surface s(memory.data() + 1024, 64000);
  const int ends[][4] = {{-1, 0, 10, 10}, {10, 10, 320, 5}, {0, -5, 0, 5}, {5, 5, 5, 200}, {-30000, -30000, 30000, 30000}};
  for (const auto& e : ends) Line(e[0], e[1], e[2], e[3], 7, s);
  for (std::uint8_t b : memory) ASSERT_EQ(b, 0);
}

namespace {

// The error-term drawer as plainly as it can be said, one test a pixel.
void PlainLine(int x1, int y1, int x2, int y2, std::uint8_t colour, std::uint8_t* s) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  int x = x1, y = y1;
  if (dy > dx) {
    for (int n = 0, e = dy / 2; n <= dy; ++n, y += sy) {
      s[y * 320 + x] = colour;
      e -= dx;
      if (e < 0) x += sx, e += dy;
    }
  } else {
    for (int n = 0, e = dx / 2; n <= dx; ++n, x += sx) {
      s[y * 320 + x] = colour;
      e -= dy;
      if (e < 0) y += sy, e += dx;
    }
  }
}

}  // namespace

TEST(Line, RandomLinesAcrossTheSurfaceMatchTheErrorTerm) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> column(0, 319), row(0, 199);
  for (int n = 0; n < 20000; ++n) {
    // Every fourth line runs corner to corner or edge to edge, the longest.
    const bool edges = n % 4 == 0;
    const int x1 = edges ? 0 : column(random), y1 = row(random);
    const int x2 = edges ? 319 : column(random), y2 = edges ? 199 - y1 : row(random);
    std::array<std::uint8_t, 64000> got{}, want{};
    Line(x1, y1, x2, y2, 4, Surface(got));
    PlainLine(x1, y1, x2, y2, 4, want.data());
    ASSERT_EQ(got, want) << x1 << "," << y1 << " to " << x2 << "," << y2;
  }
}
