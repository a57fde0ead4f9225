// The terminal picture: where it goes, its colours, and that what it sends
// turns a screen into the picture, however many times, sending only changes.
#include "platform/display/terminal/terminal_picture.hpp"
#include "platform/hardware/screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "box_average.hpp"
#include "dac_level.hpp"
#include "terminal_screen.hpp"

namespace {

using platform::CellLayout;
using platform::DacLevels;
using platform::FitPicture;
using platform::kScreenHeight;
using platform::kScreenPixels;
using platform::kScreenWidth;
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

TEST(TerminalPictureColours, NearestXtermColourIsAsNearAsAnyFrom16Up) {
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    const int r = random() % 256, g = random() % 256, b = random() % 256;
    const int got = NearestXterm256(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
    ASSERT_GE(got, 16);
    ASSERT_LE(got, 255);
    ASSERT_TRUE(IsNearestXterm(got, {r, g, b})) << r << "," << g << "," << b << " gave " << got;
  }
}

TEST(TerminalPictureColours, ExactColoursMapToThemselves) {
  for (int c = 16; c < 256; ++c) {
    const auto rgb = Xterm(c);
    const int got = NearestXterm256(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                                    static_cast<std::uint8_t>(rgb[2]));
    EXPECT_EQ(Xterm(got), rgb) << c << " gave " << got;
  }
}

DacLevels RandomLevels(std::mt19937& random) {
  DacLevels levels{};
  for (auto& v : levels) v = static_cast<std::uint8_t>(random() % 64);
  return levels;
}

std::uint32_t Rgb(const DacLevels& levels, int index) {
  const auto eight = [&](int c) { return std::uint32_t{EightBitLevel(levels[3 * index + c])}; };
  return eight(0) << 16 | eight(1) << 8 | eight(2);
}

std::array<std::uint32_t, 256> Palette(const DacLevels& levels) {
  std::array<std::uint32_t, 256> rgb{};
  for (int i = 0; i < 256; ++i) rgb[i] = Rgb(levels, i);
  return rgb;
}

// The sample (sx, sy) of a width x height grid over the picture.
std::uint32_t BoxAverage(const std::vector<std::uint8_t>& pixels, const DacLevels& levels, int width, int height,
                         int sx, int sy) {
  return ::BoxAverage(pixels.data(), Palette(levels), width, height, sx, sy);
}

std::uint32_t AsShown(std::uint32_t rgb, bool trueColour) {
  return trueColour ? rgb : static_cast<std::uint32_t>(NearestXterm256(rgb >> 16, (rgb >> 8) & 255, rgb & 255));
}

TerminalColour Sent(std::uint32_t shown, bool trueColour) {
  return trueColour ? TerminalColour::Rgb(shown) : TerminalColour::Indexed(static_cast<int>(shown));
}

// Every cell of the layout shows the average of the pixels under each of its
// two samples in an upper half block, and every cell outside it was never
// drawn; nothing was sent that the screen did not know.
void ExpectShows(const TerminalScreen& screen, const CellLayout& layout, const std::vector<std::uint8_t>& pixels,
                 const DacLevels& levels, bool trueColour) {
  EXPECT_EQ(screen.Faults(), 0) << screen.FirstFault();
  const std::uint32_t black = trueColour ? 0 : 16;
  int wrong = 0;
  for (int r = 0; r < screen.Rows(); ++r) {
    for (int c = 0; c < screen.Columns(); ++c) {
      const TerminalScreen::Cell& cell = screen.At(c, r);
      const int sx = c - layout.column, sy = 2 * (r - layout.row);
      const bool inside = sx >= 0 && sx < layout.width && sy >= 0 && sy < layout.height;
      if (!inside) {
        if (cell.glyph != 0) ++wrong;
        continue;
      }
      const TerminalColour fg = Sent(AsShown(BoxAverage(pixels, levels, layout.width, layout.height, sx, sy), trueColour), trueColour);
      const TerminalColour bg = Sent(sy + 1 < layout.height
                                         ? AsShown(BoxAverage(pixels, levels, layout.width, layout.height, sx, sy + 1), trueColour)
                                         : black,
                                     trueColour);
      if (cell.glyph != kUpperHalf || cell.fg != fg || cell.bg != bg) {
        if (++wrong <= 5) {
          ADD_FAILURE() << "cell " << c << "," << r << " shows " << Describe(cell.fg) << "/" << Describe(cell.bg)
                        << (cell.glyph == kUpperHalf ? "" : " in another glyph") << ", not " << Describe(fg) << "/"
                        << Describe(bg);
        }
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
  TerminalScreen screen(t.columns, t.rows);

  DacLevels levels = RandomLevels(random);
  std::fill_n(levels.begin(), 3, 0);  // colour 0 black, mixed in as light
  std::vector<std::uint8_t> pixels(kScreenPixels);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 8);  // few colours: neighbours often agree
  picture.SetLevels(levels);
  std::string out;
  picture.Draw(pixels.data(), out);
  screen.Feed(out);
  ExpectShows(screen, layout, pixels, levels, t.trueColour);

  // Nothing changed: nothing sent.
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_EQ(out, "");

  // A block of pixels changes: no more cells than it covers are sent.
  for (int y = 50; y < 90; ++y) {
    for (int x = 100; x < 140; ++x) pixels[y * kScreenWidth + x] = static_cast<std::uint8_t>(8 + random() % 8);
  }
  const int across = 40 * layout.width / kScreenWidth + 2, down = 40 * layout.height / 200 / 2 + 2;
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_GT(Blocks(out), 0);
  EXPECT_LE(Blocks(out), across * down);
  screen.Feed(out);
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
  screen.Feed(out);
  ExpectShows(screen, layout, pixels, levels, t.trueColour);

  // After Forget the screen is cleared and drawn in full.
  picture.Forget();
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_EQ(Blocks(out), layout.width * ((layout.height + 1) / 2));
  screen.Feed(out);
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

// The box weights: each sample's add up to the pixels it covers (`source`
// in 1/destination of a pixel), each pixel's over the samples to the whole
// pixel, the spans follow on from each other, and each weight is the
// overlap of the sample with its pixel.
struct BoxCase {
  int destination, source;
};
const BoxCase kBoxes[] = {{64, 320}, {80, 320}, {77, 320}, {48, 200}, {61, 200}, {1, 320},
                          {319, 320}, {320, 320}, {500, 320}, {375, 200}, {3, 7}};

TEST(TerminalPictureBox, WeightsAddUpToThePixelsEachSampleCovers) {
  for (const BoxCase& b : kBoxes) {
    const std::vector<platform::BoxSpan> map = platform::BoxMap(b.destination, b.source);
    ASSERT_EQ(map.size(), static_cast<std::size_t>(b.destination));
    std::vector<long long> perPixel(b.source, 0);
    int nextFirst = 0;
    for (int d = 0; d < b.destination; ++d) {
      const platform::BoxSpan& span = map[d];
      // Where sample d begins, in pixels: d * source / destination.
      const double begin = static_cast<double>(d) * b.source / b.destination;
      const double end = static_cast<double>(d + 1) * b.source / b.destination;
      EXPECT_EQ(span.first, static_cast<int>(std::floor(begin))) << b.destination << "/" << b.source << " sample " << d;
      EXPECT_TRUE(span.first == nextFirst || span.first == nextFirst - 1) << b.destination << "/" << b.source << " sample " << d;
      long long sum = 0;
      for (std::size_t k = 0; k < span.weights.size(); ++k) {
        const int x = span.first + static_cast<int>(k);
        ASSERT_LT(x, b.source);
        const double covered = std::min(end, x + 1.0) - std::max(begin, static_cast<double>(x));
        EXPECT_NEAR(span.weights[k], covered * b.destination, 1e-6) << b.destination << "/" << b.source << " sample " << d;
        EXPECT_GT(span.weights[k], 0);
        sum += span.weights[k];
        perPixel[x] += span.weights[k];
      }
      EXPECT_EQ(sum, b.source) << b.destination << "/" << b.source << " sample " << d;
      nextFirst = span.first + static_cast<int>(span.weights.size());
    }
    EXPECT_EQ(nextFirst, b.source) << b.destination << "/" << b.source;
    for (int x = 0; x < b.source; ++x) EXPECT_EQ(perPixel[x], b.destination) << b.destination << "/" << b.source << " pixel " << x;
  }
}

std::vector<std::uint32_t> Draw(TerminalPicture& picture, const std::vector<std::uint8_t>& pixels) {
  std::string out;
  picture.Draw(pixels.data(), out);
  return picture.Samples();
}

// A flat picture shows its colour exactly in every sample, at every size,
// smaller and larger than the picture, in both kinds of colour.
TEST(TerminalPictureBox, AFlatColourStaysExactlyThatColour) {
  const std::array<std::array<std::uint8_t, 3>, 5> kLevels = {{{63, 63, 63}, {1, 0, 0}, {0, 62, 1}, {17, 33, 49}, {63, 0, 63}}};
  const Terminal kSizes[] = {{80, 24, true}, {40, 12, true}, {81, 40, true}, {200, 60, true}, {500, 200, true}, {7, 3, true}};
  for (const Terminal& t : kSizes) {
    for (const bool trueColour : {true, false}) {
      for (const auto& l : kLevels) {
        DacLevels levels{};
        for (int c = 0; c < 3; ++c) levels[3 * 9 + c] = l[c];
        const std::vector<std::uint8_t> pixels(kScreenPixels, 9);
        TerminalPicture picture(trueColour ? TerminalPicture::Colours::kTrue : TerminalPicture::Colours::k256);
        picture.Resize(t.columns, t.rows, 0, 0);
        picture.SetLevels(levels);
        const std::vector<std::uint32_t> samples = Draw(picture, pixels);
        const CellLayout layout = picture.Layout();
        const std::uint32_t expected = AsShown(Rgb(levels, 9), trueColour);
        for (int i = 0; i < layout.width * layout.height; ++i) {
          ASSERT_EQ(samples[i], expected) << t.columns << "x" << t.rows << " sample " << i;
        }
      }
    }
  }
}

// A line one pixel wide on black, across a grid of samples several pixels
// wide, lights every sample it passes through, by what it covers of it in
// light, and no other. A lone point does the same.
struct LineCase {
  const char* what;
  int columns, rows;
  bool vertical;
  int at;  // the line's pixel column or row
};
const LineCase kLines[] = {
    {"down the middle, 80x24", 80, 24, true, 160},  {"down the first column, 80x24", 80, 24, true, 0},
    {"across, 80x24", 80, 24, false, 101},           {"across the last row, 80x24", 80, 24, false, 199},
    {"across two samples, 80x24", 80, 24, false, 4},
    {"down, 40x12", 40, 12, true, 37},               {"across, 40x12", 40, 12, false, 66},
    {"down, 200x60", 200, 60, true, 319},            {"across, 200x60", 200, 60, false, 150},
};

TEST(TerminalPictureBox, AOnePixelLineStaysVisible) {
  for (const LineCase& l : kLines) {
    DacLevels levels{};
    for (int c = 0; c < 3; ++c) levels[3 * 15 + c] = 63;
    std::vector<std::uint8_t> pixels(kScreenPixels, 0);
    for (int i = 0; i < (l.vertical ? 200 : 320); ++i) pixels[l.vertical ? i * kScreenWidth + l.at : l.at * kScreenWidth + i] = 15;
    TerminalPicture picture(TerminalPicture::Colours::kTrue);
    picture.Resize(l.columns, l.rows, 0, 0);
    picture.SetLevels(levels);
    const std::vector<std::uint32_t> samples = Draw(picture, pixels);
    const CellLayout layout = picture.Layout();
    // The samples that the line's pixels fall in, along the other axis.
    const int across = l.vertical ? layout.width : layout.height, source = l.vertical ? 320 : 200;
    ASSERT_GT(source, across) << l.what << ": not a coarse grid";
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        const int s = l.vertical ? x : y;
        const bool onLine = s * source < (l.at + 1) * across && l.at * across < (s + 1) * source;
        const std::uint32_t v = samples[static_cast<std::size_t>(y) * layout.width + x];
        const int grey = static_cast<int>(v & 255);
        if (onLine) {
          // White, by the share of the sample the line covers (in 1/across
          // of a pixel) as light.
          const int covered = std::min((l.at + 1) * across, (s + 1) * source) - std::max(l.at * across, s * source);
          const double expected = 255.0 * std::pow(static_cast<double>(covered) / source, 1 / 2.2);
          EXPECT_EQ(v, static_cast<std::uint32_t>(grey * 0x010101)) << l.what << ": sample " << x << "," << y;
          EXPECT_GT(grey, 0) << l.what << ": sample " << x << "," << y << " lost the line";
          EXPECT_NEAR(grey, expected, 0.501) << l.what << ": sample " << x << "," << y;
        } else {
          EXPECT_EQ(v, 0u) << l.what << ": sample " << x << "," << y << " away from the line";
        }
      }
    }
  }
}

// One lit pixel on black, as the corner points of a wireframe are: at 80x24
// a sample covers about 17 pixels, and the point still shows at about a
// quarter of its brightness, in its own hue; averaged as values it would be
// under a tenth. In 256 colours it is still not black.
TEST(TerminalPictureBox, ALonePointOnBlackShowsAtItsShareOfLight) {
  DacLevels levels{};
  levels[3 * 7] = 63;
  levels[3 * 7 + 1] = 32;
  std::vector<std::uint8_t> pixels(kScreenPixels, 0);
  pixels[101 * kScreenWidth + 170] = 7;
  for (const bool trueColour : {true, false}) {
    TerminalPicture picture(trueColour ? TerminalPicture::Colours::kTrue : TerminalPicture::Colours::k256);
    picture.Resize(80, 24, 0, 0);
    picture.SetLevels(levels);
    const std::vector<std::uint32_t> samples = Draw(picture, pixels);
    const CellLayout layout = picture.Layout();
    int lit = 0;
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        const std::uint32_t v = samples[static_cast<std::size_t>(y) * layout.width + x];
        const std::uint32_t expected = BoxAverage(pixels, levels, layout.width, layout.height, x, y);
        EXPECT_EQ(v, AsShown(expected, trueColour)) << x << "," << y;
        if (expected == 0) continue;
        ++lit;
        EXPECT_NE(v, AsShown(0, trueColour)) << x << "," << y << " lost the point";
        if (trueColour) {
          EXPECT_GE(v >> 16, 55u) << "red of " << x << "," << y;
          EXPECT_NEAR((v >> 8 & 255) * 2.0, v >> 16, 3.0) << "the point's hue, at " << x << "," << y;
        }
      }
    }
    EXPECT_GE(lit, 1);
    EXPECT_LE(lit, 4);
  }
}

