#include "vector/exact_trig.hpp"

#include <array>
#include <cstddef>

namespace {

// hi + lo, |lo| <= half an ulp of hi.
struct DoubleDouble {
  double hi;
  double lo;
};

DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Needs |a| >= |b| (or a == 0).
DoubleDouble QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp: a = hi + lo with each half fitting in 26 bits, so that their
// products are exact without a fused multiply-add.
DoubleDouble Split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// Dekker: a * b exactly.
DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
  const DoubleDouble x = Split(a);
  const DoubleDouble y = Split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s = QuickTwoSum(s.hi, s.lo + t.hi);
  return QuickTwoSum(s.hi, s.lo + t.lo);
}

DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble p = TwoProduct(a.hi, b.hi);
  return QuickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// By a small integer, exactly representable.
DoubleDouble Divide(DoubleDouble a, double d) {
  const double q1 = a.hi / d;
  const DoubleDouble p = TwoProduct(q1, d);
  const DoubleDouble r = TwoSum(a.hi, -p.hi);
  const double q2 = (((r.hi + r.lo) - p.lo) + a.lo) / d;
  return QuickTwoSum(q1, q2);
}

DoubleDouble Negate(DoubleDouble a) { return {-a.hi, -a.lo}; }

// pi/2 as four doubles, to about 2^-217, so that x - k*pi/2 keeps full
// double-double precision even where it cancels to 1e-16 (the tables' 90,
// 180, 270 and 360).
constexpr std::array<double, 4> kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110,
                                           0x1.4cf98e804177dp-164};

// x - k*pi/2: the terms are summed exactly (Shewchuk's grow-expansion), then
// the expansion, smallest component first, into a double-double.
DoubleDouble Reduce(double x, int k) {
  std::array<double, 8> terms{};
  std::size_t n = 0;
  terms[n++] = x;
  for (std::size_t i = 0; i < kHalfPi.size(); ++i) {
    const DoubleDouble p = TwoProduct(static_cast<double>(-k), kHalfPi[i]);
    terms[n++] = p.hi;
    if (i + 1 < kHalfPi.size()) terms[n++] = p.lo;  // the last low part is below 2^-210
  }
  std::array<double, 8> expansion{};
  std::size_t size = 0;
  for (std::size_t t = 0; t < n; ++t) {
    double carry = terms[t];
    for (std::size_t i = 0; i < size; ++i) {
      const DoubleDouble s = TwoSum(expansion[i], carry);
      expansion[i] = s.lo;
      carry = s.hi;
    }
    expansion[size++] = carry;
  }
  DoubleDouble r{0, 0};
  for (std::size_t i = 0; i < size; ++i) r = Add(r, {expansion[i], 0});
  return r;
}

// Taylor series in Horner form, for |r| <= pi/4 + a little. Fourteen steps
// leave a truncation error below 2^-115 of the result; the factor
// r^2/(m(m+1)) <= 1/3 keeps each step's rounding from growing.
constexpr int kTerms = 14;

DoubleDouble Sin(DoubleDouble r) {
  const DoubleDouble r2 = Multiply(r, r);
  DoubleDouble s{1, 0};
  for (int m = kTerms; m >= 1; --m) s = Add({1, 0}, Negate(Divide(Multiply(s, r2), (2.0 * m) * (2.0 * m + 1))));
  return Multiply(r, s);
}

DoubleDouble Cos(DoubleDouble r) {
  const DoubleDouble r2 = Multiply(r, r);
  DoubleDouble c{1, 0};
  for (int m = kTerms; m >= 1; --m) c = Add({1, 0}, Negate(Divide(Multiply(c, r2), (2.0 * m - 1) * (2.0 * m))));
  return c;
}

// The double-double is within about 2^-104 of the true value, relatively; a
// margin of 2^-90 leaves room to spare. The value must round the same at both
// ends of the margin, or it is not decided.
constexpr double kMargin = 0x1p-90;

double Round(DoubleDouble v, bool& decided) {
  const double rounded = v.hi + v.lo;
  const double margin = (v.hi < 0 ? -v.hi : v.hi) * kMargin;
  if (v.hi + (v.lo + margin) != rounded || v.hi + (v.lo - margin) != rounded) decided = false;
  return rounded;
}

}  // namespace

RoundedSinCos CorrectlyRoundedSinCos(double x) {
  // The nearest quadrant; k only needs to leave |r| a little above pi/4 at worst.
  const double q = x * 0x1.45f306dc9c883p-1;  // 2/pi
  const int k = static_cast<int>(q < 0 ? q - 0.5 : q + 0.5);
  const DoubleDouble r = Reduce(x, k);
  const DoubleDouble s = Sin(r);
  const DoubleDouble c = Cos(r);
  DoubleDouble sine{}, cosine{};
  switch (((k % 4) + 4) % 4) {
    case 0: sine = s, cosine = c; break;
    case 1: sine = c, cosine = Negate(s); break;
    case 2: sine = Negate(s), cosine = Negate(c); break;
    default: sine = Negate(c), cosine = s; break;
  }
  RoundedSinCos result{0, 0, true};
  result.sin = Round(sine, result.decided);
  result.cos = Round(cosine, result.decided);
  return result;
}
