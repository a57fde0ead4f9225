#include "platform/display/choose_display.hpp"

#include <unistd.h>

#include "platform/display/headless_display.hpp"
#include "platform/display/terminal/terminal_display.hpp"
#include "platform/display/web/web_display.hpp"
#include "platform/display/window/window_display.hpp"

namespace platform {

std::unique_ptr<Display> ChooseDisplay(const Settings& settings, const std::string& title, std::string& error) {
  const std::string& name = settings.display;
  if (name == "headless") return std::make_unique<HeadlessDisplay>();
  std::string why;
  if (name == "web") {
    if (auto page = OpenWebDisplay(title, settings, why)) return page;
    error = "cannot show the picture in a page: " + why;
    return nullptr;
  }
  if (name == "terminal") {
    if (auto terminal = OpenTerminalDisplay(title, settings, why)) return terminal;
    error = "cannot show the picture in the terminal: " + why;
    return nullptr;
  }
  if (auto window = OpenWindowDisplay(title, settings, why)) return window;
  if (name == "window") {
    error = "cannot open a window: " + why;
    return nullptr;
  }
  if (isatty(STDOUT_FILENO)) {
    std::string terminalWhy;
    if (auto terminal = OpenTerminalDisplay(title, settings, terminalWhy)) return terminal;
    error = "no window can be opened (" + why + ") and the terminal cannot show the picture (" + terminalWhy +
            "); set MODE13_DISPLAY=headless to run without a display";
    return nullptr;
  }
  error = "no window can be opened (" + why +
          ") and standard output is not a terminal; set MODE13_DISPLAY=headless to run without a display";
  return nullptr;
}

}  // namespace platform
