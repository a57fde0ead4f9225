/*
 * Turns a display's name into an opened backend, or null with a reason in `error`. Headless, web
 * and terminal are tried alone, with no fallback. Any other name tries the window first, and
 * unless it is exactly "window", a failure there falls through to the terminal where standard
 * output is one.
 */
#include "platform/display/choose_display.hpp"

#include <unistd.h>

#include "platform/display/headless_display.hpp"
#include "platform/display/terminal/terminal_display.hpp"
#include "platform/display/web/web_display.hpp"
#include "platform/display/window/window_display.hpp"

namespace platform {

std::unique_ptr<Display> ChooseDisplay(const std::string& name, const std::string& scale, const std::string& colours,
                                       const std::string& title, std::string& error) {
  if (name == "headless") return std::make_unique<HeadlessDisplay>();
  std::string why;
  if (name == "web") {
    if (auto page = OpenWebDisplay(title, why)) return page;
    error = "cannot show the picture in a page: " + why;
    return nullptr;
  }
  if (name == "terminal") {
    if (auto terminal = OpenTerminalDisplay(title, colours, why)) return terminal;
    error = "cannot show the picture in the terminal: " + why;
    return nullptr;
  }
  if (auto window = OpenWindowDisplay(title, scale, why)) return window;
  if (name == "window") {
    error = "cannot open a window: " + why;
    return nullptr;
  }
  if (isatty(STDOUT_FILENO)) {
    // Separate from `why`, which still holds the window's reason: the message below gives both.
    std::string terminalWhy;
    if (auto terminal = OpenTerminalDisplay(title, colours, terminalWhy)) return terminal;
    error = "no window can be opened (" + why + ") and the terminal cannot show the picture (" + terminalWhy +
            "); set MODE13_DISPLAY=headless to run without a display";
    return nullptr;
  }
  // The terminal was not tried here, so only the window has a reason to quote.
  error = "no window can be opened (" + why +
          ") and standard output is not a terminal; set MODE13_DISPLAY=headless to run without a display";
  return nullptr;
}

}  // namespace platform
