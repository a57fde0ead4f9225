#include "platform/capture/gif_code_count.hpp"

namespace platform {
namespace {

constexpr int kLargestCode = 4095;  // 12 bits

}  // namespace

GifCodeCount::GifCodeCount(int codeSize)
    : codeSize_(codeSize < 2 ? 2 : codeSize),
      clearCode_(1 << codeSize_),
      endCode_(clearCode_ + 1),
      running_(endCode_ + 1),
      runningBits_(codeSize_ + 1),
      maxCode1_(1 << runningBits_) {
  table_.fill(kEmpty);
  Emit(clearCode_);  // every picture's codes begin with one
}

int GifCodeCount::Slot(std::uint32_t key) const {
  int slot = static_cast<int>((key * 2654435761u) >> 19);  // 13 bits
  while (table_[slot] != kEmpty && table_[slot] >> 12 != key) slot = (slot + 1) & (kSlots - 1);
  return slot;
}

bool GifCodeCount::Continues(std::uint8_t index) const {
  if (current_ < 0) return false;
  return table_[Slot(static_cast<std::uint32_t>(current_) << 8 | index)] != kEmpty;
}

// The width grows after a code is out, once the next code to be made no
// longer fits: giflib's order, which decoders expect.
void GifCodeCount::Emit(int code) {
  bits_ += static_cast<std::uint64_t>(runningBits_);
  if (running_ >= maxCode1_ && code <= kLargestCode) maxCode1_ = 1 << ++runningBits_;
}

void GifCodeCount::Clear() {
  table_.fill(kEmpty);
  running_ = endCode_ + 1;
  runningBits_ = codeSize_ + 1;
  maxCode1_ = 1 << runningBits_;
}

void GifCodeCount::Add(std::uint8_t index) {
  if (current_ < 0) {
    current_ = index;
    return;
  }
  const std::uint32_t key = static_cast<std::uint32_t>(current_) << 8 | index;
  const int slot = Slot(key);
  if (table_[slot] != kEmpty) {
    current_ = static_cast<int>(table_[slot] & 0xFFF);
    return;
  }
  Emit(current_);
  current_ = index;
  if (running_ >= kLargestCode) {
    Emit(clearCode_);
    Clear();
  } else {
    table_[slot] = key << 12 | static_cast<std::uint32_t>(running_++);
  }
}

std::size_t GifCodeCount::Bytes() const {
  std::uint64_t bits = bits_;
  // The last string and the end code, at the widths they would go out at.
  int running = running_, width = runningBits_, max = maxCode1_;
  for (const int code : {current_, endCode_}) {
    if (code < 0) continue;
    bits += static_cast<std::uint64_t>(width);
    if (running >= max && code <= kLargestCode) max = 1 << ++width;
  }
  const std::size_t bytes = static_cast<std::size_t>((bits + 7) / 8);
  return 1 + bytes + (bytes + 254) / 255 + 1;
}

}  // namespace platform
