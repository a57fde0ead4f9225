#include "platform/capture/recorder.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/capture/gif_recorder.hpp"
#include "platform/capture/recorder_plugin.hpp"

namespace platform {
namespace {

// Where the plugins are: beside the running program (a build), or in the
// library folder of the install it belongs to, at MODE13_INSTALLED_PLUGINS
// from the program's folder.
std::string ProgramFolder() {
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
  if (length <= 0 || length == sizeof exe) return {};
  std::string folder(exe, static_cast<std::size_t>(length));
  return folder.erase(folder.rfind('/') + 1);
}

struct Plugin {
  const char* file;      // the plugin's name
  const char* packages;  // what it needs: "the package(s) ...", as Debian names them
};

// The plugin's recorder, or null with a one-line reason. A plugin stays
// loaded once loaded: its recorders' code is in it.
std::unique_ptr<Recorder> LoadRecorder(const Plugin& plugin, ScaleMode scale, bool realTime, std::string& error) {
  const std::string folder = ProgramFolder();
  std::string reason = "not found";
  for (const std::string& path : {folder + plugin.file, folder + MODE13_INSTALLED_PLUGINS "/" + plugin.file}) {
    if (access(path.c_str(), F_OK) != 0) continue;
    if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (auto make = reinterpret_cast<MakePluginRecorder>(dlsym(library, kPluginEntry))) {
        return std::unique_ptr<Recorder>(make(scale, realTime));
      }
    }
    reason = dlerror();
    break;
  }
  error = std::string("this format needs ") + plugin.file + " and " + plugin.packages + " (" + reason + ")";
  return nullptr;
}

}  // namespace

std::unique_ptr<Recorder> MakeRecorder(const std::string& path, ScaleMode scale, bool realTime, std::string& error) {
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
