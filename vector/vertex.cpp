#include "vector/vertex.hpp"

#include <cmath>

namespace {

// Rounded to 64 bits; beyond them (or NaN) there are no low bits to keep.
std::int64_t RoundToInt64(double value) {
  // std::round rounds halves away from zero whatever the rounding mode.
  const double rounded = std::round(value);
  return std::fabs(rounded) < 9.2e18 ? static_cast<std::int64_t>(rounded) : 0;
}

}  // namespace

std::int16_t RoundToInt16(double value) { return static_cast<std::int16_t>(RoundToInt64(value)); }
std::int32_t RoundToInt32(double value) { return static_cast<std::int32_t>(RoundToInt64(value)); }
