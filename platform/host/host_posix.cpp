/*
 * Reads and sleeps on one monotonic clock, so a deadline computed from HostNowNs() can go straight
 * to HostSleepUntilNs().
 */
#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host/host.hpp"

namespace platform {

std::string HostProgramFolder() {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
  std::string path;
  // readlink adds no terminator and truncates silently, so a result that fills the buffer counts
  // as a failure.
  if (length > 0 && length < static_cast<ssize_t>(sizeof exe) && exe[0] == '/') {
    path.assign(exe, static_cast<std::size_t>(length));
  } else {
    // Without /proc: the name the program was started by, where it is
    // absolute, its links followed to the file itself.
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started && started[0] == '/' && realpath(started, exe)) path = exe;
  }
  // Cuts after the last slash: /opt/a/prog gives /opt/a/.
  return path.empty() ? path : path.erase(path.rfind('/') + 1);
}

std::int64_t HostNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void HostSleepUntilNs(std::int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // The deadline is absolute, so going back to sleep after a signal does not lengthen the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void HostBreathe() {}

// std::exit flushes the standard streams.
void HostExit(int code) { std::exit(code); }

}  // namespace platform
