#include "vga/fill.hpp"

#include <algorithm>
#include <cstring>

void HLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, Surface surface) {
  // Outside the caller's bounds nothing is drawn, so no store lands off the surface.
  if (y < 0 || y >= kSurfaceHeight || x1 < 0 || x2 > kSurfaceWidth || x1 >= x2) return;
  std::uint8_t* start = surface.data() + y * kSurfaceWidth + x1;
  int length = x2 - x1;
  if (length & 1) {
    *start++ = colour;
    --length;
  }
  // The rest is whole 16-bit words of colour, colour.
  std::memset(start, colour, static_cast<std::size_t>(length));
}

void FillQuad(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3, std::int16_t y3,
              std::int16_t x4, std::int16_t y4, std::uint8_t colour, Surface surface) {
  // Edges in the order 4->1, 1->2, 2->3, 3->4, each measured from its first corner.
  const int xs[4] = {x4, x1, x2, x3}, ys[4] = {y4, y1, y2, y3};
  const int xe[4] = {x1, x2, x3, x4}, ye[4] = {y1, y2, y3, y4};

  int top = std::min({y1, y2, y3, y4});
  int bottom = std::max({y1, y2, y3, y4});
  if (top < 0) top = 0;
  if (bottom > 199) bottom = 199;
  if (top > 199 || bottom < 0) return;

  for (int y = top; y <= bottom; ++y) {
    int left = 320;
    int right = -1;
    for (int e = 0; e < 4; ++e) {
      if (ys[e] == ye[e] || y < std::min(ys[e], ye[e]) || y > std::max(ys[e], ye[e])) continue;
      // 16-bit differences multiply past 32 bits; the quotient truncates
      // toward zero, keeping the crossing on the side of the first corner.
      const std::int64_t product = static_cast<std::int64_t>(y - ys[e]) * (xe[e] - xs[e]);
      const int x = xs[e] + static_cast<int>(product / (ye[e] - ys[e]));
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (left < 0) left = 0;
    if (right > 319) right = 317;  // a crossing past the right edge stops at 317, not 319
    if (left <= right) {
      HLine(static_cast<std::int16_t>(left), static_cast<std::int16_t>(right + 1), static_cast<std::int16_t>(y), colour,
            surface);
    }
  }
}
