// Where a recorded picture differs from what a player already shows: the
// GIF and WebP recorders code only that rectangle.
#pragma once

#include <cstdint>

namespace platform {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel of `now` that differs from
// `before` (both whole screens of packed colours), or an empty one.
Rect ChangedRect(const std::uint32_t* now, const std::uint32_t* before);

}  // namespace platform
