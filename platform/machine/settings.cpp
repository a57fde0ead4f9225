#include "platform/machine/settings.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool ReadSettings(Settings& settings, std::string& error) {
  if (const char* display = Env("MODE13_DISPLAY")) {
    settings.display = display;
    if (settings.display != "window" && settings.display != "terminal" && settings.display != "headless" &&
        settings.display != "web") {
      error = "MODE13_DISPLAY is " + Quoted(settings.display) + ": choose window, terminal, headless or web";
      return false;
    }
  }
  if (const char* script = Env("MODE13_SCRIPT")) {
    if (!ParseScript(script, settings.script, error)) return false;
  }
  if (const char* speed = Env("MODE13_SPEED")) {
    if (std::string_view(speed) != "max") {
      error = "MODE13_SPEED is " + Quoted(speed) + ": the only setting is max";
      return false;
    }
    settings.maxSpeed = true;
  }
  if (const char* seed = Env("MODE13_SEED")) {
    std::uint32_t value = 0;
    if (!ParseWhole(seed, value)) {
      error = "MODE13_SEED is " + Quoted(seed) + ": give a whole number from 0 to 4294967295";
      return false;
    }
    settings.seed = value;
  }
  if (const char* heap = Env("MODE13_HEAP")) {
    std::size_t value = 0;
    if (!ParseWhole(heap, value)) {
      error = "MODE13_HEAP is " + Quoted(heap) + ": give the heap's size in bytes";
      return false;
    }
    settings.heapBytes = value;
  }
  if (const char* record = Env("MODE13_RECORD")) settings.record = record;
  if (const char* dos = Env("MODE13_DOS_DIR")) settings.dosDirectory = dos;
  if (const char* scale = Env("MODE13_SCALE")) {
    settings.scale = scale;
    if (settings.scale != "sharp" && settings.scale != "nearest" && settings.scale != "integer" &&
        settings.scale != "crt") {
      error = "MODE13_SCALE is " + Quoted(settings.scale) + ": choose sharp, nearest, integer or crt";
      return false;
    }
  }
  if (const char* colours = Env("MODE13_COLOURS")) {
    settings.colours = colours;
    if (settings.colours != "truecolor" && settings.colours != "256") {
      error = "MODE13_COLOURS is " + Quoted(settings.colours) + ": choose truecolor or 256";
      return false;
    }
  }
  return true;
}

}  // namespace platform
