// The browser build has no window.
#include "platform/display/window/window_display.hpp"

namespace platform {

std::unique_ptr<Display> OpenWindowDisplay(const std::string&, const std::string&, std::string& error) {
  error = "this build has no window";
  return nullptr;
}

}  // namespace platform
