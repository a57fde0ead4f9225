// The terminal picture: where it goes, its colours, and that what it sends
// turns a screen into the picture, however many times, sending only changes.
#include "platform/display/terminal/terminal_picture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dac_level.hpp"

namespace {

using platform::CellLayout;
using platform::DacLevels;
using platform::FitPicture;
using platform::NearestXterm256;
using platform::TerminalPicture;

struct FitCase {
  int columns, rows, xPixels, yPixels;
  CellLayout expected;
};

// A cell twice as tall as wide, unless the pixel size says otherwise; a sample
// (half a cell) is then square, and 4:3 means width : height = 4 : 3 in samples.
const FitCase kFits[] = {
    {80, 30, 0, 0, {0, 0, 80, 60}},
    {80, 24, 0, 0, {8, 0, 64, 48}},
    {100, 30, 0, 0, {10, 0, 80, 60}},
    {80, 50, 0, 0, {0, 10, 80, 60}},
    {81, 40, 0, 0, {0, 4, 81, 61}},           // odd height: the last row's lower half is below the picture
    {80, 30, 640, 480, {0, 0, 80, 60}},       // 8x16 pixel cells: twice as tall, as assumed
    {100, 40, 800, 800, {0, 5, 100, 60}},     // 8x20 pixel cells: 100 x 8 : 60 x 10 = 4:3
    {80, 30, 800, 480, {8, 0, 64, 60}},       // 10x16 pixel cells: 64 x 10 : 60 x 8 = 4:3
};

TEST(TerminalPictureFit, Table) {
  for (const FitCase& f : kFits) {
    const CellLayout got = FitPicture(f.columns, f.rows, f.xPixels, f.yPixels);
    EXPECT_EQ(got.column, f.expected.column) << f.columns << "x" << f.rows;
    EXPECT_EQ(got.row, f.expected.row) << f.columns << "x" << f.rows;
    EXPECT_EQ(got.width, f.expected.width) << f.columns << "x" << f.rows;
    EXPECT_EQ(got.height, f.expected.height) << f.columns << "x" << f.rows;
  }
}

// The xterm palette from 16 up, as xterm defines it.
std::array<int, 3> Xterm(int index) {
  static constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  const int n = index - 16;
  return {kCube[n / 36], kCube[n / 6 % 6], kCube[n % 6]};
}

int Distance(const std::array<int, 3>& a, int r, int g, int b) {
  return (a[0] - r) * (a[0] - r) + (a[1] - g) * (a[1] - g) + (a[2] - b) * (a[2] - b);
}

TEST(TerminalPictureColours, NearestXtermColourIsAsNearAsAnyFrom16Up) {
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    const int r = random() % 256, g = random() % 256, b = random() % 256;
    int best = 1 << 30;
    for (int c = 16; c < 256; ++c) best = std::min(best, Distance(Xterm(c), r, g, b));
    const int got = NearestXterm256(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
    ASSERT_GE(got, 16);
    ASSERT_LE(got, 255);
    ASSERT_EQ(Distance(Xterm(got), r, g, b), best) << r << "," << g << "," << b << " gave " << got;
  }
}

TEST(TerminalPictureColours, ExactColoursMapToThemselves) {
  for (int c = 16; c < 256; ++c) {
    const auto rgb = Xterm(c);
    EXPECT_EQ(Distance(Xterm(NearestXterm256(rgb[0], rgb[1], rgb[2])), rgb[0], rgb[1], rgb[2]), 0) << c;
  }
}

// A terminal just good enough for what the picture sends: cursor moves,
// colours, clearing, and upper half blocks. Anything else fails the test.
struct Screen {
  struct Cell {
    bool drawn = false;
    std::uint32_t fg = 0, bg = 0;
  };
  int columns, rows;
  std::vector<Cell> cells;
  int row = 0, column = 0;
  std::uint32_t fg = 0, bg = 0;
  bool fgSet = false, bgSet = false;
  bool wrapPending = false;

  Screen(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(c) * r) {}

