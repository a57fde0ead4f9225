// What the window learns of its X server behind SDL's back: its window
// destroyed by another client, or the server gone.
#pragma once

#include <SDL.h>

#include "platform/display/window/window_display.hpp"

namespace platform {

// Before SDL's set-up, which can lose the server too: a lost connection
// ends the run through `endRun` with one line naming the display, where
// Xlib's own handler would print its message and exit.
void WatchXConnection(EndRunFunction endRun);

// After SDL's set-up, whose own error handler then stays behind ours (SDL's
// passing ones put ours back when done): errors about the window, once
// another client destroyed it, are noted instead of ending the run.
void WatchXWindow(SDL_Window* window);

// Whether the window was destroyed by another client or the server went
// away: every request about it would fail.
bool XWindowGone();

// Once the window is closed, SIGPIPE ends the run again as it did before.
void StopWatchingXConnection();

}  // namespace platform
