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

// `text` in single quotes, with control characters and DEL as \n, \t, \xNN,
// so that a message stays one line.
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