  static std::vector<int> Numbers(const std::string& text) {
    std::vector<int> n;
    std::size_t i = 0;
    while (i <= text.size()) {
      const std::size_t end = std::min(text.find(';', i), text.size());
      n.push_back(end > i ? std::stoi(text.substr(i, end - i)) : 0);
      i = end + 1;
    }
    return n;
  }

  void Colour(const std::vector<int>& n, std::size_t& i, std::uint32_t& to, bool& set) {
    if (n.at(i + 1) == 2) {
      to = static_cast<std::uint32_t>(n.at(i + 2) << 16 | n.at(i + 3) << 8 | n.at(i + 4));
      i += 5;
    } else {
      ASSERT_EQ(n.at(i + 1), 5);
      to = static_cast<std::uint32_t>(n.at(i + 2));
      i += 3;
    }
    set = true;
  }

  void Apply(const std::string& out) {
    std::size_t i = 0;
    while (i < out.size()) {
      if (out.compare(i, 3, "\xe2\x96\x80") == 0) {
        ASSERT_TRUE(fgSet && bgSet) << "a block in colours never set, at byte " << i;
        // A terminal would put it at the start of the next line.
        ASSERT_FALSE(wrapPending) << "a block after the last column, at byte " << i;
        ASSERT_LT(row, rows);
        ASSERT_LT(column, columns);
        cells[static_cast<std::size_t>(row) * columns + column] = {true, fg, bg};
        if (column < columns - 1) {
          ++column;
        } else {
          wrapPending = true;
        }
        i += 3;
        continue;
      }
      ASSERT_EQ(out.compare(i, 2, "\x1b["), 0) << "unexpected byte " << int(out[i]) << " at " << i;
      std::size_t end = i + 2;
      while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
      ASSERT_LT(end, out.size());
      const std::string params = out.substr(i + 2, end - i - 2);
      const std::vector<int> n = Numbers(params);
      switch (out[end]) {
        case 'H':
          ASSERT_EQ(n.size(), 2u);
          row = n[0] - 1;
          column = n[1] - 1;
          wrapPending = false;
          break;
        case 'C':
          column = std::min(columns - 1, column + n.at(0));
          wrapPending = false;
          break;
        case 'J':
          ASSERT_EQ(params, "2");
          for (Cell& c : cells) c = Cell{};
          break;
        case 'm':
          for (std::size_t k = 0; k < n.size();) {
            if (n[k] == 0) {
              fgSet = bgSet = false;
              ++k;
            } else if (n[k] == 38) {
              Colour(n, k, fg, fgSet);
            } else if (n[k] == 48) {
              Colour(n, k, bg, bgSet);
            } else {
              FAIL() << "SGR " << n[k];
            }
          }
          break;
        default:
          FAIL() << "unexpected sequence ending in " << out[end];
      }
      i = end + 1;
    }
  }
};

DacLevels RandomLevels(std::mt19937& random) {
  DacLevels levels{};
  for (auto& v : levels) v = static_cast<std::uint8_t>(random() % 64);
  return levels;
}

std::uint32_t Rgb(const DacLevels& levels, int index) {
  const auto eight = [&](int c) { return std::uint32_t{EightBitLevel(levels[3 * index + c])}; };
  return eight(0) << 16 | eight(1) << 8 | eight(2);
}

// Every cell of the layout shows the pixels under its two samples' centres,
// and every cell outside it was never drawn.
void ExpectShows(const Screen& screen, const CellLayout& layout, const std::vector<std::uint8_t>& pixels,
                 const DacLevels& levels, bool trueColour) {
  const auto colour = [&](int index) -> std::uint32_t {
    const std::uint32_t rgb = Rgb(levels, index);
    return trueColour ? rgb : static_cast<std::uint32_t>(NearestXterm256(rgb >> 16, (rgb >> 8) & 255, rgb & 255));
  };
  const std::uint32_t black = trueColour ? 0 : 16;
  int wrong = 0;
  for (int r = 0; r < screen.rows; ++r) {
    for (int c = 0; c < screen.columns; ++c) {
      const Screen::Cell& cell = screen.cells[static_cast<std::size_t>(r) * screen.columns + c];
      const int sx = c - layout.column, sy = 2 * (r - layout.row);
      const bool inside = sx >= 0 && sx < layout.width && sy >= 0 && sy < layout.height;
      if (!inside) {
        if (cell.drawn) ++wrong;
        continue;
      }
      // The centre of sample (sx, sy) is at ((sx + 0.5) * 320 / width, ...).
      const int x = static_cast<int>((sx + 0.5) * 320 / layout.width - 1e-9);
      const int yUpper = static_cast<int>((sy + 0.5) * 200 / layout.height - 1e-9);
      const int yLower = static_cast<int>((sy + 1.5) * 200 / layout.height - 1e-9);
      const std::uint32_t fg = colour(pixels[yUpper * 320 + x]);
      const std::uint32_t bg = sy + 1 < layout.height ? colour(pixels[yLower * 320 + x]) : black;
      if (!cell.drawn || cell.fg != fg || cell.bg != bg) {
        if (++wrong <= 5) ADD_FAILURE() << "cell " << c << "," << r << " shows " << cell.fg << "/" << cell.bg << ", not " << fg << "/" << bg;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

int Blocks(const std::string& out) {
  int n = 0;
  for (std::size_t i = out.find("\xe2\x96\x80"); i != std::string::npos; i = out.find("\xe2\x96\x80", i + 3)) ++n;
  return n;
}

struct Terminal {
  int columns, rows;
  bool trueColour;
};

class TerminalPictureDraw : public ::testing::TestWithParam<Terminal> {};

TEST_P(TerminalPictureDraw, SendsThePictureThenOnlyWhatChanges) {
  const Terminal t = GetParam();
  std::mt19937 random(7);
  TerminalPicture picture(t.trueColour ? TerminalPicture::Colours::kTrue : TerminalPicture::Colours::k256);
  picture.Resize(t.columns, t.rows, 0, 0);
  const CellLayout layout = picture.Layout();
  Screen screen(t.columns, t.rows);

  DacLevels levels = RandomLevels(random);
  std::vector<std::uint8_t> pixels(64000);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 8);  // few colours: neighbours often agree
  picture.SetLevels(levels);
  std::string out;
  picture.Draw(pixels.data(), out);
  screen.Apply(out);
  ExpectShows(screen, layout, pixels, levels, t.trueColour);

  // Nothing changed: nothing sent.
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_EQ(out, "");

  // A block of pixels changes: no more cells than it covers are sent.
  for (int y = 50; y < 90; ++y) {
    for (int x = 100; x < 140; ++x) pixels[y * 320 + x] = static_cast<std::uint8_t>(8 + random() % 8);
  }
  const int across = 40 * layout.width / 320 + 2, down = 40 * layout.height / 200 / 2 + 2;
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_GT(Blocks(out), 0);
  EXPECT_LE(Blocks(out), across * down);
  screen.Apply(out);
  ExpectShows(screen, layout, pixels, levels, t.trueColour);

  // New colours for entries on screen: those cells again; for entries not on
  // screen: nothing.
  for (int c = 0; c < 3; ++c) levels[3 * 20 + c] = static_cast<std::uint8_t>(63 - levels[3 * 20 + c]);
  picture.SetLevels(levels);
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_EQ(out, "");
  levels = RandomLevels(random);
  picture.SetLevels(levels);
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_GT(Blocks(out), 0);
  screen.Apply(out);
  ExpectShows(screen, layout, pixels, levels, t.trueColour);

  // After Forget the screen is cleared and drawn in full.
  picture.Forget();
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_EQ(Blocks(out), layout.width * ((layout.height + 1) / 2));
  screen.Apply(out);
  ExpectShows(screen, layout, pixels, levels, t.trueColour);
}

std::string TerminalName(const ::testing::TestParamInfo<Terminal>& info) {
  return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows) +
         (info.param.trueColour ? "_truecolour" : "_256colours");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalPictureDraw,
                         ::testing::Values(Terminal{80, 30, true}, Terminal{80, 30, false}, Terminal{80, 24, true},
                                           Terminal{81, 40, false}, Terminal{200, 60, true}, Terminal{400, 120, false}),
                         TerminalName);

}  // namespace
