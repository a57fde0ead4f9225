/*
 * Rotates each model vertex through three plane turns with sines and cosines looked up by degree;
 * both public overloads share one template, so real and integer models go through the same
 * arithmetic.
 */
#include "vector/rotation.hpp"

#include "vector/tables.hpp"

namespace {

template <typename Point>
void Rotate(std::span<const Point> model, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ,
            std::span<Vertex> rotated) {
  // BuildAngleTables must have run first, as the tables hold zeros until then and every vertex
  // would collapse to the origin. The angles index 361 entries unchecked.
  const double sa = SinTable[angleX], ca = CosTable[angleX];
  const double sb = SinTable[angleY], cb = CosTable[angleY];
  const double sc = SinTable[angleZ], cc = CosTable[angleZ];
  for (std::size_t i = 0; i < model.size(); ++i) {
    const double x = model[i].x, y = model[i].y, z = model[i].z;
    // Each stage forms its two products, then subtracts or adds them, and
    // reads only the stage before it.
    const double x1 = x;
    const double y1 = (y * ca) - (z * sa);
    const double z1 = (y * sa) + (z * ca);
    const double x2 = (x1 * cb) - (z1 * sb);
    const double y2 = y1;
    const double z2 = (x1 * sb) + (z1 * cb);
    // With angleZ = 90 alone, (1, 0, 0) goes to about (0, 1, 0).
    const double x3 = (x2 * cc) - (y2 * sc);
    const double y3 = (x2 * sc) + (y2 * cc);
    const double z3 = z2;
    rotated[i] = {x3, y3, z3};
  }
}

}  // namespace

void RotateVertices(std::span<const Vertex> model, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ,
                    std::span<Vertex> rotated) {
  Rotate(model, angleX, angleY, angleZ, rotated);
}

void RotateVertices(std::span<const ModelPoint> model, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ,
                    std::span<Vertex> rotated) {
  Rotate(model, angleX, angleY, angleZ, rotated);
}
