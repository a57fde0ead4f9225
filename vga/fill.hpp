// Horizontal spans and four-cornered polygons.
#pragma once

#include <cstdint>

#include "vga/surface.hpp"

// Fills row y from column x1 up to, not including, x2. Callers keep
// 0 <= y <= 199 and 0 <= x1 <= x2 <= 320.
void HLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, Surface surface);

// Fills the polygon with corners 1 to 4 (a triangle repeats its third corner),
// clipped to the surface. On each row it fills from the leftmost to the
// rightmost crossing of the edges 4->1, 1->2, 2->3, 3->4, corners included.
void FillQuad(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3, std::int16_t y3,
              std::int16_t x4, std::int16_t y4, std::uint8_t colour, Surface surface);
