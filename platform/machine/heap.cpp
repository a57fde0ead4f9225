#include "platform/machine/heap.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/host/run_end.hpp"

namespace platform {

std::uint8_t* Heap::Get(std::size_t bytes) {
  void* block = bytes <= size_ - used_ ? std::malloc(bytes ? bytes : 1) : nullptr;
  if (!block) EndWithRunTimeError(kErrorOutOfMemory, "out of memory: the heap cannot supply " + std::to_string(bytes) + " bytes");
  used_ += bytes;
  blocks_.push_back({block, bytes});
  return static_cast<std::uint8_t*>(block);
}

// The heap keeps each block's size: a block given back with another size, or
// one that is not the heap's, would corrupt a real heap, and is the
// program's fault.
void Heap::Free(std::uint8_t* block, std::size_t bytes) {
  const auto found =
      std::find_if(blocks_.begin(), blocks_.end(), [block](const Block& b) { return b.block == block; });
  if (found == blocks_.end()) EndWithRunTimeError(kErrorInvalidPointer, "invalid pointer operation: not a block of the heap");
  if (found->bytes != bytes) {
    EndWithRunTimeError(kErrorInvalidPointer, "invalid pointer operation: a block of " + std::to_string(found->bytes) +
                                                  " bytes given back as " + std::to_string(bytes));
  }
  used_ -= found->bytes;
  std::free(found->block);
  blocks_.erase(found);
}

Heap::~Heap() {
  for (const Block& b : blocks_) std::free(b.block);
}

}  // namespace platform
