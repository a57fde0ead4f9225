// Playing the terminal on the master side of a pseudo-terminal, for tests of
// the terminal display through the real executables.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

// A program on the slave side of a new pseudo-terminal of `columns` x `rows`
// cells, in a session of its own with it as its terminal, in `directory`,
// in the ProgramEnvironment of `settings`. `inChild`, where given, runs in
// the child just before the program starts. The slave side stays open here
// too, to look at its settings and at what is left unread on it. Both are
// closed, and a program still running is killed, when this goes.
class PseudoTerminal {
 public:
  PseudoTerminal(const std::string& program, const std::string& directory, const std::vector<std::string>& settings,
                 int columns, int rows, void (*inChild)() = nullptr);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  pid_t Pid() const { return pid_; }  // -1 where it could not start
  // The terminal's settings as they were before the program started.
  const termios& SettingsAtStart() const { return atStart_; }
  // The terminal goes away under the program, as a closed window's does.
  void Hangup();

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  termios atStart_{};
};

// Reads what the program writes into `seen` until `until` has come, answering
// its start-up question (primary device attributes, and the kitty keyboard
// flags too where `kitty`) so that it need not wait for an answer. False
// when `ms` run out or the terminal closes first.
bool ReadUntil(int master, std::string& seen, const std::string& until, int ms, bool kitty = false);
