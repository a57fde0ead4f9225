// The browser build records nothing: the page has its own ways to keep a picture.
#include "platform/capture/gif_recorder.hpp"

namespace platform {

bool GifRecorder::Open(const std::string&, std::string& error) {
  error = "recordings are not made in the browser";
  return false;
}
bool GifRecorder::Refresh(const std::uint8_t*, const DacLevels&, std::string&) { return true; }
bool GifRecorder::Settle(std::string&) { return true; }
bool GifRecorder::Finish(std::string&) { return true; }
void GifRecorder::Abandon() {}

}  // namespace platform
