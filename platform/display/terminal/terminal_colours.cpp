#include "platform/display/terminal/terminal_colours.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/display/terminal/terminfo.hpp"

namespace platform {

ColourChoice TerminalColours(const ColourSetting* setting) {
  if (setting) return setting->choice;
  const char* colourTerm = std::getenv("COLORTERM");
  const char* term = std::getenv("TERM");
  if (colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
    return ColourChoice::kTrue;
  }
  if (term && TerminfoTrueColour(term, TerminfoDirectories(std::getenv("TERMINFO"), std::getenv("HOME"),
                                                           std::getenv("TERMINFO_DIRS")))) {
    return ColourChoice::kTrue;
  }
  // Not asked where Esc P is no string: the Linux console takes it for a
  // palette change, GNU screen (which sets STY) shows what follows it.
  if ((term && std::strncmp(term, "linux", 5) == 0) || std::getenv("STY")) return ColourChoice::k256;
  return ColourChoice::kAsk;
}

}  // namespace platform
