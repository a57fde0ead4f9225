// Pictures of the display as 8-bit indexed PNG files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hardware/dac_levels.hpp"

namespace platform {

// Writes 320x200 palette indices with the DAC's 256 colours. On failure
// returns false with the reason in `error`, and whatever was at the path is
// left as it was.
bool WriteIndexedPng(const std::string& path, const std::uint8_t* pixels, const DacLevels& levels, std::string& error);

}  // namespace platform
