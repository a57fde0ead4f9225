// The machine's settings, read from the environment at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine/script.hpp"

namespace platform {

struct Settings {
  std::string display;  // MODE13_DISPLAY: window, terminal, headless, web; empty to choose
  Script script;        // MODE13_SCRIPT
  bool maxSpeed = false;  // MODE13_SPEED=max: no waiting for the refresh
  std::optional<std::uint32_t> seed;  // MODE13_SEED
  std::size_t heapBytes = 640 * 1024;  // MODE13_HEAP: the emulated heap's size
  std::string record;  // MODE13_RECORD: a recording, its format by the ending: .gif, .webp, .mp4
  std::string dosDirectory;  // MODE13_DOS_DIR: where the programs' own files are; empty for here
  std::string scale;    // MODE13_SCALE: sharp, nearest, integer or crt, the window's scaling; empty for sharp
  std::string colours;  // MODE13_COLOURS: truecolor or 256, the terminal's; empty to find out
};

// Reads the MODE13_ variables; one set to the empty string counts as unset.
// On a bad value returns false with a one-line explanation in `error`, the
// value's control characters escaped.
bool ReadSettings(Settings& settings, std::string& error);

// `text` in single quotes, with control characters and DEL as \n, \t, \xNN,
// so that a message stays one line.
std::string Quoted(std::string_view text);

}  // namespace platform
