// A Surface is 200 rows of 320 one-byte pixels, palette indices, row 0 at the
// top: pixel (x, y) is byte y * 320 + x. Every drawing routine takes the one it
// draws into as its last argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int kSurfaceWidth = 320;
inline constexpr int kSurfaceHeight = 200;
inline constexpr std::size_t kSurfaceBytes = 64000;

using Surface = std::span<std::uint8_t, kSurfaceBytes>;
