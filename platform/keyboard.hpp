// The BIOS keyboard buffer, as the programs see it.
#pragma once

#include <cstdint>

namespace platform {

// Whether a character is waiting. Leaves it in the buffer. Each call ends one
// frame of a MODE13_SCRIPT run.
bool KeyPressed();

// Takes one character, waiting for one if none is there. Function and cursor
// keys deliver two: 0, then the key's code.
std::uint8_t ReadKey();

}  // namespace platform
