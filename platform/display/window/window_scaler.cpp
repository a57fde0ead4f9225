#include "platform/display/window/window_scaler.hpp"

#include <cstring>

#include "platform/picture/sampling.hpp"

namespace platform {

ScalerRect PictureArea(int w, int h) {
  int pw, ph;
  if (w * 3 <= h * 4) {
    pw = w;
    ph = (w * 3 + 2) / 4;
  } else {
    ph = h;
    pw = (h * 4 + 1) / 3;
  }
  return ScalerRect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

void WindowScaler::Fit(int w, int h) {
  area_ = PictureArea(w, h);
  columns_ = NearestMap(area_.w, kPictureWidth);
  rows_ = NearestMap(area_.h, kPictureHeight);
}

// A demo's frame often changes only a band of the screen, and rows not drawn
// need not go to the X server either. Each row is converted once, into the
// first of its target rows; the rows that repeat it are copies of that one.
ScalerRect WindowScaler::Draw(const std::uint8_t* pixels, bool everyRow, std::uint32_t* target, std::ptrdiff_t pitch) {
  std::array<bool, kPictureHeight> changed{};
  bool any = false;
  for (int y = 0; y < kPictureHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * kPictureWidth;
    changed[y] = everyRow || std::memcmp(pixels + at, drawn_.data() + at, kPictureWidth) != 0;
    any = any || changed[y];
  }
  ScalerRect band{area_.x, area_.y, area_.w, 0};
  if (!any) return band;
  std::memcpy(drawn_.data(), pixels, drawn_.size());
  auto* base = reinterpret_cast<std::uint8_t*>(target);
  const std::size_t rowBytes = static_cast<std::size_t>(area_.w) * 4;
  const std::uint32_t* previous = nullptr;
  int first = -1, last = -1;
  for (int y = 0; y < area_.h; ++y) {
    if (!changed[rows_[y]]) continue;
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area_.y + y) * pitch) + area_.x;
    if (y > 0 && rows_[y] == rows_[y - 1]) {
      std::memcpy(row, previous, rowBytes);
    } else {
      const std::uint8_t* source = pixels + rows_[y] * kPictureWidth;
      for (int x = 0; x < area_.w; ++x) row[x] = colours_[source[columns_[x]]];
    }
    previous = row;
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0) {
    band.y = area_.y + first;
    band.h = last - first + 1;
  }
  return band;
}

}  // namespace platform
