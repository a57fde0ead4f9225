// The picture as a terminal shows it: upper-half blocks, two pixel samples a
// character cell (the upper in the foreground colour, the lower in the
// background), fitted to the terminal at 4:3 and centred, and after the first
// time only the cells that changed. Pure: it makes bytes, the display sends them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/dac.hpp"

namespace platform {

// Where the picture goes: its top left cell (0-based), and its size in
// samples, `width` across (one a cell) and `height` down (two a cell).
struct CellLayout {
  int column = 0, row = 0;
  int width = 0, height = 0;
};

// Fits 320x200 at 4:3 into `columns` x `rows` cells. `xPixels` and `yPixels`
// are the terminal's size in pixels where it tells (0 otherwise); without
// them a cell is taken to be twice as tall as wide.
CellLayout FitPicture(int columns, int rows, int xPixels, int yPixels);

// The xterm colour from 16 to 255 nearest to r, g, b. The 16 below are left
// out: every terminal has its own idea of them.
int NearestXterm256(std::uint8_t r, std::uint8_t g, std::uint8_t b);

class TerminalPicture {
 public:
  enum class Colours { kTrue, k256 };
  explicit TerminalPicture(Colours colours) : colours_(colours) {}

  // A new terminal size; the next Draw clears the screen and draws it all.
  void Resize(int columns, int rows, int xPixels, int yPixels);
  // The screen no longer shows what was drawn: the next Draw starts afresh.
  void Forget() { cleared_ = false; }
  // Converts the DAC's colours once, for every Draw until they change.
  void SetLevels(const DacLevels& levels);
  // Appends to `out` what turns the screen as last drawn into `pixels`.
  void Draw(const std::uint8_t* pixels, std::string& out);

  const CellLayout& Layout() const { return layout_; }

 private:
  void Clear(std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetColours(std::uint32_t fg, std::uint32_t bg, std::string& out);

  Colours colours_;
  int columns_ = 0, rows_ = 0;
  CellLayout layout_;
  std::vector<int> sourceX_, sourceRow_;  // the pixel column of each sample column, the pixel offset of each sample row
  std::array<std::uint32_t, 256> colour_{};  // RGB, or the xterm index
  std::vector<std::uint64_t> shown_;  // fg << 32 | bg of each picture cell as last drawn
  bool cleared_ = false;
  int cursorRow_ = -1, cursorColumn_ = -1;
  std::uint32_t fg_ = 0, bg_ = 0;
  bool fgKnown_ = false, bgKnown_ = false;
};

}  // namespace platform
