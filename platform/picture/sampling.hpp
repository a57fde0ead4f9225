// Maps from a picture's pixels to a host's samples of it, shared by every
// display that scales the picture.
#pragma once

#include <vector>

namespace platform {

// Nearest neighbour: for each of `destination` samples across `source`
// pixels, the pixel its centre falls in; a centre exactly between two pixels
// takes the first.
std::vector<int> NearestMap(int destination, int source);

}  // namespace platform
