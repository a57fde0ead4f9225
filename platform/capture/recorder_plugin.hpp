// The MP4 and WebP encoders live in plugins of their own (mode13-mp4.so,
// mode13-webp.so), loaded only when a recording asks for one, so that no run
// without one loads FFmpeg or libwebp and the hundred libraries behind them.
// Each exports this one function, by this name.
#pragma once

#include "platform/capture/recorder.hpp"

namespace platform {

// A new recorder, owned by the caller; `scale` and `realTime` as MakeRecorder's.
using MakePluginRecorder = Recorder* (*)(ScaleMode scale, bool realTime);
inline constexpr char kPluginEntry[] = "mode13_make_recorder";

}  // namespace platform
