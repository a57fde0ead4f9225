/*
 * Leaves pauses to the emulated machine but reads the host's clock, in local time, for the time of
 * day.
 */
#include "platform/timer.hpp"

#include <sys/time.h>

#include <ctime>

#include "platform/machine/machine.hpp"

namespace platform {

void Delay(unsigned milliseconds) { TheMachine().Delay(milliseconds); }

TimeOfDay GetTime() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm local{};
  localtime_r(&tv.tv_sec, &local);
  // 999999 microseconds give 99, so hundredths stay below 100.
  return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
          static_cast<std::uint8_t>(local.tm_sec), static_cast<std::uint8_t>(tv.tv_usec / 10000)};
}

std::uint32_t RandomSeed() {
  if (const auto& seed = TheMachine().GetSettings().seed) return *seed;
  const TimeOfDay t = GetTime();
  // Hundredths of a second since midnight: 01:02:03.04 gives 372304.
  return ((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths;
}

}  // namespace platform
