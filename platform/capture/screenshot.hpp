// F12's screenshots: a display keeps a copy of the latest picture it was
// given, so that a key press can save what is on the monitor at that moment.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/hardware/dac_levels.hpp"
#include "platform/hardware/picture.hpp"

namespace platform {

class Screenshot {
 public:
  // Called with every picture refreshed; copies only what changed.
  void Keep(const Picture& picture);
  // Writes NAME-N.png in the current directory, N the first number with no
  // file yet, never overwriting one. Returns what to tell the user ("saved
  // NAME-3.png", or why not).
  std::string Save(const std::string& name) const;

 private:
  bool kept_ = false;
  std::array<std::uint8_t, kScreenPixels> pixels_{};
  DacLevels levels_{};
  std::uint64_t pixelsVersion_ = 0, levelsVersion_ = 0;
};

}  // namespace platform
