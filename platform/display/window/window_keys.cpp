#include "platform/display/window/window_keys.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/hardware/pc_keys.hpp"

namespace platform {
namespace {

std::uint8_t CodeOf(char c) {
  const std::optional<PcKey> key = KeyForCharacter(c);
  return key ? key->scanCode : 0;
}

std::uint8_t CodeOf(std::string_view name) {
  const std::optional<PcKey> key = KeyNamed(name);
  return key ? key->scanCode : 0;
}

}  // namespace

// By the key's place on the keyboard, so that a program reading port 0x60
// sees the same codes under any layout. SDL names its scan codes after the
// keys of the US layout, which pc_keys already places.
SetOneTable SetOneCodes() {
  SetOneTable codes{};
  for (int i = 0; i < 26; ++i) codes[SDL_SCANCODE_A + i] = CodeOf(static_cast<char>('a' + i));
  const char* digits = "1234567890";  // SDL's order too
  for (int i = 0; i < 10; ++i) codes[SDL_SCANCODE_1 + i] = CodeOf(digits[i]);
  const std::pair<SDL_Scancode, char> punctuation[] = {
      {SDL_SCANCODE_MINUS, '-'},      {SDL_SCANCODE_EQUALS, '='},     {SDL_SCANCODE_LEFTBRACKET, '['},
      {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_SEMICOLON, ';'}, {SDL_SCANCODE_APOSTROPHE, '\''},
      {SDL_SCANCODE_GRAVE, '`'},      {SDL_SCANCODE_BACKSLASH, '\\'}, {SDL_SCANCODE_COMMA, ','},
      {SDL_SCANCODE_PERIOD, '.'},     {SDL_SCANCODE_SLASH, '/'},      {SDL_SCANCODE_SPACE, ' '},
  };
  for (const auto& [scancode, c] : punctuation) codes[scancode] = CodeOf(c);
  const std::pair<SDL_Scancode, const char*> named[] = {
      {SDL_SCANCODE_ESCAPE, "esc"}, {SDL_SCANCODE_BACKSPACE, "backspace"}, {SDL_SCANCODE_TAB, "tab"},
      {SDL_SCANCODE_RETURN, "enter"},
      // The keypad's Enter and the cursor keys send E0 first; the port keeps
      // the code after it, which is that of the main Enter or the keypad arrow.
      {SDL_SCANCODE_KP_ENTER, "enter"},
      {SDL_SCANCODE_UP, "up"}, {SDL_SCANCODE_DOWN, "down"}, {SDL_SCANCODE_LEFT, "left"},
      {SDL_SCANCODE_RIGHT, "right"},
  };
  for (const auto& [scancode, name] : named) codes[scancode] = CodeOf(name);
  for (int i = 0; i < 10; ++i) codes[SDL_SCANCODE_F1 + i] = static_cast<std::uint8_t>(0x3B + i);
  codes[SDL_SCANCODE_F11] = 0x57;  // added with the 101-key keyboard, hence apart; F12 is the window's
  codes[SDL_SCANCODE_LCTRL] = 0x1D;
  codes[SDL_SCANCODE_LSHIFT] = 0x2A;
  codes[SDL_SCANCODE_RSHIFT] = 0x36;
  codes[SDL_SCANCODE_LALT] = 0x38;
  codes[SDL_SCANCODE_CAPSLOCK] = 0x3A;
  return codes;
}

const char* BiosKeyName(SDL_Keycode sym) {
  static const char* const kFunctionKeys[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"};
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return kFunctionKeys[sym - SDLK_F1];
  switch (sym) {
    case SDLK_ESCAPE: return "esc";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "enter";
    case SDLK_TAB: return "tab";
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    default: return nullptr;  // F11 and F12 are the window's
  }
}

WindowKey WindowKeyOf(SDL_Keycode sym, Uint16 mod) {
  const bool alt = (mod & KMOD_ALT) != 0;
  if (sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) return WindowKey::kFullscreen;
  if (sym == SDLK_F12) return WindowKey::kSavePicture;
  // With any modifiers: the program never gets the key.
  if (sym == SDLK_PAUSE) return WindowKey::kPause;
  return WindowKey::kNone;
}

bool IsModifierKey(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) || scancode == SDL_SCANCODE_MODE;
}

std::uint8_t ControlCharacter(SDL_Keycode sym, Uint16 mod) {
  // The BIOS gives Ctrl+Alt+letter no character.
  if (!(mod & KMOD_CTRL) || (mod & KMOD_ALT) || sym < SDLK_a || sym > SDLK_z) return 0;
  return static_cast<std::uint8_t>(sym - SDLK_a + 1);
}

}  // namespace platform
