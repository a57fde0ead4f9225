/*
 * Scans the screen row by row, growing one bounding box around the differing pixels.
 */
#include "platform/capture/changed_rect.hpp"

#include <algorithm>
#include <cstring>

#include "platform/hardware/screen.hpp"

namespace platform {

Rect ChangedRect(const std::uint32_t* now, const std::uint32_t* before) {
  int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint32_t* a = now + y * kScreenWidth;
    const std::uint32_t* b = before + y * kScreenWidth;
    if (std::memcmp(a, b, kScreenWidth * sizeof *a) == 0) continue;
    // memcmp found a difference in this row, so both scans stop inside it without a bounds check.
    int x = 0, last = kScreenWidth - 1;
    while (a[x] == b[x]) ++x;
    while (a[last] == b[last]) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {};
  // Both edges are inclusive: columns 5 to 9 give a width of 5.
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace platform
