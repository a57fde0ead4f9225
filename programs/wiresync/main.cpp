// wiresync: a wireframe cube of 12 segments turning about all three axes,
// drawn straight onto the screen in step with the vertical retrace and erased
// again. Each character typed switches between lines and end points; Esc,
// held down, ends it.
#include <cstdint>

#include "platform/bios.hpp"
#include "platform/keyboard.hpp"
#include "platform/ports.hpp"
#include "platform/program.hpp"
#include "platform/timer.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/line.hpp"
#include "vga/screen.hpp"

namespace {

struct Segment {
  ModelPoint first, second;
};

// A cube of side 20 around the origin, each edge a separate segment.
constexpr Numbered<Segment, 1, 12> CubeEdges{{{
    {{-10, -10, -10}, {10, -10, -10}},
    {{-10, -10, -10}, {-10, 10, -10}},
    {{-10, 10, -10}, {10, 10, -10}},
    {{10, -10, -10}, {10, 10, -10}},
    {{-10, -10, 10}, {10, -10, 10}},
    {{-10, -10, 10}, {-10, 10, 10}},
    {{-10, 10, 10}, {10, 10, 10}},
    {{10, -10, 10}, {10, 10, 10}},
    {{-10, -10, 10}, {-10, -10, -10}},
    {{-10, 10, 10}, {-10, 10, -10}},
    {{10, 10, 10}, {10, 10, -10}},
    {{10, -10, 10}, {10, -10, -10}},
}}};

// Segment s's first end is vertex 2s - 1, its second end vertex 2s.
Numbered<Vertex, 1, 24> ModelVertices;
Numbered<Vertex, 1, 24> RotatedVertices;

std::int16_t CentreX, CentreY, Distance;
std::int16_t Angle;
std::int16_t KeyCount;
std::uint8_t StartMode;

constexpr std::uint8_t kEscPressed = 1;

bool OnScreen(ScreenPoint p) { return p.x > 0 && p.x < 320 && p.y > 0 && p.y < 200; }

// Odd style: lines; even style: only the end points.
void DrawEdges(std::uint8_t colour, std::uint8_t style) {
  for (int s = 1; s <= 12; ++s) {
    const ScreenPoint a = ProjectInteger(RotatedVertices[2 * s - 1], CentreX, CentreY, Distance);
    const ScreenPoint b = ProjectInteger(RotatedVertices[2 * s], CentreX, CentreY, Distance);
    if (!OnScreen(a) || !OnScreen(b)) continue;
    if (style & 1) {
      Line(a.x, a.y, b.x, b.y, colour, Screen);
    } else {
      Screen[a.y * 320 + a.x] = colour;
      Screen[b.y * 320 + b.x] = colour;
    }
  }
}

}  // namespace

void Program() {
  StartMode = platform::BiosGetMode();
  SetMode(0x13);
  ClearScreen(0);
  CentreX = 160;
  CentreY = 100;
  Distance = -100;
  BuildAngleTables();
  for (int s = 1; s <= 12; ++s) {
    ModelVertices[2 * s - 1] = ToVertex(CubeEdges[s].first);
    ModelVertices[2 * s] = ToVertex(CubeEdges[s].second);
  }

  Angle = 0;
  KeyCount = 0;
  for (;;) {
    RotateVertices(ModelVertices, Angle, Angle, Angle, RotatedVertices);
    DrawEdges(15, static_cast<std::uint8_t>(KeyCount));
    platform::Delay(10);
    WaitRetrace();
    DrawEdges(0, static_cast<std::uint8_t>(KeyCount));
    if (Angle == 360) Angle = -2;
    Angle = static_cast<std::int16_t>(Angle + 2);
    if (platform::KeyPressed()) {
      platform::ReadKey();
      KeyCount = static_cast<std::int16_t>(KeyCount + 1);
      if (platform::PortIn(platform::kKeyboardDataPort) == kEscPressed) break;
    }
  }

  SetMode(StartMode);
}
