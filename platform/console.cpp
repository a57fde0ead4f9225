#include "platform/console.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

std::uint8_t g_colour = 7;

// ANSI codes for the 16 text colours, in the PC's order (blue is 1, red 4).
constexpr int kAnsi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

bool Coloured() {
  static const bool coloured = isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
  return coloured;
}

}  // namespace

void TextColor(std::uint8_t colour) { g_colour = colour & 15; }

void WriteLine(std::string_view text) {
  if (!text.empty() && Coloured()) {
    std::printf("\x1b[%dm%.*s\x1b[0m\n", kAnsi[g_colour], static_cast<int>(text.size()), text.data());
  } else {
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
  }
}

}  // namespace platform