// In 256 colours a sample is the xterm colour nearest to its average, not
// the average of the nearest colours: a fine checker of white and dark grey
// is a middle grey.
TEST(TerminalPictureBox, TheNearestXtermColourIsOfTheAverage) {
  DacLevels levels{};
  for (int c = 0; c < 3; ++c) levels[3 * 0 + c] = 16;
  for (int c = 0; c < 3; ++c) levels[3 * 1 + c] = 63;
  std::vector<std::uint8_t> pixels(kScreenPixels);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) pixels[y * kScreenWidth + x] = static_cast<std::uint8_t>((x + y) % 2);
  }
  TerminalPicture picture(TerminalPicture::Colours::k256);
  picture.Resize(80, 24, 0, 0);
  picture.SetLevels(levels);
  const std::vector<std::uint32_t> samples = Draw(picture, pixels);
  const CellLayout layout = picture.Layout();
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      const std::uint32_t average = BoxAverage(pixels, levels, layout.width, layout.height, x, y);
      ASSERT_GT(average & 255, 140u);
      ASSERT_LT(average & 255, 180u);
      ASSERT_EQ(samples[static_cast<std::size_t>(y) * layout.width + x], AsShown(average, false)) << x << "," << y;
    }
  }
}

// Told that the terminal shows 24-bit colour after all, the picture starts
// afresh in it.
TEST(TerminalPictureColours, AnotherKindOfColourRedrawsEverything) {
  std::mt19937 random(11);
  const DacLevels levels = RandomLevels(random);
  std::vector<std::uint8_t> pixels(kScreenPixels);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 16);
  TerminalPicture picture(TerminalPicture::Colours::k256);
  picture.Resize(80, 30, 0, 0);
  picture.SetLevels(levels);
  TerminalScreen screen(80, 30);
  std::string out;
  picture.Draw(pixels.data(), out);
  screen.Feed(out);
  ExpectShows(screen, picture.Layout(), pixels, levels, false);
  picture.UseColours(TerminalPicture::Colours::kTrue);
  picture.SetLevels(levels);
  out.clear();
  picture.Draw(pixels.data(), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_EQ(out.find("38;5;"), std::string::npos);
  screen.Feed(out);
  ExpectShows(screen, picture.Layout(), pixels, levels, true);
}

