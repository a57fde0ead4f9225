// The picture at 4:3, scaled into 32-bit pixels: the window's, the page's and
// the video's. Knows no host, so that it can be tried on a plain buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/hardware/picture.hpp"
#include "platform/picture/crt_look.hpp"
#include "platform/picture/sampling.hpp"

namespace platform {

struct ScalerRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle in w x h, centred. The monitor of the time showed
// 320x200 on a 4:3 tube, so each pixel is 1.2 times as tall as wide.
ScalerRect PictureArea(int w, int h);

enum class ScaleMode {
  kSharp,    // whole multiples, then linear across the edges between pixels
  kNearest,  // each target pixel the source pixel its centre falls in
  kInteger,  // whole multiples only, the same for every pixel; smaller
  kCrt,      // as a VGA monitor drew it (CrtLook); colours' light in the low three bytes
};

// MODE13_SCALE's words for the modes, the default first.
struct ScaleModeName {
  std::string_view name;
  ScaleMode mode;
};
inline constexpr ScaleModeName kScaleModes[] = {
    {"sharp", ScaleMode::kSharp},
    {"nearest", ScaleMode::kNearest},
    {"integer", ScaleMode::kInteger},
    {"crt", ScaleMode::kCrt},
};

struct WholeFactors {
  int x = 0, y = 0;  // 0, 0 where 320x200 does not fit
};

// The integer mode's factors in a w x h target: of the pairs that fit where
// either factor is the other's nearest to 4:3 (y = 1.2 x rounded, or x =
// y / 1.2 rounded), the largest picture; of two as large, the nearer 4:3.
WholeFactors IntegerFactors(int w, int h);

class PictureScaler {
 public:
  explicit PictureScaler(ScaleMode mode = ScaleMode::kSharp) : mode_(mode) {}

  // A target of w x h pixels: the picture goes to Area(), PictureArea(w, h)
  // but in the integer mode, where it is 320 * x by 200 * y, centred. Too
  // small for that, the integer mode draws as the sharp one.
  void Fit(int w, int h);
  const ScalerRect& Area() const { return area_; }

  // The target's pixel for each palette index: 8 bits a channel in any order.
  void SetColours(const std::array<std::uint32_t, 256>& colours);

  // Draws what depends on the pixels of `pixels` (a whole picture) that
  // differ from those drawn last, or all of it when `everyRow` or after Fit
  // or SetColours, into the target whose top left pixel is at `target`, rows
  // `pitch` bytes apart: the target rows on the source rows that changed, and
  // in them the target columns on the span of source columns that changed.
  // Only the area is written. Returns the rectangle drawn, of height 0 if
  // none.
  ScalerRect Draw(const std::uint8_t* pixels, bool everyRow, std::uint32_t* target, std::ptrdiff_t pitch);

 private:
  // Columns `first` to `last` of a target row or line.
  void ScaleRow(const std::uint8_t* source, std::uint32_t* line, int first, int last) const;

  ScaleMode mode_;
  ScalerRect area_;
  CrtLook crt_;  // the CRT mode's
  std::vector<BlendTap> columns_;  // the source columns of each column of area_
  std::vector<BlendTap> rows_;     // the source rows of each row of area_
  // The columns of area_ that show one source pixel unblended, as runs of
  // columns on the same pixel, and those that blend two.
  struct ColumnRun {
    int first = 0, count = 0, source = 0;
  };
  std::vector<ColumnRun> runs_;
  // Its tap kept beside each blended column: the loop over them is most of
  // a frame at sizes where every second column blends.
  struct BlendedColumn {
    int x = 0, source = 0;
    std::uint32_t weight = 0;
  };
  std::vector<BlendedColumn> blendedColumns_;
  // The source rows that blended target rows need, scaled across.
  std::vector<int> lineOf_;  // where in lines_ each source row's is; -1 if none
  std::vector<std::uint32_t> lines_;
  bool stale_ = true;  // nothing drawn since Fit or SetColours
  std::array<std::uint32_t, 256> colours_{};
  std::array<std::uint8_t, kScreenPixels> drawn_{};  // the pixels drawn last
};

}  // namespace platform
