#include "vga/fill.hpp"

#include <algorithm>
#include <cstring>

namespace {

void Put8(std::uint8_t* at, std::uint64_t word) { std::memcpy(at, &word, 8); }

}  // namespace

void HLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, Surface surface) {
  // Outside the caller's bounds nothing is drawn, so no store lands off the surface.
  if (y < 0 || y >= kSurfaceHeight || x1 < 0 || x2 > kSurfaceWidth || x1 >= x2) return;
  std::uint8_t* start = surface.data() + y * kSurfaceWidth + x1;
  int length = x2 - x1;
  // A leading byte where the length is odd, then whole 16-bit words of
  // colour, colour: either byte order of such a word is the colour twice, so
  // every byte of the span set to the colour is that same memory, whatever
  // the width of the stores. Which stores is a matter of speed alone.
  if (length >= 8 && length <= 64) {
    // 8-byte stores from both ends, overlapping in the middle: no call, and
    // one branch a size class, which neighbouring rows share.
    const std::uint64_t word = 0x0101010101010101u * colour;
    std::uint8_t* end = start + length;
    if (length > 32) {
      Put8(start, word), Put8(start + 8, word), Put8(start + 16, word), Put8(start + 24, word);
      Put8(end - 32, word), Put8(end - 24, word), Put8(end - 16, word), Put8(end - 8, word);
    } else if (length > 16) {
      Put8(start, word), Put8(start + 8, word), Put8(end - 16, word), Put8(end - 8, word);
    } else {
      Put8(start, word), Put8(end - 8, word);
    }
    return;
  }
  // Longer spans go to the library's memset, even in length and start (it
  // is markedly slower on odd ones), in pieces of at most 256 bytes (it takes
  // a slower path past that, which most rows of a large polygon would).
  if (length & 1) {
    *start++ = colour;
    --length;
  }
  while (length > 256) {
    std::memset(start, colour, 256);
    start += 256;
    length -= 256;
  }
  std::memset(start, colour, static_cast<std::size_t>(length));
}

namespace {

// Steps one edge over the rows top..bottom that it spans. The crossing at row
// y is xs + (y - ys) * (xe - xs) / (ye - ys), truncated toward zero, so on the
// side of the first corner. It equals xs + sign(xe - xs) * floor(u * |xe - xs|
// / |ye - ys|) with u = |y - ys|, which the loop steps exactly with a quotient
// and a remainder instead of dividing on every row. Each crossing goes to
// `cross(y, x)`.
template <typename Cross>
void StepEdge(int xs, int ys, int xe, int ye, int top, int bottom, Cross cross) {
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
  int x = xs + sign * static_cast<int>(u0 * a / b);
  int r = static_cast<int>(u0 * a % b);
  const int xStep = sign * wholeStep;
  for (int y = first, n = high - low; n >= 0; --n, y += step) {
    cross(y, x);
    x += xStep;
    r += partStep;
    if (r >= b) {
      x += sign;
      r -= b;
    }
  }
}

// Whether the edges that go down, and those that go up, each join into one
// unbroken run from the polygon's top row to its bottom row: every convex
// polygon, and any other whose boundary turns back in y only at its top and
// its bottom. Then each row meets exactly one crossing of each run (where two
// edges of a run meet, at the corner they share), and the row's span lies
// between those two.
bool TwoRuns(const int (&dy)[4]) {
  int turns = 0, last = 0, first = 0;
  for (int e = 0; e < 4; ++e) {
    if (dy[e] == 0) continue;
    if (last != 0 && (dy[e] > 0) != (last > 0)) ++turns;
    if (first == 0) first = dy[e];
    last = dy[e];
  }
  if (first == 0) return false;
  if ((first > 0) != (last > 0)) ++turns;
  if (turns != 2) return false;
  // A horizontal edge inside a run would give its row two crossings of it.
  for (int e = 0; e < 4; ++e) {
    if (dy[e] != 0) continue;
    int before = 0, after = 0;
    for (int k = 1; k < 4 && before == 0; ++k) before = dy[(e + 4 - k) % 4];
    for (int k = 1; k < 4 && after == 0; ++k) after = dy[(e + k) % 4];
    if ((before > 0) == (after > 0)) return false;
  }
  return true;
}

}  // namespace

void FillQuad(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3, std::int16_t y3,
              std::int16_t x4, std::int16_t y4, std::uint8_t colour, Surface surface) {
  int top = std::min({y1, y2, y3, y4});
  int bottom = std::max({y1, y2, y3, y4});
  if (top < 0) top = 0;
  if (bottom > 199) bottom = 199;
  if (top > 199 || bottom < 0) return;

  // Edges 4->1, 1->2, 2->3, 3->4, each measured from its first corner; a row
  // through a corner is crossed by each non-horizontal edge that meets there.
  const int xs[4] = {x4, x1, x2, x3}, ys[4] = {y4, y1, y2, y3};
  const int xe[4] = {x1, x2, x3, x4}, ye[4] = {y1, y2, y3, y4};
  const int dy[4] = {ye[0] - ys[0], ye[1] - ys[1], ye[2] - ys[2], ye[3] - ys[3]};
  int left[kSurfaceHeight], right[kSurfaceHeight];
  if (TwoRuns(dy)) {
    // The run going down sets one bound, the run going up the other.
    for (int e = 0; e < 4; ++e) {
      int* bound = dy[e] > 0 ? left : right;
      StepEdge(xs[e], ys[e], xe[e], ye[e], top, bottom, [bound](int y, int x) { bound[y] = x; });
    }
    for (int y = top; y <= bottom; ++y) {
      if (left[y] > right[y]) std::swap(left[y], right[y]);
    }
  } else {
    std::fill(left + top, left + bottom + 1, 320);
    std::fill(right + top, right + bottom + 1, -1);
    for (int e = 0; e < 4; ++e) {
      StepEdge(xs[e], ys[e], xe[e], ye[e], top, bottom, [&left, &right](int y, int x) {
        left[y] = std::min(left[y], x);
        right[y] = std::max(right[y], x);
      });
    }
  }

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
