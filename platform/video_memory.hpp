// The VGA's mode 0x13 video memory as the programs reach it: VideoMemory,
// kScreenPixels bytes, kScreenWidth a row, one palette index a pixel, what
// the real machine has at segment 0xA000.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/memory.hpp"

namespace platform {

// The CPU's string move (rep movsw): copies `words` 16-bit words, ascending.
// The display watches the bus: a move that fills the whole of video memory is
// a finished page copy, and the display latches the picture there.
void MoveWords(std::uint8_t* destination, const std::uint8_t* source, std::size_t words);

}  // namespace platform
