// starvector through its real executable, headless, with a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "png_picture.hpp"
#include "run_program.hpp"
#include "platform/hardware/screen.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/line.hpp"

using platform::kScreenPixels;
using platform::kScreenWidth;

namespace {

// Runs the starvector executable headless and checks the frames it dumps against an outline
// redrawn here. PoseAt turns a frame number into angles and a distance, Outline takes them and
// these points through the project's own rotation, projection and line code, and the first test
// looks for that outline in each PNG. The second test compares whole frames between runs that
// differ in seed or just in folder. The last point repeats the first, so 19 lines close the
// figure.
constexpr int kOutline[20][2] = {{-70, -35}, {-50, -15}, {-30, -35}, {-10, -15}, {10, -35}, {30, -15}, {50, -35},
                                 {70, -15},  {70, 15},   {50, 35},   {30, 15},   {10, 35},  {-10, 15}, {-30, 35},
                                 {-50, 15},  {-70, 35},  {-70, 15},  {-60, 0},   {-70, -15}, {-70, -35}};

// X steps by 2 up to 360; Y and Z by 4, wrapping once they reach 359 and 358,
// which both come at 360; the distance falls by 3 a frame from 1800 to 240.
struct Pose {
  int x, y, z, distance;
};
// Frames count from 1. X has 181 values and Y and Z have 91, so X is 360 at frame 181 and 0 at
// 182, while Y and Z are 360 at frame 91 and 0 at 92.
Pose PoseAt(int frame) {
  const int yz = ((frame - 1) % 91) * 4;
  return {((frame - 1) % 181) * 2, yz, yz, std::max(240, 1800 - 3 * (frame - 1))};
}

// Holds 255 where a line passes and 0 elsewhere, so a caller can use a pixel as a condition.
std::array<std::uint8_t, kScreenPixels> Outline(int frame) {
  BuildAngleTables();
  Numbered<Vertex, 0, 19> model, rotated;
  Numbered<ScreenPoint, 0, 19> points;
  for (int k = 0; k < 20; ++k) model[k] = {double(kOutline[k][0]), double(kOutline[k][1]), 0};
  const Pose p = PoseAt(frame);
  RotateVertices(model, p.x, p.y, p.z, rotated);
  ProjectVertices(rotated, 160, 100, p.distance, points);
  std::array<std::uint8_t, kScreenPixels> lines{};
  // Joins point k to k + 1, so k stops at 18 and the last line runs back to the start.
  for (int k = 0; k < 19; ++k) Line(points[k].x, points[k].y, points[k + 1].x, points[k + 1].y, 255, Surface(lines));
  return lines;
}

const char kClosing[] =
    "(This thing uses real math, and i haven't really)\n"
    "(optimized it, so it's pretty slow.)\n"
    "\n"
    "This simple starfield and vector by Plenk -95\n"
    "                                    ... Enjoy\n";

RunResult RunStarvector(const std::string& dir, const std::string& seed, const std::string& script) {
  return RunHeadless("starvector", script, dir, {{"MODE13_SEED", seed}});
}

}  // namespace

TEST(Starvector, TheOutlineComesCloseOverTheStars) {
  const std::string dir = MakeTempDir();
  // Picked around the changes: X wraps between 181 and 182, and the distance is 243 at 520 and 240
  // from 521 on.
  const auto frames = {1, 2, 181, 182, 520, 521, 700};
  ASSERT_TRUE(EndedCleanly(RunStarvector(dir, "7", DumpEvents(frames) + "700:x"), kClosing));
  for (int f : frames) {
    const PngPicture dump = ReadPng(dir + "/f" + std::to_string(f) + ".png");
    // Guards the indexing below, as ReadPng hands back an empty picture after a failure.
    ASSERT_EQ(dump.pixels.size(), 64000u);
    const auto outline = Outline(f);
    int others = 0;
    for (int i = 0; i < kScreenPixels; ++i) {
      if (outline[i]) {
        ASSERT_EQ(dump.pixels[i], 255) << "frame " << f << ": the outline covers the stars at " << i % kScreenWidth << ","
                                       << i / kScreenWidth;
      } else if (dump.pixels[i] != 0) {
        ++others;
        ASSERT_NE(i % kScreenWidth, 0) << "column 0 never gets a star";
        ASSERT_GE(i / kScreenWidth, 1) << "row 0 never gets a star";
      }
    }
    EXPECT_LE(others, 201) << "frame " << f << ": only stars besides the outline";
    EXPECT_GT(others, 100) << "frame " << f << ": the stars are there";
  }
  // Far away and flat on, the first outline is small around the centre.
  const auto first = Outline(1);
  for (int i = 0; i < kScreenPixels; ++i) {
    if (!first[i]) continue;
    EXPECT_LE(std::abs(i % kScreenWidth - 160), 10);
    EXPECT_LE(std::abs(i / kScreenWidth - 100), 5);
  }
  EXPECT_EQ(PoseAt(521).distance, 240);
}

TEST(Starvector, TheSameSeedGivesTheSameFrames) {
  // Separate folders keep the runs from overwriting each other's f1.png and f50.png.
  const std::string a = MakeTempDir(), b = MakeTempDir(), c = MakeTempDir();
  const std::string script = "1:dump=f1.png 50:dump=f50.png 50:x";
  ASSERT_TRUE(EndedCleanly(RunStarvector(a, "12345", script), kClosing));
  ASSERT_TRUE(EndedCleanly(RunStarvector(b, "12345", script), kClosing));
  ASSERT_TRUE(EndedCleanly(RunStarvector(c, "54321", script), kClosing));
  for (const char* f : {"/f1.png", "/f50.png"}) {
    EXPECT_EQ(ReadPng(a + f).pixels, ReadPng(b + f).pixels) << f;
    EXPECT_NE(ReadPng(a + f).pixels, ReadPng(c + f).pixels) << f;
  }
}
