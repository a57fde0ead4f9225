/*
 * Projects rotated vertices to screen points by dividing 256 times x and y by the depth, and gives
 * the sign that tells which way a face points.
 */
#include "vector/projection.hpp"

#include <cstdint>

void ProjectVertices(std::span<const Vertex> rotated, std::int16_t centreX, std::int16_t centreY,
                     std::int16_t distance, std::span<ScreenPoint> points) {
  for (std::size_t i = 0; i < rotated.size(); ++i) {
    const Vertex& v = rotated[i];
    const double d = static_cast<double>(distance) + v.z;
    // The centre is added before rounding: x = 1 at depth 100 with centre 160 gives 162.56, stored
    // as 163, where ProjectInteger gives 162.
    points[i] = {RoundToInt16((256 * v.x) / d + centreX), RoundToInt16((256 * v.y) / d + centreY)};
  }
}

ScreenPoint ProjectInteger(const Vertex& v, std::int16_t centreX, std::int16_t centreY, std::int16_t distance) {
  const std::int32_t d = RoundToInt32(distance + v.z);
  // Depths strictly between -0.5 and 0.5 round to 0, which the integer divisions below cannot
  // take.
  if (d == 0) return {INT16_MIN, INT16_MIN};
  return {static_cast<std::int16_t>(centreX + RoundToInt32(256 * v.x) / d),
          static_cast<std::int16_t>(centreY + RoundToInt32(256 * v.y) / d)};
}

double FaceNormalZ(const Vertex& a, const Vertex& b, const Vertex& c) {
  return (a.x - b.x) * (a.y - c.y) - (a.y - b.y) * (a.x - c.x);
}
