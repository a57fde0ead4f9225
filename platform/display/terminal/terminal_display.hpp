// The terminal: the picture in coloured half blocks on the alternate screen,
// keys as the terminal sends them. For a plain terminal, over SSH, with no
// window system.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"

namespace platform {

// MODE13_COLOURS: the terminal's colours (terminal_colours.hpp); unset, found out.
bool ReadTerminalSettings(std::string& error);

// Opens the terminal on standard output for the program `name` (F12 saves the
// picture as NAME-N.png); returns null with the reason in `error` where
// standard output is no terminal.
std::unique_ptr<Display> OpenTerminalDisplay(const std::string& name, std::string& error);

}  // namespace platform
