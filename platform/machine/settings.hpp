// The machine's settings, read from the environment at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine/script.hpp"

namespace platform {

struct Settings {
  std::string display;  // MODE13_DISPLAY: window, terminal, headless; empty to choose
  Script script;        // MODE13_SCRIPT
  bool maxSpeed = false;  // MODE13_SPEED=max: no waiting for the refresh
  std::optional<std::uint32_t> seed;  // MODE13_SEED
  std::size_t heapBytes = 640 * 1024;  // MODE13_HEAP: the emulated heap's size
  std::string record;  // MODE13_RECORD: an animated GIF of every refresh
};

// Reads the MODE13_ variables. On a bad value returns false with a one-line
// explanation in `error`.
bool ReadSettings(Settings& settings, std::string& error);

}  // namespace platform
