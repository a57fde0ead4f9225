// The vector core: angle tables, the X-Y-Z rotation, perspective projection,
// the face test and the rounding to screen coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vector/vertex.hpp"

namespace {

// Absolute slack for rotated coordinates, none of which exceeds 5 in size in the tests that use
// it. The zero-angle test compares exactly instead.
constexpr double kTolerance = 1e-12;

// SetUp runs before each test, so every test on this fixture finds the tables built and none
// depends on another having run first.
class VectorCore : public ::testing::Test {
 protected:
  void SetUp() override { BuildAngleTables(); }
};

TEST_F(VectorCore, AngleTablesHoldTheRightAnglesExactly) {
  EXPECT_EQ(SinTable[0], 0.0);
  EXPECT_EQ(SinTable[90], 1.0);
  EXPECT_EQ(CosTable[0], 1.0);
  EXPECT_EQ(CosTable[180], -1.0);
  // Index 360 must be a valid entry, so each table holds at least 361. The comparison allows a
  // little slack because the sine of a double nearest to 2 pi is about -2.4e-16, not 0.
  EXPECT_NEAR(SinTable[360], SinTable[0], 1e-15);
  EXPECT_NEAR(CosTable[360], CosTable[0], 1e-15);
  // Whole degrees, not radians or some other unit.
  EXPECT_NEAR(SinTable[30], 0.5, 1e-15);
  EXPECT_NEAR(CosTable[60], 0.5, 1e-15);
  EXPECT_NEAR(SinTable[270], -1.0, 1e-15);
}

TEST_F(VectorCore, ZeroAnglesLeaveEveryVertexExactlyAsItWas) {
  const std::vector<Vertex> model = {{1.5, -2.25, 3.125}, {-7, 0, -0.1}, {0, 0, 0}, {1e6, -1e-6, 42}};
  // Filled with 99, which no model coordinate equals, so a vertex left unwritten fails the
  // comparison.
  std::vector<Vertex> rotated(model.size(), Vertex{99, 99, 99});
  RotateVertices(model, 0, 0, 0, rotated);
  for (std::size_t i = 0; i < model.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rotated[i].x, model[i].x);
    EXPECT_EQ(rotated[i].y, model[i].y);
    EXPECT_EQ(rotated[i].z, model[i].z);
  }
}

struct RotationCase {
  const char* name;
  std::int16_t ax, ay, az;
  Vertex in, out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RotationCase.
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only GetParam. TestWithParam would bring in a second Test base beside
// the one from VectorCore.
class Rotation : public VectorCore, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(Rotation, CarriesTheVertexWhereExpected) {
  const RotationCase& c = GetParam();
  const std::vector<Vertex> model = {c.in};
  std::vector<Vertex> rotated(1);
  RotateVertices(model, c.ax, c.ay, c.az, rotated);
  EXPECT_NEAR(rotated[0].x, c.out.x, kTolerance);
  EXPECT_NEAR(rotated[0].y, c.out.y, kTolerance);
  EXPECT_NEAR(rotated[0].z, c.out.z, kTolerance);
}

// A quarter turn about X maps (x, y, z) to (x, -z, y), about Y to (-z, y, x) and about Z to (-y,
// x, z). The names become test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Examples, Rotation,
    ::testing::ValuesIn(std::vector<RotationCase>{
        {"XCarriesYToZ", 90, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {"YCarriesXToZ", 0, 90, 0, {1, 0, 0}, {0, 0, 1}},
        {"ZCarriesXToY", 0, 0, 90, {1, 0, 0}, {0, 1, 0}},
        // Y before X would give (0, 0, 1).
        {"XThenY", 90, 90, 0, {0, 1, 0}, {-1, 0, 0}},
        // (1,2,3) -X-> (1,-3,2) -Y-> (-2,-3,1) -Z-> (3,-2,1).
        {"XThenYThenZ", 90, 90, 90, {1, 2, 3}, {3, -2, 1}},
        {"ThirtyDegreesAboutX", 30, 0, 0, {0, 2, 0}, {0, 1.7320508075688772, 1}},
        {"FullTurnsComeBack", 360, 360, 360, {1, 2, 3}, {1, 2, 3}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VectorCore, RotationTurnsEveryVertexOfTheListInItsOwnPlace) {
  const std::vector<Vertex> model = {{0, 1, 0}, {1, 0, 0}, {0, 0, 5}};
  std::vector<Vertex> rotated(model.size());
  RotateVertices(model, 0, 0, 90, rotated);
  // The vertex on the Z axis stays put while the other two move, so results stored under the wrong
  // index show.
  const Vertex expected[] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 5}};
  for (std::size_t i = 0; i < model.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(rotated[i].x, expected[i].x, kTolerance);
    EXPECT_NEAR(rotated[i].y, expected[i].y, kTolerance);
    EXPECT_NEAR(rotated[i].z, expected[i].z, kTolerance);
  }
}

TEST_F(VectorCore, ProjectionOfCubeCornersAtDistanceNine) {
  // 256 * -1 / 10 + 160 = 134.4 and 256 / 10 + 160 = 185.6 on the far side.
  const std::vector<Vertex> corners = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, -1}};
  std::vector<ScreenPoint> points(corners.size(), ScreenPoint{-999, -999});
  ProjectVertices(corners, 160, 100, 9, points);
  // On the near side z = -1 gives a divisor of 8, so the offset is 256 / 8 = 32: 160 - 32 = 128
  // and 100 - 32 = 68.
  const ScreenPoint expected[] = {{128, 68}, {134, 74}, {186, 74}, {192, 132}};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(points[i].x, expected[i].x);
    EXPECT_EQ(points[i].y, expected[i].y);
  }
}

