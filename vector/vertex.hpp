// The vector core's values: vertices in reals, points on the screen in signed
// 16-bit integers, and tables numbered the way a model numbers its vertices.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

struct Vertex {
  double x, y, z;
};

// A model's vertex as its table gives it, in signed 16-bit integers.
struct ModelPoint {
  std::int16_t x, y, z;
};

// Each coordinate converted exactly to a real.
constexpr Vertex ToVertex(ModelPoint p) { return {double(p.x), double(p.y), double(p.z)}; }

// Column and row; not clipped, a point may lie off the screen.
struct ScreenPoint {
  std::int16_t x, y;
};

// A table whose entries are numbered First to Last (most models count their
// vertices and faces from 1); it hands its entries on as a span, in order.
template <typename T, int First, int Last>
struct Numbered {
  std::array<T, Last - First + 1> items{};

  constexpr T& operator[](int number) { return items[number - First]; }
  constexpr const T& operator[](int number) const { return items[number - First]; }
  operator std::span<T>() { return items; }
  operator std::span<const T>() const { return items; }
};

// Nearest integer, a value exactly halfway rounding away from zero (130.5 to
// 131, -2.5 to -3), stored in 16 or 32 bits as such a store would keep it.
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);

// The same rounding for a value its caller knows to lie within ±2^31 (a
// star's offset from the centre stays within ±160), with no guard for the
// rest, inline where it is used: adding the largest double below one half,
// with the value's sign, then truncating (vertex.cpp says why that is exact).
inline std::int32_t RoundWithinInt32(double value) {
  return static_cast<std::int32_t>(value + std::copysign(0.49999999999999994, value));
}
