// The keyboard as the machine holds it: the BIOS buffer of typed characters
// and the controller's data port, which keeps the last scan code sent.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/hardware/pc_keys.hpp"

namespace platform {

class KeyBuffer {
 public:
  // Characters beyond this many wait nowhere: a real BIOS buffer beeps too.
  static constexpr std::size_t kCapacity = 256;

  void Put(std::uint8_t ch);
  void Type(const PcKey& key);  // the key's characters, in order
  bool Waiting() const { return !chars_.empty(); }
  std::uint8_t Take();

  void SetPort(std::uint8_t scanCode) { port_ = scanCode; }
  std::uint8_t Port() const { return port_; }

 private:
  std::deque<std::uint8_t> chars_;
  std::uint8_t port_ = 0;
};

}  // namespace platform
