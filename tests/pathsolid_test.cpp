// pathsolid through its real executable, headless, in a directory holding a
// picture and a path made for the test.
#include <gtest/gtest.h>

#include <array>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "dac_level.hpp"
#include "tools/pcx_writer.hpp"
#include "png_picture.hpp"
#include "platform/hardware/screen.hpp"
#include "programs/pathsolid/octahedron.hpp"
#include "run_program.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/fill.hpp"

using platform::kScreenHeight;
using platform::kScreenPixels;
using platform::kScreenWidth;

namespace {

using Levels = std::array<std::uint8_t, 768>;
using Frame = std::array<std::uint8_t, kScreenPixels>;


// Rows 0 to 9 use the static entries 181 to 192, the rest flows through 1 to
// 180, and a block at the bottom right uses 213 to 255; nothing uses the ramp.
Frame TestPicture() {
  Frame p{};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(1 + (x / 8 + 2 * y) % 180);  // runs of 8: the file fits the loader
      if (y < 10) v = static_cast<std::uint8_t>(181 + x / 27);
      if (y >= 190 && x >= 270) v = static_cast<std::uint8_t>(213 + (x / 4 + y) % 43);
      p[y * kScreenWidth + x] = v;
    }
  }
  return p;
}

Levels TestLevels() {
  Levels l{};
  for (int i = 0; i < 256; ++i) {
    l[i * 3] = static_cast<std::uint8_t>(i % 64);
    l[i * 3 + 1] = static_cast<std::uint8_t>((i * 5) % 64);
    l[i * 3 + 2] = static_cast<std::uint8_t>((i * 11) % 64);
  }
  return l;
}

// Entry k: horizontal offset (7k mod 200) - 100, depth offset k mod 30; entry 0 is 0, 0.
int PathX(int k) { return k == 0 ? 0 : (k * 7) % 200 - 100; }
int PathDepth(int k) { return k % 30; }

void WriteData(const std::string& dir) {
  const Frame picture = TestPicture();
  const Levels levels = TestLevels();
  const auto pcx = EncodePcx(picture, levels);
  std::ofstream(dir + "/vectbkgn.pcx", std::ios::binary)
      .write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
  std::ofstream route(dir + "/route.dat", std::ios::binary);
  for (int k = 0; k <= 314; ++k) route << PathX(k) << "\r\n" << PathDepth(k) << "\r\n";
}

// The frame the solid makes over `background` at these angles and this place.
Frame SolidFrame(const Frame& background, int angle, int centreX, int distance) {
  BuildAngleTables();
  Numbered<Vertex, 1, 6> model, rotated;
  Numbered<ScreenPoint, 1, 6> points;
  for (int v = 1; v <= 6; ++v) model[v] = ToVertex(OctahedronVertices[v]);
  RotateVertices(model, AngleAtFrame(angle, 1), AngleAtFrame(angle, 3), AngleAtFrame(angle, 1), rotated);
  ProjectVertices(rotated, centreX, 100, distance, points);
  Frame frame = background;
  for (int f = 1; f <= 8; ++f) {
    const auto& c = OctahedronFaces[f];
    const double n = FaceNormalZ(rotated[c[0]], rotated[c[1]], rotated[c[2]]);
    if (n > -0.4) continue;
    FillQuad(points[c[0]].x, points[c[0]].y, points[c[1]].x, points[c[1]].y, points[c[2]].x, points[c[2]].y,
             points[c[2]].x, points[c[2]].y, static_cast<std::uint8_t>(192 + RoundToInt16(-4 * n)), Surface(frame));
  }
  return frame;
}

const char kClosing[] =
    "Vector cube with simple lightsource and background.\n"
    "A bit jerky... eh?                                 \n"
    "                                    Enjoy, Plenk 95\n"
    "\n";

class Pathsolid : public ::testing::Test {
 protected:
  std::string dir = MakeTempDir();
  RunResult Run(const std::string& script) { return RunHeadless("pathsolid", script, dir); }
  PngPicture Dump(int frame) { return ReadPng(dir + "/f" + std::to_string(frame) + ".png"); }
};

}  // namespace

