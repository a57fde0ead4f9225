/*
 * Sets the mode through the BIOS, palette and retrace through ports, and pixels through plain
 * memory.
 */
#include "vga/screen.hpp"

#include <cstring>

#include "platform/bios.hpp"
#include "platform/ports.hpp"

void SetMode(std::uint8_t mode) { platform::BiosSetMode(mode); }

void SetColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // The index goes first; the DAC then takes three data writes in the order red, green, blue.
  platform::PortOut(platform::kDacWriteIndexPort, index);
  platform::PortOut(platform::kDacDataPort, red);
  platform::PortOut(platform::kDacDataPort, green);
  platform::PortOut(platform::kDacDataPort, blue);
}

void WaitRetrace() {
  // Falls straight through if a retrace is already under way.
  while (!(platform::PortIn(platform::kInputStatusPort) & platform::kRetraceBit)) {
  }
  while (platform::PortIn(platform::kInputStatusPort) & platform::kRetraceBit) {
  }
}

// One byte is one pixel, so a byte fill suffices.
void ClearScreen(std::uint8_t colour) { std::memset(Screen.data(), colour, kSurfaceBytes); }
