// I/O ports of the emulated PC: the VGA DAC (0x3C8 write index, 0x3C9 data),
// the VGA input status register (0x3DA) and the keyboard controller's data
// port (0x60). Other ports read as 0xFF and ignore writes, as on an empty bus.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr std::uint16_t kDacDataPort = 0x3C9;
inline constexpr std::uint16_t kInputStatusPort = 0x3DA;
inline constexpr std::uint16_t kKeyboardDataPort = 0x60;

// Bit 3 of the input status register: a vertical retrace is in progress.
inline constexpr std::uint8_t kRetraceBit = 0x08;

}  // namespace platform
