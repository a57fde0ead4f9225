// The one way a run ends, whatever ends it: the program returning, a run-time
// error, a failure of the emulator's own, or a signal whose default is to end
// the process. Every way discards a recording not yet finished, gives the
// host back its screen, says its one line and exits with its code.
#pragma once

#include <signal.h>

#include <string>
#include <string_view>

namespace platform {

// The name that begins the run's one line on standard error, escaped as
// Escaped escapes it (a program may be started by any name).
void SetRunName(std::string name);
const std::string& RunName();

// Catches every signal that ends a process by default and can be caught,
// except those the process was started with ignored, which stay ignored.
void CatchEndSignals();

// Until forgotten, a signal that ends the run removes this file first: one
// of our unfinished files under its temporary name (a recording, a dump).
// Returns the mark to forget it by. A file is marked before it exists and
// forgotten after it is gone, with signals blocked from one to the other.
int RemoveOnSignal(const char* path);
void ForgetOnSignal(int mark);
// While set, a signal that ends the run calls this first; it must be
// async-signal-safe. Null clears it.
void RestoreOnSignal(void (*restore)());

// What ending a run does first, however it ends: the machine, while it
// stands, discards a recording not finished and has its display give the
// host back its screen. Null for nothing.
void ReleaseOnEnd(void (*release)());

// Ends the run: what ReleaseOnEnd set is called, what the program wrote goes out,
// then `line` (if any) goes to standard error after the run's name, and the
// process exits with `code`. The machine itself is left as it is, so this
// may be called from inside any of its methods.
[[noreturn]] void EndRun(int code, std::string_view line = {});
// The DOS run-time error exit: "run-time error CODE: WHAT", exit code CODE.
[[noreturn]] void EndWithRunTimeError(int code, std::string_view what);

// Blocks every signal that may come at any moment (all but those a fault
// raises), so that state the handlers read changes only while none can come.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace platform
