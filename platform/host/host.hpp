// What the machine needs of its host: a clock to follow in real time, and a
// way out. A native build sleeps in the kernel and exits the process; a
// browser build yields to the page while it waits, and ends its module.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Nanoseconds on a clock that never goes back.
std::int64_t HostNowNs();
// Returns once HostNowNs() has reached `ns`.
void HostSleepUntilNs(std::int64_t ns);
// Called as virtual time passes, which takes no real time: lets a host that
// shares the thread with the run (a browser page) do its own work now and then.
void HostBreathe();

// The running program's own folder, with its slash, found without the
// current directory: empty where it cannot be (no /proc, and the program
// started by a relative name), and in the browser.
std::string HostProgramFolder();

// Ends the run with `code`, the standard streams flushed.
[[noreturn]] void HostExit(int code);

}  // namespace platform
