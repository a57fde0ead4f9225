// A terminal just good enough to read back pictures drawn in half blocks:
// what the terminal display sends, what chafa prints, and what tmux captures
// of a pane. It knows SGR colours (24-bit and 256, reset, default), cursor
// moves, clearing the screen, line feeds and carriage returns; every other
// sequence or control byte, and any character written off the screen or
// past the last column, is a fault it counts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The xterm colours from 16 up, as xterm defines them: a 6x6x6 cube of
// levels 0, 95, 135, 175, 215 and 255, then 24 greys from 8 by tens. The
// tests' own copy, apart from the platform's search for the nearest one,
// so that a fault there shows here. Below 16 each terminal has its own.
std::array<int, 3> Xterm(int index);

// Whether xterm colour `index` (16..255) is as near to `rgb` as any from 16
// up, by the squared distance of the three channels.
bool IsNearestXterm(int index, const std::array<int, 3>& rgb);

struct TerminalColour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  std::uint32_t value = 0;  // the xterm index, or 0xRRGGBB

  static TerminalColour Indexed(int index) { return {Kind::kIndexed, static_cast<std::uint32_t>(index)}; }
  static TerminalColour Rgb(std::uint32_t rgb) { return {Kind::kRgb, rgb}; }
  bool operator==(const TerminalColour&) const = default;
};

// "#0A0B0C", "xterm 17" or "default", for messages.
std::string Describe(const TerminalColour& colour);

inline constexpr char32_t kUpperHalf = U'\u2580', kLowerHalf = U'\u2584', kFullBlock = U'\u2588';

class TerminalScreen {
 public:
  struct Cell {
    char32_t glyph = 0;  // 0 where nothing was written since the screen was cleared
    TerminalColour fg, bg;
  };
  // A cell's two halves as they show: the upper and lower half blocks, the
  // full block and the space. Only those glyphs have halves.
  struct Halves {
    TerminalColour upper, lower;
  };

  TerminalScreen(int columns, int rows);

  // The bytes may stop anywhere: a sequence or character cut off at the end
  // is read when the rest comes.
  void Feed(std::string_view bytes);
  void Home();

  const Cell& At(int column, int row) const;
  bool HasHalves(int column, int row) const;
  Halves HalvesAt(int column, int row) const;
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  int Faults() const { return faults_; }
  const std::string& FirstFault() const { return firstFault_; }

 private:
  void Csi(std::string_view parameters, char final);
  void Sgr(const std::vector<int>& n);
  void Put(char32_t glyph);
  void Fault(const std::string& what);

  int columns_, rows_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  bool wrapPending_ = false;  // written at the last column: the next character would wrap
  TerminalColour fg_, bg_;
  std::string pending_;  // the start of a sequence or character still to come
  std::size_t fed_ = 0, at_ = 0;  // bytes read before this feed, and where it is, for messages
  int faults_ = 0;
  std::string firstFault_;
};
