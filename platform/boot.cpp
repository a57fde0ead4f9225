// The machine's power switch: reads the settings, opens the display, runs the
// program. However the run ends, it ends through EndRun.
#include <string>

#include "platform/display/displays.hpp"
#include "platform/machine/machine.hpp"
#include "platform/host/run_end.hpp"
#include "platform/machine/settings.hpp"
#include "platform/program.hpp"

namespace {

std::string BaseName(const char* path) {
  // A missing or empty argv[0] still yields a usable name; "/opt/programs/pathsolid" gives
  // "pathsolid".
  const std::string p = path && *path ? path : "mode13";
  const std::size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

int main(int, char** argv) {
  const std::string name = BaseName(argv[0]);
  platform::SetRunName(name);
  platform::CatchEndSignals();
  platform::TakeHostSettings();
  std::string error;
  const platform::DisplayEntry* chosen = nullptr;
  // These checks rely on EndRun not returning: nothing after them tests for the failure again.
  if (!platform::ReadDisplaySettings(chosen, error)) platform::EndRun(1, error);
  platform::Settings settings;
  if (!platform::ReadSettings(settings, error)) platform::EndRun(1, error);
  auto display = platform::OpenDisplay(chosen, name, error);
  if (!display) platform::EndRun(1, error);
  // Settings and display are moved into the machine, so neither may be used here afterwards.
  // TheMachine is called only after this.
  platform::Boot(name, std::move(settings), std::move(display));
  if (!platform::TheMachine().StartRecording(error)) platform::EndRun(1, error);
  Program();
  // Finished before the successful end, so that a recording that can't be completed turns the exit
  // status into 1.
  if (!platform::TheMachine().FinishRecording(error)) platform::EndRun(1, error);
  platform::EndRun(0);
}
