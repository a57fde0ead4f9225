/*
 * Keeps the displays of this build in one table and drives their start-up from it. The calls build
 * on each other: TakeHostSettings fills the environment, ReadDisplaySettings reads it and yields
 * the chosen entry, and OpenDisplay opens that entry or, given null, walks the table in order
 * until one opens.
 */
#include "platform/display/displays.hpp"

#include "platform/display/headless_display.hpp"
#include "platform/display/terminal/terminal_display.hpp"
#include "platform/display/web/web_display.hpp"
#include "platform/display/window/window_loader.hpp"
#include "platform/host/environment.hpp"

namespace platform {
namespace {

// Each entry inside the condition of its build (display/CMakeLists.txt).
constexpr DisplayEntry kDisplays[] = {
#ifdef MODE13_WINDOW_DISPLAY
    {"window", "an SDL window: the picture at 4:3, scaled and letterboxed", OpenWindowDisplay, ReadWindowSettings,
     nullptr, "cannot open a window", "no window can be opened"},
#endif
#ifdef MODE13_TERMINAL_DISPLAY
    {"terminal", "the picture in coloured half blocks, in a plain terminal or over SSH", OpenTerminalDisplay,
     ReadTerminalSettings, nullptr, "cannot show the picture in the terminal", "the terminal cannot show the picture"},
#endif
    {"headless", "no picture and no keys, in virtual time: for tests and recordings", OpenHeadlessDisplay, nullptr,
     nullptr, "cannot run headless", ""},
#ifdef MODE13_WEB_DISPLAY
    {"web", "the browser's page: the picture on its canvas", OpenWebDisplay, nullptr, TakePageSettings,
     "cannot show the picture in a page", "the page cannot show the picture"},
#endif
};

}  // namespace

std::span<const DisplayEntry> Displays() { return kDisplays; }

void TakeHostSettings() {
  for (const DisplayEntry& display : kDisplays) {
    if (display.takeHostSettings) display.takeHostSettings();
  }
}

// Stops at the first bad setting, so `chosen` may already be set when this returns false.
bool ReadDisplaySettings(const DisplayEntry*& chosen, std::string& error) {
  if (!ReadChoice("MODE13_DISPLAY", Displays(), chosen, error)) return false;
  for (const DisplayEntry& display : kDisplays) {
    if (display.readSettings && !display.readSettings(error)) return false;
  }
  return true;
}

std::unique_ptr<Display> OpenDisplay(const DisplayEntry* chosen, const std::string& title, std::string& error) {
  std::string why;
  if (chosen) {
    if (auto display = chosen->open(title, why)) return display;
    std::vector<std::string_view> others;
    for (const DisplayEntry& other : kDisplays) {
      // Compares addresses, so `chosen` must point into kDisplays; a copy of an entry would be
      // offered as an alternative to itself.
      if (&other != chosen) others.push_back(other.name);
    }
    error = std::string(chosen->cannot) + ": " + why + "; choose another with MODE13_DISPLAY: " + OneOf(others);
    return nullptr;
  }
  // The loop tells its first failure by `error` being empty, so text left by the caller would gain
  // a stray " and ".
  error.clear();
  for (const DisplayEntry& display : kDisplays) {
    // Passes over headless, which always opens and would end the search with no picture and no
    // message.
    if (display.unsetCannot.empty()) continue;
    if (auto opened = display.open(title, why)) return opened;
    // Two failures read "no window can be opened (X) and the terminal cannot show the picture
    // (Y)".
    error += (error.empty() ? "" : " and ") + std::string(display.unsetCannot) + " (" + why + ")";
  }
  error += "; set MODE13_DISPLAY=headless to run without a display";
  return nullptr;
}

}  // namespace platform
