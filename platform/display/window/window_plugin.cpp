// The window plugin's entry (window_plugin.hpp).
#include "platform/display/window/window_plugin.hpp"

#include <type_traits>

// Opens the window for the loader, under an unmangled name that it can look up.
extern "C" __attribute__((visibility("default"))) platform::Display* mode13_open_window(
    const std::string& title, platform::ScaleMode scale, platform::EndRunFunction endRun, std::string& error) {
  // The loader's unique_ptr takes over ownership; null stays null.
  return platform::OpenSdlWindow(title, scale, endRun, error).release();
}
// The loader's reinterpret_cast checks no signature, so a mismatch must fail here.
static_assert(std::is_same_v<decltype(&mode13_open_window), platform::OpenPluginWindow>);
