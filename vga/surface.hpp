// A Surface is 200 rows of 320 one-byte pixels, palette indices, row 0 at the
// top: pixel (x, y) is byte y * 320 + x. Every drawing routine takes the one it
// draws into as its last argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/video_memory.hpp"

// The library's fixed sizes (320, 200, 64000) are the screen's.
inline constexpr int kSurfaceWidth = platform::kScreenWidth;
inline constexpr int kSurfaceHeight = platform::kScreenHeight;
inline constexpr std::size_t kSurfaceBytes = platform::kScreenPixels;

using Surface = std::span<std::uint8_t, kSurfaceBytes>;
