// The picture as a VGA monitor showed it: the 200 rows scanned twice, so 400
// lines, each a beam whose spot grows with its brightness, and a beam that
// cannot switch at once from one pixel to the next. Drawn into 32-bit pixels
// of any size; the machine's pixels are only read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hardware/picture.hpp"
#include "platform/picture/sampling.hpp"

namespace platform {

inline constexpr int kCrtLines = 2 * kScreenHeight;

// The spot across the lines: a Gaussian, cut off at kSpotReach of its
// sigma and scaled so that it holds the line's whole light. A line of light
// L (0 to 1) has the spot (1 - L) * dark + L * bright: its width grows with
// its brightness and its light stays L. Sigmas are in line pitches.
inline constexpr double kDarkSpot = 0.25;
inline constexpr double kBrightSpot = 0.40;
inline constexpr double kSpotReach = 3.0;
// Where an output row is more than a fifth of a line tall (fewer than 960
// rows), lines would alias with the rows: both spots are then this wide,
// and the lines merge into a softened picture.
inline constexpr double kSoftSpot = 0.55;
inline constexpr int kFewestLinedRows = 960;

// Across, the beam takes this much of a pixel's width to go from one
// pixel's level to the next, linearly.
inline constexpr double kEdgeRamp = 0.5;

// The light a source row's two lines give output row y, for a pixel of light
// L in both: dark * L + growth * L * L, where `dark` is the mean of the
// lines' dark spots over the output row and `growth` that of the bright
// spots less the dark ones.
struct CrtRowTap {
  int row = 0;  // the source row
  double dark = 0;
  double growth = 0;
};

// For each of `rows` output rows, the source rows that light it, top first.
std::vector<std::vector<CrtRowTap>> CrtRowWeights(int rows);

// For each of `columns` output columns, its mix of two neighbouring pixels:
// the mean over the column of the pixels' levels ramped across kEdgeRamp of
// a pixel at each edge. The ramp narrows where a column is so wide that a
// column would otherwise meet three pixels.
std::vector<BlendTap> CrtColumnWeights(int columns);

// sRGB's curve, between a level of 0 to 1 and its light.
double LevelToLight(double level);
double LightToLevel(double light);

// Where the columns are k times the pixels, column k * j + i of phase i
// mixes pixels j + offset and j + offset + 1 by weight / 256 of the latter,
// the same for every j, the row's edge pixels going on past its ends.
struct CrtPhase {
  int offset = 0, weight = 0;
};

class CrtLook {
 public:
  // The picture fills w x h output pixels.
  void Fit(int w, int h);
  int Width() const { return w_; }
  int Height() const { return h_; }
  bool ShowsLines() const { return h_ >= kFewestLinedRows; }

  // The output pixel of each palette index: 8 bits of light a channel in the
  // low three bytes, in any order; the top byte, the same in every colour
  // (an opaque alpha, or nothing), is kept as it is.
  void SetColours(const std::array<std::uint32_t, 256>& colours);

  struct Band {
    int first = 0, count = 0;    // output rows
    int left = 0, columns = 0;  // output columns
  };

  // Draws the output rows lit by source rows of `pixels` (a whole picture)
  // that differ from those drawn last, and in them the output columns that
  // mix the span of source columns that differ, or all of them when
  // `everyRow` or after Fit or SetColours, into the output whose top left
  // pixel is at `target`, rows `pitch` bytes apart. Returns the rows and
  // columns drawn, count 0 if none.
  Band Draw(const std::uint8_t* pixels, bool everyRow, std::uint32_t* target, std::ptrdiff_t pitch);

 private:
  // The output columns first to end (past the last) that mix a pixel of
  // `changed`: those of the pixels one before its first to one after its
  // last.
  struct OutputColumns {
    int first = 0, end = 0;
  };
  OutputColumns OutputColumnsOf(ColumnSpan changed) const;
  const std::int16_t* LightOf(int sourceRow, const std::uint8_t* pixels);
  void SumRow(int y, const std::uint8_t* pixels, int begin, int end, std::uint16_t* index);
  void DrawRow(int y, const std::uint8_t* pixels, ColumnSpan changed, std::uint32_t* out);

  int w_ = 0, h_ = 0;
  // Each output row's taps: tapRows_[first_[y]] up to first_[y + 1], with
  // dark_ and growth_ in 1/16384.
  std::vector<int> first_, tapRows_;
  std::vector<std::int16_t> dark_, growth_;
  // Where the width is a whole multiple of 320, each phase's mix is made
  // once for the 320 pixels, and the phases are interleaved: weights_ the
  // phases' proportions but 0, each made once into mixes_, and phaseFrom_
  // where in mixes_ each phase's pixel 0 is. Else (phases_ empty) each
  // column mixes the row's pixels columnFrom_[x] (in mixes_, past its pad)
  // and the next by columnWeight_[x]; firstColumn_[j] is the first column
  // to mix pixel j or one after it.
  std::vector<CrtPhase> phases_;
  std::vector<int> weights_, phaseFrom_, columnFrom_, firstColumn_;
  std::vector<std::uint32_t> columnWeight_;
  std::vector<std::uint32_t> mixes_;
  // The light of the source rows near the output row being drawn, in
  // 1/32767, and its square: source row r's in slot r % slots_, slotRows_
  // saying whose each slot holds (-1: none).
  std::vector<std::int16_t> light_;
  int slots_ = 0;
  std::vector<int> slotRows_;
  std::vector<std::int32_t> sums_;  // a row's sums past its first taps
  // Each colour's light and square, three channels and a pad, for copying
  // a pixel's whole.
  std::array<std::array<std::int16_t, 4>, 256> colourLight_{}, colourSquare_{};
  std::uint32_t top_ = 0;  // the colours' top byte, in every pixel of mixes_
  std::array<std::uint8_t, kScreenPixels> drawn_{};
  bool stale_ = true;
};

}  // namespace platform
