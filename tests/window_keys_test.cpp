// What the window makes of SDL's keys: the codes a program reads at port
// 0x60, the BIOS keys of the keys that type no text, the window's own, and
// which keys wait for another while paused; and the window itself, on SDL's
// dummy driver, given key events as X delivers them, pausing and resuming.
#include "platform/display/window/window_keys.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/display/window/window_display.hpp"
#include "platform/host/run_end.hpp"
#include "platform/hardware/key_buffer.hpp"
#include "platform/hardware/pc_keys.hpp"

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

// ---------------------------------------------------------------------------
// Pause, on a window of SDL's dummy driver: no X server, and the events are
// ours to push.

constexpr std::uint8_t kUntouchedPort = 0x55;  // no key's code in these tests

struct Key {
  SDL_Scancode scancode;
  SDL_Keycode sym;
  Uint16 mod;
  const char* text;  // what SDL types for it, if anything
};

const Key kPause{SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, nullptr};
const Key kY{SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, "y"};

class WindowPause : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    display_ = platform::OpenSdlWindow("litcube", platform::ScaleMode::kSharp, platform::EndRun, error);
    ASSERT_TRUE(display_) << error;
    display_->Poll(keys_);  // the window's own first events
    keys_.SetPort(kUntouchedPort);
  }
  void TearDown() override {
    if (display_) display_->Close();
    unsetenv("SDL_VIDEODRIVER");
  }

  static void Push(const Key& key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = key.scancode;
    e.key.keysym.sym = key.sym;
    e.key.keysym.mod = key.mod;
    SDL_PushEvent(&e);
    if (down && key.text) {
      SDL_Event t{};
      t.type = SDL_TEXTINPUT;
      SDL_strlcpy(t.text.text, key.text, sizeof t.text.text);
      SDL_PushEvent(&t);
    }
  }
  // A press and its text, as one look at the events finds them; the release
  // at the next.
  void Tap(const Key& key) {
    Push(key, true);
    display_->Poll(keys_);
    Push(key, false);
    display_->Poll(keys_);
  }
  std::string Title() const {
    for (Uint32 id = 1; id < 16; ++id) {
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return SDL_GetWindowTitle(w);
    }
    return "(no window)";
  }
  std::vector<int> Typed() {
    std::vector<int> typed;
    while (keys_.Waiting()) typed.push_back(keys_.Take());
    return typed;
  }

  std::unique_ptr<platform::Display> display_;
  platform::KeyBuffer keys_;
};

// Pause holds the run, and its press, repeats and release reach nothing.
TEST_F(WindowPause, PauseHoldsTheRun) {
  EXPECT_FALSE(display_->Paused());
  Push(kPause, true);
  display_->Poll(keys_);
  EXPECT_TRUE(display_->Paused());
  EXPECT_EQ(Title(), "litcube - paused");
  Push(kPause, true, true);  // held: repeats resume nothing
  Push(kPause, true, true);
  Push(kPause, false);
  display_->Poll(keys_);
  EXPECT_TRUE(display_->Paused());
  EXPECT_EQ(keys_.Port(), kUntouchedPort);
  EXPECT_TRUE(Typed().empty());
}

// Any key but a modifier or the window's own resumes, and the program gets
// none of it: no characters, no code at the port, press or release. The key
// after it is the program's again.
TEST_F(WindowPause, TheNextKeyResumesAndGoesNoFurther) {
  const Key resuming[] = {
      {SDL_SCANCODE_X, SDLK_x, KMOD_NONE, "x"},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, nullptr},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, nullptr},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " "},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, nullptr},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, nullptr},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, nullptr},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A"},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, nullptr},
  };
  for (const Key& key : resuming) {
    const std::string what = SDL_GetScancodeName(key.scancode);
    Tap(kPause);
    ASSERT_TRUE(display_->Paused()) << what;
    Push(key, true);
    display_->Poll(keys_);
    EXPECT_FALSE(display_->Paused()) << what;
    EXPECT_EQ(Title(), "litcube") << what;
    Push(key, true, true);  // held a while
    display_->Poll(keys_);
    Push(key, false);
    display_->Poll(keys_);
    EXPECT_EQ(keys_.Port(), kUntouchedPort) << what;
    EXPECT_TRUE(Typed().empty()) << what;
    Tap(kY);
    EXPECT_EQ(Typed(), std::vector<int>{'y'}) << what;
    EXPECT_EQ(keys_.Port(), 0x15 | platform::kReleaseBit) << what;
    keys_.SetPort(kUntouchedPort);
  }
}

// X delivers a quick tap's press, text and release together.
TEST_F(WindowPause, AKeyTappedAtOnceResumesNoFurther) {
  Tap(kPause);
  Push(kY, true);
  Push(kY, false);
  display_->Poll(keys_);
  EXPECT_FALSE(display_->Paused());
  EXPECT_EQ(keys_.Port(), kUntouchedPort);
  EXPECT_TRUE(Typed().empty());
}

// The modifiers wait for their key, the window's keys work and keep the
// pause; the program sees none of them.
TEST_F(WindowPause, ModifiersAndTheWindowsKeysKeepThePause) {
  const Key keeping[] = {
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, nullptr},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, nullptr},
      {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, nullptr},
      {SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI, nullptr},
      {SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, nullptr},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, nullptr},  // Alt+Enter
  };
  Tap(kPause);
  for (const Key& key : keeping) {
    const std::string what = SDL_GetScancodeName(key.scancode);
    Tap(key);
    EXPECT_TRUE(display_->Paused()) << what;
    EXPECT_EQ(Title(), "litcube - paused") << what;
    EXPECT_EQ(keys_.Port(), kUntouchedPort) << what;
    EXPECT_TRUE(Typed().empty()) << what;
  }
}

// A key held from before the pause: its repeats resume nothing and its
// release still reaches the port, so that the program sees it let go.
TEST_F(WindowPause, AKeyHeldFromBeforeIsLetGo) {
  const Key a{SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a"};
  Push(a, true);
  display_->Poll(keys_);
  EXPECT_EQ(keys_.Port(), 0x1E);
  EXPECT_EQ(Typed(), std::vector<int>{'a'});
  Tap(kPause);
  Push(a, true, true);
  display_->Poll(keys_);
  EXPECT_TRUE(display_->Paused());
  EXPECT_TRUE(Typed().empty());
  Push(a, false);
  display_->Poll(keys_);
  EXPECT_TRUE(display_->Paused());
  EXPECT_EQ(keys_.Port(), 0x1E | platform::kReleaseBit);
}

// Closed while paused, the run resumes to take the close: Esc, held.
TEST_F(WindowPause, ClosingResumesAndEnds) {
  Tap(kPause);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  display_->Poll(keys_);
  EXPECT_FALSE(display_->Paused());
  EXPECT_EQ(Typed(), std::vector<int>{27});
  EXPECT_EQ(keys_.Port(), platform::kEscScanCode);
}

}  // namespace
