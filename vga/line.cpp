#include "vga/line.hpp"

#include <cstdlib>

namespace {

bool OnSurface(int x, int y) { return x >= 0 && x < kSurfaceWidth && y >= 0 && y < kSurfaceHeight; }

}  // namespace

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour, Surface surface) {
  // A line with an end off the surface is not drawn at all: with both ends on
  // it, every pixel between lies in their box, so no store can stray.
  if (!OnSurface(x1, y1) || !OnSurface(x2, y2)) return;

  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int stepX = x2 >= x1 ? 1 : -1;
  const int stepY = y2 >= y1 ? kSurfaceWidth : -kSurfaceWidth;
  // The position is one byte offset, moved by +-1 for x and +-320 for y.
  int offset = y1 * kSurfaceWidth + x1;

  // The error test is written without a branch: its outcome follows the slope
  // and would mispredict on most lines.
  if (dy > dx) {
    int e = dy / 2;
    for (int n = dy + 1; n > 0; --n) {
      surface[offset] = colour;
      offset += stepY;
      e -= dx;
      const int carry = e >> 31;  // all ones once e < 0
      offset += stepX & carry;
      e += dy & carry;
    }
  } else {
    int e = dx / 2;
    for (int n = dx + 1; n > 0; --n) {
      surface[offset] = colour;
      offset += stepX;
      e -= dy;
      const int carry = e >> 31;
      offset += stepY & carry;
      e += dx & carry;
    }
  }
}
