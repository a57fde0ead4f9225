// Perspective onto the 320x200 screen: the eye at z = -distance, looking
// along +z, focal length 256 pixels, the model's origin on the centre.
#pragma once

#include <cstdint>
#include <span>

#include "vector/vertex.hpp"

void ProjectVertices(std::span<const Vertex> rotated, std::int16_t centreX, std::int16_t centreY,
                     std::int16_t distance, std::span<ScreenPoint> points);

// The integer form, for one vertex: D = round(distance + z), then each of
// round(256 x) and round(256 y) divided by D, truncating toward zero, plus the
// centre. A D of 0 puts the point far off the screen.
ScreenPoint ProjectInteger(const Vertex& v, std::int16_t centreX, std::int16_t centreY, std::int16_t distance);

// The z of (a - b) x (a - c) from the rotated x and y of a face's first three
// corners: negative for a face toward the viewer, the more so the squarer.
double FaceNormalZ(const Vertex& a, const Vertex& b, const Vertex& c);
