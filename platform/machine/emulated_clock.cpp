#include "platform/machine/emulated_clock.hpp"

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// 25.175 dots a microsecond: exact in 128 bits for any run length.
Dots NsToDots(std::int64_t ns) { return static_cast<Dots>(static_cast<__int128>(ns) * kDotsPerSecond / 1'000'000'000); }
std::int64_t DotsToNs(Dots d) {
  return static_cast<std::int64_t>((static_cast<__int128>(d) * 1'000'000'000 + kDotsPerSecond - 1) / kDotsPerSecond);
}

}  // namespace

EmulatedClock::EmulatedClock(bool realTime) : realTime_(realTime), originNs_(MonotonicNs()) {}

Dots EmulatedClock::Now() const { return realTime_ ? NsToDots(MonotonicNs() - originNs_) : virtualNow_; }

void EmulatedClock::SleepUntil(Dots t) {
  if (!realTime_) {
    if (t > virtualNow_) virtualNow_ = t;
    return;
  }
  const std::int64_t targetNs = originNs_ + DotsToNs(t);
  timespec ts{static_cast<time_t>(targetNs / 1'000'000'000), static_cast<long>(targetNs % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace platform
