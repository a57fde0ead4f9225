// What the window makes of SDL's keys: the codes a program reads at port
// 0x60, the BIOS keys of the keys that type no text, the window's own, and
// which keys wait for another while paused.
#include "platform/display/window/window_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "platform/machine/pc_keys.hpp"

namespace {

using platform::BiosKeyName;
using platform::ControlCharacter;
using platform::IsModifierKey;
using platform::SetOneCodes;
using platform::WindowKey;
using platform::WindowKeyOf;

struct CodeCase {
  SDL_Scancode scancode;
  int code;  // the make code of IBM's scan code set 1
};

// Every key the PC gets a code for, from the set-1 table.
const CodeCase kCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},
    // E0-prefixed keys: the port holds the code after the prefix.
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_UP, 0x48}, {SDL_SCANCODE_LEFT, 0x4B}, {SDL_SCANCODE_RIGHT, 0x4D}, {SDL_SCANCODE_DOWN, 0x50},
};

TEST(WindowKeys, SetOneCodesFollowTheIbmTable) {
  const platform::SetOneTable codes = SetOneCodes();
  for (const CodeCase& c : kCodes) {
    EXPECT_EQ(codes[c.scancode], c.code) << SDL_GetScancodeName(c.scancode);
  }
}

// Keys outside the table send nothing, F12 (the window's) among them; the
// release bit is never part of a make code.
TEST(WindowKeys, OnlyTheTabledKeysHaveCodes) {
  const platform::SetOneTable codes = SetOneCodes();
  std::set<int> tabled;
  for (const CodeCase& c : kCodes) tabled.insert(c.scancode);
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    if (!tabled.count(s)) {
      EXPECT_EQ(codes[s], 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
    }
    EXPECT_EQ(codes[s] & platform::kReleaseBit, 0) << s;
  }
  EXPECT_EQ(codes[SDL_SCANCODE_F12], 0);
}

struct BiosCase {
  SDL_Keycode sym;
  SDL_Scancode scancode;  // where the key is on a US keyboard
  const char* name;       // null: the key types text, or is the window's
};

const BiosCase kBiosKeys[] = {
    {SDLK_F1, SDL_SCANCODE_F1, "f1"},
    {SDLK_F2, SDL_SCANCODE_F2, "f2"},
    {SDLK_F5, SDL_SCANCODE_F5, "f5"},
    {SDLK_F9, SDL_SCANCODE_F9, "f9"},
    {SDLK_F10, SDL_SCANCODE_F10, "f10"},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, "esc"},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, "enter"},
    {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, "enter"},
    {SDLK_TAB, SDL_SCANCODE_TAB, "tab"},
    {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, "backspace"},
    {SDLK_UP, SDL_SCANCODE_UP, "up"},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, "down"},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, "left"},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, "right"},
    {SDLK_F11, SDL_SCANCODE_F11, nullptr},
    {SDLK_F12, SDL_SCANCODE_F12, nullptr},
    {SDLK_a, SDL_SCANCODE_A, nullptr},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, nullptr},
    {SDLK_1, SDL_SCANCODE_1, nullptr},
    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, nullptr},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, nullptr},
};

// The window types what pc_keys knows by the name, and the BIOS buffer and
// the port agree on the key: its scan code is the code the port gets.
TEST(WindowKeys, BiosKeyNames) {
  const platform::SetOneTable codes = SetOneCodes();
  for (const BiosCase& c : kBiosKeys) {
    const char* got = BiosKeyName(c.sym);
    if (!c.name) {
      EXPECT_EQ(got, nullptr) << SDL_GetKeyName(c.sym);
      continue;
    }
    ASSERT_NE(got, nullptr) << SDL_GetKeyName(c.sym);
    EXPECT_STREQ(got, c.name);
    const std::optional<platform::PcKey> key = platform::KeyNamed(got);
    ASSERT_TRUE(key.has_value()) << got;
    EXPECT_EQ(key->scanCode, codes[c.scancode]) << got;
  }
}

struct OwnCase {
  SDL_Keycode sym;
  Uint16 mod;
  WindowKey expected;
};

