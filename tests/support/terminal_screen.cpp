/*
 * Models enough of a terminal to check what a program wrote to it. Feed splits bytes into
 * characters and escape sequences; Put stores a character with the current colours, Csi moves the
 * cursor or clears the cells, and Sgr changes those colours. Input outside the model goes to
 * Fault, which records it and lets parsing go on. Xterm and IsNearestXterm stand apart from the
 * screen and judge palette choices.
 */
#include "terminal_screen.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>

// Indexes 16 to 231 are a cube, 36 * red + 6 * green + blue: 208 leaves 192, so levels 5, 2 and 0,
// which is {255, 135, 0}. The greys from 232 run from 8 to 238.
std::array<int, 3> Xterm(int index) {
  static constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};
  if (index < 16 || index > 255) throw std::out_of_range("no xterm colour " + std::to_string(index) + " of our own");
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  const int n = index - 16;
  return {kCube[n / 36], kCube[n / 6 % 6], kCube[n % 6]};
}

namespace {

int Distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

}  // namespace

bool IsNearestXterm(int index, const std::array<int, 3>& rgb) {
  if (index < 16 || index > 255) return false;
  int best = INT_MAX;
  for (int c = 16; c < 256; ++c) best = std::min(best, Distance(Xterm(c), rgb));
  // Ties pass: {4, 4, 4} lies as near to 16, black, as to 232, {8, 8, 8}, and either is accepted.
  return Distance(Xterm(index), rgb) == best;
}

std::string Describe(const TerminalColour& colour) {
  char text[16];
  switch (colour.kind) {
    case TerminalColour::Kind::kIndexed: std::snprintf(text, sizeof text, "xterm %u", colour.value); return text;
    case TerminalColour::Kind::kRgb: std::snprintf(text, sizeof text, "#%06X", colour.value); return text;
    case TerminalColour::Kind::kDefault: break;
  }
  return "default";
}

TerminalScreen::TerminalScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns) * rows) {}

void TerminalScreen::Home() {
  row_ = column_ = 0;
  wrapPending_ = false;
}

// Only the combined index is checked, so `column` must be below columns_: one past the end of a
// row reads the next row's first cell.
const TerminalScreen::Cell& TerminalScreen::At(int column, int row) const {
  return cells_.at(static_cast<std::size_t>(row) * columns_ + column);
}

bool TerminalScreen::HasHalves(int column, int row) const {
  const char32_t g = At(column, row).glyph;
  return g == kUpperHalf || g == kLowerHalf || g == kFullBlock || g == U' ';
}

TerminalScreen::Halves TerminalScreen::HalvesAt(int column, int row) const {
  const Cell& c = At(column, row);
  switch (c.glyph) {
    case kUpperHalf: return {c.fg, c.bg};
    case kLowerHalf: return {c.bg, c.fg};
    case kFullBlock: return {c.fg, c.fg};
    case U' ': return {c.bg, c.bg};
    default: return {};
  }
}

// Input may be cut anywhere: a sequence or character not yet whole ends the loop, stays in
// pending_ and is read again from its first byte on the next call.
void TerminalScreen::Feed(std::string_view bytes) {
  pending_.append(bytes);
  // A view of pending_, which must not change before the erase at the end.
  const std::string_view in(pending_);
  std::size_t i = 0;
  while (i < in.size()) {
    at_ = fed_ + i;
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (b == 0x1b) {
      if (i + 1 == in.size()) break;
      if (in[i + 1] != '[') {
        Fault("escape followed by byte " + std::to_string(static_cast<unsigned char>(in[i + 1])));
        i += 2;
        continue;
      }
      // Parameter and intermediate bytes, then the final one.
      std::size_t end = i + 2;
      while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x3f) ++end;
      if (end == in.size()) break;
      if (in[end] >= 0x40 && in[end] <= 0x7e) {
        Csi(in.substr(i + 2, end - i - 2), in[end]);
      } else {
        Fault("a sequence broken by byte " + std::to_string(static_cast<unsigned char>(in[end])));
      }
      i = end + 1;
    } else if (b == '\n' || b == '\r') {
      // A line feed returns to column 0 too. It can take row_ below the screen, as nothing
      // scrolls, and Put then reports the next character.
      if (b == '\n') ++row_;
      column_ = 0;
      wrapPending_ = false;
      ++i;
    } else if (b < 0x20 || b == 0x7f) {
      Fault("control byte " + std::to_string(b));
      ++i;
    } else if (b < 0x80) {
      Put(b);
      ++i;
    } else {
      const std::size_t length = b >= 0xf0 && b < 0xf8 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
      if (length == 0) {
        Fault("byte " + std::to_string(b) + " begins no character");
        ++i;
        continue;
      }
      if (i + length > in.size()) break;
      // Keeps the lead byte's data bits, 4 of them for length 3: E2 96 80 gives 2, then 0x96, then
      // 0x2580.
      char32_t glyph = b & (0x7f >> length);
      bool whole = true;
      for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(in[i + k]);
        whole = whole && (c & 0xc0) == 0x80;
        glyph = glyph << 6 | (c & 0x3f);
      }
      if (whole) {
        Put(glyph);
        i += length;
      } else {
        Fault("a character cut short");
        // Skips the first byte alone, so that the bytes after it are read afresh.
        ++i;
      }
    }
  }
  fed_ += i;
  pending_.erase(0, i);
}

