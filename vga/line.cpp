#include "vga/line.hpp"

#include <cstdlib>

namespace {

bool OnSurface(int x, int y) { return x >= 0 && x < kSurfaceWidth && y >= 0 && y < kSurfaceHeight; }

// 2^32 / m rounded up, which is floor((2^32 - 1) / m) + 1, for every length
// m a line's major axis can have, so that no line waits on a division; and 0
// for a line of one pixel, which then never moves across.
struct Reciprocals {
  std::uint64_t of[kSurfaceWidth] = {};
  constexpr Reciprocals() {
    for (std::uint32_t m = 1; m < kSurfaceWidth; ++m) of[m] = std::uint64_t{0xFFFFFFFFu / m} + 1;
  }
};
constexpr Reciprocals kReciprocals;

}  // namespace

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour, Surface surface) {
  // A line with an end off the surface is not drawn at all: with both ends on
  // it, every pixel between lies in their box, so no store can stray.
  if (!OnSurface(x1, y1) || !OnSurface(x2, y2)) return;

  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int stepX = x2 >= x1 ? 1 : -1;
  const int stepY = y2 >= y1 ? kSurfaceWidth : -kSurfaceWidth;
  // Along the major axis, steps of one; along the minor one the error term e,
  // from major / 2, loses `minor` a step and moves once it goes below zero,
  // getting back `major`. It stays in 0..major - 1, so after k steps the
  // minor moves number ceil((k * minor - major / 2) / major), which is
  // floor((k * minor + c) / major) with c = major - 1 - major / 2. That
  // quotient is kept in 32.32 fixed point, through r = 2^32 / major rounded
  // up: the excess of (k * minor + c) * r over the exact value is below
  // (major^2 + major) / 2^32, under the 1 / major that separates the
  // quotient from the next integer while major^3 stays well below 2^32 (it
  // is below 320). So each pixel is an add, a shift and a multiply, none of
  // them waiting on the last pixel's test.
  const bool steep = dy > dx;
  const int major = steep ? dy : dx, minor = steep ? dx : dy;
  const int majorStep = steep ? stepY : stepX, minorStep = steep ? stepX : stepY;
  const int offset = y1 * kSurfaceWidth + x1;
  // major is below 320: both ends are on the surface.
  const std::uint64_t reciprocal = kReciprocals.of[major];
  const std::uint64_t step = static_cast<std::uint64_t>(minor) * reciprocal;
  std::uint64_t moves = static_cast<std::uint64_t>(major - 1 - major / 2) * reciprocal;
  std::uint8_t* at = surface.data() + offset;
  const std::ptrdiff_t along = majorStep, across = minorStep;
  for (int n = major + 1; n > 0; --n, at += along, moves += step) {
    at[static_cast<std::ptrdiff_t>(moves >> 32) * across] = colour;
  }
}
