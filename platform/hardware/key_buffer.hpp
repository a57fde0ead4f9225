// The keyboard as the machine holds it: the BIOS buffer of typed characters
// and the controller's data port, which keeps the last scan code sent.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/hardware/pc_keys.hpp"

namespace platform {

class KeyBuffer;

// Keys that a host leaves where they arrived until the program reads them,
// so that a key the program only looked at is still there for the shell when
// it ends: the terminal's.
class HostKeys {
 public:
  // True if one is waiting; takes nothing.
  virtual bool Waiting() = 0;
  // Takes one into `keys`; may wait a little for the rest of it.
  virtual void TakeOne(KeyBuffer& keys) = 0;

 protected:
  ~HostKeys() = default;
};

class KeyBuffer {
 public:
  // Characters beyond this many wait nowhere: a real BIOS buffer beeps too.
  static constexpr std::size_t kCapacity = 256;

  void Put(std::uint8_t ch);
  void Type(const PcKey& key);  // the key's characters, in order
  bool Waiting() const { return !chars_.empty(); }
  std::uint8_t Take();

  // Where keys also wait until they are read; null for nowhere.
  void AlsoWaitingAt(HostKeys* host) { host_ = host; }
  // Whether a key waits here or at the host.
  bool KeyWaiting() { return Waiting() || (host_ && host_->Waiting()); }
  // Takes one key from the host into the buffer, if one waits there.
  bool TakeFromHost();

  void SetPort(std::uint8_t scanCode) { port_ = scanCode; }
  std::uint8_t Port() const { return port_; }

 private:
  std::deque<std::uint8_t> chars_;
  std::uint8_t port_ = 0;
  HostKeys* host_ = nullptr;
};

}  // namespace platform
