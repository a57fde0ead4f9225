// The window lives in a plugin of its own (mode13-window.so), linked against
// SDL and Xlib, and loaded only when the window display is opened: a run
// headless or in the terminal loads none of the fifty libraries behind them.
// It exports this one function, by this name.
#pragma once

#include <string>

#include "platform/display/display.hpp"
#include "platform/display/window/window_display.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace platform {

inline constexpr char kWindowPlugin[] = "mode13-window.so";
// A new window, owned by the caller, as OpenSdlWindow opens it.
using OpenPluginWindow = Display* (*)(const std::string& title, ScaleMode scale, EndRunFunction endRun,
                                      std::string& error);
inline constexpr char kWindowPluginEntry[] = "mode13_open_window";

}  // namespace platform
