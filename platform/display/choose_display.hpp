// The one place that picks a display backend by name.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"

namespace platform {

// `name` is window, terminal, headless, web, or empty to take the window where one
// can be opened, else the terminal where standard output is one; `scale` and
// `colours` are the window's and the terminal's settings. Returns null with a
// one-line reason in `error`.
std::unique_ptr<Display> ChooseDisplay(const std::string& name, const std::string& scale, const std::string& colours,
                                       const std::string& title, std::string& error);

}  // namespace platform
