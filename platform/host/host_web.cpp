#include <emscripten.h>

#include <cstdio>

#include "platform/host/host.hpp"

namespace platform {

std::string HostProgramFolder() { return {}; }

std::int64_t HostNowNs() { return static_cast<std::int64_t>(emscripten_get_now() * 1e6); }

// The page keeps drawing while the program waits: the wait is a return to the
// browser's event loop until a timer brings the program back.
void HostSleepUntilNs(std::int64_t ns) {
  for (;;) {
    const std::int64_t left = ns - HostNowNs();
    if (left <= 0) return;
    emscripten_sleep(static_cast<unsigned>((left + 999'999) / 1'000'000));
  }
}

// A few times a second, so that the page stays alive through a long virtual
// run. The page's clock is a call out to the page that costs more than most
// frames, and a virtual run calls this once or twice a frame: the clock is
// read at every 256th call only, which comes within a few milliseconds.
void HostBreathe() {
  static unsigned calls = 0;
  static double last = 0;
  if (++calls % 256 != 0) return;
  if (emscripten_get_now() - last < 100) return;
  emscripten_sleep(0);
  last = emscripten_get_now();
}

// A plain exit from inside a wait that returned to the page would leave the
// module alive, and the page would never hear of the end.
void HostExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  emscripten_force_exit(code);
  __builtin_unreachable();
}

}  // namespace platform
