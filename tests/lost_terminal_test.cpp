// A terminal that goes away under a program which ignores SIGHUP (a tmux
// window killed after `trap '' HUP`) counts as its window being closed: the
// program ends as on Esc held down, exit code 0, promptly and without
// spinning on a descriptor that is always "ready".
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pseudo_terminal.hpp"
#include "run_program.hpp"

namespace {

struct Case {
  const char* program;
  bool kitty;  // the terminal speaks the kitty keyboard protocol
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << (c.kitty ? " (kitty)" : ""); }

// User and system time so far, from /proc: fields 14 and 15, after the name.
double CpuSeconds(pid_t pid) {
  const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

class LostTerminal : public ::testing::TestWithParam<Case> {};

TEST_P(LostTerminal, EndsAsIfItsWindowWereClosed) {
  const Case c = GetParam();
  const std::string dir = MakeTempDir();
  if (std::string(c.program) == "pathsolid") {
    for (const char* file : {"vectbkgn.pcx", "route.dat"}) {
      std::filesystem::copy_file(std::filesystem::path(MODE13_DATA_DIR) / file, std::filesystem::path(dir) / file);
    }
  }
  // As after `trap '' HUP`: the hang-up is no signal to end by.
  PseudoTerminal terminal(ProgramPath(c.program), dir, {"MODE13_DISPLAY=terminal", "TERM=xterm-256color"}, 80, 30,
                          [] { signal(SIGHUP, SIG_IGN); });
  const pid_t pid = terminal.Pid();
  ASSERT_GT(pid, 0);

  std::string seen;
  const bool drawing = ReadUntil(terminal.Master(), seen, "\xe2\x96\x80", 5000, c.kitty);  // the picture being drawn
  EXPECT_TRUE(drawing) << "the picture never came";
  const double cpuBefore = CpuSeconds(pid);
  const auto closed = std::chrono::steady_clock::now();
  terminal.Hangup();

  int status = 0;
  rusage usage{};
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - closed < std::chrono::seconds(2)) {
    ended = wait4(pid, &status, WNOHANG, &usage) == pid;
    if (!ended) usleep(5000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
  }
  const double cpuAfter = Seconds(usage.ru_utime) + Seconds(usage.ru_stime) - cpuBefore;
  EXPECT_TRUE(ended) << "still running 2 s after the terminal went away";
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_LT(cpuAfter, 0.5) << "CPU seconds spent after the terminal went away";
}

const Case kCases[] = {{"litcube", false},   {"paircube", false}, {"pathsolid", false}, {"gridspin", false},
                       {"starvector", false}, {"wiresync", false}, {"litcube", true},    {"wiresync", true}};

INSTANTIATE_TEST_SUITE_P(Programs, LostTerminal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.program) + (info.param.kitty ? "Kitty" : "");
                         });

}  // namespace
