// MODE13_SCRIPT: what happens at which frame of a run. Events are separated by
// spaces or commas, each FRAME:ACTION; frame N ends with the program's N-th
// check whether a key is waiting, and its events happen just before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hardware/pc_keys.hpp"

namespace platform {

struct ScriptEvent {
  enum class Kind { kKey, kEscDown, kEscUp, kDump, kPause, kResume };
  std::int64_t frame = 0;
  Kind kind = Kind::kKey;
  PcKey key;         // kKey: pressed and released
  std::string path;  // kDump: where the picture goes
};

struct Script {
  std::vector<ScriptEvent> events;  // by frame, in written order within a frame
  bool HasDumps() const;
};

// Parses a script. On a malformed event, returns false and says which in `error`.
bool ParseScript(std::string_view text, Script& script, std::string& error);

}  // namespace platform
