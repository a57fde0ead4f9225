// Where a picture differs from what a player or a terminal already shows:
// the GIF and WebP recorders code only that rectangle, and sixel sends it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/hardware/screen.hpp"

namespace platform {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel of `now` that differs from
// `before` (both whole screens: packed colours, or palette indices), or an
// empty one.
template <typename Pixel>
Rect ChangedRect(const Pixel* now, const Pixel* before) {
  int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const Pixel* a = now + y * kScreenWidth;
    const Pixel* b = before + y * kScreenWidth;
    if (std::memcmp(a, b, kScreenWidth * sizeof *a) == 0) continue;
    int x = 0, last = kScreenWidth - 1;
    while (a[x] == b[x]) ++x;
    while (a[last] == b[last]) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace platform
