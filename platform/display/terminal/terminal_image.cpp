#include "platform/display/terminal/terminal_image.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/capture/changed_rect.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/picture/colour.hpp"

namespace platform {
namespace {

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void MoveTo(int row, int column, std::string& out) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
}

// kitty's payload: base64 in pieces of at most 4096 bytes, each its own escape code.
constexpr std::size_t kChunk = 4096;
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(const std::uint8_t* data, std::size_t size, std::string& out) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned v = unsigned{data[i]} << 16 | unsigned{data[i + 1]} << 8 | data[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[v >> 12 & 63];
    out += kBase64[v >> 6 & 63];
    out += kBase64[v & 63];
  }
  if (i < size) {
    const unsigned v = unsigned{data[i]} << 16 | (i + 1 < size ? unsigned{data[i + 1]} << 8 : 0u);
    out += kBase64[v >> 18];
    out += kBase64[v >> 12 & 63];
    out += i + 1 < size ? kBase64[v >> 6 & 63] : '=';
    out += '=';
  }
}

// A run of `count` sixels `c`: "!N" and the sixel once it saves bytes.
void AppendRun(char c, int count, std::string& out) {
  if (count > 3) {
    out += '!';
    AppendNumber(out, count);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

}  // namespace

PictureKind TerminalPictureKind(const PictureSetting* setting) {
  if (setting) return setting->kind;
  const auto set = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  const char* term = std::getenv("TERM");
  const std::string_view name = term ? term : "";
  // tmux and screen pass no image through to the terminal around them, and
  // the Linux console shows none.
  if (set("TMUX") || set("STY") || name.starts_with("tmux") || name.starts_with("screen") ||
      name.starts_with("linux")) {
    return PictureKind::kBlocks;
  }
  return PictureKind::kAuto;
}

TerminalImage::TerminalImage(PictureKind kind) : kind_(kind) {}

void TerminalImage::Resize(int columns, int rows, int xPixels, int yPixels) {
  cleared_ = false;
  area_ = {};
  factors_ = {};
  if (columns <= 0 || rows <= 0 || xPixels < columns || yPixels < rows) return;
  cellWidth_ = xPixels / columns;
  cellHeight_ = yPixels / rows;
  const int width = columns * cellWidth_, height = rows * cellHeight_;
  if (kind_ == PictureKind::kKitty) {
    area_ = PictureArea(width, height);
    scaler_.Fit(area_.w, area_.h);
    scaled_.assign(static_cast<std::size_t>(area_.w) * area_.h, 0);
    rgb_.resize(scaled_.size() * 3);
    // The cell of its top left corner; its offset inside that cell goes with the image.
    column_ = area_.x / cellWidth_;
    row_ = area_.y / cellHeight_;
    return;
  }
  // Sixel: clear of the bottom row, where the image's last band would scroll
  // the screen; its top left at a cell's.
  factors_ = IntegerFactors(width, height - cellHeight_);
  if (factors_.x == 0) return;
  const int w = kScreenWidth * factors_.x, h = kScreenHeight * factors_.y;
  column_ = (width - w) / 2 / cellWidth_;
  row_ = (height - cellHeight_ - h) / 2 / cellHeight_;
  area_ = {column_ * cellWidth_, row_ * cellHeight_, w, h};
  bits_.assign(256 * kScreenWidth, 0);
  last_.fill(-1);
}

void TerminalImage::SetLevels(const DacLevels& levels) {
  if (kind_ == PictureKind::kKitty) {
    // Bytes red, green, blue in memory, whatever the fourth.
    scaler_.SetColours(ColourTable<std::uint32_t>(levels, [](Rgb c) {
      return std::uint32_t{c.red} | std::uint32_t{c.green} << 8 | std::uint32_t{c.blue} << 16;
    }));
    return;
  }
  newLevels_ = true;
  for (int i = 0; i < 256; ++i) {
    const Rgb c = HostColour(levels, i);
    percent_[3 * i] = static_cast<std::uint8_t>((c.red * 100 + 127) / 255);
    percent_[3 * i + 1] = static_cast<std::uint8_t>((c.green * 100 + 127) / 255);
    percent_[3 * i + 2] = static_cast<std::uint8_t>((c.blue * 100 + 127) / 255);
  }
}

void TerminalImage::Draw(const std::uint8_t* pixels, std::string& out) {
  if (!Fits()) return;
  const bool fresh = !cleared_;
  if (fresh) {
    // Black around the picture, as the window's; the colour stays for
    // whatever clears the screen after.
    out += "\x1b[0;40m\x1b[2J";
    cleared_ = true;
    shown_.clear();
  }
  if (kind_ == PictureKind::kKitty) {
    DrawKitty(pixels, fresh, out);
  } else {
    DrawSixel(pixels, out);
  }
}

// One image, id 1, placement 1: sent whole, it replaces the one before, and
// the terminal holds only it. Under the text (z=-1), so that the bottom
// line's note shows over it. Where only part of the picture changed, and
// it fits in one escape code, that rectangle is written into the image (its
// root frame) in place: kitty 0.26 takes an edit sent in pieces for a new
// image.
void TerminalImage::DrawKitty(const std::uint8_t* pixels, bool whole, std::string& out) {
  const ScalerRect drawn = scaler_.Draw(pixels, whole, scaled_.data(), static_cast<std::ptrdiff_t>(area_.w) * 4);
  if (drawn.h == 0) return;
  // A part of more than a quarter is seldom one escape code's worth.
  if (!whole && 4 * drawn.w * drawn.h <= area_.w * area_.h && EditKitty(drawn, out)) return;
  AppendKitty({0, 0, area_.w, area_.h}, true, out);
}

bool TerminalImage::EditKitty(const ScalerRect& part, std::string& out) {
  std::string edit;
  AppendKitty(part, false, edit);
  if (edit.find("m=1;") != std::string::npos) return false;  // more than one piece
  out += edit;
  return true;
}

void TerminalImage::AppendKitty(const ScalerRect& part, bool all, std::string& out) {
  std::uint8_t* rgb = rgb_.data();
  for (int y = part.y; y < part.y + part.h; ++y) {
    const std::uint32_t* row = &scaled_[static_cast<std::size_t>(y) * area_.w + part.x];
    for (int x = 0; x < part.w; ++x) {
      *rgb++ = static_cast<std::uint8_t>(row[x]);
      *rgb++ = static_cast<std::uint8_t>(row[x] >> 8);
      *rgb++ = static_cast<std::uint8_t>(row[x] >> 16);
    }
  }
  const auto size = static_cast<uLong>(rgb - rgb_.data());
  uLongf packedSize = compressBound(size);
  packed_.resize(packedSize);
  if (compress2(packed_.data(), &packedSize, rgb_.data(), size, Z_BEST_SPEED) != Z_OK) return;
  std::string payload;
  payload.reserve((packedSize + 2) / 3 * 4);
  AppendBase64(packed_.data(), packedSize, payload);
  if (all) MoveTo(row_, column_, out);
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kChunk) {
    const bool more = at + kChunk < payload.size();
    out += "\x1b_G";
    if (at == 0 && all) {
      out += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,z=-1,s=";
      AppendNumber(out, area_.w);
      out += ",v=";
      AppendNumber(out, area_.h);
      out += ",X=";
      AppendNumber(out, area_.x - column_ * cellWidth_);
      out += ",Y=";
      AppendNumber(out, area_.y - row_ * cellHeight_);
      out += ',';
    } else if (at == 0) {
      out += "a=f,r=1,i=1,f=24,o=z,q=2,x=";
      AppendNumber(out, part.x);
      out += ",y=";
      AppendNumber(out, part.y);
      out += ",s=";
      AppendNumber(out, part.w);
      out += ",v=";
      AppendNumber(out, part.h);
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, kChunk);
    out += "\x1b\\";
  }
}

