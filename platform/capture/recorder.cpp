/*
 * Chooses a recorder by the ending of the path, which is only read as text here; the recorder's
 * own Open creates the file. GIF is built in, while WebP and MP4 come from a plugin loaded at this
 * moment, and a plugin that cannot be loaded becomes a one-line reason.
 */
#include "platform/capture/recorder.hpp"

#include <algorithm>
#include <cctype>

#include "platform/capture/gif_recorder.hpp"
#include "platform/capture/recorder_plugin.hpp"
#include "platform/host/plugin.hpp"

namespace platform {
namespace {

struct Plugin {
  const char* file;      // the plugin's name
  const char* packages;  // what it needs: "the package(s) ...", as Debian names them
};

// The plugin's recorder, or null with a one-line reason.
std::unique_ptr<Recorder> LoadRecorder(const Plugin& plugin, ScaleMode scale, bool realTime, std::string& error) {
  std::string reason;
  // The cast checks nothing: the plugin's function must have exactly this signature.
  if (auto make = reinterpret_cast<MakePluginRecorder>(PluginEntry(plugin.file, kPluginEntry, reason))) {
    return std::unique_ptr<Recorder>(make(scale, realTime));
  }
  error = std::string("this format needs ") + plugin.file + " (the package " MODE13_VIDEO_DEB ") and " + plugin.packages + " (" + reason + ")";
  return nullptr;
}

}  // namespace

std::unique_ptr<Recorder> MakeRecorder(const std::string& path, ScaleMode scale, bool realTime, std::string& error) {
  // Stops at the last dot or slash, so a folder's dot is no ending: "a.b/clip" gives "",
  // "a.b/clip.GIF" gives "gif".
  const std::size_t dot = path.find_last_of("./");
  std::string ending = dot != std::string::npos && path[dot] == '.' ? path.substr(dot + 1) : "";
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ending == "gif") return std::make_unique<GifRecorder>();
  if (ending == "webp") return LoadRecorder({"mode13-webp.so", MODE13_WEBP_PACKAGES}, scale, realTime, error);
  if (ending == "mp4") return LoadRecorder({"mode13-mp4.so", MODE13_MP4_PACKAGES}, scale, realTime, error);
  error = "the file name's ending chooses the format: .gif, .webp or .mp4";
  return nullptr;
}

}  // namespace platform
