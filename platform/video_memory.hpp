// The VGA's mode 0x13 video memory: 64000 bytes, 320 a row, one palette index
// a pixel, what the real machine has at segment 0xA000.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::size_t kVideoMemoryBytes = 64000;

extern std::uint8_t VideoMemory[kVideoMemoryBytes];

// The CPU's string move (rep movsw): copies `words` 16-bit words, ascending.
// The display watches the bus: a move that fills the whole of video memory is
// a finished page copy, and the display latches the picture there.
void MoveWords(std::uint8_t* destination, const std::uint8_t* source, std::size_t words);

}  // namespace platform
