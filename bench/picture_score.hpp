// How close what a terminal shows comes to a program's frame: the frame
// averaged over the terminal's grid of samples (in sRGB values or in linear
// light), and the PSNR of the shown samples against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/terminal/terminal_picture.hpp"
#include "tests/support/terminal_screen.hpp"

struct Rgb {
  double r = 0, g = 0, b = 0;
};

struct Frame {
  std::vector<std::uint8_t> pixels;  // 320 x 200 palette indices
  platform::DacLevels levels{};
  std::vector<Rgb> rgb;  // what the indices show, 0..255
};

// A frame from a dump: an 8-bit indexed PNG whose palette entries are DAC
// levels widened to 8 bits, which the top six bits give back.
Frame ReadFrame(const std::string& path);

// A colour as the screen shows it; the default colours show black.
Rgb Shown(const TerminalColour& colour);

// Sample (x, y) of a grid of samples whose top left one is the upper half
// of cell (column, row) of the screen.
Rgb SampleAt(const TerminalScreen& screen, int column, int row, int x, int y);

// The frame averaged over a grid of width x height samples spanning it, each
// pixel weighed by how much of it the sample covers; in linear light when
// asked, and then back to sRGB. Not rounded.
std::vector<Rgb> BoxFiltered(const Frame& frame, int width, int height, bool linear);

// Squared error summed over the samples and channels, and how many there were.
struct Error {
  double squared = 0;
  double count = 0;
  void Add(const Rgb& a, const Rgb& b);
  double Psnr() const;
};

struct Result {
  int width = 0, height = 0;  // the grid, in samples
  Error error, linearError;   // against the sRGB and the linear-light box filter
  double bytes = 0, cpu = 0;
};
