#include "platform/machine/emulated_clock.hpp"

#include "platform/host/host.hpp"

namespace platform {
namespace {

// 25.175 dots a microsecond: exact in 128 bits for any run length.
Dots NsToDots(std::int64_t ns) { return static_cast<Dots>(static_cast<__int128>(ns) * kDotsPerSecond / 1'000'000'000); }
std::int64_t DotsToNs(Dots d) {
  return static_cast<std::int64_t>((static_cast<__int128>(d) * 1'000'000'000 + kDotsPerSecond - 1) / kDotsPerSecond);
}

}  // namespace

EmulatedClock::EmulatedClock(bool realTime) : realTime_(realTime), originNs_(HostNowNs()) {}

Dots EmulatedClock::Now() const {
  if (!realTime_) return virtualNow_;
  return NsToDots((stoppedAtNs_ >= 0 ? stoppedAtNs_ : HostNowNs()) - originNs_);
}

void EmulatedClock::Stop() {
  if (stoppedAtNs_ < 0) stoppedAtNs_ = HostNowNs();
}

// The time stopped is taken out, as if it had never been.
void EmulatedClock::Start() {
  if (stoppedAtNs_ < 0) return;
  originNs_ += HostNowNs() - stoppedAtNs_;
  stoppedAtNs_ = -1;
}

void EmulatedClock::WaitWhileStopped() {
  if (!realTime_) {
    HostBreathe();
    return;
  }
  HostSleepUntilNs(HostNowNs() + DotsToNs(kDotsPerFrame));
}

void EmulatedClock::SleepUntil(Dots t) {
  if (!realTime_) {
    if (t > virtualNow_) virtualNow_ = t;
    HostBreathe();
    return;
  }
  HostSleepUntilNs(originNs_ + DotsToNs(t));
}

}  // namespace platform