// After the first picture, and while the colours stay, only the cells
// that hold the pixels that changed: an image drawn over part of the last
// one replaces just those pixels.
void TerminalImage::DrawSixel(const std::uint8_t* pixels, std::string& out) {
  const int width = kScreenWidth * factors_.x, height = kScreenHeight * factors_.y;
  Rect rect{0, 0, kScreenWidth, kScreenHeight};
  if (!newLevels_ && !shown_.empty()) {
    rect = ChangedRect(pixels, shown_.data());
    if (rect.width == 0) return;
  }
  shown_.assign(pixels, pixels + kScreenPixels);
  newLevels_ = false;
  // Out to whole cells: the image starts at a cell's corner, and what it
  // covers of the cells it ends in is drawn again as it is.
  const int x0 = rect.left * factors_.x / cellWidth_ * cellWidth_;
  const int y0 = rect.top * factors_.y / cellHeight_ * cellHeight_;
  const int x1 = std::min(width, ((rect.left + rect.width) * factors_.x + cellWidth_ - 1) / cellWidth_ * cellWidth_);
  const int y1 = std::min(height, ((rect.top + rect.height) * factors_.y + cellHeight_ - 1) / cellHeight_ * cellHeight_);
  SixelPart(pixels, x0, x1, y0, y1, out);
}

