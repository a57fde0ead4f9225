// A page-drawing program run for a long time on a headless machine keeps its
// memory flat: its resident size at frame 1000 and at the last frame agree.
// Built once per program, with that program's own Program().
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "platform/display/display.hpp"
#include "platform/machine/machine.hpp"
#include "platform/program.hpp"

// MODE13_PROGRAM is the program's bare name: it names the test, one per
// program, and is spelt out for Boot.
#define MODE13_QUOTE_NAME(name) #name
#define MODE13_QUOTE(name) MODE13_QUOTE_NAME(name)

namespace {

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// Headless, one refresh a frame, measuring at two of them.
class ProbeDisplay final : public platform::Display {
 public:
  // The first reading opens a file and grows the heap: take it before the run.
  explicit ProbeDisplay(long last) : last_(last) { ResidentBytes(); }
  long atThousand = 0, atLast = 0, refreshes = 0;
  bool RealTime() const override { return false; }
  bool WantsPictures() const override { return false; }
  void Refresh(const platform::Picture&) override {
    ++refreshes;
    if (refreshes == 1000) atThousand = ResidentBytes();
    if (refreshes == last_) atLast = ResidentBytes();
  }
  void Poll(platform::KeyBuffer&) override {}

 private:
  long last_;
};

}  // namespace

TEST(LongRun, MODE13_PROGRAM) {
  const long frames = MODE13_LONG_RUN_FRAMES;
  if (chdir(MODE13_DATA_DIR) != 0) FAIL() << "no data directory " << MODE13_DATA_DIR;
  platform::Settings settings;
  std::string error;
  std::ostringstream script;
  script << frames << ":x " << frames << ":esc-down";  // wiresync aside, any key ends them
  ASSERT_TRUE(platform::ParseScript(script.str(), settings.script, error)) << error;
  auto probe = std::make_unique<ProbeDisplay>(frames - 2);
  ProbeDisplay* display = probe.get();
  platform::Boot(MODE13_QUOTE(MODE13_PROGRAM), std::move(settings), std::move(probe));
  Program();
  EXPECT_EQ(platform::TheMachine().Frame(), frames);
  const long atThousand = display->atThousand, atLast = display->atLast;
  platform::Shutdown();  // the machine owns the display
  ASSERT_GT(atThousand, 0);
  ASSERT_GT(atLast, 0);
#ifndef MODE13_SANITIZED
  // Under the sanitizers their own bookkeeping moves the resident size, and
  // LeakSanitizer watches for leaks instead.
  EXPECT_LE(std::labs(atLast - atThousand), 8 * 1024)
      << "resident at frame 1000: " << atThousand << " bytes, at frame " << frames - 2 << ": " << atLast;
#endif
}
