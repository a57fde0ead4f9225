// The SDL window: the picture at 4:3, scaled sharply and letterboxed, 70
// refreshes a second; keys as a PC keyboard sends them.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"

namespace platform {

// MODE13_SCALE: how the picture fills the window, one of the scaler's modes
// (picture_scaler.hpp); unset, the first of them.
bool ReadWindowSettings(std::string& error);

// Opens the window, titled `title`; returns null with the reason in `error`
// where no window can be opened.
std::unique_ptr<Display> OpenWindowDisplay(const std::string& title, std::string& error);

}  // namespace platform
