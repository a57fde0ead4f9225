/*
 * Forwards keyboard calls to the running machine; TheMachine aborts if none is booted.
 */
#include "platform/keyboard.hpp"

#include "platform/machine/machine.hpp"

namespace platform {

bool KeyPressed() { return TheMachine().KeyPressed(); }
std::uint8_t ReadKey() { return TheMachine().ReadKey(); }

}  // namespace platform
