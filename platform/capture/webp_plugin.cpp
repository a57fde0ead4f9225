// The WebP plugin's entry (recorder_plugin.hpp).
#include <type_traits>

#include "platform/capture/recorder_plugin.hpp"
#include "platform/capture/webp_recorder.hpp"

extern "C" __attribute__((visibility("default"))) platform::Recorder* mode13_make_recorder(platform::ScaleMode, bool) {
  return new platform::WebpRecorder();
}
// The loader casts the looked-up address to this type unchecked, so a signature that drifts must
// stop the build here.
static_assert(std::is_same_v<decltype(&mode13_make_recorder), platform::MakePluginRecorder>);
