// Which colours the terminal is drawn in: 24-bit where MODE13_COLOURS says
// truecolor, COLORTERM truecolor or 24bit, or the terminfo entry of TERM has
// RGB or Tc; the nearest of xterm's 256 where MODE13_COLOURS says 256, or
// where the terminal cannot be asked; otherwise the terminal is asked at
// start (terminal_reader.hpp), and 256 unless it answers 24-bit.
#pragma once

#include <string_view>

namespace platform {

enum class ColourChoice { kTrue, k256, kAsk };

// MODE13_COLOURS's words.
struct ColourSetting {
  std::string_view name;
  ColourChoice choice;
};
inline constexpr ColourSetting kColourSettings[] = {{"truecolor", ColourChoice::kTrue}, {"256", ColourChoice::k256}};

// The choice for MODE13_COLOURS's `setting` (null for unset) and the rest of
// the environment.
ColourChoice TerminalColours(const ColourSetting* setting);

}  // namespace platform
