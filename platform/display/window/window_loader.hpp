// The window display's entry in the table of displays: its settings are read
// by the program itself, the window is opened through its plugin
// (window_plugin.hpp).
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"

namespace platform {

// MODE13_SCALE: how the picture fills the window, one of the scaler's modes
// (picture_scaler.hpp); unset, the first of them.
bool ReadWindowSettings(std::string& error);

// Loads the window's plugin and opens the window, titled `title`; returns
// null with the reason in `error` where no window can be opened, the plugin
// or a library it needs missing included.
std::unique_ptr<Display> OpenWindowDisplay(const std::string& title, std::string& error);

}  // namespace platform