const OwnCase kOwnKeys[] = {
    {SDLK_F11, KMOD_NONE, WindowKey::kFullscreen},
    {SDLK_F11, KMOD_LSHIFT, WindowKey::kFullscreen},
    {SDLK_RETURN, KMOD_LALT, WindowKey::kFullscreen},
    {SDLK_RETURN, KMOD_RALT, WindowKey::kFullscreen},
    {SDLK_KP_ENTER, KMOD_LALT, WindowKey::kFullscreen},
    {SDLK_F12, KMOD_NONE, WindowKey::kSavePicture},
    {SDLK_F12, KMOD_LCTRL, WindowKey::kSavePicture},
    {SDLK_PAUSE, KMOD_NONE, WindowKey::kPause},
    {SDLK_PAUSE, KMOD_LCTRL, WindowKey::kPause},
    {SDLK_PAUSE, KMOD_LSHIFT | KMOD_LALT, WindowKey::kPause},
    {SDLK_SCROLLLOCK, KMOD_NONE, WindowKey::kNone},
    {SDLK_PRINTSCREEN, KMOD_NONE, WindowKey::kNone},
    {SDLK_RETURN, KMOD_NONE, WindowKey::kNone},
    {SDLK_RETURN, KMOD_LCTRL, WindowKey::kNone},
    {SDLK_KP_ENTER, KMOD_NONE, WindowKey::kNone},
    {SDLK_F10, KMOD_NONE, WindowKey::kNone},
    {SDLK_F10, KMOD_LALT, WindowKey::kNone},
    {SDLK_a, KMOD_LALT, WindowKey::kNone},
    {SDLK_ESCAPE, KMOD_NONE, WindowKey::kNone},
};

TEST(WindowKeys, TheWindowsOwnKeys) {
  for (const OwnCase& c : kOwnKeys) {
    EXPECT_EQ(WindowKeyOf(c.sym, c.mod), c.expected) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
  }
}

// Pause is the window's: the PC gets no code for it.
TEST(WindowKeys, PauseSendsNoCode) {
  EXPECT_EQ(SetOneCodes()[SDL_SCANCODE_PAUSE], 0);
  EXPECT_EQ(BiosKeyName(SDLK_PAUSE), nullptr);
}

struct ModifierCase {
  SDL_Scancode scancode;
  bool modifier;
};

const ModifierCase kModifiers[] = {
    {SDL_SCANCODE_LSHIFT, true}, {SDL_SCANCODE_RSHIFT, true}, {SDL_SCANCODE_LCTRL, true},
    {SDL_SCANCODE_RCTRL, true},  {SDL_SCANCODE_LALT, true},   {SDL_SCANCODE_RALT, true},
    {SDL_SCANCODE_LGUI, true},   {SDL_SCANCODE_RGUI, true},   {SDL_SCANCODE_MODE, true},
    {SDL_SCANCODE_A, false},     {SDL_SCANCODE_ESCAPE, false}, {SDL_SCANCODE_RETURN, false},
    {SDL_SCANCODE_SPACE, false}, {SDL_SCANCODE_CAPSLOCK, false}, {SDL_SCANCODE_PAUSE, false},
    {SDL_SCANCODE_F11, false},   {SDL_SCANCODE_KP_ENTER, false}, {SDL_SCANCODE_UP, false},
};

TEST(WindowKeys, ModifiersDoNotResume) {
  for (const ModifierCase& c : kModifiers) {
    EXPECT_EQ(IsModifierKey(c.scancode), c.modifier) << SDL_GetScancodeName(c.scancode);
  }
}

struct ControlCase {
  SDL_Keycode sym;
  Uint16 mod;
  int expected;
};

const ControlCase kControls[] = {
    {SDLK_a, KMOD_LCTRL, 1},
    {SDLK_c, KMOD_RCTRL, 3},
    {SDLK_z, KMOD_LCTRL, 26},
    {SDLK_m, KMOD_LCTRL | KMOD_LSHIFT, 13},
    {SDLK_a, KMOD_NONE, 0},
    {SDLK_a, KMOD_LSHIFT, 0},
    {SDLK_a, KMOD_LCTRL | KMOD_LALT, 0},
    {SDLK_1, KMOD_LCTRL, 0},
    {SDLK_LEFTBRACKET, KMOD_LCTRL, 0},
};

TEST(WindowKeys, ControlCharacters) {
  for (const ControlCase& c : kControls) {
    EXPECT_EQ(ControlCharacter(c.sym, c.mod), c.expected) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
  }
}

}  // namespace
