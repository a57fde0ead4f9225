// StepAngle, shared by litcube, gridspin and starvector: each program's
// angles as the values they take, written out, at the start and around the
// wrap, with how many frames a lap takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "programs/angle_step.hpp"

namespace {

struct Steps {
  const char* who;
  std::int16_t step, limit;
  int lap;                      // frames until the angle is 0 again
  std::vector<int> wrap;        // the values from frame lap - 4 to lap + 1
};

// Frame 0 shows angle 0; the first values are 0, step, 2 x step.
const Steps kSteps[] = {
    {"litcube X and Z, gridspin Y", 1, 360, 361, {357, 358, 359, 360, 0, 1}},
    {"gridspin Z, starvector X", 2, 360, 181, {354, 356, 358, 360, 0, 2}},
    {"litcube Y, gridspin X", 3, 360, 121, {351, 354, 357, 360, 0, 3}},
    // 356 is below both limits, so these too reach 360 before 0, as X does.
    {"starvector Y", 4, 359, 91, {348, 352, 356, 360, 0, 4}},
    {"starvector Z", 4, 358, 91, {348, 352, 356, 360, 0, 4}},
};

TEST(AngleStep, EachProgramsAnglesRunToTheirWrapAndStartAgain) {
  for (const Steps& s : kSteps) {
    std::vector<int> values{0};
    for (int frame = 1; frame < 3 * s.lap; ++frame) values.push_back(StepAngle(std::int16_t(values.back()), s.step, s.limit));
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 3), (std::vector<int>{0, s.step, 2 * s.step})) << s.who;
    EXPECT_EQ(std::vector<int>(values.begin() + s.lap - 4, values.begin() + s.lap + 2), s.wrap) << s.who;
    // Every lap the same: 0 only at its start, never above 360.
    for (int frame = 0; frame < 3 * s.lap; ++frame) {
      ASSERT_EQ(values[frame], values[frame % s.lap]) << s.who << ", frame " << frame;
      ASSERT_EQ(values[frame] == 0, frame % s.lap == 0) << s.who << ", frame " << frame;
      ASSERT_LE(values[frame], 360) << s.who << ", frame " << frame;
    }
  }
}

// The limit is "at or past": an angle at it starts again at 0, one below it
// steps on, even past it (the programs' steps never bring them there).
TEST(AngleStep, AtOrPastTheLimitIsZero) {
  struct Case {
    std::int16_t angle, step, limit, next;
  };
  const Case kCases[] = {
      {359, 1, 360, 360}, {360, 1, 360, 0}, {358, 4, 359, 362}, {359, 4, 359, 0}, {357, 4, 358, 361}, {358, 4, 358, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(StepAngle(c.angle, c.step, c.limit), c.next) << c.angle << " by " << c.step << " to " << c.limit;
  }
}

}  // namespace
