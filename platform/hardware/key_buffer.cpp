/*
 * Queues typed characters first in, first out, and drops new ones when full.
 */
#include "platform/hardware/key_buffer.hpp"

namespace platform {

void KeyBuffer::Put(std::uint8_t ch) {
  if (chars_.size() < kCapacity) chars_.push_back(ch);
}

void KeyBuffer::Type(const PcKey& key) {
  for (int i = 0; i < key.charCount; ++i) Put(key.chars[i]);
}

std::uint8_t KeyBuffer::Take() {
  // The caller checks Waiting() first: front() on an empty deque is undefined.
  const std::uint8_t ch = chars_.front();
  chars_.pop_front();
  return ch;
}

bool KeyBuffer::TakeFromHost() {
  if (!host_ || !host_->Waiting()) return false;
  host_->TakeOne(*this);
  return true;
}

}  // namespace platform
