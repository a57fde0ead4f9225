// The picture as a terminal shows it: upper-half blocks, two samples a
// character cell (the upper in the foreground colour, the lower in the
// background), each the average of the pixels it covers, fitted to the
// terminal at 4:3 and centred, and after the first time only the cells that
// changed. Pure: it makes bytes, the display sends them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hardware/dac_levels.hpp"
#include "platform/picture/sampling.hpp"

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

// How often pictures go out: no sooner than `gapMs` after the last one. At
// 70 refreshes a second a gap of 25 ms draws every second refresh; a late
// refresh is drawn, and the one after it waits.
class PicturePace {
 public:
  explicit PicturePace(int gapMs) : gapMs_(gapMs) {}
  bool Due(std::int64_t nowMs) const { return !any_ || nowMs - lastMs_ >= gapMs_; }
  void Drawn(std::int64_t nowMs) {
    lastMs_ = nowMs;
    any_ = true;
  }

 private:
  int gapMs_;
  std::int64_t lastMs_ = 0;
  bool any_ = false;
};

class TerminalPicture {
 public:
  enum class Colours { kTrue, k256 };
  explicit TerminalPicture(Colours colours) : colours_(colours) {}

  // Another kind of colour (once the terminal has told what it shows): the
  // next Draw starts afresh, after SetLevels again.
  void UseColours(Colours colours);

  // A new terminal size; the next Draw clears the screen and draws it all.
  void Resize(int columns, int rows, int xPixels, int yPixels);
  // The screen no longer shows what was drawn: the next Draw starts afresh.
  void Forget() { cleared_ = false; }
  // Converts the DAC's colours once, for every Draw until they change.
  void SetLevels(const DacLevels& levels);
  // Appends to `out` what turns the screen as last drawn into `pixels`.
  void Draw(const std::uint8_t* pixels, std::string& out);

  const CellLayout& Layout() const { return layout_; }
  // The colour of each sample of the last Draw (RGB or the xterm index),
  // row by row, `Layout().width` a row; a row below an odd height is black.
  const std::vector<std::uint32_t>& Samples() const { return samples_; }

 private:
  void Average(const std::uint8_t* pixels);
  void Clear(std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetColours(std::uint32_t fg, std::uint32_t bg, std::string& out);

  Colours colours_;
  int columns_ = 0, rows_ = 0;
  CellLayout layout_;
  // The box weights of each sample column, side by side: column c's pixels
  // begin at columnFirst_[c] and weigh columnWeight_[columnAt_[c]...columnAt_[c + 1]).
  std::vector<int> columnFirst_, columnAt_, columnWeight_;
  std::vector<BoxSpan> rowSpans_;  // of each sample row
  // The 256 colours as three 17-bit lanes (red low) and a fourth that is 1
  // for black, so that one multiply weighs all four: a pixel row's sum into
  // a sample column is at most 255 * 320 a lane, which fits.
  std::array<std::uint64_t, 256> lanes_{};
  std::vector<std::uint64_t> rowSums_;  // each pixel row summed across into the sample columns
  std::vector<std::uint32_t> sum_[4];   // one sample row being summed down: red, green, blue, black
  std::vector<std::uint32_t> samples_;
  std::vector<std::uint64_t> shown_;  // fg << 32 | bg of each picture cell as last drawn
  bool cleared_ = false;
  int cursorRow_ = -1, cursorColumn_ = -1;
  std::uint32_t fg_ = 0, bg_ = 0;
  bool fgKnown_ = false, bgKnown_ = false;
};

}  // namespace platform
