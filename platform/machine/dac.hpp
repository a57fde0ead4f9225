// The VGA DAC: 256 colours of three 6-bit levels, written through a write
// index that moves on after every third data byte.
#pragma once

#include <cstdint>

#include "platform/hardware/dac_levels.hpp"

namespace platform {

class Dac {
 public:
  void WriteIndex(std::uint8_t index);
  void WriteData(std::uint8_t value);
  void Load(const DacLevels& levels);

  const DacLevels& Levels() const { return levels_; }
  // Grows whenever a colour may have changed, so a display converts only then.
  std::uint64_t Version() const { return version_; }

 private:
  DacLevels levels_{};
  std::uint8_t index_ = 0;
  std::uint8_t component_ = 0;  // 0 red, 1 green, 2 blue
  std::uint64_t version_ = 0;
};

}  // namespace platform
