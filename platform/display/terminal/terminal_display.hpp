// The terminal: the picture in coloured half blocks on the alternate screen,
// keys as the terminal sends them. For a plain terminal, over SSH, with no
// window system.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"
#include "platform/machine/settings.hpp"

namespace platform {

// Opens the terminal on standard output for the program `name` (F12 saves the
// picture as NAME-N.png); returns null with the reason in `error` where
// standard output is no terminal.
std::unique_ptr<Display> OpenTerminalDisplay(const std::string& name, const Settings& settings, std::string& error);

}  // namespace platform
