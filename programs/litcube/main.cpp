// litcube: a solid cube turning about three axes, lit by a light at the
// viewer. Faces turned away are not drawn; the others are filled in a blue
// that is brighter the more squarely they face the viewer.
#include <algorithm>
#include <cstdint>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/program.hpp"
#include "programs/angle_step.hpp"
#include "programs/cube_model.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/fill.hpp"
#include "vga/page.hpp"
#include "vga/screen.hpp"

namespace {

// Kept unrotated: each frame turns these afresh by the current angles, so rounding errors do not
// build up from frame to frame.
Numbered<Vertex, 1, 8> ModelVertices;
Numbered<Vertex, 1, 8> RotatedVertices;
Numbered<ScreenPoint, 1, 8> ScreenPoints;

std::int16_t CentreX, CentreY, Distance;
std::int16_t AngleX, AngleY, AngleZ;

// Takes the normals from RotatedVertices and the corners from ScreenPoints, so both must already
// hold the same frame.
void DrawLitFaces(Surface page) {
  for (int f = 1; f <= 6; ++f) {
    const Face& face = CubeFaces[f];
    const double n = FaceNormalZ(RotatedVertices[face[0]], RotatedVertices[face[1]], RotatedVertices[face[2]]);
    // Leaves out faces seen almost edge-on too, those with n between -0.4 and 0.
    if (n <= -0.4) {
      const ScreenPoint p1 = ScreenPoints[face[0]], p2 = ScreenPoints[face[1]];
      const ScreenPoint p3 = ScreenPoints[face[2]], p4 = ScreenPoints[face[3]];
      // n = -0.4 gives colour 2 and n = -4 gives 20, the last of the blues Program sets.
      const auto colour = static_cast<std::uint8_t>(RoundToInt16(-5 * n));
      FillQuad(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, colour, page);
    }
  }
}

}  // namespace

void Program() {
  SetMode(0x13);
  BuildAngleTables();
  for (int v = 1; v <= 8; ++v) ModelVertices[v] = ToVertex(CubeVertices[v]);
  for (int i = 1; i <= 20; ++i) SetColor(i, 0, 0, 2 * i + 15);
  CentreX = 160;
  CentreY = 100;
  Distance = 9;
  const Surface Page = AllocPage();
  std::fill(Page.begin(), Page.end(), 0);

  do {
    RotateVertices(ModelVertices, AngleX, AngleY, AngleZ, RotatedVertices);
    ProjectVertices(RotatedVertices, CentreX, CentreY, Distance, ScreenPoints);
    DrawLitFaces(Page);
    ShowPage(Page, Screen);
    std::fill(Page.begin(), Page.end(), 0);
    // X and Z come round after 361 frames and Y after 121, so the whole motion repeats after
    // 43681.
    AngleX = StepAngle(AngleX, 1);
    AngleY = StepAngle(AngleY, 3);
    AngleZ = StepAngle(AngleZ, 1);
  } while (!platform::KeyPressed());

  // Text mode must be back before the closing lines are written.
  SetMode(3);
  FreePage(Page);
  platform::TextColor(3);
  platform::WriteLine("Vector cube with simple lightsource.        Enjoy -Plenk 95");
  platform::WriteLine();
}
