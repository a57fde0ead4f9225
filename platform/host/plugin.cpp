#include "platform/host/plugin.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/host/host.hpp"

namespace platform {

// An install keeps the plugins at MODE13_INSTALLED_PLUGINS from the program's folder.
void* PluginEntry(const char* file, const char* entry, std::string& reason) {
  // Only from where the program was installed, never from the current directory.
  const std::string folder = HostProgramFolder();
  if (folder.empty()) {
    reason = "the program's own folder cannot be found without /proc, and a plugin is loaded from there alone";
    return nullptr;
  }
  reason = "not found";
  for (const std::string& path : {folder + file, folder + MODE13_INSTALLED_PLUGINS "/" + file}) {
    if (access(path.c_str(), F_OK) != 0) continue;
    dlerror();
    if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* function = dlsym(library, entry)) return function;
    }
    const char* why = dlerror();
    reason = why ? why : "cannot be loaded";
    return nullptr;
  }
  return nullptr;
}

}  // namespace platform
