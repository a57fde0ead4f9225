#include "keyboard.hpp"

#include "machine.hpp"

namespace platform {

bool KeyPressed() { return TheMachine().KeyPressed(); }
std::uint8_t ReadKey() { return TheMachine().ReadKey(); }

}  // namespace platform
