// The window's scaler: the picture at 4:3, each source pixel a sharp block,
// drawn into 32-bit pixels. Knows no SDL, so that it can be tried on a plain
// buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture/picture.hpp"

namespace platform {

struct ScalerRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle in w x h, centred. The monitor of the time showed
// 320x200 on a 4:3 tube, so each pixel is 1.2 times as tall as wide.
ScalerRect PictureArea(int w, int h);

class WindowScaler {
 public:
  // A target of w x h pixels: the picture goes to PictureArea(w, h).
  void Fit(int w, int h);
  const ScalerRect& Area() const { return area_; }

  // The target's pixel for each palette index.
  void SetColours(const std::array<std::uint32_t, 256>& colours) { colours_ = colours; }

  // Draws the source rows of `pixels` (a whole picture) that differ from those
  // drawn last, or all of them when `everyRow`, into the target whose top
  // left pixel is at `target`, rows `pitch` bytes apart. Only the area is
  // written. Returns the band of target rows drawn, of height 0 if none.
  ScalerRect Draw(const std::uint8_t* pixels, bool everyRow, std::uint32_t* target, std::ptrdiff_t pitch);

 private:
  ScalerRect area_;
  std::vector<int> columns_;  // the source column of each column of area_
  std::vector<int> rows_;     // the source row of each row of area_
  std::array<std::uint32_t, 256> colours_{};
  std::array<std::uint8_t, kPicturePixels> drawn_{};  // the pixels drawn last
};

}  // namespace platform
