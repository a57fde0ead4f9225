// The emulated PC's memory that a program writes straight into: mode 0x13's
// video memory (platform/hardware/screen.hpp). The machine holds it and
// shows it; the face hands it to vga/ as the Screen.
#pragma once

#include <cstdint>

#include "platform/hardware/screen.hpp"

namespace platform {

extern std::uint8_t VideoMemory[kScreenPixels];

}  // namespace platform
