/*
 * Reads settings and words the messages about bad ones, quoting the value and listing the choices.
 */
#include "platform/host/environment.hpp"

#include <cstdlib>

namespace platform {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    // Unsigned, because bytes from 0x80 up may be negative as char and would pass for control
    // characters; as it is, UTF-8 text goes through unchanged.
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

std::string OneOf(const std::vector<std::string_view>& choices) {
  std::string list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The last separator differs: three choices give "A, B or C", two give "A or B", one stands
    // alone.
    if (i > 0) list += i + 1 == choices.size() ? " or " : ", ";
    list += choices[i];
  }
  return list;
}

std::string NoneOf(std::string_view name, std::string_view value, const std::vector<std::string_view>& choices) {
  return std::string(name) + " is " + Quoted(value) + ": choose " + OneOf(choices);
}

}  // namespace platform
