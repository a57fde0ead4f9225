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
  // The rest is an even length, whole 16-bit words of colour, colour. Either
  // byte order of such a word is the colour twice, so setting every byte to
  // the colour writes the same memory as storing the words.
  std::memset(start, colour, static_cast<std::size_t>(length));
}

namespace {

// Widens each row's span [left, right] of rows top..bottom by one edge's
// crossings. The crossing at row y is xs + (y - ys) * (xe - xs) / (ye - ys),
// truncated toward zero, so on the side of the first corner. It equals
// xs + sign(xe - xs) * floor(u * |xe - xs| / |ye - ys|) with u = |y - ys|,
// which the loop steps exactly with a quotient and a remainder instead of
// dividing on every row.
void AddEdge(int xs, int ys, int xe, int ye, int top, int bottom, int* left, int* right) {
  if (ys == ye) return;  // horizontal edges never contribute
  const int low = std::max(std::min(ys, ye), top);
  const int high = std::min(std::max(ys, ye), bottom);
  if (low > high) return;
  const int a = std::abs(xe - xs), b = std::abs(ye - ys);
  const int sign = xe >= xs ? 1 : -1;
  const int wholeStep = a / b, partStep = a % b;
  // u grows away from the first corner: downwards when it is the upper end.
  const bool down = ys < ye;
  const int first = down ? low : high;
  const int step = down ? 1 : -1;
  const std::int64_t u0 = down ? first - ys : ys - first;
  int q = static_cast<int>(u0 * a / b);
  int r = static_cast<int>(u0 * a % b);
  for (int y = first, n = high - low; n >= 0; --n, y += step) {
    const int x = xs + sign * q;
    left[y] = std::min(left[y], x);
    right[y] = std::max(right[y], x);
    q += wholeStep;
    r += partStep;
    if (r >= b) {
      ++q;
      r -= b;
    }
  }
}

}  // namespace

void FillQuad(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3, std::int16_t y3,
              std::int16_t x4, std::int16_t y4, std::uint8_t colour, Surface surface) {
  int top = std::min({y1, y2, y3, y4});
  int bottom = std::max({y1, y2, y3, y4});
  if (top < 0) top = 0;
  if (bottom > 199) bottom = 199;
  if (top > 199 || bottom < 0) return;

  int left[kSurfaceHeight], right[kSurfaceHeight];
  std::fill(left + top, left + bottom + 1, 320);
  std::fill(right + top, right + bottom + 1, -1);
  // Edges 4->1, 1->2, 2->3, 3->4, each measured from its first corner; a row
  // through a corner is crossed by each non-horizontal edge that meets there.
  AddEdge(x4, y4, x1, y1, top, bottom, left, right);
  AddEdge(x1, y1, x2, y2, top, bottom, left, right);
  AddEdge(x2, y2, x3, y3, top, bottom, left, right);
  AddEdge(x3, y3, x4, y4, top, bottom, left, right);

  for (int y = top; y <= bottom; ++y) {
    int l = left[y], r = right[y];
    if (l < 0) l = 0;
    if (r > 319) r = 317;  // a crossing past the right edge stops at 317, not 319
    if (l <= r) {
      HLine(static_cast<std::int16_t>(l), static_cast<std::int16_t>(r + 1), static_cast<std::int16_t>(y), colour,
            surface);
    }
  }
}
