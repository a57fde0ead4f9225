// Waiting on and writing to the terminal's descriptor, and the clock its
// waits are timed by. Async-signal-safe, so the signal handlers may use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

std::int64_t NowMs();

enum class Wait { kReady, kTimedOut, kGone };

// Waits up to `ms` for fd to be ready for `events`. kGone: the terminal hung
// up or its other side closed (POLLHUP, POLLERR, POLLNVAL), for good; a
// hung-up descriptor is always "ready", so it must not count as that.
Wait WaitFor(int fd, short events, int ms);

// Whether a read or write that failed with `error` may work when tried again.
// Any other failure (EIO, ENXIO, EBADF...) means the terminal is gone.
bool Transient(int error);

// Writes all of it; gives up when the terminal takes nothing for `ms`, or is gone.
void WriteAll(int fd, const char* data, std::size_t size, int ms);

}  // namespace platform
