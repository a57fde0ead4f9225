// StepAngle, shared by litcube, gridspin and starvector.
#include <gtest/gtest.h>

#include <cstdint>

#include "programs/angle_step.hpp"

TEST(AngleStep, ReachesTheLimitThenZeroNeverBeyond) {
  const std::int16_t steps[] = {1, 3};
  constexpr int kFrames = 2000;
  for (std::int16_t step : steps) {
    std::int16_t angle = 0;
    int wraps = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      const std::int16_t next = StepAngle(angle, step);
      ASSERT_LE(next, 360) << "step " << step;
      if (angle == 360) {
        EXPECT_EQ(next, 0) << "step " << step;
        ++wraps;
      } else {
        EXPECT_EQ(next, angle + step) << "step " << step;
      }
      angle = next;
    }
    // A lap is 0, step, ..., 360: 360 / step + 1 frames.
    EXPECT_EQ(wraps, kFrames / (360 / step + 1)) << "step " << step;
  }
}
