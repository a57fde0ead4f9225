// pathsolid: a lit octahedron turning over a full-screen picture whose colours
// flow, travelling across the screen and towards and away from the viewer
// along a path read from a file.
#include <cstdint>
#include <cstring>

#include "platform/console.hpp"
#include "platform/dos.hpp"
#include "platform/keyboard.hpp"
#include "platform/program.hpp"
#include "platform/text_file.hpp"
#include "programs/angle_step.hpp"
#include "programs/pathsolid/octahedron.hpp"
#include "programs/pathsolid/route.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/fill.hpp"
#include "vga/page.hpp"
#include "vga/pcx.hpp"
#include "vga/screen.hpp"

namespace {

Numbered<Vertex, 1, 6> ModelVertices;
Numbered<Vertex, 1, 6> RotatedVertices;
Numbered<ScreenPoint, 1, 6> ScreenPoints;

// Both from the heap: the picture laid out like a Surface, and its palette,
// whose entries 1 to 180 are cycled in place.
std::uint8_t* BackgroundPicture;
std::uint8_t* PicturePalette;
Path PathPoints;

std::int16_t CentreX, CentreY, Distance;
std::int16_t AngleX, AngleY, AngleZ;
std::int16_t PathIndex;
std::uint8_t FrameToggle;

void ReadPathPoints() {
  platform::TextFile route("route.dat");
  ReadPath(PathPoints, [&route] { return route.ReadLine(); });
  route.Close();
}

void DrawLitTriangles(Surface page) {
  for (int f = 1; f <= 8; ++f) {
    const auto& face = OctahedronFaces[f];
    const double n = FaceNormalZ(RotatedVertices[face[0]], RotatedVertices[face[1]], RotatedVertices[face[2]]);
    if (n <= -0.4) {
      const ScreenPoint p1 = ScreenPoints[face[0]], p2 = ScreenPoints[face[1]], p3 = ScreenPoints[face[2]];
      const auto colour = static_cast<std::uint8_t>(192 + RoundToInt16(-4 * n));
      FillQuad(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p3.x, p3.y, colour, page);
    }
  }
}

// Every second frame the solid moves to the next entry of the path; the index
// is reset before it is used, so entries 0 to 313 are shown in turn.
void StepPath() {
  if (FrameToggle != 2) return;
  if (PathIndex == 314) PathIndex = 0;
  CentreX = PathPoints[PathIndex].centreX;
  Distance = PathPoints[PathIndex].distance;
  ++PathIndex;
  FrameToggle = 0;
}

// Entry 180 takes entry 1's colour first, then each of 1 to 179 takes the next
// one's: entries 1 to 179 rotate and 180 follows 179.
void CyclePalette() {
  std::memcpy(PicturePalette + 180 * 3, PicturePalette + 1 * 3, 3);
  for (int i = 1; i <= 179; ++i) std::memcpy(PicturePalette + i * 3, PicturePalette + (i + 1) * 3, 3);
  for (int i = 0; i <= 180; ++i) SetColor(i, PicturePalette[i * 3], PicturePalette[i * 3 + 1], PicturePalette[i * 3 + 2]);
}

}  // namespace

void Program() {
  SetMode(0x13);
  BackgroundPicture = platform::GetMem(kSurfaceBytes);
  PicturePalette = platform::GetMem(kPaletteBytes);
  LoadPcx("vectbkgn.pcx", Palette(PicturePalette, kPaletteBytes), Surface(BackgroundPicture, kSurfaceBytes));
  for (int i = 0; i <= 255; ++i) SetColor(i, PicturePalette[i * 3], PicturePalette[i * 3 + 1], PicturePalette[i * 3 + 2]);
  for (int i = 1; i <= 20; ++i) SetColor(192 + i, 2 * i + 15, 0, i + 15);
  BuildAngleTables();
  for (int v = 1; v <= 6; ++v) ModelVertices[v] = ToVertex(OctahedronVertices[v]);
  CentreX = 60;
  CentreY = 100;
  Distance = 20;
  ReadPathPoints();
  const Surface Page = AllocPage();
  std::memset(Page.data(), 0, kSurfaceBytes);
  PathIndex = 0;
  FrameToggle = 0;

  do {
    ++FrameToggle;
    RotateVertices(ModelVertices, AngleX, AngleY, AngleZ, RotatedVertices);
    ProjectVertices(RotatedVertices, CentreX, CentreY, Distance, ScreenPoints);
    DrawLitTriangles(Page);
    ShowPage(Page, Screen);
    std::memcpy(Page.data(), BackgroundPicture, kSurfaceBytes);
    AngleX = StepAngle(AngleX, 1);
    AngleY = StepAngle(AngleY, 3);
    AngleZ = StepAngle(AngleZ, 1);
    StepPath();
    CyclePalette();
  } while (!platform::KeyPressed());

  SetMode(3);
  FreePage(Page);
  platform::TextColor(3);
  platform::WriteLine("Vector cube with simple lightsource and background.");
  platform::WriteLine("A bit jerky... eh?                                 ");
  platform::WriteLine("                                    Enjoy, Plenk 95");
  platform::WriteLine();
}
