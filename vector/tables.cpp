#include "vector/tables.hpp"

#include <cmath>
#include <numbers>

void BuildAngleTables() {
  for (int i = 0; i <= 360; ++i) {
    const double angle = (i * std::numbers::pi) / 180;
    SinTable[i] = std::sin(angle);
    CosTable[i] = std::cos(angle);
  }
}
