// Parts of a program that need large libraries live in plugins of their own
// (mode13-NAME.so), loaded only when a run asks for one, so that no other run
// pays for those libraries at start-up: the MP4 and WebP encoders, and the
// window with SDL and X behind it.
#pragma once

#include <string>

namespace platform {

// The address of the function `entry` in the plugin `file`, found beside the
// running program (a build) or in the library folder of the install it
// belongs to, and nowhere else: where the program's folder cannot be found
// (no /proc, and started by a relative name), nothing is loaded. The plugin stays loaded: the code behind what it makes is in
// it. Null where it cannot be loaded, with the reason in `reason` ("not
// found", or the dynamic loader's, which names a missing library).
void* PluginEntry(const char* file, const char* entry, std::string& reason);

}  // namespace platform
