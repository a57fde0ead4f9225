// The SDL window: the picture at 4:3, scaled sharply and letterboxed, 70
// refreshes a second; keys as a PC keyboard sends them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/display/display.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace platform {

// How the run ends where the window cannot go on (the X server went away):
// the program's EndRun, which does not return. The window's code sits in a
// plugin with its own copy of what it uses of ours, so it ends the run
// through the program's own, which knows what to release.
using EndRunFunction = void (*)(int code, std::string_view line);

// Opens the window, titled `title`, its picture scaled by `scale`; returns
// null with the reason in `error` where no window can be opened.
std::unique_ptr<Display> OpenSdlWindow(const std::string& title, ScaleMode scale, EndRunFunction endRun,
                                       std::string& error);

}  // namespace platform
