// The emulated machine's pace: 70.086 refreshes a second, a page copy shown
// at the next refresh, pauses and retrace waits in virtual time when headless.
#include <gtest/gtest.h>

#include <memory>

#include "platform/hardware/crt_timing.hpp"
#include "platform/display/headless_display.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine/machine.hpp"
#include "platform/timer.hpp"
#include "vga/page.hpp"
#include "vga/screen.hpp"

using namespace platform;

namespace {

// Counts refreshes and remembers what each one showed.
class CountingDisplay final : public Display {
 public:
  int refreshes = 0;
  std::uint64_t lastPixelsVersion = 0;
  std::uint8_t firstPixel = 0;
  // Not being real time, the display leaves the machine on virtual time, so the tests can compare
  // Now() exactly.
  bool RealTime() const override { return false; }
  bool WantsPictures() const override { return true; }
  void Refresh(const Picture& picture) override {
    ++refreshes;
    lastPixelsVersion = picture.pixelsVersion;
    firstPixel = picture.pixels[0];
  }
  // The display supplies no keys, so those a test reads come from its script.
  void Poll(KeyBuffer&) override {}
};

class MachineTest : public ::testing::Test {
 protected:
  // Borrowed: Start hands the display itself to Boot, and takes this pointer before the move
  // empties d.
  CountingDisplay* display = nullptr;
  void Start(Settings settings = {}) {
    auto d = std::make_unique<CountingDisplay>();
    display = d.get();
    Boot("test", std::move(settings), std::move(d));
  }
  // Runs even when an ASSERT ends a test early, so no machine is carried into the next test.
  void TearDown() override { Shutdown(); }
};

}  // namespace

TEST(CrtTiming, SeventyRefreshesASecond) {
  // The cast matters: whole-number division would give 70.
  EXPECT_NEAR(double(kDotsPerSecond) / kDotsPerFrame, 70.086, 0.001);
  // Retrace includes its start and excludes its end.
  EXPECT_FALSE(InRetrace(kRetraceStart - 1));
  EXPECT_TRUE(InRetrace(kRetraceStart));
  EXPECT_TRUE(InRetrace(kRetraceEnd - 1));
  EXPECT_FALSE(InRetrace(kRetraceEnd));
  EXPECT_EQ(NextRetraceEdgeAfter(0), kRetraceStart);
  // The next edge is strictly later than the time given: asked at the start, it answers the end,
  // and at the end, the next frame's start.
  EXPECT_EQ(NextRetraceEdgeAfter(kRetraceStart), kRetraceEnd);
  EXPECT_EQ(NextRetraceEdgeAfter(kRetraceEnd), kDotsPerFrame + kRetraceStart);
  EXPECT_EQ(LastRefreshAt(RefreshTime(5)), 5);
  EXPECT_EQ(LastRefreshAt(RefreshTime(5) - 1), 4);
  // Refresh 0 comes after time 0, so -1 means none has happened yet.
  EXPECT_EQ(LastRefreshAt(0), -1);
}

TEST_F(MachineTest, EachPageCopyWaitsForTheNextRefresh) {
  Start();
  SetMode(0x13);
  std::uint8_t page[kScreenPixels] = {};
  for (int frame = 1; frame <= 10; ++frame) {
    page[0] = static_cast<std::uint8_t>(frame);
    ShowPage(Surface(page), Screen);
    // Refreshes count from 0: the first copy waits for refresh 0, the tenth for refresh 9, ten in
    // all with none skipped.
    EXPECT_EQ(TheMachine().Now(), RefreshTime(frame - 1));
    EXPECT_EQ(display->firstPixel, frame) << "the refresh shows the copy just made";
  }
  EXPECT_EQ(display->refreshes, 10);
}

TEST_F(MachineTest, MaxSpeedDoesNotWait) {
  Settings settings;
  settings.maxSpeed = true;
  Start(std::move(settings));
  SetMode(0x13);
  std::uint8_t page[kScreenPixels] = {};
  for (int i = 0; i < 100; ++i) ShowPage(Surface(page), Screen);
  // With the wait, a hundred copies would have ended at refresh 99.
  EXPECT_EQ(TheMachine().Now(), 0);
}

TEST_F(MachineTest, DelayMovesVirtualTimeAndServesRefreshes) {
  Start();
  Delay(1000);
  // Delay takes milliseconds while Now() counts dots, so 1000 ms is exactly kDotsPerSecond.
  EXPECT_EQ(TheMachine().Now(), kDotsPerSecond);
  EXPECT_EQ(display->refreshes, 70);  // refreshes 0..69 lie within the first second
}

TEST_F(MachineTest, WritesAfterTheCopyAreNotShownUntilTheNextLatch) {
  Start();
  SetMode(0x13);
  std::uint8_t page[kScreenPixels] = {};
  page[0] = 9;
  ShowPage(Surface(page), Screen);
  Screen[0] = 200;  // straight into video memory, after the latch
  // Long enough for about seven more refreshes, which must all show the latched 9 and not the 200.
  Delay(100);
  EXPECT_EQ(display->firstPixel, 9);
  EXPECT_EQ(TheMachine().Latched()[0], 9);
}

TEST_F(MachineTest, KeyChecksCountFramesAndRunTheScript) {
  Settings settings;
  std::string error;
  // The script has to be parsed before Start, which moves the settings away.
  ASSERT_TRUE(ParseScript("2:a 2:up", settings.script, error));
  Start(std::move(settings));
  // Each check counts a frame: the first is frame 1, with nothing due, and the second reaches
  // frame 2, where both keys arrive.
  EXPECT_FALSE(KeyPressed());
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(TheMachine().Frame(), 2);
  EXPECT_EQ(ReadKey(), 'a');
  // Up takes two reads, 0 and then 72, so the two keys need three in all.
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 72);
  // The port holds the scan code with its top bit set, 0xC8, which marks a release.
  EXPECT_EQ(TheMachine().Keys().Port(), 0x48 | 0x80) << "the last key was released";
  EXPECT_FALSE(KeyPressed());
}
