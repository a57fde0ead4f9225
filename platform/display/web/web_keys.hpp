// Keys as a browser names them (KeyboardEvent.key) turned into keys of the
// PC: printable characters, Enter, Esc, Tab, Backspace, the arrow keys and
// F1 to F10. Pure, so that it can be tested anywhere.
#pragma once

#include <optional>
#include <string_view>

#include "platform/hardware/pc_keys.hpp"

namespace platform {

std::optional<PcKey> KeyForWebKey(std::string_view key);

}  // namespace platform
