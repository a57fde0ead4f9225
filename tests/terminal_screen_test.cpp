// The tests' model terminal, which the picture tests, the pane check and the
// bench read pictures back with: what it makes of the sequences they meet,
// and that it counts what it does not know instead of guessing.
#include "terminal_screen.hpp"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Colour = TerminalColour;

struct Shows {
  const char* what;
  std::vector<std::string> feeds;  // fed one after another, each cut where the real ones may be
  int column, row;
  char32_t glyph;
  Colour upper, lower;
  int faults;
};

const Shows kShows[] = {
    {"24-bit colours, then an upper half block", {"\x1b[38;2;1;2;3;48;2;250;251;252m\xe2\x96\x80"}, 0, 0, kUpperHalf,
     Colour::Rgb(0x010203), Colour::Rgb(0xFAFBFC), 0},
    {"a lower half block swaps the halves", {"\x1b[38;5;17m\x1b[48;5;231m\xe2\x96\x84"}, 0, 0, kLowerHalf,
     Colour::Indexed(231), Colour::Indexed(17), 0},
    {"a full block is the foreground", {"\x1b[38;5;196;48;5;21m\xe2\x96\x88"}, 0, 0, kFullBlock, Colour::Indexed(196),
     Colour::Indexed(196), 0},
    {"a space is the background", {"\x1b[38;5;196;48;5;21m "}, 0, 0, U' ', Colour::Indexed(21), Colour::Indexed(21), 0},
    {"cut inside the sequence and the character", {"\x1b[38;2;9", ";8;7m\x1b", "[48;5;16m\xe2\x96", "\x80"}, 0, 0,
     kUpperHalf, Colour::Rgb(0x090807), Colour::Indexed(16), 0},
    {"a cursor move, 1-based", {"\x1b[3;5H\x1b[38;5;20;48;5;21m\xe2\x96\x80"}, 4, 2, kUpperHalf, Colour::Indexed(20),
     Colour::Indexed(21), 0},
    {"a move right from there", {"\x1b[2;1H\x1b[3C\x1b[38;5;20;48;5;21m\xe2\x96\x80"}, 3, 1, kUpperHalf,
     Colour::Indexed(20), Colour::Indexed(21), 0},
    {"reset, then only the background set", {"\x1b[38;5;20;48;5;21m\x1b[0m\x1b[48;5;22m\xe2\x96\x80"}, 0, 0,
     kUpperHalf, Colour{}, Colour::Indexed(22), 0},
    {"39 and 49 give back the defaults", {"\x1b[38;5;20;48;5;21m\x1b[39;49m\xe2\x96\x80"}, 0, 0, kUpperHalf, Colour{},
     Colour{}, 0},
    {"colours carry over a line feed", {"\x1b[38;5;20;48;5;21mab\n\xe2\x96\x80"}, 0, 1, kUpperHalf,
     Colour::Indexed(20), Colour::Indexed(21), 0},
    {"clearing leaves nothing written", {"\x1b[38;5;20;48;5;21m\xe2\x96\x80\x1b[2J"}, 0, 0, 0, Colour{}, Colour{}, 0},
    {"bold is not known", {"\x1b[1m\x1b[48;5;21m "}, 0, 0, U' ', Colour::Indexed(21), Colour::Indexed(21), 1},
    {"nor a private sequence", {"\x1b[?25l\x1b[48;5;21m "}, 0, 0, U' ', Colour::Indexed(21), Colour::Indexed(21), 1},
    {"nor a colour number out of range", {"\x1b[48;5;256m "}, 0, 0, U' ', Colour{}, Colour{}, 1},
    {"nor a tab", {"\t "}, 0, 0, U' ', Colour{}, Colour{}, 1},
};

TEST(TerminalScreen, ReadsWhatItKnowsAndCountsTheRest) {
  for (const Shows& s : kShows) {
    TerminalScreen screen(8, 4);
    for (const std::string& bytes : s.feeds) screen.Feed(bytes);
    const TerminalScreen::Cell& cell = screen.At(s.column, s.row);
    EXPECT_EQ(cell.glyph, s.glyph) << s.what;
    if (s.glyph != 0) {
      ASSERT_TRUE(screen.HasHalves(s.column, s.row)) << s.what;
      EXPECT_EQ(screen.HalvesAt(s.column, s.row).upper, s.upper) << s.what << ": " << Describe(screen.HalvesAt(s.column, s.row).upper);
      EXPECT_EQ(screen.HalvesAt(s.column, s.row).lower, s.lower) << s.what << ": " << Describe(screen.HalvesAt(s.column, s.row).lower);
    }
    EXPECT_EQ(screen.Faults(), s.faults) << s.what << ": " << screen.FirstFault();
  }
}

// The last column takes a character and keeps the cursor on it; another one
// there would wrap in a real terminal, and is a fault here, as are
// characters below the last row. A move or a line feed ends the wait.
TEST(TerminalScreen, NothingIsWrittenPastTheEdges) {
  TerminalScreen screen(3, 2);
  screen.Feed("abc");
  EXPECT_EQ(screen.At(2, 0).glyph, U'c');
  EXPECT_EQ(screen.Faults(), 0);
  screen.Feed("d");
  EXPECT_EQ(screen.Faults(), 1);
  EXPECT_EQ(screen.At(0, 1).glyph, 0u) << "wrapped";
  EXPECT_EQ(screen.At(2, 0).glyph, U'c') << "overwritten";
  screen.Feed("\x1b[1;3He\x1b[2;1Hf");
  EXPECT_EQ(screen.At(2, 0).glyph, U'e');
  EXPECT_EQ(screen.At(0, 1).glyph, U'f');
  screen.Feed("\ng");
  EXPECT_EQ(screen.Faults(), 2) << screen.FirstFault();
}

TEST(TerminalScreen, XtermColoursFrom16Up) {
  struct Case {
    int index;
    std::array<int, 3> rgb;
  };
  const Case kColours[] = {{16, {0, 0, 0}},       {17, {0, 0, 95}},       {21, {0, 0, 255}},    {22, {0, 95, 0}},
                           {52, {95, 0, 0}},      {59, {95, 95, 95}},     {196, {255, 0, 0}},   {231, {255, 255, 255}},
                           {232, {8, 8, 8}},      {244, {128, 128, 128}}, {255, {238, 238, 238}}};
  for (const Case& c : kColours) EXPECT_EQ(Xterm(c.index), c.rgb) << c.index;
  EXPECT_THROW(Xterm(15), std::out_of_range);
  EXPECT_TRUE(IsNearestXterm(233, {20, 20, 20}));
  EXPECT_FALSE(IsNearestXterm(232, {20, 20, 20})) << "grey 233 (18) is nearer";
  EXPECT_FALSE(IsNearestXterm(16, {20, 20, 20})) << "grey 233 (18) is nearer";
  EXPECT_FALSE(IsNearestXterm(15, {255, 255, 255}));
}

}  // namespace
