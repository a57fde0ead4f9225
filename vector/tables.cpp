#include "vector/tables.hpp"

#include <cstdlib>
#include <numbers>

#include "vector/exact_trig.hpp"

void BuildAngleTables() {
  for (int i = 0; i <= 360; ++i) {
    const double angle = (i * std::numbers::pi) / 180;
    const RoundedSinCos value = CorrectlyRoundedSinCos(angle);
    // The angles are fixed, so this holds on every machine or on none; the
    // angle tables test sees it first.
    if (!value.decided) std::abort();
    SinTable[i] = value.sin;
    CosTable[i] = value.cos;
  }
}