// The pace: refreshes 70 times a second, a little early or late, give 35
// pictures a second, never two closer than the gap, and one refresh late
// never holds a picture back by more than a refresh.
TEST(TerminalPicturePace, EverySecondRefreshAt70AndJitter) {
  struct PaceCase {
    int jitterMs;
    double hz;
    double lowest, highest;  // pictures a second
  };
  const PaceCase kPaces[] = {{0, 70.086, 34.5, 35.5}, {2, 70.086, 34.0, 36.0}, {3, 70.086, 33.0, 36.0},
                             {0, 60.0, 29.5, 30.5}, {0, 30.0, 29.5, 30.5}, {0, 200.0, 38.0, 40.5}};
  for (const PaceCase& c : kPaces) {
    std::mt19937 random(3);
    platform::PicturePace pace(25);
    int pictures = 0;
    std::int64_t last = -1000, longest = 0, shortest = 1000;
    const int refreshes = static_cast<int>(c.hz * 20);
    for (int i = 0; i < refreshes; ++i) {
      const int jitter = c.jitterMs ? static_cast<int>(random() % (2 * c.jitterMs + 1)) - c.jitterMs : 0;
      const std::int64_t now = static_cast<std::int64_t>(std::floor(i * 1000.0 / c.hz)) + 1000 + jitter;
      if (!pace.Due(now)) continue;
      pace.Drawn(now);
      if (pictures++ > 0) {
        longest = std::max(longest, now - last);
        shortest = std::min(shortest, now - last);
      }
      last = now;
    }
    const double perSecond = pictures / 20.0;
    EXPECT_GE(perSecond, c.lowest) << c.hz << " Hz, jitter " << c.jitterMs;
    EXPECT_LE(perSecond, c.highest) << c.hz << " Hz, jitter " << c.jitterMs;
    EXPECT_GE(shortest, 25) << c.hz << " Hz, jitter " << c.jitterMs;
    EXPECT_LE(longest, 25 + 1000.0 / c.hz + 2 * c.jitterMs + 1) << c.hz << " Hz, jitter " << c.jitterMs;
  }
}

}  // namespace
