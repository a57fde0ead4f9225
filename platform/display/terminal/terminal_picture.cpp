#include "platform/display/terminal/terminal_picture.hpp"

#include <algorithm>
#include <cmath>

#include "platform/hardware/screen.hpp"
#include "platform/picture/colour.hpp"

namespace platform {
namespace {

constexpr std::uint32_t kWhole = kScreenWidth * kScreenHeight;  // what a sample's weights add up to
constexpr int kLaneBits = 17;
constexpr std::uint64_t kLaneMask = (std::uint64_t{1} << kLaneBits) - 1;
constexpr double kMonitorGamma = 2.2;
constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

void AppendNumber(std::string& out, unsigned n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (count) out.push_back(digits[--count]);
}

// The levels of the xterm 6x6x6 colour cube, and which of them is nearest to v.
constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};

int NearestCubeStep(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCube[i] - v) < std::abs(kCube[best] - v)) best = i;
  }
  return best;
}

int Square(int v) { return v * v; }

}  // namespace

CellLayout FitPicture(int columns, int rows, int xPixels, int yPixels) {
  CellLayout layout;
  if (columns <= 0 || rows <= 0) return layout;
  // Height over width of one cell; a sample is half of it high.
  double cellShape = 2.0;
  if (xPixels > 0 && yPixels > 0) {
    cellShape = (static_cast<double>(yPixels) / rows) / (static_cast<double>(xPixels) / columns);
    cellShape = std::clamp(cellShape, 1.0, 4.0);
  }
  const double samplesDownPerAcross = 0.75 / (cellShape / 2);  // 4:3 in samples
  int width = columns;
  int height = static_cast<int>(std::lround(width * samplesDownPerAcross));
  if (height > 2 * rows) {
    height = 2 * rows;
    width = std::min(columns, static_cast<int>(std::lround(height / samplesDownPerAcross)));
  }
  layout.width = std::max(width, 1);
  layout.height = std::max(height, 1);
  layout.column = (columns - layout.width) / 2;
  layout.row = (rows - (layout.height + 1) / 2) / 2;
  return layout;
}

int NearestXterm256(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The cube's nearest point is the nearest step in each channel; the grey
  // ramp's (8, 18, ... 238) is the one nearest to the mean.
  const int cr = NearestCubeStep(r), cg = NearestCubeStep(g), cb = NearestCubeStep(b);
  const int cubeDistance = Square(kCube[cr] - r) + Square(kCube[cg] - g) + Square(kCube[cb] - b);
  const int sum = r + g + b;
  const int grey = sum < 9 ? 0 : std::min((sum - 9) / 30, 23);  // the level nearest to sum / 3
  const int level = 8 + 10 * grey;
  const int greyDistance = Square(level - r) + Square(level - g) + Square(level - b);
  return greyDistance < cubeDistance ? 232 + grey : 16 + 36 * cr + 6 * cg + cb;
}

void TerminalPicture::Resize(int columns, int rows, int xPixels, int yPixels) {
  columns_ = columns;
  rows_ = rows;
  layout_ = FitPicture(columns, rows, xPixels, yPixels);
  const int width = layout_.width;
  columnFirst_.clear();
  columnAt_.assign(1, 0);
  columnWeight_.clear();
  for (const BoxSpan& span : BoxMap(width, kScreenWidth)) {
    columnFirst_.push_back(span.first);
    columnWeight_.insert(columnWeight_.end(), span.weights.begin(), span.weights.end());
    columnAt_.push_back(static_cast<int>(columnWeight_.size()));
  }
  rowSpans_ = BoxMap(layout_.height, kScreenHeight);
  rowSums_.assign(static_cast<std::size_t>(kScreenHeight) * width, 0);
  for (auto& sum : sum_) sum.assign(width, 0);
  const int cellRows = (layout_.height + 1) / 2;
  samples_.assign(static_cast<std::size_t>(2 * cellRows) * width, 0);
  shown_.assign(static_cast<std::size_t>(cellRows) * width, kUnknown);
  cleared_ = false;
}

void TerminalPicture::UseColours(Colours colours) {
  colours_ = colours;
  cleared_ = false;
}

void TerminalPicture::SetLevels(const DacLevels& levels) {
  lanes_ = ColourTable<std::uint64_t>(levels, [](Rgb c) {
    const bool black = c.red == 0 && c.green == 0 && c.blue == 0;
    return std::uint64_t{c.red} | std::uint64_t{c.green} << kLaneBits | std::uint64_t{c.blue} << 2 * kLaneBits |
           std::uint64_t{black} << 3 * kLaneBits;
  });
}

