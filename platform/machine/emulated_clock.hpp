// The machine's clock, in dots. With a display a person watches it follows the
// host's monotonic clock and sleeps for real; headless it is virtual, and a
// sleep only moves it on.
#pragma once

#include "platform/hardware/crt_timing.hpp"

namespace platform {

class EmulatedClock {
 public:
  explicit EmulatedClock(bool realTime);

  bool RealTime() const { return realTime_; }
  Dots Now() const;
  // Returns once the clock reads at least t.
  void SleepUntil(Dots t);
  // Stops the clock until Start: emulated time does not pass meanwhile.
  void Stop();
  void Start();
  // While stopped: waits one refresh of the host's time (none in virtual time).
  void WaitWhileStopped();

 private:
  bool realTime_;
  Dots virtualNow_ = 0;
  std::int64_t originNs_ = 0;
  std::int64_t stoppedAtNs_ = -1;  // when Stop was called; -1 while running
};

}  // namespace platform
