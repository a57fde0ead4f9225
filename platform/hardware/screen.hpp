// The VGA's mode 0x13, in which every program draws: 320 x 200 pixels, one
// byte each, a palette index; rows from the top, 320 bytes apart, the 64000
// bytes of video memory at segment 0xA000. The one place its size is given.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

// The BIOS's numbers for the two modes the programs use.
inline constexpr std::uint8_t kGraphicsMode = 0x13;  // 320 x 200, 256 colours
inline constexpr std::uint8_t kTextMode = 0x03;      // 80 x 25 colour text

}  // namespace platform