// The box filter, across then down. Every sample's weights add up to 320 x
// 200, whatever the size: a flat area comes out exactly its colour.
// Colours are averaged as their sRGB values, which on a filled picture
// measures closest; black is mixed in as light instead (the monitor gives
// none there), so that a lone point or a thin line on a black ground keeps
// the brightness it has on the monitor rather than fading to nothing.
void TerminalPicture::Average(const std::uint8_t* pixels) {
  const int width = layout_.width;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* row = pixels + y * kScreenWidth;
    std::uint64_t* out = &rowSums_[static_cast<std::size_t>(y) * width];
    for (int c = 0; c < width; ++c) {
      const std::uint8_t* p = row + columnFirst_[c];
      const int* weight = &columnWeight_[columnAt_[c]];
      const int count = columnAt_[c + 1] - columnAt_[c];
      std::uint64_t sum = 0;
      for (int k = 0; k < count; ++k) sum += lanes_[p[k]] * static_cast<std::uint64_t>(weight[k]);
      out[c] = sum;
    }
  }
  const bool trueColour = colours_ == Colours::kTrue;
  std::uint32_t* red = sum_[0].data();
  std::uint32_t* green = sum_[1].data();
  std::uint32_t* blue = sum_[2].data();
  std::uint32_t* dark = sum_[3].data();
  for (int r = 0; r < layout_.height; ++r) {
    std::fill_n(red, width, 0);
    std::fill_n(green, width, 0);
    std::fill_n(blue, width, 0);
    std::fill_n(dark, width, 0);
    const BoxSpan& span = rowSpans_[r];
    for (std::size_t k = 0; k < span.weights.size(); ++k) {
      const std::uint64_t* in = &rowSums_[static_cast<std::size_t>(span.first + k) * width];
      const auto weight = static_cast<std::uint32_t>(span.weights[k]);
      for (int c = 0; c < width; ++c) {
        const std::uint64_t v = in[c];
        red[c] += static_cast<std::uint32_t>(v & kLaneMask) * weight;
        green[c] += static_cast<std::uint32_t>(v >> kLaneBits & kLaneMask) * weight;
        blue[c] += static_cast<std::uint32_t>(v >> 2 * kLaneBits & kLaneMask) * weight;
        dark[c] += static_cast<std::uint32_t>(v >> 3 * kLaneBits) * weight;
      }
    }
    std::uint32_t* out = &samples_[static_cast<std::size_t>(r) * width];
    for (int c = 0; c < width; ++c) {
      std::uint32_t R = (red[c] + kWhole / 2) / kWhole, G = (green[c] + kWhole / 2) / kWhole,
                    B = (blue[c] + kWhole / 2) / kWhole;
      if (dark[c] != 0 && dark[c] != kWhole) {
        // The lit pixels' own average, times their share of the sample in
        // light: (share)^(1 / gamma) in values.
        const double lift = std::pow(static_cast<double>(kWhole) / (kWhole - dark[c]), 1 - 1 / kMonitorGamma);
        const auto lifted = [&](std::uint32_t sum) {
          return static_cast<std::uint32_t>(std::min(255.0, std::floor(sum * lift / kWhole + 0.5)));
        };
        R = lifted(red[c]);
        G = lifted(green[c]);
        B = lifted(blue[c]);
      }
      out[c] = trueColour ? R << 16 | G << 8 | B
                          : static_cast<std::uint32_t>(NearestXterm256(static_cast<std::uint8_t>(R),
                                                                       static_cast<std::uint8_t>(G),
                                                                       static_cast<std::uint8_t>(B)));
    }
  }
  // Below an odd height: black.
  std::fill(samples_.begin() + static_cast<std::ptrdiff_t>(layout_.height) * width, samples_.end(),
            trueColour ? 0u : 16u);
}

void TerminalPicture::Clear(std::string& out) {
  out += "\x1b[0m\x1b[2J";
  fgKnown_ = bgKnown_ = false;
  cursorRow_ = cursorColumn_ = -1;
  std::fill(shown_.begin(), shown_.end(), kUnknown);
  cleared_ = true;
}

void TerminalPicture::MoveTo(int row, int column, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out += "\x1b[";
  if (row == cursorRow_ && column > cursorColumn_) {
    AppendNumber(out, column - cursorColumn_);
    out += 'C';
  } else {
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalPicture::SetColours(std::uint32_t fg, std::uint32_t bg, std::string& out) {
  const bool newFg = !fgKnown_ || fg != fg_, newBg = !bgKnown_ || bg != bg_;
  if (!newFg && !newBg) return;
  out += "\x1b[";
  const auto colour = [&](int base, std::uint32_t c) {
    AppendNumber(out, base);
    if (colours_ == Colours::kTrue) {
      out += ";2;";
      AppendNumber(out, c >> 16);
      out += ';';
      AppendNumber(out, (c >> 8) & 255);
      out += ';';
      AppendNumber(out, c & 255);
    } else {
      out += ";5;";
      AppendNumber(out, c);
    }
  };
  if (newFg) colour(38, fg);
  if (newFg && newBg) out += ';';
  if (newBg) colour(48, bg);
  out += 'm';
  fg_ = fg;
  bg_ = bg;
  fgKnown_ = bgKnown_ = true;
}

void TerminalPicture::Draw(const std::uint8_t* pixels, std::string& out) {
  if (!cleared_) Clear(out);
  Average(pixels);
  const int width = layout_.width;
  const int cellRows = (layout_.height + 1) / 2;
  for (int r = 0; r < cellRows; ++r) {
    const std::uint32_t* upper = &samples_[static_cast<std::size_t>(2 * r) * width];
    const std::uint32_t* lower = upper + width;
    std::uint64_t* shown = &shown_[static_cast<std::size_t>(r) * width];
    for (int c = 0; c < width; ++c) {
      const std::uint32_t fg = upper[c], bg = lower[c];
      const std::uint64_t cell = std::uint64_t{fg} << 32 | bg;
      if (shown[c] == cell) continue;
      shown[c] = cell;
      MoveTo(layout_.row + r, layout_.column + c, out);
      SetColours(fg, bg, out);
      out += "\xe2\x96\x80";  // U+2580 upper half block
      // At the last column the cursor stays put until the next character.
      if (++cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;
    }
  }
}

}  // namespace platform
