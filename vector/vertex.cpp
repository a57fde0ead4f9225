#include "vector/vertex.hpp"

#include <cmath>

namespace {

// Rounded to 64 bits; beyond them (or NaN) there are no low bits to keep.
// Adding the largest double below one half, with the value's sign, then
// truncating rounds halves away from zero exactly, without a call into the
// maths library: below one half the sum stays under 1 (0.5 - 2^-54 plus it
// is at most 1 - 2^-53); from one half to one it ties to 1; and past one,
// where the spacing is 2^-52 or more, a fraction of a half or more lifts the
// sum to the next integer, while a smaller one leaves it at least a spacing
// below that integer, and the sum is never rounded up to it.
// (RoundWithinInt32 is the same sum, for values its callers bound.)
std::int64_t RoundToInt64(double value) {
  if (!(std::fabs(value) < 9.2e18)) return 0;
  return static_cast<std::int64_t>(value + std::copysign(0.49999999999999994, value));
}

}  // namespace

std::int16_t RoundToInt16(double value) { return static_cast<std::int16_t>(RoundToInt64(value)); }
std::int32_t RoundToInt32(double value) { return static_cast<std::int32_t>(RoundToInt64(value)); }
