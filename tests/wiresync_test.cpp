// wiresync through its real executable, headless, and its screen after the erase.
#include <gtest/gtest.h>


#include <array>
#include <memory>
#include <string>

#include "platform/display/headless_display.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/machine/machine.hpp"
#include "platform/program.hpp"
#include "platform/video_memory.hpp"
#include "png_picture.hpp"
#include "run_program.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/line.hpp"

using platform::kScreenPixels;
using platform::kScreenWidth;

namespace {

// The cube's corners; segment ends are pairs of them.
constexpr int kEdges[12][6] = {
    {-10, -10, -10, 10, -10, -10}, {-10, -10, -10, -10, 10, -10}, {-10, 10, -10, 10, 10, -10},
    {10, -10, -10, 10, 10, -10},   {-10, -10, 10, 10, -10, 10},   {-10, -10, 10, -10, 10, 10},
    {-10, 10, 10, 10, 10, 10},     {10, -10, 10, 10, 10, 10},     {-10, -10, 10, -10, -10, -10},
    {-10, 10, 10, -10, 10, -10},   {10, 10, 10, 10, 10, -10},     {10, -10, 10, 10, -10, -10},
};

// What the cube of this frame puts on the screen, as lines or end points.
std::array<std::uint8_t, kScreenPixels> CubeFrame(int frame, bool lines) {
  BuildAngleTables();
  const auto angle = static_cast<std::int16_t>(AngleAtFrame(frame, 2));
  std::array<std::uint8_t, kScreenPixels> s{};
  for (const auto& e : kEdges) {
    const Vertex ends[2] = {{double(e[0]), double(e[1]), double(e[2])}, {double(e[3]), double(e[4]), double(e[5])}};
    Vertex rotated[2];
    RotateVertices(ends, angle, angle, angle, rotated);
    const ScreenPoint a = ProjectInteger(rotated[0], 160, 100, -100);
    const ScreenPoint b = ProjectInteger(rotated[1], 160, 100, -100);
    if (lines) {
      Line(a.x, a.y, b.x, b.y, 15, Surface(s));
    } else {
      s[a.y * kScreenWidth + a.x] = s[b.y * kScreenWidth + b.x] = 15;
    }
  }
  return s;
}


}  // namespace

TEST(Wiresync, FirstFrameShowsTheEightCorners) {
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(EndedCleanly(RunHeadless("wiresync", "1:dump=f1.png 1:esc-down", dir), ""));
  std::array<std::uint8_t, kScreenPixels> corners{};
  for (int x : {132, 188}) {
    for (int y : {72, 128}) corners[y * kScreenWidth + x] = 15;  // the corners with z = 10
  }
  for (int x : {137, 183}) {
    for (int y : {77, 123}) corners[y * kScreenWidth + x] = 15;  // and with z = -10
  }
  EXPECT_EQ(Differences(ReadPng(dir + "/f1.png"), corners.data()), "");
  EXPECT_EQ(Differences(ReadPng(dir + "/f1.png"), CubeFrame(1, false).data()), "");
}

TEST(Wiresync, EachCharacterReadSwitchesTheStyle) {
  struct Case {
    const char* what;
    const char* keys;
    std::array<bool, 5> lines;  // frames 1 to 5 drawn as lines?
  };
  const Case cases[] = {
      {"a letter", "1:a", {false, true, true, true, true}},
      {"two letters", "1:a 3:b", {false, true, true, false, false}},
      {"a tap of Esc goes on", "2:esc", {false, false, true, true, true}},
      {"a function key, two characters", "1:f1", {false, true, false, false, false}},
      {"a cursor key", "3:up", {false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    const std::string dir = MakeTempDir();
    ASSERT_TRUE(EndedCleanly(RunHeadless("wiresync", DumpEvents({1, 2, 3, 4, 5}) + c.keys + " 5:esc-down", dir), ""))
        << c.what;
    for (int f = 1; f <= 5; ++f) {
      const PngPicture dump = ReadPng(dir + "/f" + std::to_string(f) + ".png");
      EXPECT_EQ(Differences(dump, CubeFrame(f, c.lines[f - 1]).data()), "") << c.what << ", frame " << f;
    }
  }
}

TEST(Wiresync, HoldingEscEndsItAtTheEndOfThatFrame) {
  const std::string dir = MakeTempDir();
  EXPECT_TRUE(EndedCleanly(RunHeadless("wiresync", "3:esc-down 3:dump=f3.png 4:dump=f4.png", dir), ""));
  EXPECT_TRUE(Exists(dir + "/f3.png"));
  EXPECT_FALSE(Exists(dir + "/f4.png"));
  // Released before its character is read, Esc is only a key: it switches
  // the style and the run goes on until Esc is next held.
  const std::string tapDir = MakeTempDir();
  ASSERT_TRUE(EndedCleanly(RunHeadless("wiresync", DumpEvents({3, 4, 5, 6, 7}) + "3:esc-down 3:esc-up 6:esc-down", tapDir), ""));
  for (int f = 3; f <= 6; ++f) {
    const std::string path = tapDir + "/f" + std::to_string(f) + ".png";
    ASSERT_TRUE(Exists(path)) << "the run ended before frame " << f;
    EXPECT_EQ(Differences(ReadPng(path), CubeFrame(f, f > 3).data()), "") << "frame " << f;
  }
  EXPECT_FALSE(Exists(tapDir + "/f7.png")) << "the held Esc of frame 6 did not end it";
}

TEST(Wiresync, TheScreenIsBlackAgainAfterEachErase) {
  // Run the program itself on a headless machine, then look at video memory.
  platform::Settings settings;
  std::string error;
  ASSERT_TRUE(platform::ParseScript("2:a 40:esc-down", settings.script, error));
  platform::Boot("wiresync", std::move(settings), std::make_unique<platform::HeadlessDisplay>());
  Program();
  EXPECT_EQ(platform::TheMachine().Frame(), 40);
  EXPECT_EQ(platform::TheMachine().Mode(), 3) << "back to the text mode it started in";
  for (std::uint8_t b : platform::VideoMemory) ASSERT_EQ(b, 0);
  // 40 frames, one a refresh: the 10 ms pause and the retrace wait fit in one.
  EXPECT_EQ(platform::LastRefreshAt(platform::TheMachine().Now()), 39);
  platform::Shutdown();
}
