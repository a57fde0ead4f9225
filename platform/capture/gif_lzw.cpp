#include "platform/capture/gif_lzw.hpp"

#include <algorithm>

namespace platform {
namespace {

constexpr int kTableFull = 4095;  // the next code would not fit in 12 bits
constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no code ends with prefix 4095

}  // namespace

void GifLzw::Code(const std::uint8_t* entries, std::size_t count, int bits, std::vector<std::uint8_t>& out) {
  const int rootBits = std::max(2, bits);  // the format's least
  const int clear = 1 << rootBits, end = clear + 1;
  // At most a code a pixel, and a clear each 4000 codes: 12 bits each.
  packed_.resize(count * 2 + 16);
  std::uint8_t* to = packed_.data();
  std::uint64_t waiting = 0;  // bits not yet whole bytes
  int waitingBits = 0, width = rootBits + 1, next = end + 1;
  const auto put = [&](int code) {
    waiting |= std::uint64_t(code) << waitingBits;
    for (waitingBits += width; waitingBits >= 8; waitingBits -= 8, waiting >>= 8) *to++ = static_cast<std::uint8_t>(waiting);
    // The decoder widens its codes once the table's next code needs it.
    if (next >= 1 << width) ++width;
  };
  const auto restart = [&] {
    put(clear);
    width = rootBits + 1;
    next = end + 1;
    slots_.fill(kEmpty);
  };
  restart();
  std::uint32_t prefix = entries[0];
  for (std::size_t i = 1; i < count; ++i) {
    const std::uint32_t key = prefix << 8 | entries[i];
    // A multiplicative hash spreads the keys of codes that come in order.
    std::uint32_t slot = (key * 0x9E3779B1u) >> (32 - kSlotBits);
    std::uint32_t held;
    while ((held = slots_[slot]) != kEmpty && held >> 12 != key) slot = (slot + 1) & ((1 << kSlotBits) - 1);
    if (held != kEmpty) {
      prefix = held & 0xFFF;
      continue;
    }
    put(static_cast<int>(prefix));
    prefix = entries[i];
    if (next >= kTableFull) {
      restart();
    } else {
      slots_[slot] = key << 12 | static_cast<std::uint32_t>(next++);
    }
  }
  put(static_cast<int>(prefix));
  put(end);
  if (waitingBits > 0) *to++ = static_cast<std::uint8_t>(waiting);
  out.push_back(static_cast<std::uint8_t>(rootBits));
  for (const std::uint8_t* from = packed_.data(); from < to;) {
    const auto n = static_cast<std::uint8_t>(std::min<std::ptrdiff_t>(255, to - from));
    out.push_back(n);
    out.insert(out.end(), from, from + n);
    from += n;
  }
  out.push_back(0);
}

}  // namespace platform
