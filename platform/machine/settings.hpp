// The machine's settings, read from the environment at start-up: what the
// machine is and does. Each display reads its own (platform/display/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine/script.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace platform {

struct Settings {
  Script script;        // MODE13_SCRIPT
  bool maxSpeed = false;  // MODE13_SPEED=max: no waiting for the refresh
  std::optional<std::uint32_t> seed;  // MODE13_SEED
  std::size_t heapBytes = 640 * 1024;  // MODE13_HEAP: the emulated heap's size
  std::string record;  // MODE13_RECORD: a recording, its format by the ending: .gif, .webp, .mp4
  std::string dosDirectory;  // MODE13_DOS_DIR: where the programs' own files are; empty for here
  // MODE13_SCALE, as far as the recording follows it: how an MP4 draws the
  // picture. The window reads it for itself.
  ScaleMode scale = kScaleModes[0].mode;
};

// Reads the machine's MODE13_ variables; one set to the empty string counts
// as unset. On a bad value returns false with a one-line explanation in
// `error`, the value's control characters escaped.
bool ReadSettings(Settings& settings, std::string& error);

}  // namespace platform
