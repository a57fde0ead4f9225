// How the programs move an angle on after each frame: once it has reached the
// limit it starts again at 0, otherwise it grows by its step. So it runs 0,
// step, ..., 360 and 0 again, never leaving the tables' range 0..360.
#pragma once

#include <cstdint>

inline std::int16_t StepAngle(std::int16_t angle, std::int16_t step, std::int16_t limit = 360) {
  return angle >= limit ? std::int16_t{0} : static_cast<std::int16_t>(angle + step);
}
