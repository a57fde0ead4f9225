// paircube: a solid cube turning about three axes in three shades of blue, one
// for each pair of opposite faces. Of each pair only the nearer face is filled.
#include <cstdint>

#include "platform/keyboard.hpp"
#include "platform/program.hpp"
#include "programs/angle_step.hpp"
#include "programs/cube_model.hpp"
#include "programs/paircube/nearer_face.hpp"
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
Numbered<double, 1, 6> FaceDepth;

std::int16_t CentreX, CentreY, Distance;
std::int16_t AngleX, AngleY, AngleZ;

// Pairs 3, 2, 1 in that order, both faces of pair k in colour k + 1; where two
// filled faces share edge pixels the later fill covers the earlier.
void DrawNearerFaces(Surface page) {
  for (int f = 1; f <= 6; ++f) {
    const Face& face = CubeFaces[f];
    FaceDepth[f] = ((RotatedVertices[face[0]].z + RotatedVertices[face[1]].z) + RotatedVertices[face[2]].z) +
                   RotatedVertices[face[3]].z;
  }
  for (int k = 3; k >= 1; --k) {
    const int f = NearerFace(k, FaceDepth[k], FaceDepth[k + 3]);
    if (f == 0) continue;
    const Face& face = CubeFaces[f];
    const ScreenPoint p1 = ScreenPoints[face[0]], p2 = ScreenPoints[face[1]];
    const ScreenPoint p3 = ScreenPoints[face[2]], p4 = ScreenPoints[face[3]];
    FillQuad(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, k + 1, page);
  }
}

}  // namespace

void Program() {
  SetMode(0x13);
  BuildAngleTables();
  for (int v = 1; v <= 8; ++v) ModelVertices[v] = ToVertex(CubeVertices[v]);
  for (int n = 0; n <= 4; ++n) SetColor(n, 0, 0, 12 * n);
  CentreX = 160;
  CentreY = 100;
  Distance = 9;
  const Surface Page = AllocPage();
  ClearPage(Page, 0);

  do {
    RotateVertices(ModelVertices, AngleX, AngleY, AngleZ, RotatedVertices);
    ProjectVertices(RotatedVertices, CentreX, CentreY, Distance, ScreenPoints);
    DrawNearerFaces(Page);
    ShowPage(Page, Screen);
    ClearPage(Page, 0);
    AngleX = StepAngle(AngleX, 1);
    AngleY = StepAngle(AngleY, 3);
    AngleZ = StepAngle(AngleZ, 1);
  } while (!platform::KeyPressed());

  SetMode(3);
  FreePage(Page);
}
