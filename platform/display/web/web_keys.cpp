/*
 * Maps a browser's key name to a PC key, through a table of named keys or as a single printable
 * ASCII character.
 */
#include "platform/display/web/web_keys.hpp"

namespace platform {

std::optional<PcKey> KeyForWebKey(std::string_view key) {
  struct Named {
    std::string_view web, pc;
  };
  // Both spellings of Escape lead to the same key.
  static constexpr Named kNamed[] = {
      {"Escape", "esc"},  {"Esc", "esc"},        {"Enter", "enter"}, {"Tab", "tab"},     {"Backspace", "backspace"},
      {"ArrowUp", "up"},  {"ArrowDown", "down"}, {"ArrowLeft", "left"}, {"ArrowRight", "right"},
      {"F1", "f1"},       {"F2", "f2"},          {"F3", "f3"},       {"F4", "f4"},       {"F5", "f5"},
      {"F6", "f6"},       {"F7", "f7"},          {"F8", "f8"},       {"F9", "f9"},       {"F10", "f10"},
  };
  for (const Named& n : kNamed) {
    if (key == n.web) return KeyNamed(n.pc);
  }
  // One ASCII character: what the key types.
  if (key.size() == 1 && key[0] >= ' ' && key[0] < 127) return KeyForCharacter(key[0]);
  // Also reached by an empty name and by a non-ASCII character, which takes at least two bytes in
  // UTF-8; mode13_key then returns 0.
  return std::nullopt;
}

}  // namespace platform
