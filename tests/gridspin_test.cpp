// gridspin through its real executable, headless.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dac_level.hpp"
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

// The frame the grid makes at these angles, drawn with the library.
std::array<std::uint8_t, kScreenPixels> GridFrame(int ax, int ay, int az) {
  BuildAngleTables();
  Numbered<ModelPoint, 1, 36> grid;
  for (int i = 0; i <= 5; ++i) {
    // Vertices are numbered down each column, i picking the column and j the row: number 8 (i = 1,
    // j = 2) sits at (-3, -3, 10).
    for (int j = 1; j <= 6; ++j) grid[6 * i + j] = {std::int16_t(2 * i - 5), std::int16_t(2 * j - 7), 10};
  }
  Numbered<Vertex, 1, 36> rotated;
  Numbered<ScreenPoint, 1, 36> points;
  RotateVertices(grid, ax, ay, az, rotated);
  ProjectVertices(rotated, 160, 100, 40, points);
  std::array<std::uint8_t, kScreenPixels> frame{};
  for (int n = 1; n <= 35; ++n) {
    // Joins each vertex to the next one in its column, in colour n. A multiple of 6 ends its
    // column, and n + 1 would start the next one, so it is skipped.
    if (n % 6) Line(points[n].x, points[n].y, points[n + 1].x, points[n + 1].y, n, Surface(frame));
  }
  // Vertices 31 to 36 have no column after them, hence the stop at 30. Drawn second, these lines
  // overwrite the vertex pixels they share with the first set.
  for (int n = 1; n <= 30; ++n) Line(points[n].x, points[n].y, points[n + 6].x, points[n + 6].y, n, Surface(frame));
  return frame;
}

}  // namespace

TEST(Gridspin, FirstFrameIsTheFlatSquareGrid) {
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(EndedCleanly(RunHeadless("gridspin", "1:dump=f1.png 1:x", dir), ""));

  // Built by hand: columns of vertical segments first, then the rows across.
  const int columns[6] = {134, 145, 155, 165, 175, 186};
  const int rows[6] = {74, 85, 95, 105, 115, 126};
  std::array<std::uint8_t, kScreenPixels> expected{};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 5; ++j) {
      for (int y = rows[j]; y <= rows[j + 1]; ++y) expected[y * kScreenWidth + columns[i]] = 6 * i + j + 1;
    }
  }
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 6; ++j) {
      // Both ends are included, so the last write wins where segments meet: (186, 74) gets 31 from
      // its vertical segment, then 25 here.
      for (int x = columns[i]; x <= columns[i + 1]; ++x) expected[rows[j] * kScreenWidth + x] = 6 * i + j + 1;
    }
  }
  const PngPicture picture = ReadPng(dir + "/f1.png");
  EXPECT_EQ(Differences(picture, expected.data()), "");
  // The purple ramp: entry n is (n + 25, 0, n + 25) on the DAC's 6-bit scale.
  for (int n = 1; n <= 36; ++n) {
    const std::uint8_t v = EightBitLevel(n + 25);
    EXPECT_EQ(picture.palette.at(n), (std::array<std::uint8_t, 3>{v, 0, v})) << n;
  }
}

TEST(Gridspin, FramesAroundEachWrapMatchTheirAngles) {
  // X wraps after frame 121, Z after 181, Y after 361.
  const auto frames = {2, 121, 122, 181, 182, 361, 362};
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(EndedCleanly(RunHeadless("gridspin", DumpEvents(frames) + "362:x", dir), ""));
  for (int f : frames) {
    const PngPicture picture = ReadPng(dir + "/f" + std::to_string(f) + ".png");
    // The second argument is degrees per frame: X at 3 reaches 360 on frame 121, Z at 2 on frame
    // 181 and Y at 1 on frame 361.
    const auto expected = GridFrame(AngleAtFrame(f, 3), AngleAtFrame(f, 1), AngleAtFrame(f, 2));
    EXPECT_EQ(Differences(picture, expected.data()), "") << "frame " << f;
    // A segment takes the number of its lower vertex, so the highest colour drawn is 35.
    for (std::uint8_t c : picture.pixels) ASSERT_NE(c, 36) << "colour 36 drawn in frame " << f;
  }
}
