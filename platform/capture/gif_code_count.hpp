// The length of a GIF picture's coded data, found without coding it: the
// LZW codes giflib's encoder emits for a stream of indices, counted at the
// widths it emits them, with its table cleared when it fills. Lets a picture
// be weighed several ways and handed to giflib once, and lets the choice of
// an index, where more than one shows the same, follow what the coder's
// table already holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class GifCodeCount {
 public:
  // The picture's code size: its indices' bits, at least 2.
  explicit GifCodeCount(int codeSize);

  // Whether the string being matched, followed by `index`, is in the table
  // (at the start of the picture, nothing is).
  bool Continues(std::uint8_t index) const;
  void Add(std::uint8_t index);
  // The picture's data as giflib writes it, in bytes: the code size, the
  // codes in sub-blocks of at most 255 bytes, the empty block that ends them.
  std::size_t Bytes() const;

 private:
  static constexpr int kSlots = 8192;  // twice the codes there can be
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

  int Slot(std::uint32_t key) const;
  void Emit(int code);
  void Clear();

  int codeSize_, clearCode_, endCode_;
  int running_, runningBits_, maxCode1_;  // the next code, the width, the first code that needs one more bit
  int current_ = -1;                      // the code of the string being matched
  std::uint64_t bits_ = 0;
  std::array<std::uint32_t, kSlots> table_;  // key << 12 | code, where key is prefix << 8 | index
};

}  // namespace platform
