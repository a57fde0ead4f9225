// Keys of a PC keyboard (US layout): the set-1 scan code the keyboard sends
// when the key goes down (the release code adds 0x80), and the characters the
// BIOS puts into its buffer for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint8_t kReleaseBit = 0x80;
inline constexpr std::uint8_t kEscScanCode = 0x01;

struct PcKey {
  std::uint8_t scanCode = 0;
  std::uint8_t chars[2] = {0, 0};
  std::uint8_t charCount = 0;  // 2 for function and cursor keys: 0, then a code
};

// The key that types a printable ASCII character (shifted or not).
std::optional<PcKey> KeyForCharacter(char c);

// esc, enter, space, comma, colon, tab, backspace, f1 to f10, up, down, left,
// right, in any case.
std::optional<PcKey> KeyNamed(std::string_view name);
// Those names, for a message.
std::string KeyNames();

}  // namespace platform
