// The VGA BIOS's default 256-colour palette, computed from its structure.
#include "platform/hardware/dac_levels.hpp"

namespace platform {
namespace {

constexpr std::uint8_t kStandard16[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr std::uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Each ring runs five levels from its low to its high value: three
// intensities, each at high, medium and low saturation.
constexpr std::uint8_t kRingLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// The 24 hues of a ring as level numbers (0 low .. 4 high) for red, green,
// blue: from blue through magenta, red, yellow, green and cyan back to blue.
constexpr std::uint8_t kHues[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

DacLevels Build() {
  DacLevels p{};
  auto set = [&p](int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    p[i * 3] = r;
    p[i * 3 + 1] = g;
    p[i * 3 + 2] = b;
  };
  for (int i = 0; i < 16; ++i) set(i, kStandard16[i][0], kStandard16[i][1], kStandard16[i][2]);
  for (int i = 0; i < 16; ++i) set(16 + i, kGreys[i], kGreys[i], kGreys[i]);
  for (int ring = 0; ring < 9; ++ring) {
    const std::uint8_t* v = kRingLevels[ring];
    for (int h = 0; h < 24; ++h) set(32 + ring * 24 + h, v[kHues[h][0]], v[kHues[h][1]], v[kHues[h][2]]);
  }
  // Entries 248 to 255 stay black.
  return p;
}

}  // namespace

const DacLevels& DefaultVgaPalette() {
  static const DacLevels palette = Build();
  return palette;
}

}  // namespace platform