TEST_F(VectorCore, ProjectionRoundsHalvesAwayFromZero) {
  // D = 500 + 12 = 512, so 256 * x / D is exactly +0.5 and 256 * y / D -0.5.
  const std::vector<Vertex> v = {{1, -1, 12}};
  std::vector<ScreenPoint> points(1);
  ProjectVertices(v, -200, 0, 500, points);
  // The centre is added before rounding: rounding 0.5 first would give 1 - 200 = -199.
  EXPECT_EQ(points[0].x, -200);  // -199.5
  EXPECT_EQ(points[0].y, -1);    // -0.5
  ProjectVertices(v, 160, 0, 500, points);
  EXPECT_EQ(points[0].x, 161);  // 160.5
}

TEST_F(VectorCore, FaceNormalZExamples) {
  // (-1-1)(1-(-1)) - (1-1)(-1-1) = -4, so a negative result marks a visible face.
  EXPECT_EQ(FaceNormalZ({-1, 1, -1}, {1, 1, -1}, {1, -1, -1}), -4.0);  // toward the viewer
  EXPECT_EQ(FaceNormalZ({-1, -1, 1}, {1, -1, 1}, {1, 1, 1}), 4.0);     // away from the viewer
  EXPECT_EQ(FaceNormalZ({1, -1, 1}, {1, -1, -1}, {1, 1, -1}), 0.0);    // edge-on
  // (1-4)(2-5) - (2-0)(1-(-1)) = 9 - 4, whatever the z.
  EXPECT_EQ(FaceNormalZ({1, 2, 7}, {4, 0, -3}, {-1, 5, 100}), 5.0);
}

struct RoundCase {
  double value;
  std::int16_t expected;
};

TEST(RoundToInt16, NearestWithHalvesAwayFromZero) {
  // Round-half-to-even (lrint, nearbyint) would give 130, -2, 2, 0 and 0
  // for the first five.
  const RoundCase cases[] = {
      {130.5, 131}, {-2.5, -3}, {2.5, 3}, {0.5, 1}, {-0.5, -1}, {0.49999, 0},
      {-0.49999, 0}, {1.5, 2}, {134.4, 134}, {185.6, 186}, {-3.7, -4}, {0.0, 0},
  };
  // Flooring v + 0.5 would turn -2.5 into -2, and plain truncation would turn -3.7 into -3.
  for (const RoundCase& c : cases) EXPECT_EQ(RoundToInt16(c.value), c.expected) << c.value;
}

// std::round is the rule itself, exactly. The hard values are those a
// spacing either side of each half and each whole number, in every binade up
// to where all doubles are whole.
TEST(RoundToInt32, AgreesWithStdRoundNextToEveryHalfAsDoesRoundWithinInt32) {
  // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so
  // truncating v + 0.5 would give 1 instead of 0.
  std::vector<double> values = {0.0, -0.0, 0.49999999999999994, -0.49999999999999994, 0.5000000000000001};
  for (double scale = 1; scale < 4.0e9; scale *= 2) {
    for (double base : {scale, scale + 0.5, scale * 1.5 + 0.5, scale - 0.5}) {
      // Starts two spacings below base and takes five neighbouring doubles, ending two above it.
      for (double v = std::nextafter(std::nextafter(base, 0), 0), n = 0; n < 5; ++n, v = std::nextafter(v, 1e300)) {
        values.push_back(v);
        values.push_back(-v);
      }
    }
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-2.1e9, 2.1e9), narrow(-400, 400);
  // Even n draws from the narrow range, since a uniform draw over the wide one would hardly ever
  // land near zero.
  for (int n = 0; n < 100000; ++n) values.push_back(n % 2 ? wide(random) : narrow(random));
  for (double v : values) {
    // The scales above run up to 2^31 and their bases beyond it, where converting the rounded
    // value to int32 is undefined.
    if (std::fabs(v) >= 2.1e9) continue;
    ASSERT_EQ(RoundToInt32(v), static_cast<std::int32_t>(std::round(v))) << std::hexfloat << v;
    ASSERT_EQ(RoundWithinInt32(v), static_cast<std::int32_t>(std::round(v))) << std::hexfloat << v;
  }
}

}  // namespace
