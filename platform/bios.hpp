// The BIOS video service (interrupt 0x10) as far as the programs use it.
#pragma once

#include <cstdint>

#include "platform/hardware/screen.hpp"

namespace platform {

// Function 0, set video mode. Mode 0x13 clears video memory and loads the
// standard 256-colour palette; mode 3 returns to the text screen.
void BiosSetMode(std::uint8_t mode);

// Function 0x0F, get video mode: the mode in force now.
std::uint8_t BiosGetMode();

}  // namespace platform
