/*
 * Passes both calls straight to TheMachine and keeps no state here.
 */
#include "platform/bios.hpp"

#include "platform/machine/machine.hpp"

namespace platform {

void BiosSetMode(std::uint8_t mode) { TheMachine().SetMode(mode); }
std::uint8_t BiosGetMode() { return TheMachine().Mode(); }

}  // namespace platform
