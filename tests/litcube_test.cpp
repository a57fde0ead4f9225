// litcube through its real executable, headless, driven by MODE13_SCRIPT.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dac_level.hpp"
#include "platform/hardware/screen.hpp"
#include "png_picture.hpp"
#include "run_program.hpp"

using platform::kScreenHeight;
using platform::kScreenWidth;

namespace {

// What a normal run prints; the failing runs below expect empty output instead.
const char kClosing[] = "Vector cube with simple lightsource.        Enjoy -Plenk 95\n\n";



}  // namespace

TEST(Litcube, FirstFrameIsFaceFourAloneInColourTwenty) {
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(EndedCleanly(RunHeadless("litcube", "1:dump=f1.png 1:x", dir), kClosing));
  const PngPicture picture = ReadPng(dir + "/f1.png");
  // The size is settled first because the loop below reads every pixel of a 320 by 200 screen.
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Both bounds are inclusive: a square of 65 by 65 pixels centred on (160, 100).
      const bool inSquare = y >= 68 && y <= 132 && x >= 128 && x <= 192;
      ASSERT_EQ(picture.At(x, y), inSquare ? 20 : 0) << "at (" << x << ", " << y << ")";
    }
  }
  ASSERT_EQ(picture.palette.size(), 256u);
  for (int i = 1; i <= 20; ++i) {
    // The ramp runs from 17 at entry 1 to 55 at entry 20, within the DAC's 6-bit limit of 63.
    const std::array<std::uint8_t, 3> blue{0, 0, EightBitLevel(2 * i + 15)};
    EXPECT_EQ(picture.palette[i], blue) << "entry " << i;
  }
  // Everything else is what the mode switch loaded.
  EXPECT_EQ(picture.palette[0], (std::array<std::uint8_t, 3>{0, 0, 0}));
  // Entry 21 is the first past the ramp: a loop running one step too far would leave blue 57 here
  // instead of this grey.
  EXPECT_EQ(picture.palette[21], (std::array<std::uint8_t, 3>{EightBitLevel(17), EightBitLevel(17), EightBitLevel(17)}));
  EXPECT_EQ(picture.palette[40], (std::array<std::uint8_t, 3>{255, 0, 0}));
}

TEST(Litcube, AKeyEndsTheRunAfterItsFrameWithTheClosingLines) {
  const std::string dir = MakeTempDir();
  // The key stands before the dump in the script, yet b.png must exist: frame 3 is still finished
  // and dumped before the run ends.
  EXPECT_TRUE(EndedCleanly(RunHeadless("litcube", "2:dump=a.png 3:q 3:dump=b.png 4:dump=c.png", dir), kClosing));
  EXPECT_TRUE(Exists(dir + "/a.png"));
  EXPECT_TRUE(Exists(dir + "/b.png"));
  EXPECT_FALSE(Exists(dir + "/c.png")) << "frame 4 never came";
}

TEST(Litcube, TheCubeTurnsFromFrameToFrame) {
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(EndedCleanly(RunHeadless("litcube", "2:dump=a.png 40:dump=b.png 40:x", dir), kClosing));
  const PngPicture a = ReadPng(dir + "/a.png"), b = ReadPng(dir + "/b.png");
  EXPECT_NE(a.pixels, b.pixels);
  // At 39 degrees about X and Z and 117 about Y three faces show, in three shades.
  std::set<int> colours(b.pixels.begin(), b.pixels.end());
  // Four is the background 0 plus three faces; two faces in the same shade would bring the count
  // down to three.
  EXPECT_EQ(colours.size(), 4u);
  for (int c : colours) EXPECT_TRUE(c == 0 || (c >= 2 && c <= 20)) << c;
}

TEST(Litcube, MalformedScriptIsRejectedBeforeAnythingRuns) {
  const std::string dir = MakeTempDir();
  // The first event is well formed, so a missing a.png shows that the whole script is checked
  // before frame 1.
  const RunResult run = RunHeadless("litcube", "1:dump=a.png 2:what", dir);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("'2:what'"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(Exists(dir + "/a.png"));
}

TEST(Litcube, TooSmallAHeapIsRunTimeError203) {
  // One byte short of a full screen of 320 * 200 = 64000.
  const RunResult run = RunHeadless("litcube", "1:x", MakeTempDir(), {{"MODE13_HEAP", "63999"}});
  EXPECT_EQ(run.exitCode, 203);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("203"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  // Exactly 64000 is enough, which pins the limit from both sides.
  EXPECT_TRUE(EndedCleanly(RunHeadless("litcube", "1:x", MakeTempDir(), {{"MODE13_HEAP", "64000"}}), kClosing));
}

TEST(Litcube, ADumpThatCannotBeWrittenIsAnErrorNamingThePath) {
  // The script would go on to frame 2, but the failed write on frame 1 has to end the run without
  // the closing text.
  const RunResult run = RunHeadless("litcube", "1:dump=/nonexistent/dir/f.png 2:x", MakeTempDir());
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("/nonexistent/dir/f.png"), std::string::npos) << run.err;
}
