// Turning a model from scratch each frame: about X, then Y, then Z.
#pragma once

#include <cstdint>
#include <span>

#include "vector/vertex.hpp"

// Angles are whole degrees within 0..360. `rotated` has one entry per model vertex.
void RotateVertices(std::span<const Vertex> model, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ,
                    std::span<Vertex> rotated);

// The same for a model kept as integers, each coordinate taken as a real as
// the first stage reads it.
void RotateVertices(std::span<const ModelPoint> model, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ,
                    std::span<Vertex> rotated);
