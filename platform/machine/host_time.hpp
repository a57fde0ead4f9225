// The host's clock, as the emulated clock follows it in real time: a native
// build sleeps in the kernel, a browser build yields to the page meanwhile.
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds on a clock that never goes back.
std::int64_t HostNowNs();
// Returns once HostNowNs() has reached `ns`.
void HostSleepUntilNs(std::int64_t ns);
// Called as virtual time passes, which takes no real time: lets a host that
// shares the thread with the run (a browser page) do its own work now and then.
void HostBreathe();

}  // namespace platform
