#include "vga/fill.hpp"

#include <algorithm>
#include <cstring>

namespace {

template <typename Word>
void Put(std::uint8_t* at, Word word) {
  std::memcpy(at, &word, sizeof word);
}

// Sets `length` bytes from `start` to the colour, in stores of 2 to 16 bytes
// that may overlap: either byte order of the 16-bit word colour, colour is
// the colour twice, so every byte of the span set to the colour is that same
// memory, whatever the width of the stores, and which stores is a matter of
// speed alone. They are written out rather than left to memset, which the
// compiler would expand for these short, bounded lengths into a string
// instruction that costs more to start than most spans take to fill.
inline void FillSpan(std::uint8_t* start, int length, std::uint8_t colour) {
  const std::uint64_t word = 0x0101010101010101u * colour;
  std::uint8_t* end = start + length;
  if (length >= 16) {
    // Each size class is one branch, which neighbouring rows share.
    struct Block {
      std::uint64_t low, high;
    };
    const Block block = {word, word};
    if (length > 128) {
      // After the first 16 bytes, from the next 16-byte boundary on, so
      // that no store straddles two cache lines.
      Put(start, block);
      start += 16 - (reinterpret_cast<std::uintptr_t>(start) & 15);
      for (; start + 32 < end; start += 32) Put(start, block), Put(start + 16, block);
      Put(end - 32, block), Put(end - 16, block);
    } else if (length > 64) {
      Put(start, block), Put(start + 16, block), Put(start + 32, block), Put(start + 48, block);
      Put(end - 64, block), Put(end - 48, block), Put(end - 32, block), Put(end - 16, block);
    } else if (length > 32) {
      Put(start, block), Put(start + 16, block), Put(end - 32, block), Put(end - 16, block);
    } else {
      Put(start, block), Put(end - 16, block);
    }
  } else if (length >= 8) {
    Put(start, word), Put(end - 8, word);
  } else if (length >= 4) {
    Put(start, static_cast<std::uint32_t>(word)), Put(end - 4, static_cast<std::uint32_t>(word));
  } else if (length >= 2) {
    Put(start, static_cast<std::uint16_t>(word)), Put(end - 2, static_cast<std::uint16_t>(word));
  } else if (length == 1) {
    *start = colour;
  }
}

}  // namespace

void HLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, Surface surface) {
  // Outside the caller's bounds nothing is drawn, so no store lands off the surface.
  if (y < 0 || y >= kSurfaceHeight || x1 < 0 || x2 > kSurfaceWidth || x1 >= x2) return;
  FillSpan(surface.data() + y * kSurfaceWidth + x1, x2 - x1, colour);
}

namespace {

// One edge's crossings, row after row downwards. The crossing at row y is xs
// + (y - ys) * (xe - xs) / (ye - ys), truncated toward zero, so on the side
// of the first corner. It equals xs + sign(xe - xs) * floor(u * a / b) with u
// = |y - ys|, a = |xe - xs|, b = |ye - ys|.
//
// With the step s = a * 2^32 / b rounded up, floor(u * s / 2^32) is that same
// quotient: the excess u * (s - a * 2^32 / b) / 2^32 is below u / 2^32 <= b /
// 2^32 <= 1 / b (b fits in 16 bits), and floor(u * a / b) is at least 1 / b
// below the next integer. The walk keeps xs * 2^32 + sign * u * s, plus 2^32 -
// 1 where the sign is negative so that the floor of the shift rounds the
// quotient down rather than up. A row then costs one add and one shift, with
// no branch on a carry (which would be as unpredictable as the slope's
// fraction). All of it fits in 49 bits.
class EdgeWalk {
 public:
  // Starts at row y, which the edge spans; ys != ye.
  EdgeWalk(int xs, int ys, int xe, int ye, int y) {
    const std::int64_t a = std::abs(xe - xs), b = std::abs(ye - ys);
    const std::int64_t s = ((a << 32) + b - 1) / b;
    const std::int64_t u = std::abs(y - ys) * s;
    const std::int64_t whole = static_cast<std::int64_t>(xs) * (std::int64_t{1} << 32);
    // Going down, u grows where the first corner is the upper end and
    // shrinks otherwise.
    const std::int64_t du = ys < ye ? s : -s;
    if (xe >= xs) {
      fixed_ = whole + u;
      step_ = du;
    } else {
      fixed_ = whole + ((std::int64_t{1} << 32) - 1) - u;
      step_ = -du;
    }
  }
  int X() const { return static_cast<int>(fixed_ >> 32); }
  void Next() { fixed_ += step_; }

