#include "platform/host/run_end.hpp"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/environment.hpp"
#include "platform/host/host.hpp"

namespace platform {
namespace {

std::string g_name = "mode13";
void (*g_release)() = nullptr;

// What the handlers read; changed only with signals blocked. A recording
// and a dump may be unfinished at once.
constexpr int kRemovals = 4;
struct SignalState {
  char remove[kRemovals][PATH_MAX] = {};
  void (*restore)() = nullptr;
};
SignalState g_signal;

// Faults: synchronous, never blocked; the process still ends as it would.
constexpr int kFaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
// Those that end a process by default and may come at any moment.
constexpr int kEndSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM,
                               SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

extern "C" void OnEndSignal(int signal) {
  // A second ending signal taken by another thread waits here for the first
  // one's clean-up, which then ends the process.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  for (const char* path : g_signal.remove) {
    if (path[0]) unlink(path);
  }
  if (g_signal.restore) g_signal.restore();
  // The default action is put back only now: had the kernel put it back on
  // entry (SA_RESETHAND), the same signal sent twice could end the process
  // before this handler ran. Raised here, it stays blocked until the return,
  // so the parent sees the signal that ended the run.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void Catch(int signal) {
  struct sigaction previous {};
  if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  // While it runs, every other signal waits, so none cuts its clean-up short.
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void SetRunName(std::string name) { g_name = Escaped(name); }
const std::string& RunName() { return g_name; }

void CatchEndSignals() {
  for (int s : kEndSignals) Catch(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) Catch(s);
  for (int s : kFaultSignals) Catch(s);
}

int RemoveOnSignal(const char* path) {
  SignalsBlocked blocked;
  for (int mark = 0; mark < kRemovals; ++mark) {
    char* remove = g_signal.remove[mark];
    if (remove[0]) continue;
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) return -1;
    std::memcpy(remove, path, length + 1);
    return mark;
  }
  return -1;
}

void ForgetOnSignal(int mark) {
  SignalsBlocked blocked;
  if (mark >= 0 && mark < kRemovals) g_signal.remove[mark][0] = '\0';
}

void RestoreOnSignal(void (*restore)()) {
  SignalsBlocked blocked;
  g_signal.restore = restore;
}

void ReleaseOnEnd(void (*release)()) { g_release = release; }

void EndRun(int code, std::string_view line) {
  static bool ending = false;
  // A failure while the host is given back ends the run at once.
  if (!ending) {
    ending = true;
    if (g_release) g_release();
  }
  // The closing lines are the run's output: where they cannot be written (a
  // full disk, a closed descriptor) a run that went well has failed. A
  // terminal that went away (EIO) took its reader with it: that run ends as
  // if its window were closed.
  std::string failed;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && errno != EIO && code == 0 && line.empty()) {
    failed = std::string("cannot write the closing lines to standard output: ") + std::strerror(errno);
    code = 1;
    line = failed;
  }
  if (!line.empty()) {
    std::fprintf(stderr, "%s: %.*s\n", g_name.c_str(), static_cast<int>(line.size()), line.data());
  }
  HostExit(code);
}

void EndWithRunTimeError(int code, std::string_view what) {
  EndRun(code, "run-time error " + std::to_string(code) + ": " + std::string(what));
}

SignalsBlocked::SignalsBlocked() {
  sigset_t set;
  sigfillset(&set);
  for (int s : kFaultSignals) sigdelset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace platform
