// Maps from a picture's pixels to a host's samples of it, shared by every
// display that scales the picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/hardware/screen.hpp"

namespace platform {

// Nearest neighbour: for each of `destination` samples across `source`
// pixels, the pixel its centre falls in; a centre exactly between two pixels
// takes the first.
std::vector<int> NearestMap(int destination, int source);

// One sample of a picture's pixels along one axis: pixel `index`, blended
// with pixel index + 1 by weight / 256 of the latter (0: index alone).
struct BlendTap {
  int index = 0;
  int weight = 0;  // 0..255
};

// Sharp bilinear: the pixels scaled up by the largest whole factor k that
// fits (at least 1), then sampled bilinearly at each sample's centre, so that
// only the samples on the edge between two pixels blend. The weight is 256
// times the bilinear fraction, rounded to nearest (halves up).
std::vector<BlendTap> SharpBilinearMap(int destination, int source);

// Blends two 32-bit pixels of four 8-bit channels: each channel as
// (a * (256 - w) + b * w + 128) >> 8, w a BlendTap's weight.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  // Two bytes at a time, 16 bits apart: no lane reaches past its 16 bits.
  const std::uint32_t v = 256 - w;
  const std::uint32_t even = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  const std::uint32_t odd = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
  return even | odd;
}
// The same over whole rows of `pixels`.
void BlendRow(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int w, int pixels);

// Area average along one axis: sample d of `destination` covers pixels
// d * source / destination to (d + 1) * source / destination, and each pixel
// it touches weighs what of it is covered, in 1/destination of a pixel. A
// sample's weights so add up to `source`, and each pixel's, over the samples,
// to `destination`: a flat picture stays exactly flat.
struct BoxSpan {
  int first = 0;             // the first pixel covered
  std::vector<int> weights;  // of that pixel and the ones after it, none 0
};

std::vector<BoxSpan> BoxMap(int destination, int source);

// Which rows of a whole picture differ from those of `drawn`, or all of them
// when `everyRow`; returns whether any does.
bool ChangedRows(const std::uint8_t* pixels, const std::uint8_t* drawn, bool everyRow,
                 std::array<bool, kScreenHeight>& changed);

// The columns from the first to the last in which any of the `changed` rows
// of `pixels` differs from `drawn`; `last` below `first` where none does.
struct ColumnSpan {
  int first = 0, last = -1;
};
ColumnSpan ChangedColumns(const std::uint8_t* pixels, const std::uint8_t* drawn,
                          const std::array<bool, kScreenHeight>& changed);

}  // namespace platform
