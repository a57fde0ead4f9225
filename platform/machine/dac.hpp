// The VGA DAC: 256 colours of three 6-bit levels, written through a write
// index that moves on after every third data byte.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

using DacLevels = std::array<std::uint8_t, 768>;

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

// The palette that the BIOS loads on entering mode 0x13: the 16 standard
// colours, 16 greys, nine rings of 24 hues, and 8 black entries.
const DacLevels& DefaultVgaPalette();

}  // namespace platform
