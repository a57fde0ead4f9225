#include "platform/display/window/window_loader.hpp"

#include "platform/display/window/window_plugin.hpp"
#include "platform/host/environment.hpp"
#include "platform/host/plugin.hpp"
#include "platform/host/run_end.hpp"

namespace platform {
namespace {

ScaleMode g_scale = kScaleModes[0].mode;  // MODE13_SCALE

}  // namespace

bool ReadWindowSettings(std::string& error) {
  const ScaleModeName* chosen = nullptr;
  if (!ReadChoice("MODE13_SCALE", kScaleModes, chosen, error)) return false;
  g_scale = chosen ? chosen->mode : kScaleModes[0].mode;
  return true;
}

std::unique_ptr<Display> OpenWindowDisplay(const std::string& title, std::string& error) {
  // Unless SDL_VIDEODRIVER chooses another, the window is X's, and with no
  // DISPLAY there is no X server to ask: said without loading SDL, so that a
  // run over SSH, which then goes on to the terminal, starts as fast.
  if (!Setting("SDL_VIDEODRIVER") && !Setting("DISPLAY")) {
    error = "DISPLAY is unset";
    return nullptr;
  }
  std::string reason;
  const auto open = reinterpret_cast<OpenPluginWindow>(PluginEntry(kWindowPlugin, kWindowPluginEntry, reason));
  if (!open) {
    error = std::string("the window needs ") + kWindowPlugin + " (the package " MODE13_WINDOW_DEB ") and " MODE13_WINDOW_PACKAGES " (" + reason + ")";
    return nullptr;
  }
  return std::unique_ptr<Display>(open(title, g_scale, EndRun, error));
}

}  // namespace platform
