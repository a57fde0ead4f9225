// starvector: a flat outline of 19 lines turning about three axes as it comes
// towards the viewer from far away, over a field of stars flying outwards.
#include <cstdint>
#include <cstring>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/program.hpp"
#include "platform/timer.hpp"
#include "programs/angle_step.hpp"
#include "programs/starvector/starfield.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/line.hpp"
#include "vga/page.hpp"
#include "vga/screen.hpp"

namespace {

// Sets up the mode, palette, stars and model once, then builds each frame in a page off screen and
// shows it finished. Each pass turns the unchanged ModelVertices into RotatedVertices and projects
// those into ScreenPoints, so rounding does not build up from frame to frame. SeedStars has to
// come before InitStars, which draws from the generator it seeds.
struct OutlinePoint {
  std::int16_t x, y;
};

// Drawn in order; point 19 repeats point 0 to close the outline.
constexpr Numbered<OutlinePoint, 0, 19> OutlinePoints{{{
    {-70, -35}, {-50, -15}, {-30, -35}, {-10, -15}, {10, -35}, {30, -15}, {50, -35},
    {70, -15},  {70, 15},   {50, 35},   {30, 15},   {10, 35},  {-10, 15}, {-30, 35},
    {-50, 15},  {-70, 35},  {-70, 15},  {-60, 0},   {-70, -15}, {-70, -35},
}}};

Numbered<Vertex, 0, 19> ModelVertices;
Numbered<Vertex, 0, 19> RotatedVertices;
Numbered<ScreenPoint, 0, 19> ScreenPoints;

std::int16_t CentreX, CentreY, Distance;
// Program never sets these before its loop: static storage starts them at 0.
std::int16_t AngleX, AngleY, AngleZ;

}  // namespace

void Program() {
  SetMode(0x13);
  ClearScreen(0);
  SeedStars(platform::RandomSeed());
  const Surface Page = AllocPage();
  BuildAngleTables();
  for (int k = 0; k <= 19; ++k) ModelVertices[k] = {double(OutlinePoints[k].x), double(OutlinePoints[k].y), 0};
  CentreX = 160;
  CentreY = 100;
  Distance = 1800;
  std::memset(Page.data(), 0, kSurfaceBytes);
  SetStarPalette();
  InitStars();

  do {
    MoveStars();
    // Belongs between moving and plotting: PlotStars works out its index with no range test of its
    // own.
    RespawnStars();
    PlotStars(Page);
    RotateVertices(ModelVertices, AngleX, AngleY, AngleZ, RotatedVertices);
    ProjectVertices(RotatedVertices, CentreX, CentreY, Distance, ScreenPoints);
    for (int k = 0; k <= 18; ++k) {
      Line(ScreenPoints[k].x, ScreenPoints[k].y, ScreenPoints[k + 1].x, ScreenPoints[k + 1].y, 255, Page);
    }
    ShowPage(Page, Screen);
    std::memset(Page.data(), 0, kSurfaceBytes);
    AngleX = StepAngle(AngleX, 2);
    // Steps of 4 reach 356, still below the limit, then 360, then 0: a lap of 91 frames.
    AngleY = StepAngle(AngleY, 4, 359);
    AngleZ = StepAngle(AngleZ, 4, 358);
    // Falls from 1800 to exactly 240 in 520 frames, then stays there while the outline turns on.
    if (Distance > 240) Distance -= 3;
  } while (!platform::KeyPressed());

  SetMode(3);
  platform::TextColor(3);
  platform::WriteLine("(This thing uses real math, and i haven't really)");
  platform::WriteLine("(optimized it, so it's pretty slow.)");
  platform::WriteLine();
  platform::WriteLine("This simple starfield and vector by Plenk -95");
  platform::WriteLine("                                    ... Enjoy");
}
