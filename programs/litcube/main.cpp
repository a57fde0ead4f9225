// litcube: a solid cube turning about three axes, lit by a light at the
// viewer. Faces turned away are not drawn; the others are filled in a blue
// that is brighter the more squarely they face the viewer.
#include <cstdint>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/program.hpp"
#include "programs/cube_model.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/fill.hpp"
#include "vga/page.hpp"
#include "vga/screen.hpp"

namespace {

Numbered<Vertex, 1, 8> ModelVertices;
Numbered<Vertex, 1, 8> RotatedVertices;
Numbered<ScreenPoint, 1, 8> ScreenPoints;

std::int16_t CentreX, CentreY, Distance;
std::int16_t AngleX, AngleY, AngleZ;
Surface Page{static_cast<std::uint8_t*>(nullptr), kSurfaceBytes};

void DrawLitFaces() {
  for (int f = 1; f <= 6; ++f) {
    const Face& face = CubeFaces[f];
    const double n = FaceNormalZ(RotatedVertices[face[0]], RotatedVertices[face[1]], RotatedVertices[face[2]]);
    if (n <= -0.4) {
      const ScreenPoint p1 = ScreenPoints[face[0]], p2 = ScreenPoints[face[1]];
      const ScreenPoint p3 = ScreenPoints[face[2]], p4 = ScreenPoints[face[3]];
      const auto colour = static_cast<std::uint8_t>(RoundToInt16(-5 * n));
      FillQuad(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, colour, Page);
    }
  }
}

// Each angle runs 0, step, ..., 360 and then starts again at 0.
std::int16_t Advance(std::int16_t angle, std::int16_t step) {
  return angle >= 360 ? 0 : static_cast<std::int16_t>(angle + step);
}

}  // namespace

void Program() {
  SetMode(0x13);
  BuildAngleTables();
  for (int v = 1; v <= 8; ++v) ModelVertices[v] = {double(CubeVertices[v].x), double(CubeVertices[v].y), double(CubeVertices[v].z)};
  for (int i = 1; i <= 20; ++i) SetColor(i, 0, 0, 2 * i + 15);
  CentreX = 160;
  CentreY = 100;
  Distance = 9;
  Page = AllocPage();
  ClearPage(Page, 0);

  do {
    RotateVertices(ModelVertices, AngleX, AngleY, AngleZ, RotatedVertices);
    ProjectVertices(RotatedVertices, CentreX, CentreY, Distance, ScreenPoints);
    DrawLitFaces();
    ShowPage(Page, Screen);
    ClearPage(Page, 0);
    AngleX = Advance(AngleX, 1);
    AngleY = Advance(AngleY, 3);
    AngleZ = Advance(AngleZ, 1);
  } while (!platform::KeyPressed());

  SetMode(3);
  FreePage(Page);
  platform::TextColor(3);
  platform::WriteLine("Vector cube with simple lightsource.        Enjoy -Plenk 95");
  platform::WriteLine();
}
