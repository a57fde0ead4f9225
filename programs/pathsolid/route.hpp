// The path of pathsolid: "route.dat", a text file of 630 lines, for each of
// 315 entries a horizontal offset and then a depth offset.
#pragma once

#include <cstdint>
#include <string_view>

#include "vector/vertex.hpp"

struct PathPoint {
  std::int16_t centreX;   // the horizontal offset + 160
  std::int16_t distance;  // the depth offset + 22
};

using Path = Numbered<PathPoint, 0, 314>;

// One line as a number: blanks before it skipped, an optional sign, then
// decimal digits or $ and hexadecimal digits. Anything else, blanks after the
// number included, or nothing at all, is 0. Beyond 16 bits the low 16 bits are
// kept, while the value fits 32 bits; beyond that it is 0.
std::int16_t RouteValue(std::string_view line);

// Fills the path from successive lines; `nextLine` gives an empty line once
// the data has ended, so missing entries sit at centre x 160, distance 22.
template <typename NextLine>
void ReadPath(Path& path, NextLine nextLine) {
  for (int i = 0; i <= 314; ++i) {
    const std::int16_t x = RouteValue(nextLine());
    const std::int16_t depth = RouteValue(nextLine());
    path[i] = {static_cast<std::int16_t>(x + 160), static_cast<std::int16_t>(depth + 22)};
  }
}
