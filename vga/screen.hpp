// The display: video mode, palette entries, the vertical retrace, and the
// Screen itself (video memory in mode 0x13, visible as soon as it is written).
#pragma once

#include <cstdint>

#include "platform/video_memory.hpp"
#include "vga/surface.hpp"

inline const Surface Screen{platform::VideoMemory};

void SetMode(std::uint8_t mode);
void SetColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Returns at the moment a vertical retrace ends: the one under way, or else the next.
void WaitRetrace();
void ClearScreen(std::uint8_t colour);
