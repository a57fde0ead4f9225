#include "platform/host/plugin.hpp"

#include <dlfcn.h>
#include <unistd.h>

namespace platform {
namespace {

// The folder of the running program, with its slash; empty where unknown.
std::string ProgramFolder() {
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
  if (length <= 0 || length == sizeof exe) return {};
  std::string folder(exe, static_cast<std::size_t>(length));
  return folder.erase(folder.rfind('/') + 1);
}

}  // namespace

// An install keeps the plugins at MODE13_INSTALLED_PLUGINS from the program's folder.
void* PluginEntry(const char* file, const char* entry, std::string& reason) {
  const std::string folder = ProgramFolder();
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
