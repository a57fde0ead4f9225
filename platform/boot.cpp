// The machine's power switch: reads the settings, opens the display, runs the
// program, and turns everything off again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display/choose_display.hpp"
#include "platform/machine/machine.hpp"
#include "platform/program.hpp"
#include "platform/machine/settings.hpp"

namespace {

std::string BaseName(const char* path) {
  const std::string p = path && *path ? path : "mode13";
  const std::size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

[[noreturn]] void StartupError(const std::string& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  std::exit(1);
}

}  // namespace

int main(int, char** argv) {
  const std::string name = BaseName(argv[0]);
  platform::Settings settings;
  std::string error;
  if (!platform::ReadSettings(settings, error)) StartupError(name, error);
  auto display = platform::ChooseDisplay(settings.display, name, error);
  if (!display) StartupError(name, error);
  platform::Boot(name, std::move(settings), std::move(display));
  if (!platform::TheMachine().StartRecording(error)) platform::Fail(error);
  Program();
  if (!platform::TheMachine().FinishRecording(error)) platform::Fail(error);
  platform::Shutdown();
  std::fflush(stdout);
  return 0;
}
