// The compiled terminfo entries of term(5), read only for whether a terminal
// shows 24-bit colour.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Where terminfo entries are looked for, in ncurses' order: $TERMINFO,
// ~/.terminfo, each of $TERMINFO_DIRS (an empty one the system's), then the
// system's. Null for what is unset.
std::vector<std::string> TerminfoDirectories(const char* terminfo, const char* home, const char* terminfoDirs);

// Whether the compiled terminfo entry of `term`, the first found in
// `directories` (as d/x/xterm or d/78/xterm), has RGB (ncurses' name, of any
// type) or Tc (tmux's boolean): 24-bit colour.
bool TerminfoTrueColour(const std::string& term, const std::vector<std::string>& directories);

// The same of one compiled entry's bytes, 16-bit or 32-bit numbers; false for
// anything malformed.
bool TerminfoEntryTrueColour(std::span<const std::uint8_t> entry);

}  // namespace platform
