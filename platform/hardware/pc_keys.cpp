/*
 * Turns a character or a key's name into the scan code and buffer characters of one key press.
 * Characters are searched for in a table of keyboard rows, while names are compared one by one
 * after lowering their case. Input that matches nothing gives an empty optional.
 */
#include "platform/hardware/pc_keys.hpp"

#include <cctype>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Each row of the US layout with its unshifted and shifted characters, and the
// scan code of its first key; the codes within a row are consecutive.
struct KeyRow {
  const char* plain;
  const char* shifted;
  std::uint8_t firstCode;
};

// Both strings of a row must keep the same length and order, since the position alone gives the
// code: 'e' and 'E' at index 2 give 0x10 + 2 = 0x12.
constexpr KeyRow kRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

PcKey OneChar(std::uint8_t scan, std::uint8_t ch) {
  PcKey key;
  key.scanCode = scan;
  key.chars[0] = ch;
  key.charCount = 1;
  return key;
}

PcKey Extended(std::uint8_t scan) {
  PcKey key;
  key.scanCode = scan;
  key.chars[0] = 0;
  key.chars[1] = scan;
  key.charCount = 2;
  return key;
}

}  // namespace

std::optional<PcKey> KeyForCharacter(char c) {
  if (c == ' ') return OneChar(0x39, ' ');
  // strchr also finds the terminating NUL: without this test '\0' would match the first row at
  // index 12 and come out as 0x0E, the backspace key.
  if (c == '\0') return std::nullopt;
  for (const KeyRow& row : kRows) {
    if (const char* p = std::strchr(row.plain, c)) return OneChar(row.firstCode + (p - row.plain), c);
    if (const char* p = std::strchr(row.shifted, c)) return OneChar(row.firstCode + (p - row.shifted), c);
  }
  return std::nullopt;
}

std::string KeyNames() { return "esc enter space comma colon tab backspace up down left right f1 ... f10"; }

std::optional<PcKey> KeyNamed(std::string_view given) {
  std::string lower(given);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string_view name = lower;
  if (name == "esc") return OneChar(kEscScanCode, 27);
  if (name == "enter") return OneChar(0x1C, 13);
  if (name == "space") return OneChar(0x39, ' ');
  if (name == "comma") return KeyForCharacter(',');
  if (name == "colon") return KeyForCharacter(':');
  if (name == "tab") return OneChar(0x0F, 9);
  if (name == "backspace") return OneChar(0x0E, 8);
  if (name == "up") return Extended(0x48);
  if (name == "down") return Extended(0x50);
  if (name == "left") return Extended(0x4B);
  if (name == "right") return Extended(0x4D);
  if (name.size() >= 2 && name[0] == 'f') {
    const std::string_view digits = name.substr(1);
    if (digits == "10") return Extended(0x44);
    // F1 to F9 have consecutive codes: "f5" gives 0x3B + 4 = 0x3F. "f0" and "f01" name no key.
    if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9') return Extended(0x3B + (digits[0] - '1'));
  }
  return std::nullopt;
}

}  // namespace platform