TEST_F(Pathsolid, FramesFollowThePictureThePathAndTheAngles) {
  WriteData(dir);
  ASSERT_TRUE(EndedCleanly(Run(DumpEvents({1, 2, 3, 4, 5, 629, 630, 631, 632}) + "632:x"), kClosing));

  // Frame 1: triangles 3 and 7 alone, in colour 208, over a page of colour 0.
  Frame first{};
  FillQuad(73, 100, 47, 100, 60, 126, 60, 126, 208, Surface(first));
  FillQuad(60, 74, 47, 100, 73, 100, 73, 100, 208, Surface(first));
  EXPECT_EQ(Differences(Dump(1), first.data()), "");
  EXPECT_EQ(Differences(Dump(1), SolidFrame(Frame{}, 1, 60, 20).data()), "");

  // Frames 1 and 2 at centre x 60, distance 20; entry k for frames 2k + 3 and
  // 2k + 4; after entry 313 the path starts again at entry 0.
  const Frame picture = TestPicture();
  struct Expected {
    int frame, entry;
  };
  for (const Expected e : {Expected{2, -1}, {3, 0}, {4, 0}, {5, 1}, {629, 313}, {630, 313}, {631, 0}, {632, 0}}) {
    const int centreX = e.entry < 0 ? 60 : PathX(e.entry) + 160;
    const int distance = e.entry < 0 ? 20 : PathDepth(e.entry) + 22;
    EXPECT_EQ(Differences(Dump(e.frame), SolidFrame(picture, e.frame, centreX, distance).data()), "")
        << "frame " << e.frame;
  }
}

TEST_F(Pathsolid, ThePaletteCyclesEntriesOneTo180AndKeepsTheRest) {
  WriteData(dir);
  const auto frames = {1, 2, 3, 178, 179, 180, 400};
  ASSERT_TRUE(EndedCleanly(Run(DumpEvents(frames) + "400:x"), kClosing));
  const Levels file = TestLevels();
  auto colour = [&file](int entry) {
    return std::array<std::uint8_t, 3>{EightBitLevel(file[entry * 3]), EightBitLevel(file[entry * 3 + 1]), EightBitLevel(file[entry * 3 + 2])};
  };
  for (int n : frames) {
    const PngPicture dump = Dump(n);
    ASSERT_EQ(dump.palette.size(), 256u);
    // After n cyclings entry i shows the file's entry 1 + (i - 1 + n) mod 179.
    for (int i = 1; i <= 179; ++i) EXPECT_EQ(dump.palette[i], colour(1 + (i - 1 + n) % 179)) << "frame " << n << " entry " << i;
    EXPECT_EQ(dump.palette[180], dump.palette[179]) << "frame " << n;
    for (int i : {0, 181, 192, 213, 255}) EXPECT_EQ(dump.palette[i], colour(i)) << "frame " << n << " entry " << i;
    for (int i = 1; i <= 20; ++i) {
      EXPECT_EQ(dump.palette[192 + i], (std::array<std::uint8_t, 3>{EightBitLevel(2 * i + 15), 0, EightBitLevel(i + 15)})) << i;
    }
  }
}

// A path that is a device of endless bytes is read as far as a file is, its
// lines all of no number, so 0, and the run goes on at once.
TEST_F(Pathsolid, AnEndlessPathIsReadAsFarAsAFileIs) {
  WriteData(dir);
  std::remove((dir + "/route.dat").c_str());
  ASSERT_EQ(symlink("/dev/zero", (dir + "/route.dat").c_str()), 0);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(EndedCleanly(Run(DumpEvents({4, 500}) + "500:x"), kClosing));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  for (const int frame : {4, 500}) {
    EXPECT_EQ(Differences(Dump(frame), SolidFrame(TestPicture(), frame, 160, 22).data()), "") << "frame " << frame;
  }
}

TEST_F(Pathsolid, MissingOrShortFilesAreRunTimeErrors) {
  struct Case {
    const char* what;
    bool picture, route;
    std::size_t pictureBytes;  // 0 for the whole file
    int code;
    const char* name;
  };
  const Case cases[] = {
      {"no picture", false, true, 0, 2, "vectbkgn.pcx"},
      {"a picture under 128 bytes", true, true, 100, 100, "vectbkgn.pcx"},
      {"no path", true, false, 0, 2, "route.dat"},
  };
  for (const Case& c : cases) {
    const std::string d = MakeTempDir();
    WriteData(d);
    if (!c.picture) std::remove((d + "/vectbkgn.pcx").c_str());
    if (!c.route) std::remove((d + "/route.dat").c_str());
    if (c.pictureBytes) truncate((d + "/vectbkgn.pcx").c_str(), static_cast<off_t>(c.pictureBytes));
    const RunResult run =
        RunHeadless("pathsolid", "1:x", d);
    EXPECT_EQ(run.exitCode, c.code) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("run-time error " + std::to_string(c.code)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.name), std::string::npos) << run.err;
  }
}
