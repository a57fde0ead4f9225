// Waiting on and writing to the terminal's descriptor, and the clock its
// waits are timed by. Async-signal-safe, so the signal handlers may use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

std::int64_t NowMs();

// True once fd is ready for `events` (or broken), false after `ms`.
bool WaitFor(int fd, short events, int ms);

// Writes all of it; gives up when the terminal takes nothing for `ms`, or is gone.
void WriteAll(int fd, const char* data, std::size_t size, int ms);

}  // namespace platform
