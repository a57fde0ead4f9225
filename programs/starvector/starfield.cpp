#include "programs/starvector/starfield.hpp"

#include <cmath>
#include <cstdint>
#include <random>

#include "vga/screen.hpp"

namespace {

std::mt19937 Random;

// A uniformly distributed whole number from 0 to n - 1, as a real. The
// generator is the same everywhere, but each C++ library maps its numbers to a
// range in its own way; this is the mapping written out (a 32 by 32-bit
// product, its high half kept, rejecting the low halves below 2^32 mod n,
// which is also what GCC's library does), so that every build draws the same stars.
double RandomBelow(int n) {
  const auto range = static_cast<std::uint32_t>(n);
  std::uint64_t product = std::uint64_t{static_cast<std::uint32_t>(Random())} * range;
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const std::uint32_t threshold = (0u - range) % range;
    while (low < threshold) {
      product = std::uint64_t{static_cast<std::uint32_t>(Random())} * range;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<double>(product >> 32);
}

}  // namespace

void SeedStars(std::uint32_t seed) { Random.seed(seed); }

// Black rising to red with a little blue, red turning to magenta, flat
// magenta; 251 to 254 keep what the mode switch loaded; 255 is the outline's blue.
void SetStarPalette() {
  for (int i = 0; i <= 63; ++i) SetColor(i, i, 0, i / 2);
  for (int i = 64; i <= 127; ++i) SetColor(i, 63, 0, i / 2);
  for (int i = 128; i <= 250; ++i) SetColor(i, 63, 0, 63);
  SetColor(255, 0, 0, 63);
}

void InitStars() {
  for (int s = 0; s <= StarCount - 1; ++s) {
    double x = RandomBelow(320);
    double y = RandomBelow(200);
    x = (x - 160) / 2;
    y = (y - 100) / 2;
    Stars[s] = {x, y, static_cast<std::int16_t>(RandomBelow(63))};
  }
}

// The factor applies to the offset from the centre: each star keeps its
// direction while its speed grows by 3 % a frame.
void MoveStars() {
  for (Star& star : Stars.items) {
    star.x = star.x * 1.03;
    star.y = star.y * 1.03;
    star.age = static_cast<std::int16_t>(star.age + 1);  // 32767 wraps to -32768
  }
}

void RespawnStars() {
  for (Star& star : Stars.items) {
    // Beyond 159 either way across or 99 either way down; one branch, as
    // few stars leave in any one frame.
    if ((std::fabs(star.x) > 159) | (std::fabs(star.y) > 99)) {
      double x = RandomBelow(320);
      double y = RandomBelow(200);
      star.x = (x - 160) / 5;
      star.y = (y - 100) / 5;
      star.age = 0;
    }
  }
}

// After RespawnStars every star lies within the field, so its pixel is in
// columns 1 to 319 and rows 1 to 199, and its offsets need no rounding's
// guard against values beyond 64 bits.
void PlotStars(Surface page) {
  for (const Star& star : Stars.items) {
    const int column = RoundWithinInt32(star.x) + 160;
    const int row = RoundWithinInt32(star.y) + 100;
    page[row * 320 + column] = static_cast<std::uint8_t>(star.age);
  }
}
