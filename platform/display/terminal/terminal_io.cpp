/*
 * Times waits by the monotonic clock, which a change of the system's date does not move, and
 * builds polling and bounded writing on it.
 */
#include "platform/display/terminal/terminal_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform {

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

Wait WaitFor(int fd, short events, int ms) {
  // Fixed once, so a signal does not restart the wait: of 100 ms, interrupted after 30, the next
  // poll gets 70.
  const std::int64_t end = NowMs() + ms;
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, end - NowMs())));
    if (n > 0) return p.revents & (POLLHUP | POLLERR | POLLNVAL) ? Wait::kGone : Wait::kReady;
    // A failing poll itself says nothing of the terminal.
    if (n == 0 || errno != EINTR) return Wait::kTimedOut;
  }
}

bool Transient(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

// `ms` bounds each wait for room, not the whole call; any progress earns a new one.
void WriteAll(int fd, const char* data, std::size_t size, int ms) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (!(n < 0 && (errno == EINTR || (errno == EAGAIN && WaitFor(fd, POLLOUT, ms) == Wait::kReady)))) {
      return;
    }
  }
}

}  // namespace platform
