// The terminal: the picture in coloured half blocks on the alternate screen,
// keys as the terminal sends them. For a plain terminal, over SSH, with no
// window system.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/display/display.hpp"

namespace platform {

// Opens the terminal on standard output for the program `name` (F12 saves the
// picture as NAME-N.png); returns null with the reason in `error` where
// standard output is no terminal.
// Colours: 24-bit where MODE13_COLOURS says truecolor, COLORTERM truecolor or
// 24bit, the terminfo entry of TERM has RGB or Tc, or the terminal answers so
// at start (terminal_keys.hpp); otherwise, or where MODE13_COLOURS says 256,
// the nearest of xterm's 256.
std::unique_ptr<Display> OpenTerminalDisplay(const std::string& name, const std::string& colours, std::string& error);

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
