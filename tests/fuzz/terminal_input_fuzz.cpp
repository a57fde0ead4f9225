// Any bytes from a terminal read as one event after another, as the display
// reads them: each event takes at least one byte and no more than there
// are, a key has a scan code, and only an Esc can begin an event that
// waits for more, which is a lone Esc once no more are coming.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/display/terminal/terminal_keys.hpp"

using platform::DecodeTerminalInput;
using Kind = platform::TerminalInput::Kind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (std::size_t at = 0; at < size;) {
    const std::span<const std::uint8_t> rest = bytes.subspan(at);
    platform::TerminalInput input = DecodeTerminalInput(rest, false);
    if (input.kind == Kind::kIncomplete) {
      if (input.length != 0 || rest[0] != 0x1B) __builtin_trap();
      input = DecodeTerminalInput(rest, true);
      if (input.kind != Kind::kPress || input.length != 1 || input.key.scanCode != platform::kEscScanCode) __builtin_trap();
    }
    if (input.length == 0 || input.length > rest.size()) __builtin_trap();
    if ((input.kind == Kind::kPress || input.kind == Kind::kRelease) && input.key.scanCode == 0) __builtin_trap();
    // The same bytes as the last that will come: never waiting.
    const platform::TerminalInput last = DecodeTerminalInput(rest, true);
    if (last.kind == Kind::kIncomplete || last.length == 0 || last.length > rest.size()) __builtin_trap();
    at += input.length;
  }
  return 0;
}
