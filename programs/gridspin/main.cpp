// gridspin: a flat six-by-six grid of points joined by 60 lines in a purple
// ramp, 10 units from the centre of rotation, so that as it turns about three
// axes it swings towards the viewer and away again.
#include <cstdint>

#include "platform/keyboard.hpp"
#include "platform/program.hpp"
#include "programs/angle_step.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/line.hpp"
#include "vga/page.hpp"
#include "vga/screen.hpp"

namespace {

// Point 6i + j (i = 0..5, j = 1..6) is (2i - 5, 2j - 7, 10): from n to n + 1
// y grows by 2, from n to n + 6 x does.
Numbered<ModelPoint, 1, 36> GridPoints;
Numbered<Vertex, 1, 36> RotatedVertices;
Numbered<ScreenPoint, 1, 36> ScreenPoints;

constexpr std::int16_t CentreX = 160, CentreY = 100, Distance = 40;
std::int16_t AngleX, AngleY, AngleZ;

// Every line starts at its lower-numbered point and takes its number as colour.
void DrawGridLines(Surface page) {
  for (int n = 1; n <= 35; ++n) {
    if (n % 6 == 0) continue;  // the last point of a column joins nothing below it
    Line(ScreenPoints[n].x, ScreenPoints[n].y, ScreenPoints[n + 1].x, ScreenPoints[n + 1].y, n, page);
  }
  for (int n = 1; n <= 30; ++n) {
    Line(ScreenPoints[n].x, ScreenPoints[n].y, ScreenPoints[n + 6].x, ScreenPoints[n + 6].y, n, page);
  }
}

}  // namespace

void Program() {
  SetMode(0x13);
  const Surface Page = AllocPage();
  ClearPage(Page, 0);
  for (int n = 1; n <= 36; ++n) SetColor(n, n + 25, 0, n + 25);
  BuildAngleTables();
  for (int i = 0; i <= 5; ++i) {
    for (int j = 1; j <= 6; ++j) GridPoints[6 * i + j] = {std::int16_t(2 * i - 5), std::int16_t(2 * j - 7), 10};
  }
  AngleX = AngleY = AngleZ = 0;

  do {
    RotateVertices(GridPoints, AngleX, AngleY, AngleZ, RotatedVertices);
    ProjectVertices(RotatedVertices, CentreX, CentreY, Distance, ScreenPoints);
    DrawGridLines(Page);
    ShowPage(Page, Screen);
    ClearPage(Page, 0);
    AngleX = StepAngle(AngleX, 3);
    AngleY = StepAngle(AngleY, 1);
    AngleZ = StepAngle(AngleZ, 2);
  } while (!platform::KeyPressed());

  SetMode(3);
}
