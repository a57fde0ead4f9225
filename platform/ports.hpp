// I/O ports as the programs reach them: a byte in or out of one of the
// emulated PC's ports (platform/hardware/io_ports.hpp names them).
#pragma once

#include <cstdint>

#include "platform/hardware/io_ports.hpp"

namespace platform {

std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

}  // namespace platform
