// The terminal: the picture in coloured half blocks on the alternate screen,
// keys as the terminal sends them. For a plain terminal, over SSH, with no
// window system.
#pragma once

#include <memory>
#include <string>

#include "display.hpp"

namespace platform {

// Opens the terminal on standard output; returns null with the reason in
// `error` where standard output is no terminal.
std::unique_ptr<Display> OpenTerminalDisplay(std::string& error);

}  // namespace platform
