// The angle tables hold the correctly rounded sine and cosine of each degree,
// bit for bit, whatever maths library the build links (a WebAssembly build's
// musl differs from glibc). tests/data/angle_tables.txt holds the values,
// made with bc and mpmath, and what glibc gives where it differs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>

#include "vector/exact_trig.hpp"
#include "vector/tables.hpp"

namespace {

struct Expected {
  std::array<double, 361> sin{}, cos{};
  // What glibc gives instead, where it differs.
  std::array<std::optional<double>, 361> glibcSin, glibcCos;
};

double Angle(int degree) { return (degree * std::numbers::pi) / 180; }

// A hex float exactly: strtod's hexadecimal reading involves no rounding here.
bool ParseHex(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return text.size() > 2 && text.find("0x") != std::string::npos && *end == '\0';
}

// The bit pattern, so that -0 and +0 differ (emscripten's libc++ has no std::bit_cast).
std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string Hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// Fails the calling test on any malformed line or missing degree.
Expected ReadExpected() {
  Expected expected;
  const std::string path = std::string(MODE13_TEST_DATA) + "/angle_tables.txt";
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::array<bool, 361> seen{};
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "glibc") {
      int degree = -1;
      std::string which, text, rest;
      double value = 0;
      fields >> degree >> which >> text;
      const bool ok = degree >= 0 && degree <= 360 && (which == "sin" || which == "cos") && ParseHex(text, value) &&
                      !(fields >> rest);
      EXPECT_TRUE(ok) << "bad line: " << line;
      if (ok) (which == "sin" ? expected.glibcSin : expected.glibcCos)[degree] = value;
      continue;
    }
    std::string sinText, cosText, rest;
    fields >> sinText >> cosText;
    const int degree = std::atoi(first.c_str());
    double s = 0, c = 0;
    const bool ok = first == std::to_string(degree) && degree >= 0 && degree <= 360 && !seen[degree] &&
                    ParseHex(sinText, s) && ParseHex(cosText, c) && !(fields >> rest);
    EXPECT_TRUE(ok) << "bad line: " << line;
    if (!ok) continue;
    seen[degree] = true;
    expected.sin[degree] = s;
    expected.cos[degree] = c;
  }
  for (int degree = 0; degree <= 360; ++degree) EXPECT_TRUE(seen[degree]) << "no line for degree " << degree;
  return expected;
}

// Our own evaluation: this must hold on every platform.
TEST(AngleTables, HoldTheCorrectlyRoundedValuesBitForBit) {
  const Expected expected = ReadExpected();
  BuildAngleTables();
  for (int degree = 0; degree <= 360; ++degree) {
    EXPECT_EQ(Bits(SinTable[degree]), Bits(expected.sin[degree]))
        << "sin of degree " << degree << ": " << Hex(SinTable[degree]) << ", not " << Hex(expected.sin[degree]);
    EXPECT_EQ(Bits(CosTable[degree]), Bits(expected.cos[degree]))
        << "cos of degree " << degree << ": " << Hex(CosTable[degree]) << ", not " << Hex(expected.cos[degree]);
  }
}

// BuildAngleTables stops the program if one is not; this says which.
TEST(AngleTables, NoValueIsTooNearARoundingBoundaryToDecide) {
  for (int degree = 0; degree <= 360; ++degree) EXPECT_TRUE(CorrectlyRoundedSinCos(Angle(degree)).decided) << degree;
}

// The host's maths library, not ours: a failure here says the machine's
// std::sin or std::cos is not glibc 2.36's, and says nothing of the tables.
TEST(HostMathsLibrary, GivesWhatGlibcGivesForTheTableAngles) {
#if defined(__EMSCRIPTEN__) || !defined(__GLIBC__)
  GTEST_SKIP() << "the fixture records glibc's values; this host's library is another";
#endif
  const Expected expected = ReadExpected();
  for (int degree = 0; degree <= 360; ++degree) {
    const double glibcSin = expected.glibcSin[degree].value_or(expected.sin[degree]);
    const double glibcCos = expected.glibcCos[degree].value_or(expected.cos[degree]);
    const double hostSin = std::sin(Angle(degree)), hostCos = std::cos(Angle(degree));
    EXPECT_EQ(Bits(hostSin), Bits(glibcSin))
        << "the host's sin of degree " << degree << " is " << Hex(hostSin) << ", glibc 2.36's " << Hex(glibcSin);
    EXPECT_EQ(Bits(hostCos), Bits(glibcCos))
        << "the host's cos of degree " << degree << " is " << Hex(hostCos) << ", glibc 2.36's " << Hex(glibcCos);
  }
}

}  // namespace
