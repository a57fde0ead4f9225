// What the terminal display makes of the bytes a terminal sends for keys.
#include "platform/display/terminal/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <span>
#include <string>
#include <vector>

namespace {

using platform::DecodeTerminalInput;
using Kind = platform::TerminalInput::Kind;

struct Case {
  const char* what;
  std::string bytes;
  bool final;
  Kind kind;
  std::size_t length;
  std::vector<int> chars;  // what the BIOS buffer gets for a press
  int scanCode;            // the make code of the key, for a press or a release
};

const Case kCases[] = {
    {"a letter", "x", false, Kind::kPress, 1, {'x'}, 0x2D},
    {"a capital", "A", false, Kind::kPress, 1, {'A'}, 0x1E},
    {"a digit's shifted character", "!", false, Kind::kPress, 1, {'!'}, 0x02},
    {"space", " ", false, Kind::kPress, 1, {' '}, 0x39},
    {"Enter as CR", "\r", false, Kind::kPress, 1, {13}, 0x1C},
    {"Enter as LF", "\n", false, Kind::kPress, 1, {13}, 0x1C},
    {"Backspace as DEL", "\x7f", false, Kind::kPress, 1, {8}, 0x0E},
    {"Backspace as BS", "\b", false, Kind::kPress, 1, {8}, 0x0E},
    {"Tab", "\t", false, Kind::kPress, 1, {9}, 0x0F},
    {"a key and the next", "xy", false, Kind::kPress, 1, {'x'}, 0x2D},
    {"Esc with more to come", "\x1b", false, Kind::kIncomplete, 0, {}, 0},
    {"Esc alone", "\x1b", true, Kind::kPress, 1, {27}, 0x01},
    {"Esc then a letter", "\x1bx", false, Kind::kPress, 1, {27}, 0x01},
    {"Esc typed twice", "\x1b\x1b", false, Kind::kPress, 1, {27}, 0x01},
    {"unfinished CSI", "\x1b[1", false, Kind::kIncomplete, 0, {}, 0},
    {"unfinished CSI, nothing more", "\x1b[", true, Kind::kPress, 1, {27}, 0x01},
    {"unfinished SS3, nothing more", "\x1bO", true, Kind::kPress, 1, {27}, 0x01},
    {"Up", "\x1b[A", false, Kind::kPress, 3, {0, 0x48}, 0x48},
    {"Down", "\x1b[B", false, Kind::kPress, 3, {0, 0x50}, 0x50},
    {"Right", "\x1b[C", false, Kind::kPress, 3, {0, 0x4D}, 0x4D},
    {"Left", "\x1b[D", false, Kind::kPress, 3, {0, 0x4B}, 0x4B},
    {"Up, then a letter", "\x1b[Ax", false, Kind::kPress, 3, {0, 0x48}, 0x48},
    {"Up in application mode", "\x1bOA", false, Kind::kPress, 3, {0, 0x48}, 0x48},
    {"Left in application mode", "\x1bOD", false, Kind::kPress, 3, {0, 0x4B}, 0x4B},
    {"Ctrl+Up", "\x1b[1;5A", false, Kind::kPress, 6, {0, 0x48}, 0x48},
    {"F1 as SS3", "\x1bOP", false, Kind::kPress, 3, {0, 0x3B}, 0x3B},
    {"F4 as SS3", "\x1bOS", false, Kind::kPress, 3, {0, 0x3E}, 0x3E},
    {"F1 as rxvt sends it", "\x1b[11~", false, Kind::kPress, 5, {0, 0x3B}, 0x3B},
    {"F4 as rxvt sends it", "\x1b[14~", false, Kind::kPress, 5, {0, 0x3E}, 0x3E},
    {"F5", "\x1b[15~", false, Kind::kPress, 5, {0, 0x3F}, 0x3F},
    {"F6", "\x1b[17~", false, Kind::kPress, 5, {0, 0x40}, 0x40},
    {"F8", "\x1b[19~", false, Kind::kPress, 5, {0, 0x42}, 0x42},
    {"F10", "\x1b[21~", false, Kind::kPress, 5, {0, 0x44}, 0x44},
    {"Shift+F5", "\x1b[15;2~", false, Kind::kPress, 7, {0, 0x3F}, 0x3F},
    {"F1 on the Linux console", "\x1b[[A", false, Kind::kPress, 4, {0, 0x3B}, 0x3B},
    {"F5 on the Linux console", "\x1b[[E", false, Kind::kPress, 4, {0, 0x3F}, 0x3F},
    {"Insert: no key of ours", "\x1b[2~", false, Kind::kIgnored, 4, {}, 0},
    {"F11: no key of ours", "\x1b[23~", false, Kind::kIgnored, 5, {}, 0},
    {"F12: the display's", "\x1b[24~", false, Kind::kSavePicture, 5, {}, 0},
    {"F12, then a letter", "\x1b[24~x", false, Kind::kSavePicture, 5, {}, 0},
    {"Shift+F12", "\x1b[24;2~", false, Kind::kSavePicture, 7, {}, 0},
    {"a sequence broken off by the next", "\x1b[1\x1b[A", false, Kind::kIgnored, 3, {}, 0},
    {"a byte of UTF-8", "\xc3\xa9", false, Kind::kIgnored, 1, {}, 0},
    {"Ctrl+C as a byte", "\x03", false, Kind::kInterrupt, 1, {}, 0},
    {"device attributes", "\x1b[?62;22c", false, Kind::kDeviceAttributes, 9, {}, 0},
    {"tmux's device attributes", "\x1b[?1;2c", false, Kind::kDeviceAttributes, 7, {}, 0},
    {"kitty flags", "\x1b[?0u", false, Kind::kKittyFlags, 5, {}, 0},
    {"kitty: Esc pressed", "\x1b[27u", false, Kind::kPress, 5, {27}, 0x01},
    {"kitty: Esc released", "\x1b[27;1:3u", false, Kind::kRelease, 9, {}, 0x01},
    {"kitty: a letter pressed", "\x1b[120u", false, Kind::kPress, 6, {'x'}, 0x2D},
    {"kitty: a letter repeating", "\x1b[120;1:2u", false, Kind::kPress, 10, {'x'}, 0x2D},
    {"kitty: a letter released", "\x1b[120;1:3u", false, Kind::kRelease, 10, {}, 0x2D},
    {"kitty: Shift+letter", "\x1b[120;2u", false, Kind::kPress, 8, {'X'}, 0x2D},
    {"kitty: letter under Caps Lock", "\x1b[97;65u", false, Kind::kPress, 8, {'A'}, 0x1E},
    {"kitty: Shift+1", "\x1b[49;2u", false, Kind::kPress, 7, {'!'}, 0x02},
    {"kitty: Enter", "\x1b[13u", false, Kind::kPress, 5, {13}, 0x1C},
    {"kitty: Backspace", "\x1b[127u", false, Kind::kPress, 6, {8}, 0x0E},
    {"kitty: keypad 7", "\x1b[57406u", false, Kind::kPress, 8, {'7'}, 0x08},
    {"kitty: Up released", "\x1b[1;1:3A", false, Kind::kRelease, 8, {}, 0x48},
    {"kitty: F3", "\x1b[13~", false, Kind::kPress, 5, {0, 0x3D}, 0x3D},
    {"kitty: F12 pressed", "\x1b[24;1:1~", false, Kind::kSavePicture, 9, {}, 0},
    {"kitty: F12 repeating", "\x1b[24;1:2~", false, Kind::kIgnored, 9, {}, 0},
    {"kitty: F12 released", "\x1b[24;1:3~", false, Kind::kIgnored, 9, {}, 0},
    {"kitty: Ctrl+C", "\x1b[99;5u", false, Kind::kInterrupt, 7, {}, 0},
    {"kitty: Ctrl+C released", "\x1b[99;5:3u", false, Kind::kIgnored, 9, {}, 0},
    {"kitty: Left Shift", "\x1b[57441;2u", false, Kind::kIgnored, 10, {}, 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class TerminalKeys : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalKeys, Decode) {
  const Case& c = GetParam();
  const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
  const auto input = DecodeTerminalInput(bytes, c.final);
  EXPECT_EQ(input.kind, c.kind);
  EXPECT_EQ(input.length, c.length);
  if (c.kind == Kind::kPress) {
    ASSERT_EQ(input.key.charCount, c.chars.size());
    for (std::size_t i = 0; i < c.chars.size(); ++i) EXPECT_EQ(input.key.chars[i], c.chars[i]) << "character " << i;
  }
  if (c.kind == Kind::kPress || c.kind == Kind::kRelease) {
    EXPECT_EQ(input.key.scanCode, c.scanCode);
  }
}

std::string Name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalKeys, ::testing::ValuesIn(kCases), Name);

// Bytes fed one at a time, as the display reads them, give the same key as
// the whole sequence once it is complete, and nothing before.
TEST(TerminalKeysByteByByte, EverySequenceIsIncompleteUntilItsLastByte) {
  for (const Case& c : kCases) {
    if (c.kind == Kind::kIncomplete || c.length < 2) continue;
    ASSERT_LE(c.length, c.bytes.size()) << c.what;
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.length));
    for (std::size_t n = 1; n < bytes.size(); ++n) {
      const auto part = std::span<const std::uint8_t>(bytes).first(n);
      EXPECT_EQ(DecodeTerminalInput(part, false).kind, Kind::kIncomplete) << c.what << " after " << n << " bytes";
    }
  }
}

}  // namespace
