// Keys as SDL reports them, turned into keys of the PC: the set-1 code for
// port 0x60, the BIOS key for the keys that type no text, and which keys the
// window keeps for itself. Pure tables: no window, no SDL_Init.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

namespace platform {

using SetOneTable = std::array<std::uint8_t, SDL_NUM_SCANCODES>;

// The set-1 make code of each SDL scan code; 0 for keys the PC gets none of.
SetOneTable SetOneCodes();

// The pc_keys name (KeyNamed) of a key that types no text but puts
// characters into the BIOS buffer; null for any other key.
const char* BiosKeyName(SDL_Keycode sym);

enum class WindowKey {
  kNone,         // the program's
  kFullscreen,   // F11, Alt+Enter
  kSavePicture,  // F12
  kPause,        // Pause, as the PC's stops the machine until the next key
};

// Which of the window's own keys `sym` is, with the modifiers `mod` held.
WindowKey WindowKeyOf(SDL_Keycode sym, Uint16 mod);

// Shift, Ctrl, Alt, the logo keys and AltGr: held for the key they go with,
// so that pressed while paused they do not resume (Alt+Enter still works).
bool IsModifierKey(SDL_Scancode scancode);

// The control character the BIOS gives for Ctrl+A..Z (1..26), which SDL
// types no text for; 0 for any other key.
std::uint8_t ControlCharacter(SDL_Keycode sym, Uint16 mod);

}  // namespace platform