void TerminalScreen::Csi(std::string_view parameters, char final) {
  // Starts with one 0, so that ESC[m resets the colours and ESC[H goes to the top left; ";5" gives
  // 0 and 5.
  std::vector<int> n(1, 0);
  for (const char c : parameters) {
    if (c == ';') {
      n.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // Capped so that a long run of digits cannot overflow.
      n.back() = std::min(n.back() * 10 + (c - '0'), 99999);
    } else {
      Fault("sequence ESC[" + std::string(parameters) + final);
      return;
    }
  }
  const int first = std::max(n[0], 1);
  switch (final) {
    case 'm': Sgr(n); return;
    case 'H':
    case 'f':
      row_ = std::min(first, rows_) - 1;
      // Positions count from 1 and are held to the screen: on 80x25, ESC[3;10H sets row_ to 2 and
      // column_ to 9.
      column_ = std::min(n.size() > 1 ? std::max(n[1], 1) : 1, columns_) - 1;
      break;
    case 'A': row_ = std::max(0, row_ - first); break;
    case 'B': row_ = std::min(rows_ - 1, row_ + first); break;
    case 'C': column_ = std::min(columns_ - 1, column_ + first); break;
    case 'D': column_ = std::max(0, column_ - first); break;
    case 'J':
      if (parameters != "2") {
        Fault("sequence ESC[" + std::string(parameters) + "J: only the whole screen is cleared here");
        return;
      }
      std::fill(cells_.begin(), cells_.end(), Cell{});
      return;
    default: Fault("sequence ESC[" + std::string(parameters) + final); return;
  }
  // A cursor move cancels the pending wrap; colour changes and clearing have returned before this
  // and leave it.
  wrapPending_ = false;
}

void TerminalScreen::Sgr(const std::vector<int>& n) {
  for (std::size_t k = 0; k < n.size(); ++k) {
    if (n[k] == 0) {
      fg_ = bg_ = TerminalColour{};
    } else if (n[k] == 38 || n[k] == 48) {
      TerminalColour& to = n[k] == 38 ? fg_ : bg_;
      if (k + 4 < n.size() && n[k + 1] == 2 && n[k + 2] < 256 && n[k + 3] < 256 && n[k + 4] < 256) {
        to = TerminalColour::Rgb(static_cast<std::uint32_t>(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]));
        k += 4;
      } else if (k + 2 < n.size() && n[k + 1] == 5 && n[k + 2] < 256) {
        to = TerminalColour::Indexed(n[k + 2]);
        k += 2;
      } else {
        Fault("SGR " + std::to_string(n[k]) + " without a colour");
        // Without a known colour form there is no telling where the next attribute starts, so the
        // rest is dropped.
        return;
      }
    } else if (n[k] == 39) {
      fg_ = TerminalColour{};
    } else if (n[k] == 49) {
      bg_ = TerminalColour{};
    } else {
      Fault("SGR " + std::to_string(n[k]));
    }
  }
}

void TerminalScreen::Put(char32_t glyph) {
  if (wrapPending_) {
    Fault("a character past the last column");
    return;
  }
  if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) {
    Fault("a character below the screen");
    return;
  }
  cells_[static_cast<std::size_t>(row_) * columns_ + column_] = {glyph, fg_, bg_};
  if (column_ < columns_ - 1) {
    ++column_;
  } else {
    // Filling the last column is allowed and leaves the cursor on it; the fault is a further
    // character before the cursor moves.
    wrapPending_ = true;
  }
}

void TerminalScreen::Fault(const std::string& what) {
  // Just the first fault's text is kept, with its offset from the start of all input fed; later
  // ones are counted.
  if (faults_++ == 0) firstFault_ = what + ", at byte " + std::to_string(at_);
}
