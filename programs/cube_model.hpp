// The cube that litcube and paircube turn: half-size 1 around the origin,
// vertices and faces numbered from 1. Opposite faces are k and k + 3, and each
// face's corners run so that FaceNormalZ is negative when it faces the viewer.
#pragma once

#include <array>
#include <cstdint>

#include "vector/vertex.hpp"

// The vertex numbers of a face's corners, in the order they go to FillQuad.
using Face = std::array<int, 4>;

inline constexpr Numbered<ModelPoint, 1, 8> CubeVertices{{{
    {-1, -1, 1},
    {1, -1, 1},
    {1, 1, 1},
    {-1, 1, 1},
    {-1, -1, -1},
    {1, -1, -1},
    {1, 1, -1},
    {-1, 1, -1},
}}};

inline constexpr Numbered<Face, 1, 6> CubeFaces{{{
    {1, 2, 3, 4},  // z = 1
    {2, 6, 7, 3},  // x = 1
    {1, 5, 6, 2},  // y = -1
    {8, 7, 6, 5},  // z = -1
    {1, 4, 8, 5},  // x = -1
    {3, 7, 8, 4},  // y = 1
}}};
