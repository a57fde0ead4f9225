// A GIF picture's pixel data: variable-width LZW codes (2 to 12 bits), the
// table cleared whenever it fills, in sub-blocks of at most 255 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class GifLzw {
 public:
  // Appends to `out` the coding of `count` (at least one) table entries,
  // each below 2^`bits`: the first code size, the sub-blocks and the empty
  // block that ends them.
  void Code(const std::uint8_t* entries, std::size_t count, int bits, std::vector<std::uint8_t>& out);

 private:
  // The code table, hashed: each slot (prefix code << 8 | entry) << 12 |
  // code. At most 4094 codes in 16384 slots keep the probes short (8192
  // took a fifth longer on pathsolid), and 64 KiB stays in a near cache.
  static constexpr int kSlotBits = 14;
  std::array<std::uint32_t, 1 << kSlotBits> slots_;
  std::vector<std::uint8_t> packed_;  // the codes before they are cut into sub-blocks
};

}  // namespace platform
