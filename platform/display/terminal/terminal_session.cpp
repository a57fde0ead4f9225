#include "platform/display/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/display/terminal/terminal_io.hpp"
#include "platform/host/run_end.hpp"

namespace platform {
namespace {

// Enter: the alternate screen (the shell's screen is kept) and no cursor.
// Leave: CAN first, which ends any sequence that a cut-off refresh left open.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kLeave = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";
// Disambiguate, report event types, all keys as escape codes: releases of
// ordinary keys too. Pushed on the alternate screen's own stack, popped there.
constexpr std::string_view kKittyPush = "\x1b[>11u";
constexpr std::string_view kKittyPop = "\x1b[<u";

// What the signal handlers need.
struct TerminalState {
  int fd = -1;
  int sharedFlags = -1;  // standard output's file status flags, where fd shares them
  termios saved{}, raw{};
  char enter[64] = {};
  std::size_t enterLength = 0;
  char leave[96] = {};
  std::size_t leaveLength = 0;
  volatile sig_atomic_t active = 0;     // raw mode and the alternate screen are on
  volatile sig_atomic_t resized = 0;    // SIGWINCH came
  volatile sig_atomic_t continued = 0;  // back from a stop
  volatile sig_atomic_t lost = 0;       // the terminal is gone
};
TerminalState g_terminal;

void GiveBack() {
  if (g_terminal.lost) return;
  WriteAll(g_terminal.fd, g_terminal.leave, g_terminal.leaveLength, kRestoreWaitMs);
  // TCSANOW, not TCSAFLUSH: a key typed and not read stays for the shell.
  tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
  if (g_terminal.sharedFlags >= 0) fcntl(g_terminal.fd, F_SETFL, g_terminal.sharedFlags);
}

void TakeOver() {
  if (g_terminal.lost) return;
  if (g_terminal.sharedFlags >= 0) fcntl(g_terminal.fd, F_SETFL, g_terminal.sharedFlags | O_NONBLOCK);
  tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.raw);
  WriteAll(g_terminal.fd, g_terminal.enter, g_terminal.enterLength, kRestoreWaitMs);
}

// Called by the run's end, in a signal handler too.
void RestoreIfActive() {
  if (!g_terminal.active) return;
  g_terminal.active = 0;
  GiveBack();
}

// Ctrl+Z: the shell gets its terminal back while the program is stopped.
extern "C" void OnStop(int) {
  const int savedErrno = errno;
  const bool active = g_terminal.active;
  if (active) GiveBack();
  struct sigaction stop {}, mine {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // returns when continued
  sigprocmask(SIG_BLOCK, &set, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (active) {
    TakeOver();
    g_terminal.continued = 1;
  }
  errno = savedErrno;
}

extern "C" void OnResize(int) { g_terminal.resized = 1; }

constexpr int kHandled[] = {SIGTSTP, SIGWINCH};

termios RawMode(const termios& saved) {
  termios raw = saved;
  // ISIG stays: Ctrl+C, Ctrl+\ and Ctrl+Z keep their meaning, and the
  // handlers give the terminal back before they take effect.
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  // No Ctrl+S stopping the picture; Enter arrives as CR.
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

constexpr std::size_t kMostOnLeave = 32;
std::string g_onLeave;  // AlsoOnLeave's

// Only with signals blocked.
void SetSequences(bool kitty) {
  std::string enter(kEnter), leave(kLeave);
  if (kitty) {
    enter += kKittyPush;
    leave.insert(1, kKittyPop);
  }
  leave.insert(1, g_onLeave);
  static_assert(kEnter.size() + kKittyPush.size() <= sizeof g_terminal.enter);
  static_assert(kLeave.size() + kKittyPop.size() + kMostOnLeave <= sizeof g_terminal.leave);
  std::memcpy(g_terminal.enter, enter.data(), enter.size());
  g_terminal.enterLength = enter.size();
  std::memcpy(g_terminal.leave, leave.data(), leave.size());
  g_terminal.leaveLength = leave.size();
}

}  // namespace

TerminalSession::TerminalSession(int fd, int sharedFlags, const termios& saved) {
  SignalsBlocked blocked;
  g_terminal.fd = fd;
  g_terminal.sharedFlags = sharedFlags;
  g_terminal.lost = 0;
  g_terminal.saved = saved;
  g_terminal.raw = RawMode(saved);
  g_onLeave.clear();
  SetSequences(false);
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    const int s = kHandled[i];
    sigaction(s, nullptr, &previous_[i]);
    // An ignored signal stays ignored: a job started in the background keeps
    // the shell's choices.
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    sigfillset(&action.sa_mask);
    action.sa_handler = s == SIGWINCH ? OnResize : OnStop;
    action.sa_flags = SA_RESTART;
    installed_[i] = sigaction(s, &action, nullptr) == 0;
  }
  RestoreOnSignal(RestoreIfActive);
}

TerminalSession::~TerminalSession() {
  Leave();
  SignalsBlocked blocked;
  RestoreOnSignal(nullptr);
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    if (installed_[i]) sigaction(kHandled[i], &previous_[i], nullptr);
  }
  g_terminal.fd = -1;
}

void TerminalSession::Enter() {
  SignalsBlocked blocked;
  TakeOver();
  g_terminal.active = 1;
  g_terminal.resized = 0;
}

void TerminalSession::Leave() {
  SignalsBlocked blocked;
  RestoreIfActive();
}

bool TerminalSession::Active() const { return g_terminal.active; }

void TerminalSession::UseKitty(bool kitty, bool now) {
  SignalsBlocked blocked;
  SetSequences(kitty);
  if (now && kitty && !g_terminal.lost) WriteAll(g_terminal.fd, kKittyPush.data(), kKittyPush.size(), kRestoreWaitMs);
}

void TerminalSession::AlsoOnLeave(std::string_view sequence) {
  SignalsBlocked blocked;
  g_onLeave = sequence.substr(0, kMostOnLeave);
  SetSequences(g_terminal.enterLength > kEnter.size());
}

void TerminalSession::Lose() { g_terminal.lost = 1; }

bool TerminalSession::TakeResized() {
  if (!g_terminal.resized) return false;
  g_terminal.resized = 0;
  return true;
}

bool TerminalSession::TakeContinued() {
  if (!g_terminal.continued) return false;
  g_terminal.continued = 0;
  return true;
}

}  // namespace platform
