// The colours the VGA DAC holds: 256 entries of red, green and blue, each a
// 6-bit level from 0 to 63, in index order.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

using DacLevels = std::array<std::uint8_t, 768>;

// The palette that the BIOS loads on entering mode 0x13: the 16 standard
// colours, 16 greys, nine rings of 24 hues, and 8 black entries.
const DacLevels& DefaultVgaPalette();

}  // namespace platform
