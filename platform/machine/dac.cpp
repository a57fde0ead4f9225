#include "platform/machine/dac.hpp"

namespace platform {

void Dac::WriteIndex(std::uint8_t index) {
  index_ = index;
  component_ = 0;
}

void Dac::WriteData(std::uint8_t value) {
  // The DAC keeps only six bits per channel.
  levels_[index_ * 3 + component_] = value & 0x3F;
  ++version_;
  if (++component_ == 3) {
    component_ = 0;
    ++index_;  // wraps from 255 to 0, as the hardware's 8-bit index does
  }
}

void Dac::Load(const DacLevels& levels) {
  levels_ = levels;
  index_ = 0;
  component_ = 0;
  ++version_;
}

}  // namespace platform
