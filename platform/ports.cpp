/*
 * Hands each port read or write straight to the machine that TheMachine returns.
 */
#include "platform/ports.hpp"

#include "platform/machine/machine.hpp"

namespace platform {

std::uint8_t PortIn(std::uint16_t port) { return TheMachine().PortIn(port); }
void PortOut(std::uint16_t port, std::uint8_t value) { TheMachine().PortOut(port, value); }

}  // namespace platform
