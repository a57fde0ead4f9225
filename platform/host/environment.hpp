// The run's settings come from the environment, each room reading its own
// MODE13_ variables: the machine its own, each display its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The variable's value; null where it is unset or set to the empty string,
// which counts as unset.
const char* Setting(const char* name);

// `text` as a message may show it, so that the message stays one line,
// cannot drive the terminal it is read on and shows its words in their
// order: control characters and DEL as \n, \t, \r, \xNN; bytes that are
// not UTF-8 as \xNN; C1 controls and the characters that reorder a line
// (U+061C, U+200E/F, U+202A..U+202E, U+2066..U+2069) as \uNNNN.
std::string Escaped(std::string_view text);
// Escaped(text) in single quotes: how a message names a path or a setting.
std::string Quoted(std::string_view text);

// "A, B or C".
std::string OneOf(const std::vector<std::string_view>& choices);
// "NAME is 'VALUE': choose A, B or C".
std::string NoneOf(std::string_view name, std::string_view value, const std::vector<std::string_view>& choices);

// The entry of `table` (each with a `name`) that the variable names: null
// where it is unset. False, with NoneOf's message in `error`, where it names
// none of them.
template <typename Table, typename Entry>
bool ReadChoice(const char* variable, const Table& table, const Entry*& chosen, std::string& error) {
  chosen = nullptr;
  const char* value = Setting(variable);
  if (!value) return true;
  std::vector<std::string_view> names;
  for (const Entry& entry : table) {
    if (entry.name == value) {
      chosen = &entry;
      return true;
    }
    names.push_back(entry.name);
  }
  error = NoneOf(variable, value, names);
  return false;
}

}  // namespace platform
