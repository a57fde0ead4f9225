// The SDL window: the picture at 4:3, scaled sharply and letterboxed, 70
// refreshes a second; keys as a PC keyboard sends them.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"
#include "platform/machine/settings.hpp"

namespace platform {

// Opens the window, titled `title`; returns null with the reason in `error`
// where no window can be opened.
std::unique_ptr<Display> OpenWindowDisplay(const std::string& title, const Settings& settings, std::string& error);

}  // namespace platform
