// The page's keys as the PC's: what the browser calls a key, and what the
// program gets for it.
#include <gtest/gtest.h>

#include "platform/display/web/web_keys.hpp"

namespace {

TEST(WebKeys, BrowserNamesBecomeThePcsKeys) {
  struct Case {
    const char* key;
    std::uint8_t scanCode;
    int chars;
    std::uint8_t first, second;
  };
  const Case cases[] = {
      {"a", 0x1E, 1, 'a', 0},      {"A", 0x1E, 1, 'A', 0},       {"1", 0x02, 1, '1', 0},
      {" ", 0x39, 1, ' ', 0},      {"?", 0x35, 1, '?', 0},       {"Escape", 0x01, 1, 27, 0},
      {"Enter", 0x1C, 1, 13, 0},   {"Tab", 0x0F, 1, 9, 0},       {"Backspace", 0x0E, 1, 8, 0},
      {"ArrowUp", 0x48, 2, 0, 0x48}, {"ArrowDown", 0x50, 2, 0, 0x50}, {"ArrowLeft", 0x4B, 2, 0, 0x4B},
      {"ArrowRight", 0x4D, 2, 0, 0x4D}, {"F1", 0x3B, 2, 0, 0x3B},  {"F10", 0x44, 2, 0, 0x44},
  };
  for (const Case& c : cases) {
    const auto key = platform::KeyForWebKey(c.key);
    ASSERT_TRUE(key.has_value()) << c.key;
    EXPECT_EQ(key->scanCode, c.scanCode) << c.key;
    ASSERT_EQ(key->charCount, c.chars) << c.key;
    EXPECT_EQ(key->chars[0], c.first) << c.key;
    if (c.chars == 2) {
      EXPECT_EQ(key->chars[1], c.second) << c.key;
    }
  }
}

// The browser's own keys and those the PC never had stay the browser's.
TEST(WebKeys, OthersAreNotTaken) {
  for (const char* key : {"F11", "F12", "Shift", "Control", "Alt", "Meta", "PageUp", "Dead", "é", "", "Unidentified"}) {
    EXPECT_FALSE(platform::KeyForWebKey(key).has_value()) << key;
  }
}

}  // namespace
