// One-pixel-wide straight lines.
#pragma once

#include <cstdint>

#include "vga/surface.hpp"

// Draws from (x1, y1) to (x2, y2), both ends included, with an integer error
// term. Callers keep both ends on the surface; a line drawn from B to A can
// differ from the same line drawn from A to B.
void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour, Surface surface);
