// The browser build has no terminal.
#include "platform/display/terminal/terminal_display.hpp"

namespace platform {

std::unique_ptr<Display> OpenTerminalDisplay(const std::string&, const std::string&, std::string& error) {
  error = "this build has no terminal";
  return nullptr;
}

}  // namespace platform
