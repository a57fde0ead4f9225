// The one place that picks a display backend by name.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"

namespace platform {

// `name` is window, terminal, headless, or empty to take the window where one
// can be opened, else the terminal where standard output is one. Returns null
// with a one-line reason in `error`.
std::unique_ptr<Display> ChooseDisplay(const std::string& name, const std::string& title, std::string& error);

}  // namespace platform
