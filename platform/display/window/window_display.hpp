// The SDL window: the picture at 4:3, scaled sharply and letterboxed, 70
// refreshes a second; keys as a PC keyboard sends them.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"

namespace platform {

// Opens the window, titled `title`, scaled as MODE13_SCALE says (`scale`); returns null with the reason in `error`
// where no window can be opened.
std::unique_ptr<Display> OpenWindowDisplay(const std::string& title, const std::string& scale, std::string& error);

}  // namespace platform
