// The DOS heap of the emulated PC: blocks from the host's heap, no more in
// all than the heap's size (MODE13_HEAP), each kept with its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

inline constexpr int kErrorOutOfMemory = 203;     // the heap cannot supply a block
inline constexpr int kErrorInvalidPointer = 204;  // a block given back that the heap did not give so

class Heap {
 public:
  explicit Heap(std::size_t bytes) : size_(bytes) {}
  // Like DOS, the heap takes back whatever a program still holds when it ends.
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A block of `bytes`, or run-time error 203.
  std::uint8_t* Get(std::size_t bytes);
  // Gives back a block of Get with the size it was asked for; anything else
  // is run-time error 204.
  void Free(std::uint8_t* block, std::size_t bytes);

 private:
  struct Block {
    void* block;
    std::size_t bytes;
  };
  std::size_t size_;
  std::size_t used_ = 0;
  std::vector<Block> blocks_;
};

}  // namespace platform
