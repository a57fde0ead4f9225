/*
 * Fills the settings from environment variables, leaving the default wherever one is unset. Each
 * value is checked before it is stored, and the first bad one ends the reading with its message.
 * Settings read before it stay changed, so a caller should not use them after a failure.
 */
#include "platform/machine/settings.hpp"

#include <charconv>
#include <string_view>

#include "platform/host/environment.hpp"

namespace platform {
namespace {

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  // The whole text must be a number that fits T: 640k stops at k and fails, and 4294967296 is out
  // of range for the 32-bit seed.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ReadSettings(Settings& settings, std::string& error) {
  if (const char* script = Setting("MODE13_SCRIPT")) {
    if (!ParseScript(script, settings.script, error)) return false;
  }
  if (const char* speed = Setting("MODE13_SPEED")) {
    if (std::string_view(speed) != "max") {
      error = "MODE13_SPEED is " + Quoted(speed) + ": the only setting is max";
      return false;
    }
    settings.maxSpeed = true;
  }
  if (const char* seed = Setting("MODE13_SEED")) {
    std::uint32_t value = 0;
    if (!ParseWhole(seed, value)) {
      error = "MODE13_SEED is " + Quoted(seed) + ": give a whole number from 0 to 4294967295";
      return false;
    }
    settings.seed = value;
  }
  if (const char* heap = Setting("MODE13_HEAP")) {
    std::size_t value = 0;
    if (!ParseWhole(heap, value)) {
      error = "MODE13_HEAP is " + Quoted(heap) + ": give the heap's size in bytes";
      return false;
    }
    settings.heapBytes = value;
  }
  if (const char* record = Setting("MODE13_RECORD")) settings.record = record;
  if (const char* dos = Setting("MODE13_DOS_DIR")) settings.dosDirectory = dos;
  // Still null after ReadChoice succeeds means nothing was chosen, and the default scale stays.
  const ScaleModeName* scale = nullptr;
  if (!ReadChoice("MODE13_SCALE", kScaleModes, scale, error)) return false;
  if (scale) settings.scale = scale->mode;
  return true;
}

}  // namespace platform
