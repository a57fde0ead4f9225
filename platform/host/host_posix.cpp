/*
 * Keeps real time by the monotonic clock, which setting the system's date doesn't move.
 */
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host/host.hpp"

namespace platform {

std::int64_t HostNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void HostSleepUntilNs(std::int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // The deadline is absolute, so a sleep interrupted by a signal resumes with the same ts and ends
  // no later.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void HostBreathe() {}

void HostExit(int code) { std::exit(code); }

}  // namespace platform
