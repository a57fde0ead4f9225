// A native build shows no page.
#include "platform/display/web/web_display.hpp"

namespace platform {

std::unique_ptr<Display> OpenWebDisplay(const std::string&, std::string& error) {
  error = "this build has no web display: the browser build is made by ./demo web";
  return nullptr;
}

}  // namespace platform
