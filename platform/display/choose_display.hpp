// The one place that picks a display backend by name.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"
#include "platform/machine/settings.hpp"

namespace platform {

// settings.display is window, terminal, headless, web, or empty to take the window where one
// can be opened, else the terminal where standard output is one. Returns null
// with a one-line reason in `error`.
std::unique_ptr<Display> ChooseDisplay(const Settings& settings, const std::string& title, std::string& error);

}  // namespace platform
