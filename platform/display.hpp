// What a display backend sees of the machine, and what it gives back. The
// window and the headless display are both one of these; the machine chooses
// one by name at start-up and knows nothing else of it.
#pragma once

#include <cstdint>

#include "dac.hpp"
#include "key_buffer.hpp"

namespace platform {

// The picture on the monitor: the latest latched video memory, in the DAC's
// current colours. The versions grow when the pixels or the colours change.
struct Picture {
  const std::uint8_t* pixels = nullptr;  // 64000 palette indices
  const DacLevels* levels = nullptr;
  std::uint64_t pixelsVersion = 0;
  std::uint64_t levelsVersion = 0;
  bool graphics = false;  // false in text mode: the screen shows nothing here
};

class Display {
 public:
  virtual ~Display() = default;

  // True where a person watches: the clock then runs in real time.
  virtual bool RealTime() const = 0;
  // True when Refresh wants the pixels; otherwise the machine need not latch.
  virtual bool WantsPictures() const = 0;
  // Called at each refresh of the emulated monitor, 70 times a second.
  virtual void Refresh(const Picture& picture) = 0;
  // Hands what the user typed since the last call to the keyboard.
  virtual void Poll(KeyBuffer& keys) = 0;
};

}  // namespace platform
