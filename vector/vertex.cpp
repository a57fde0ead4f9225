#include "vector/vertex.hpp"

#include <cmath>

std::int16_t RoundToInt16(double value) {
  // std::round rounds halves away from zero whatever the rounding mode.
  const double rounded = std::round(value);
  // Beyond 64 bits (or NaN) there are no low 16 bits to keep.
  if (!(std::fabs(rounded) < 9.2e18)) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int64_t>(rounded)));
}
