// A pane that tmux captured (capture-pane -p -e) of COLUMNS x ROWS cells,
// read by the tests' model terminal, for terminal_test.sh:
//   tmux_pane shows DUMP.png CAPTURE COLUMNS ROWS
// whether it shows a dumped picture: every cell of the picture an upper half
// block whose two colours are the averages of the pixels under its two
// samples, in 256 colours an xterm colour as near as any to that average.
// Prints "ok", or how many cells are wrong and the first few, and exits 1.
//   tmux_pane colours CAPTURE COLUMNS ROWS COLUMN ROW
// prints the colours of that cell (0-based) as FOREGROUND/BACKGROUND, each
// "#RRGGBB", "xterm N" or "default" (where nothing was written).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "box_average.hpp"
#include "file_bytes.hpp"
#include "platform/display/terminal/terminal_picture.hpp"
#include "png_picture.hpp"
#include "terminal_screen.hpp"

namespace {

std::array<int, 3> Channels(std::uint32_t rgb) {
  return {static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 255), static_cast<int>(rgb & 255)};
}

bool Shows(const TerminalColour& shown, std::uint32_t meant) {
  switch (shown.kind) {
    case TerminalColour::Kind::kRgb: return shown.value == meant;
    case TerminalColour::Kind::kIndexed: return IsNearestXterm(static_cast<int>(shown.value), Channels(meant));
    case TerminalColour::Kind::kDefault: break;
  }
  return false;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: tmux_pane shows DUMP.png CAPTURE COLUMNS ROWS\n"
               "       tmux_pane colours CAPTURE COLUMNS ROWS COLUMN ROW\n");
  std::exit(2);
}

int Number(const char* text) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || n < 0 || n > 10000) Usage();
  return static_cast<int>(n);
}

TerminalScreen Pane(const char* capture, int columns, int rows) {
  if (columns == 0 || rows == 0) Usage();
  TerminalScreen screen(columns, rows);
  screen.Feed(Slurp(capture));
  return screen;
}

int Shows(const char* dump, const TerminalScreen& screen) {
  PngPicture picture;
  if (!LoadPng(dump, picture) || picture.width != 320 || picture.height != 200) {
    std::printf("%s is no 320x200 8-bit indexed picture\n", dump);
    return 1;
  }
  std::array<std::uint32_t, 256> rgb{};
  for (std::size_t i = 0; i < picture.palette.size() && i < rgb.size(); ++i) {
    const auto& p = picture.palette[i];
    rgb[i] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  // tmux gives no pixel sizes: cells twice as tall as wide.
  const platform::CellLayout layout = platform::FitPicture(screen.Columns(), screen.Rows(), 0, 0);
  std::vector<std::string> wrong;
  for (int r = 0; r < (layout.height + 1) / 2; ++r) {
    for (int c = 0; c < layout.width; ++c) {
      const int column = layout.column + c, row = layout.row + r;
      const TerminalScreen::Cell& cell = screen.At(column, row);
      const std::uint32_t upper = BoxAverage(picture.pixels.data(), rgb, layout.width, layout.height, c, 2 * r);
      const std::uint32_t lower = 2 * r + 1 < layout.height
                                      ? BoxAverage(picture.pixels.data(), rgb, layout.width, layout.height, c, 2 * r + 1)
                                      : 0;
      if (cell.glyph != kUpperHalf || !Shows(cell.fg, upper) || !Shows(cell.bg, lower)) {
        char glyph[16], meant[32];
        std::snprintf(glyph, sizeof glyph, "U+%04X", static_cast<unsigned>(cell.glyph));
        std::snprintf(meant, sizeof meant, "#%06X/#%06X", upper, lower);
        wrong.push_back("cell " + std::to_string(column) + "," + std::to_string(row) + ": " + glyph + " in " +
                        Describe(cell.fg) + "/" + Describe(cell.bg) + ", not " + meant);
      }
    }
  }
  if (wrong.empty()) {
    std::printf("ok\n");
    return 0;
  }
  std::printf("%zu wrong:", wrong.size());
  for (std::size_t i = 0; i < wrong.size() && i < 4; ++i) std::printf(" %s;", wrong[i].c_str());
  if (screen.Faults()) std::printf(" and %d bytes not understood, the first %s", screen.Faults(), screen.FirstFault().c_str());
  std::printf("\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string form = argc > 1 ? argv[1] : "";
  if (form == "shows" && argc == 6) return Shows(argv[2], Pane(argv[3], Number(argv[4]), Number(argv[5])));
  if (form != "colours" || argc != 7) Usage();
  const TerminalScreen screen = Pane(argv[2], Number(argv[3]), Number(argv[4]));
  const int column = Number(argv[5]), row = Number(argv[6]);
  if (column >= screen.Columns() || row >= screen.Rows()) Usage();
  const TerminalScreen::Cell& cell = screen.At(column, row);
  std::printf("%s/%s\n", Describe(cell.fg).c_str(), Describe(cell.bg).c_str());
  return 0;
}