// Each band of six rows: for each colour in it, "#N", its sixels from the
// part's first column to its last for that colour, and "$" back to the
// band's start; "-" to the next band. The registers are given in percent,
// and only those the part uses.
void TerminalImage::SixelPart(const std::uint8_t* pixels, int x0, int x1, int y0, int y1, std::string& out) {
  const int fx = factors_.x, fy = factors_.y;
  const int first = x0 / fx, last = (x1 - 1) / fx;  // the source columns
  // How many image columns source column x has in the part.
  const auto columns = [&](int x) { return std::min(x1, (x + 1) * fx) - std::max(x0, x * fx); };
  MoveTo(row_ + y0 / cellHeight_, column_ + x0 / cellWidth_, out);
  out += "\x1bP0;1q\"1;1;";
  AppendNumber(out, x1 - x0);
  out += ';';
  AppendNumber(out, y1 - y0);
  std::array<bool, 256> used{};
  for (int y = y0 / fy; y <= (y1 - 1) / fy; ++y) {
    for (int x = first; x <= last; ++x) used[pixels[y * kScreenWidth + x]] = true;
  }
  for (int c = 0; c < 256; ++c) {
    if (!used[c]) continue;
    out += '#';
    AppendNumber(out, c);
    out += ";2;";
    AppendNumber(out, percent_[3 * c]);
    out += ';';
    AppendNumber(out, percent_[3 * c + 1]);
    out += ';';
    AppendNumber(out, percent_[3 * c + 2]);
  }
  std::vector<int> colours;
  colours.reserve(256);
  for (int top = y0; top < y1; top += 6) {
    colours.clear();
    for (int r = 0; r < 6 && top + r < y1; ++r) {
      const std::uint8_t* row = pixels + (top + r) / fy * kScreenWidth;
      const auto bit = static_cast<std::uint8_t>(1 << r);
      for (int x = first; x <= last; ++x) {
        const int c = row[x];
        if (last_[c] < 0) colours.push_back(c);
        last_[c] = static_cast<std::int16_t>(std::max<int>(last_[c], x));
        bits_[c * kScreenWidth + x] |= bit;
      }
    }
    for (std::size_t k = 0; k < colours.size(); ++k) {
      const int c = colours[k];
      if (k) out += '$';
      out += '#';
      AppendNumber(out, c);
      std::uint8_t* bits = &bits_[c * kScreenWidth];
      char run = 0;
      int count = 0;
      for (int x = first; x <= last_[c]; ++x) {
        const char sixel = static_cast<char>('?' + bits[x]);
        bits[x] = 0;
        if (sixel != run) {
          AppendRun(run, count, out);
          run = sixel;
          count = 0;
        }
        count += x == first || x == last ? columns(x) : fx;
      }
      AppendRun(run, count, out);
      last_[c] = -1;
    }
    out += '-';
  }
  out += "\x1b\\";
}

}  // namespace platform
