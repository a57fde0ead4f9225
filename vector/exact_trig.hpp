// Sine and cosine correctly rounded to the nearest double, from +, -, * and /
// alone, so the angle tables come out the same whatever maths library the
// build links (glibc and musl differ in the last bit of some cosines).
#pragma once

struct RoundedSinCos {
  double sin;
  double cos;
  // False if either value lay too near a rounding boundary for double-double
  // to decide; the values are then only faithful.
  bool decided;
};

// For |x| <= 64; beyond that the reduction by pi/2 is not accurate enough.
RoundedSinCos CorrectlyRoundedSinCos(double x);
