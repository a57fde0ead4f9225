// The table of displays, as SDL's video drivers are: choosing one by name,
// the names a message offers and the choice where MODE13_DISPLAY is unset all
// read it. A display this build has not is not in it.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/display/display.hpp"

namespace platform {

// This build's displays, in the order they are tried where MODE13_DISPLAY is
// unset.
std::span<const DisplayEntry> Displays();

// Each display takes the settings its host holds into the environment:
// before any setting is read.
void TakeHostSettings();

// Reads MODE13_DISPLAY and each display's own settings: `chosen` is the
// display named, null where it is unset. False with a one-line reason.
bool ReadDisplaySettings(const DisplayEntry*& chosen, std::string& error);

// Opens the display chosen or, with none chosen, the first of those tried
// that opens. Null with a one-line reason in `error`.
std::unique_ptr<Display> OpenDisplay(const DisplayEntry* chosen, const std::string& title, std::string& error);

}  // namespace platform
