// The picture on the monitor, as the machine hands it to whatever shows or
// records it: the latest latched video memory in the DAC's current colours.
#pragma once

#include <cstdint>

#include "platform/hardware/dac_levels.hpp"
#include "platform/hardware/screen.hpp"

namespace platform {

// The versions grow when the pixels or the colours change.
struct Picture {
  const std::uint8_t* pixels = nullptr;  // kScreenPixels palette indices
  const DacLevels* levels = nullptr;
  std::uint64_t pixelsVersion = 0;
  std::uint64_t levelsVersion = 0;
  bool graphics = false;  // false in text mode: the screen shows nothing here
};

}  // namespace platform
