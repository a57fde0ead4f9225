#include "vector/vertex.hpp"

#include <cmath>

namespace {

// Rounded to 64 bits; beyond them (or NaN) there are no low bits to keep.
// The integer part is the conversion's truncation; what it leaves, v minus an
// integer of the same sign no larger, is exact, so comparing it with one half
// rounds exactly, and without a call into the maths library.
std::int64_t RoundToInt64(double value) {
  if (!(std::fabs(value) < 9.2e18)) return 0;
  std::int64_t whole = static_cast<std::int64_t>(value);
  const double rest = value - static_cast<double>(whole);
  return whole + (rest >= 0.5) - (rest <= -0.5);
}

}  // namespace

std::int16_t RoundToInt16(double value) { return static_cast<std::int16_t>(RoundToInt64(value)); }
std::int32_t RoundToInt32(double value) { return static_cast<std::int32_t>(RoundToInt64(value)); }
