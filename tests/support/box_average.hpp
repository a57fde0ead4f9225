// What the terminal picture should show in a sample, worked out apart from
// the platform's own averaging: for the picture test and for the check of a
// pane that tmux captured.
#pragma once

#include <array>
#include <cstdint>

// Sample (sx, sy) of a width x height grid over a 320x200 picture of palette
// indices, `rgb` giving each index's colour as 0xRRGGBB: every pixel weighed
// by the area of it inside the sample, computed in whole numbers of
// 1 / (width x height) of a pixel so that it comes out exact, rounded to
// nearest with halves up. Where some of it is black, the black is mixed in as
// light (gamma 2.2): the rest's average times its share to the power 1 / 2.2.
std::uint32_t BoxAverage(const std::uint8_t* pixels, const std::array<std::uint32_t, 256>& rgb, int width, int height,
                         int sx, int sy);
