// The display on a headless machine: the DAC as the ports leave it, the mode
// switch, clearing the Screen, and the retrace wait against the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hardware/crt_timing.hpp"
#include "platform/display/headless_display.hpp"
#include "platform/machine/machine.hpp"
#include "platform/ports.hpp"
#include "platform/timer.hpp"
#include "vga/screen.hpp"

namespace {

using platform::Dots;
using platform::TheMachine;

class ScreenOnMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Boot("test", platform::Settings{}, std::make_unique<platform::HeadlessDisplay>());
  }
  void TearDown() override { platform::Shutdown(); }

  static std::array<int, 3> Entry(int index) {
    const auto& levels = TheMachine().GetDac().Levels();
    return {levels[index * 3], levels[index * 3 + 1], levels[index * 3 + 2]};
  }
};

bool ScreenIsAll(std::uint8_t value) {
  return std::all_of(Screen.begin(), Screen.end(), [value](auto b) { return b == value; });
}

TEST_F(ScreenOnMachine, SetColorChangesThatEntryAloneAndNoPixel) {
  SetMode(0x13);
  for (std::size_t i = 0; i < kSurfaceBytes; ++i) Screen[i] = static_cast<std::uint8_t>(i % 7);  // many 5s
  const std::vector<std::uint8_t> pixels(Screen.begin(), Screen.end());
  platform::DacLevels expected = TheMachine().GetDac().Levels();
  expected[5 * 3] = 63;
  expected[5 * 3 + 1] = 0;
  expected[5 * 3 + 2] = 0;

  SetColor(5, 63, 0, 0);

  EXPECT_EQ(TheMachine().GetDac().Levels(), expected);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), Screen.begin()));
}

TEST_F(ScreenOnMachine, DacWriteIndexMovesOnAfterEveryThirdDataByte) {
  SetMode(0x13);
  for (const int first : {10, 255}) {  // 255 wraps to 0, as the 8-bit index does
    SCOPED_TRACE(first);
    const int second = (first + 1) % 256;
    platform::DacLevels expected = TheMachine().GetDac().Levels();
    const std::uint8_t data[6] = {10, 20, 30, 40, 50, 60};
    std::copy(data, data + 3, expected.begin() + first * 3);
    std::copy(data + 3, data + 6, expected.begin() + second * 3);

    platform::PortOut(platform::kDacWriteIndexPort, static_cast<std::uint8_t>(first));
    for (const std::uint8_t level : data) platform::PortOut(platform::kDacDataPort, level);

    EXPECT_EQ(TheMachine().GetDac().Levels(), expected);
  }
}

TEST_F(ScreenOnMachine, Mode13LoadsTheDefaultPaletteAndClearsVideoMemory) {
  std::fill(Screen.begin(), Screen.end(), 0xAB);
  SetColor(15, 1, 2, 3);
  SetColor(40, 4, 5, 6);

  SetMode(0x13);

  EXPECT_EQ(TheMachine().Mode(), 0x13);
  EXPECT_TRUE(ScreenIsAll(0));
  using E = std::array<int, 3>;
  EXPECT_EQ(Entry(0), (E{0, 0, 0}));
  EXPECT_EQ(Entry(1), (E{0, 0, 42}));
  EXPECT_EQ(Entry(6), (E{42, 21, 0}));  // brown, not dark yellow
  EXPECT_EQ(Entry(15), (E{63, 63, 63}));
  const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Entry(16 + i), (E{greys[i], greys[i], greys[i]})) << "entry " << 16 + i;
  EXPECT_EQ(Entry(32), (E{0, 0, 63}));
  EXPECT_EQ(Entry(40), (E{63, 0, 0}));
  for (int i = 248; i < 256; ++i) EXPECT_EQ(Entry(i), (E{0, 0, 0})) << "entry " << i;
}

TEST_F(ScreenOnMachine, ClearScreenSetsAll64000Bytes) {
  SetMode(0x13);
  for (const std::uint8_t colour : {std::uint8_t{0}, std::uint8_t{9}}) {
    std::fill(Screen.begin(), Screen.end(), 0xFF);
    ClearScreen(colour);
    EXPECT_TRUE(ScreenIsAll(colour)) << "colour " << int(colour);
  }
}

// Where t's frame starts, and the end of the first retrace to begin after t.
Dots FrameStart(Dots t) { return t - t % platform::kDotsPerFrame; }
Dots EndOfNextRetrace(Dots t) {
  const Dots start = FrameStart(t);
  return t - start < platform::kRetraceStart ? start + platform::kRetraceEnd
                                             : start + platform::kDotsPerFrame + platform::kRetraceEnd;
}

TEST_F(ScreenOnMachine, WaitRetraceWhileScanningReturnsAtTheEndOfTheNextRetrace) {
  // From power-on, from just after a retrace ended (a whole frame to wait),
  // from mid-frame and from shortly before a retrace begins.
  for (const unsigned ms : {0u, 0u, 5u, 14u, 3u}) {
    platform::Delay(ms);
    const Dots called = TheMachine().Now();
    SCOPED_TRACE(called);
    ASSERT_FALSE(platform::InRetrace(called));
    WaitRetrace();
    EXPECT_EQ(TheMachine().Now(), EndOfNextRetrace(called));
  }
}

// Called while a retrace is in progress, WaitRetrace returns at the end of
// that retrace, not a frame later.
void ExpectWaitRetraceEndsTheRetraceInProgress() {
  const Dots called = TheMachine().Now();
  SCOPED_TRACE(called);
  ASSERT_TRUE(platform::InRetrace(called));
  WaitRetrace();
  EXPECT_EQ(TheMachine().Now(), FrameStart(called) + platform::kRetraceEnd);
}

TEST_F(ScreenOnMachine, WaitRetraceDuringARetraceReturnsAtItsEnd) {
  // Part way through a retrace, reached by whole milliseconds.
  for (int i = 0; i < 1000 && !platform::InRetrace(TheMachine().Now()); ++i) platform::Delay(1);
  ASSERT_GT(TheMachine().Now() - FrameStart(TheMachine().Now()), platform::kRetraceStart);
  ExpectWaitRetraceEndsTheRetraceInProgress();
}

TEST_F(ScreenOnMachine, WaitRetraceRightAfterAReadThatSawTheRetraceReturnsAtItsEnd) {
  // As a program that polls for the retrace itself and then calls WaitRetrace.
  while (!(platform::PortIn(platform::kInputStatusPort) & platform::kRetraceBit)) {
  }
  ExpectWaitRetraceEndsTheRetraceInProgress();
}

}  // namespace
