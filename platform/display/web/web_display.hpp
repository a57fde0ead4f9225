// The browser: the picture on the page's canvas, keys from the page. The
// page gives the settings (from its address) and the pace: real, at the
// monitor's 70.086 Hz, or virtual, as fast as it goes, for tests.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.hpp"

namespace platform {

// The page's settings from its address, taken into the environment.
void TakePageSettings();

std::unique_ptr<Display> OpenWebDisplay(const std::string& title, std::string& error);

}  // namespace platform
