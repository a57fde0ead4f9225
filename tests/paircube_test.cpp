// paircube through its real executable, headless, and its choice of faces.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "dac_level.hpp"
#include "png_picture.hpp"
#include "platform/hardware/screen.hpp"
#include "programs/cube_model.hpp"
#include "programs/paircube/nearer_face.hpp"
#include "run_program.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/fill.hpp"

using platform::kScreenHeight;
using platform::kScreenPixels;
using platform::kScreenWidth;

namespace {

// The frame that filling these faces, in order, in these colours makes.
std::array<std::uint8_t, kScreenPixels> CubeFrame(int ax, int ay, int az, const std::vector<std::pair<int, int>>& faces) {
  BuildAngleTables();
  Numbered<Vertex, 1, 8> model, rotated;
  Numbered<ScreenPoint, 1, 8> points;
  for (int v = 1; v <= 8; ++v) model[v] = ToVertex(CubeVertices[v]);
  RotateVertices(model, ax, ay, az, rotated);
  ProjectVertices(rotated, 160, 100, 9, points);
  std::array<std::uint8_t, kScreenPixels> frame{};
  for (auto [f, colour] : faces) {
    const Face& c = CubeFaces[f];
    FillQuad(points[c[0]].x, points[c[0]].y, points[c[1]].x, points[c[1]].y, points[c[2]].x, points[c[2]].y,
             points[c[3]].x, points[c[3]].y, colour, Surface(frame));
  }
  return frame;
}

}  // namespace

TEST(Paircube, FramesShowTheNearerFaceOfEachPair) {
  struct Case {
    int frame;  // its angles are (frame - 1, 3 (frame - 1), frame - 1)
    std::vector<std::pair<int, int>> faces;  // face and colour, in the order filled
  };
  const Case cases[] = {
      {1, {{4, 2}}},
      {2, {{4, 2}}},                  // pairs 2 and 3 differ by only 0.42 and 0.14
      {4, {{5, 3}, {4, 2}}},          // pair 2 now differs by 1.25
      {11, {{3, 4}, {5, 3}, {4, 2}}},  // all three pairs
      {31, {{5, 3}}},                 // (30, 90, 30): pairs 1 and 3 sum to 0
  };
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(EndedCleanly(RunHeadless("paircube", DumpEvents({1, 2, 4, 11, 31}) + "31:x", dir), ""));
  for (const Case& c : cases) {
    const PngPicture picture = ReadPng(dir + "/f" + std::to_string(c.frame) + ".png");
    const int a = c.frame - 1;
    const auto expected = CubeFrame(a, 3 * a, a, c.faces);
    EXPECT_EQ(Differences(picture, expected.data()), "") << "frame " << c.frame;
  }
  // The first frame is the square of face 4, rows 68 to 132, columns 128 to 192.
  const PngPicture first = ReadPng(dir + "/f1.png");
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      ASSERT_EQ(first.At(x, y), (y >= 68 && y <= 132 && x >= 128 && x <= 192) ? 2 : 0) << x << "," << y;
    }
  }
  // Entries 0 to 4 are the program's blues, (0, 0, 12n).
  for (int n = 0; n <= 4; ++n) {
    const std::uint8_t b = EightBitLevel(12 * n);
    EXPECT_EQ(first.palette.at(n), (std::array<std::uint8_t, 3>{0, 0, b})) << n;
  }
}

TEST(Paircube, APairWithinOneOfEachOtherIsSkipped) {
  EXPECT_EQ(NearerFace(2, 0.5, -0.5), 0);          // exactly 1.0 apart
  EXPECT_EQ(NearerFace(2, -0.5, 0.5), 0);
  EXPECT_EQ(NearerFace(2, 0.5, -0.5000001), 5);   // just above: the smaller sum is nearer
  EXPECT_EQ(NearerFace(2, -0.5000001, 0.5), 2);
  EXPECT_EQ(NearerFace(1, -4, 4), 1);
  EXPECT_EQ(NearerFace(3, 0, 0), 0);
}
