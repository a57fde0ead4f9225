// The terminal taken over for the picture: raw mode, the alternate screen and
// no cursor, and the kitty keyboard flags where the terminal speaks them. It
// is given back however the run ends, Ctrl+Z included; what the signal
// handlers read changes only while signals are blocked.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace platform {

// How long the sequences that take and give back the terminal may wait for it.
inline constexpr int kRestoreWaitMs = 500;

class TerminalSession {
 public:
  // `saved` are the settings to give back. Where fd is shared with standard
  // output, `sharedFlags` are its file status flags, given back too, and
  // O_NONBLOCK is set only while the terminal is taken over; -1 for a
  // descriptor of the display's own. One session at a time.
  TerminalSession(int fd, int sharedFlags, const termios& saved);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void Enter();
  void Leave();
  bool Active() const;
  // Whether entering pushes and leaving pops the kitty keyboard flags; with
  // `now`, pushes them at once as well.
  void UseKitty(bool kitty, bool now);
  // A sequence written first whenever the terminal is given back (the
  // picture's image deleted); empty for none.
  void AlsoOnLeave(std::string_view sequence);

  // The terminal is gone: there is nothing left to take over or give back.
  void Lose();

  // True once after a SIGWINCH, and once after being continued from a stop
  // (the screen must then be drawn again).
  bool TakeResized();
  bool TakeContinued();

 private:
  struct sigaction previous_[2] = {};
  bool installed_[2] = {};
};

}  // namespace platform
