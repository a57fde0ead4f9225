// Time as the programs see it: a millisecond pause and the time of day.
#pragma once

#include <cstdint>

namespace platform {

// Pauses for about `milliseconds` of emulated time.
void Delay(unsigned milliseconds);

struct TimeOfDay {
  std::uint8_t hour, minute, second, hundredths;
};
TimeOfDay GetTime();

// A seed for a program's random generator: MODE13_SEED when it is set, so that
// a run can be repeated, otherwise one taken from the time of day.
std::uint32_t RandomSeed();

}  // namespace platform