 private:
  std::int64_t fixed_, step_;
};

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
  // Fills row y between two crossings, clipped as the plain rule clips.
  const auto span = [&surface, colour](int y, int a, int b) {
    int l = std::min(a, b), r = std::max(a, b);
    if (l < 0) l = 0;
    // The filler's clipping rule: a crossing past the right edge stops the
    // row at 317, leaving 318 and 319 as they were.
    if (r > 319) r = 317;
    if (l <= r) FillSpan(surface.data() + y * kSurfaceWidth + l, r + 1 - l, colour);
  };

  // With every corner in the surface's columns, so is every crossing (it
  // lies between its edge's ends), and rows need no clipping.
  const bool inside = std::min({x1, x2, x3, x4}) >= 0 && std::max({x1, x2, x3, x4}) <= 319;
  if (TwoRuns(dy)) {
    // Between two neighbouring corner rows one edge of each run is crossed,
    // the same at the corner rows themselves (where it meets the next edge
    // of its run at their shared corner), so the rows of such a band walk two
    // edges and fill straight away.
    int corners[4] = {y1, y2, y3, y4};
    std::sort(corners, corners + 4);
    for (int c = 0; c < 3; ++c) {
      const int from = corners[c], to = corners[c + 1];
      if (from == to) continue;
      const int first = std::max(from, top);
      // Each band stops short of the next one's first row; the last one
      // takes its own last row.
      const int last = std::min(to == corners[3] ? to : to - 1, bottom);
      if (first > last) continue;
      int down = 0, up = 0;
      for (int e = 0; e < 4; ++e) {
        if (dy[e] > 0 && ys[e] <= from && ye[e] >= to) down = e;
        if (dy[e] < 0 && ye[e] <= from && ys[e] >= to) up = e;
      }
      EdgeWalk left(xs[down], ys[down], xe[down], ye[down], first);
      EdgeWalk right(xs[up], ys[up], xe[up], ye[up], first);
      if (inside) {
        std::uint8_t* row = surface.data() + first * kSurfaceWidth;
        for (int y = first; y <= last; ++y, left.Next(), right.Next(), row += kSurfaceWidth) {
          const int a = left.X(), b = right.X();
          const int l = std::min(a, b);
          FillSpan(row + l, std::max(a, b) + 1 - l, colour);
        }
      } else {
        for (int y = first; y <= last; ++y, left.Next(), right.Next()) span(y, left.X(), right.X());
      }
    }
    return;
  }

  // Otherwise each row fills from its leftmost crossing to its rightmost.
  int left[kSurfaceHeight], right[kSurfaceHeight];
  std::fill(left + top, left + bottom + 1, 320);
  std::fill(right + top, right + bottom + 1, -1);
  for (int e = 0; e < 4; ++e) {
    if (dy[e] == 0) continue;  // horizontal edges never contribute
    const int low = std::max(std::min(ys[e], ye[e]), top);
    const int high = std::min(std::max(ys[e], ye[e]), bottom);
    if (low > high) continue;
    EdgeWalk walk(xs[e], ys[e], xe[e], ye[e], low);
    for (int y = low; y <= high; ++y, walk.Next()) {
      left[y] = std::min(left[y], walk.X());
      right[y] = std::max(right[y], walk.X());
    }
  }
  for (int y = top; y <= bottom; ++y) {
    if (left[y] <= right[y]) span(y, left[y], right[y]);
  }
}
