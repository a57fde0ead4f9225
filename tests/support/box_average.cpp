/*
 * Computes the colour expected of one sample by summing pixel colours weighted by their overlap
 * with it, then takes an exact integer average or, where black meets other colours, a
 * gamma-weighted one.
 */
#include "box_average.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/hardware/screen.hpp"

using platform::kScreenHeight;
using platform::kScreenWidth;

std::uint32_t BoxAverage(const std::uint8_t* pixels, const std::array<std::uint32_t, 256>& rgb, int width, int height,
                         int sx, int sy) {
  // In those units the sample spans [sx * 320, (sx + 1) * 320) across and
  // pixel x spans [x * width, (x + 1) * width); likewise down.
  const auto overlap = [](long long a0, long long a1, long long b0, long long b1) {
    // The difference is negative where the spans lie apart, hence the floor of 0. With width 100,
    // sample 0 spans 0 to 320 and takes 100 units from each of pixels 0 to 2 and 20 from pixel 3.
    return std::max(0LL, std::min(a1, b1) - std::max(a0, b0));
  };
  long long sum[3] = {0, 0, 0}, area = 0, black = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    const long long h = overlap(1LL * sy * 200, (sy + 1LL) * 200, 1LL * y * height, (y + 1LL) * height);
    if (h == 0) continue;
    for (int x = 0; x < kScreenWidth; ++x) {
      const long long w = overlap(1LL * sx * kScreenWidth, (sx + 1LL) * kScreenWidth, 1LL * x * width, (x + 1LL) * width) * h;
      if (w == 0) continue;
      const std::uint32_t colour = rgb[pixels[y * kScreenWidth + x]];
      sum[0] += w * (colour >> 16);
      sum[1] += w * ((colour >> 8) & 255);
      sum[2] += w * (colour & 255);
      area += w;
      if (colour == 0) black += w;
    }
  }
  // A sample outside the grid gathers no area and stops here, ahead of the divisions by it.
  if (area != 320LL * 200) {
    // Every sample covers the picture's area over the samples.
    std::fprintf(stderr, "BoxAverage: sample %d,%d of %dx%d covers %lld, not %d\n", sx, sy, width, height, area,
                 kScreenWidth * 200);
    std::abort();
  }
  std::uint32_t out = 0;
  // An all-black sample belongs here too, as area - black would be a zero divisor below.
  if (black == 0 || black == area) {
    // A sum of 160000 over an area of 64000 is 2.5 and gives 384000 / 128000 = 3.
    for (const long long s : sum) out = out << 8 | static_cast<std::uint32_t>((2 * s + area) / (2 * area));
    return out;
  }
  const double share = static_cast<double>(area - black) / area;
  for (const long long s : sum) {
    const double lit = static_cast<double>(s) / (area - black);
    // Half white and half black has lit 255 and share 0.5, so 255 * 0.73 gives 186.
    out = out << 8 | static_cast<std::uint32_t>(std::lround(lit * std::pow(share, 1 / 2.2)));
  }
  return out;
}
