// Sine and cosine of every whole degree from 0 to 360, built once at start-up
// so that the frame loop evaluates no trigonometric function.
#pragma once

#include <array>

inline std::array<double, 361> SinTable;
inline std::array<double, 361> CosTable;

void BuildAngleTables();
