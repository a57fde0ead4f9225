// The browser build records nothing: the page has its own ways to keep a picture.
#include "platform/capture/recorder.hpp"

namespace platform {

std::unique_ptr<Recorder> MakeRecorder(const std::string&, ScaleMode, bool, std::string& error) {
  error = "recordings are not made in the browser";
  return nullptr;
}

}  // namespace platform
