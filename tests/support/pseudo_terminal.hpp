// Playing the terminal on the master side of a pseudo-terminal, for tests of
// the terminal display through the real executables.
#pragma once

#include <string>

// Reads what the program writes into `seen` until `until` has come, answering
// its start-up question (primary device attributes, and the kitty keyboard
// flags too where `kitty`) so that it need not wait for an answer. False
// when `ms` run out or the terminal closes first.
bool ReadUntil(int master, std::string& seen, const std::string& until, int ms, bool kitty = false);
