// The starfield behind starvector's outline: 201 stars flying outwards from
// the centre of the screen, faster each frame, their colour stepping along a
// ramp as they age, put back near the centre once they leave the field.
#pragma once

#include <cstdint>

#include "vector/vertex.hpp"
#include "vga/surface.hpp"

inline constexpr int StarCount = 201;

struct Star {
  double x, y;       // pixels from the screen's centre, right and down
  std::int16_t age;  // frames since placed; its low 8 bits are its colour
};

inline Numbered<Star, 0, StarCount - 1> Stars;

// Seeds the one random generator, once at start-up.
void SeedStars(std::uint32_t seed);

void SetStarPalette();
void InitStars();
void MoveStars();
void RespawnStars();
void PlotStars(Surface page);
