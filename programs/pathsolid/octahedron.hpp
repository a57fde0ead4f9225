// The solid of pathsolid: an octahedron, eight congruent triangles, vertices
// and faces numbered from 1.
#pragma once

#include <array>

#include "vector/vertex.hpp"

// A square in the plane y = 0 and two tips, 2 below and 2 above its centre.
inline constexpr Numbered<ModelPoint, 1, 6> OctahedronVertices{{{
    {-1, 0, 1},
    {1, 0, 1},
    {1, 0, -1},
    {-1, 0, -1},
    {0, 2, 0},
    {0, -2, 0},
}}};

// Corners run so that FaceNormalZ is negative for a triangle facing the viewer.
inline constexpr Numbered<std::array<int, 3>, 1, 8> OctahedronFaces{{{
    {1, 2, 5},
    {2, 3, 5},
    {3, 4, 5},
    {4, 1, 5},
    {6, 2, 1},
    {6, 3, 2},
    {6, 4, 3},
    {6, 1, 4},
}}};
