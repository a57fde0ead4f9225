/*
 * Opens the headless display for that exact name and tries the window for any other, the empty one
 * included; `name` then only decides how a failure is worded.
 */
#include "choose_display.hpp"

#include "headless_display.hpp"
#include "window_display.hpp"

namespace platform {

std::unique_ptr<Display> ChooseDisplay(const std::string& name, const std::string& title, std::string& error) {
  if (name == "headless") return std::make_unique<HeadlessDisplay>();
  std::string why;
  if (auto window = OpenWindowDisplay(title, why)) return window;
  if (name == "window") {
    error = "cannot open a window: " + why;
  } else {
    error = "no window can be opened (" + why + "); set MODE13_DISPLAY=headless to run without a display";
  }
  return nullptr;
}

}  // namespace platform
