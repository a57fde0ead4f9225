#include "platform/capture/recorder.hpp"

#include <algorithm>
#include <cctype>

#include "platform/capture/gif_recorder.hpp"
#include "platform/capture/mp4_recorder.hpp"
#include "platform/capture/webp_recorder.hpp"

namespace platform {

std::unique_ptr<Recorder> MakeRecorder(const std::string& path, ScaleMode scale, std::string& error) {
  const std::size_t dot = path.find_last_of("./");
  std::string ending = dot != std::string::npos && path[dot] == '.' ? path.substr(dot + 1) : "";
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ending == "gif") return std::make_unique<GifRecorder>();
  if (ending == "webp") return std::make_unique<WebpRecorder>();
  if (ending == "mp4") return std::make_unique<Mp4Recorder>(1280, 960, scale);
  error = "the file name's ending chooses the format: .gif, .webp or .mp4";
  return nullptr;
}

}  // namespace platform
