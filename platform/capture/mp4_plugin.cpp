// The MP4 plugin's entry (recorder_plugin.hpp).
#include <type_traits>

#include "platform/capture/mp4_recorder.hpp"
#include "platform/capture/recorder_plugin.hpp"

extern "C" __attribute__((visibility("default"))) platform::Recorder* mode13_make_recorder(platform::ScaleMode scale, bool realTime) {
  // Start refuses odd sizes; the caller owns the result.
  return new platform::Mp4Recorder(1280, 960, scale, realTime);
}
// An unmangled name carries no types, so a signature mismatch has to stop the build here.
static_assert(std::is_same_v<decltype(&mode13_make_recorder), platform::MakePluginRecorder>);
