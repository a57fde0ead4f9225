/*
 * Copies words and reports to the machine a copy that starts at VideoMemory and is at least
 * kScreenPixels bytes long.
 */
#include "platform/video_memory.hpp"

#include <cstring>

#include "platform/machine/machine.hpp"

namespace platform {

void MoveWords(std::uint8_t* destination, const std::uint8_t* source, std::size_t words) {
  std::memmove(destination, source, words * 2);
  if (destination == VideoMemory && words * 2 >= std::size_t{kScreenPixels}) TheMachine().PageCopied();
}

}  // namespace platform
