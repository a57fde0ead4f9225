#include "platform/host/environment.hpp"

#include <cstdlib>

namespace platform {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, and
// its code point; 0 where the bytes there are not one.
std::size_t Utf8Sequence(std::string_view text, char32_t& point) {
  const auto b = static_cast<unsigned char>(text[0]);
  const std::size_t length = b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
  if (length == 0 || text.size() < length) return 0;
  point = b & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    point = point << 6 | (c & 0x3F);
  }
  // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
  return length;
}

// Characters that steer how a terminal shows what follows: C1 controls, and
// the marks, embeddings, overrides and isolates that reorder a line.
bool Steers(char32_t point) {
  return (point >= 0x80 && point <= 0x9F) || point == 0x061C || point == 0x200E || point == 0x200F ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

void AppendHex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    char32_t point = 0;
    const std::size_t length = b >= 0x80 ? Utf8Sequence(text.substr(i), point) : 1;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F || length == 0) {
      out += "\\x";
      AppendHex(out, b, 2);
    } else if (length > 1 && Steers(point)) {
      out += "\\u";
      AppendHex(out, point, 4);
    } else {
      out.append(text.substr(i, length));
    }
    i += length == 0 ? 1 : length;
  }
  return out;
}

std::string Quoted(std::string_view text) { return "'" + Escaped(text) + "'"; }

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
