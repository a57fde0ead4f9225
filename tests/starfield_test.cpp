// The starfield: where stars go, when they are put back, and their colours.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "platform/hardware/screen.hpp"
#include "platform/machine/dac.hpp"
#include "platform/display/headless_display.hpp"
#include "platform/machine/machine.hpp"
#include "programs/starvector/starfield.hpp"
#include "vga/screen.hpp"

using platform::kScreenPixels;
using platform::kScreenWidth;

namespace {

class Starfield : public ::testing::Test {
 protected:
  void SetUp() override { SeedStars(1); }
  std::array<std::uint8_t, kScreenPixels> page{};
};

}  // namespace

TEST_F(Starfield, StarsOnTheFieldsEdgeStayAndOnesBeyondArePlacedAnew) {
  InitStars();
  struct Case {
    double x, y;
    bool stays;
  };
  const Case cases[] = {{159, 0, true},      {-159, 99, true},   {0, -99, true},      {159.0001, 0, false},
                        {-159.0001, 0, false}, {0, 99.0001, false}, {0, -99.0001, false}, {200, 200, false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) Stars[static_cast<int>(i)] = {cases[i].x, cases[i].y, 40};
  RespawnStars();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Star& s = Stars[static_cast<int>(i)];
    if (cases[i].stays) {
      EXPECT_EQ(s.x, cases[i].x);
      EXPECT_EQ(s.y, cases[i].y);
      EXPECT_EQ(s.age, 40);
    } else {
      // Anew: on a grid of 0.2 pixel, -32 to 31.8 across, -20 to 19.8 down, age 0.
      EXPECT_EQ(s.age, 0) << i;
      EXPECT_GE(s.x, -32);
      EXPECT_LE(s.x, 31.8);
      EXPECT_GE(s.y, -20);
      EXPECT_LE(s.y, 19.8);
    }
  }
  // A star at 159 or 99 is drawn in column 319 or row 199.
  Stars[0] = {159, 99, 77};
  PlotStars(Surface(page));
  EXPECT_EQ(page[199 * kScreenWidth + 319], 77);
}

TEST_F(Starfield, AStarAtTheCentreStaysAndStepsThroughEveryColour) {
  InitStars();
  Stars[200] = {0, 0, 250};
  for (int frame = 1; frame <= 600; ++frame) {
    MoveStars();
    RespawnStars();
    page.fill(0);
    PlotStars(Surface(page));
    ASSERT_EQ(Stars[200].x, 0);
    ASSERT_EQ(Stars[200].y, 0);
    ASSERT_EQ(page[100 * kScreenWidth + 160], static_cast<std::uint8_t>(250 + frame)) << "frame " << frame;
  }
}

TEST_F(Starfield, TheAgeWrapsFromTheTopOfSixteenBitsAndKeepsItsColour) {
  InitStars();
  Stars[200] = {0, 0, 32766};  // the last star drawn shows over any other there
  MoveStars();
  EXPECT_EQ(Stars[200].age, 32767);
  MoveStars();
  EXPECT_EQ(Stars[200].age, -32768);
  PlotStars(Surface(page));
  EXPECT_EQ(page[100 * kScreenWidth + 160], 0x00);  // -32768 is 0x8000: its low byte is 0
  MoveStars();
  PlotStars(Surface(page));
  EXPECT_EQ(page[100 * kScreenWidth + 160], 0x01);
}

TEST_F(Starfield, InitialStarsLieOnAHalfPixelGridWithYoungAges) {
  InitStars();
  for (const Star& s : Stars.items) {
    EXPECT_GE(s.x, -80);
    EXPECT_LE(s.x, 79.5);
    EXPECT_GE(s.y, -50);
    EXPECT_LE(s.y, 49.5);
    EXPECT_EQ(s.x * 2, static_cast<int>(s.x * 2));
    EXPECT_GE(s.age, 0);
    EXPECT_LE(s.age, 62);
  }
}

TEST(StarPalette, RampsRedToMagentaAndLeavesTheModeSwitchsEntries) {
  platform::Boot("test", platform::Settings{}, std::make_unique<platform::HeadlessDisplay>());
  SetMode(0x13);
  for (int i = 251; i <= 254; ++i) SetColor(i, 1, 2, 3);  // marks that must survive
  SetStarPalette();
  const platform::DacLevels& dac = platform::TheMachine().GetDac().Levels();
  auto entry = [&dac](int i) { return std::array<int, 3>{dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]}; };
  for (int i = 0; i <= 63; ++i) EXPECT_EQ(entry(i), (std::array<int, 3>{i, 0, i / 2})) << i;
  for (int i = 64; i <= 127; ++i) EXPECT_EQ(entry(i), (std::array<int, 3>{63, 0, i / 2})) << i;
  for (int i = 128; i <= 250; ++i) EXPECT_EQ(entry(i), (std::array<int, 3>{63, 0, 63})) << i;
  for (int i = 251; i <= 254; ++i) EXPECT_EQ(entry(i), (std::array<int, 3>{1, 2, 3})) << i;
  EXPECT_EQ(entry(255), (std::array<int, 3>{0, 0, 63}));
  platform::Shutdown();
}

// The stars come from the standard Mersenne Twister through a mapping of our
// own, the same in every build. It is the one GCC's library uses: where the
// tests are built with it, a seed gives exactly the stars that
// std::uniform_int_distribution would have given.
TEST(StarDraws, AreThoseOfGccsUniformDistribution) {
#ifdef __GLIBCXX__
  for (const std::uint32_t seed : {0u, 1u, 12345u, 4294967295u}) {
    SeedStars(seed);
    InitStars();
    std::mt19937 random(seed);
    for (int s = 0; s < StarCount; ++s) {
      const double x = std::uniform_int_distribution<int>(0, 319)(random);
      const double y = std::uniform_int_distribution<int>(0, 199)(random);
      const int age = std::uniform_int_distribution<int>(0, 62)(random);
      ASSERT_EQ(Stars[s].x, (x - 160) / 2) << "seed " << seed << ", star " << s;
      ASSERT_EQ(Stars[s].y, (y - 100) / 2) << "seed " << seed << ", star " << s;
      ASSERT_EQ(Stars[s].age, age) << "seed " << seed << ", star " << s;
    }
  }
#else
  GTEST_SKIP() << "not built with GCC's library";
#endif
}
