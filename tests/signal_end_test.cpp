// Every signal that ends a process by default and can be caught ends a run
// the one way: the recording in progress is removed, the terminal's settings
// and screen are given back, and the process ends by that very signal, so
// that a shell sees 128+N. Headless, and in the terminal on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "pseudo_terminal.hpp"
#include "run_program.hpp"

namespace {

// Those that dump core by default must not leave a core file here.
void NoCore() {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

[[noreturn]] void Exec(const std::string& program, const std::string& dir, std::vector<std::string> env) {
  NoCore();
  if (chdir(dir.c_str()) != 0) _exit(127);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  execve(program.c_str(), argv, envp.data());
  _exit(127);
}

struct Ended {
  bool bySignal = false;
  int signal = 0;
  std::int64_t ms = 0;  // from the signal sent to the end
};

Ended WaitEnded(pid_t pid, std::chrono::steady_clock::time_point sent) {
  int status = 0;
  Ended ended;
  const auto deadline = sent + std::chrono::seconds(5);
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return ended;
    }
    usleep(5000);
  }
  ended.bySignal = WIFSIGNALED(status);
  ended.signal = ended.bySignal ? WTERMSIG(status) : -1;
  ended.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
  return ended;
}

struct Signal {
  int number;
  const char* name;
};

const Signal kSignals[] = {{SIGINT, "INT"},   {SIGTERM, "TERM"}, {SIGHUP, "HUP"},       {SIGQUIT, "QUIT"},
                           {SIGPIPE, "PIPE"}, {SIGXFSZ, "XFSZ"}, {SIGXCPU, "XCPU"},     {SIGALRM, "ALRM"},
                           {SIGUSR1, "USR1"}, {SIGUSR2, "USR2"}, {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}};

void PrintTo(const Signal& s, std::ostream* os) { *os << "SIG" << s.name; }

class SignalEnd : public ::testing::TestWithParam<Signal> {};

TEST_P(SignalEnd, HeadlessRecordingLeavesNothing) {
  const Signal s = GetParam();
  const std::string dir = MakeTempDir();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Exec(ProgramPath("litcube"), dir, ProgramEnvironment({"MODE13_DISPLAY=headless", "MODE13_RECORD=run.gif"}));
  }
  // The recording is under way once its file is there.
  bool started = false;
  for (int i = 0; i < 400 && !started; ++i) {
    started = !FilesIn(dir).empty();
    if (!started) usleep(5000);
  }
  EXPECT_TRUE(started) << "no recording appeared in " << dir;
  usleep(20000);
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, s.number);
  const Ended ended = WaitEnded(pid, sent);
  EXPECT_TRUE(ended.bySignal) << s.name;
  EXPECT_EQ(ended.signal, s.number) << s.name;
  EXPECT_LT(ended.ms, 2000) << s.name;
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << s.name << ": a recording was left behind";
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST_P(SignalEnd, TerminalIsGivenBackAndTheRecordingRemoved) {
  const Signal s = GetParam();
  const std::string dir = MakeTempDir();
  PseudoTerminal terminal(ProgramPath("litcube"), dir,
                          {"MODE13_DISPLAY=terminal", "MODE13_RECORD=run.gif", "TERM=xterm-256color"}, 80, 24, NoCore);
  ASSERT_GT(terminal.Pid(), 0);
  const int master = terminal.Master();
  const pid_t pid = terminal.Pid();
  const termios before = terminal.SettingsAtStart();
  std::string seen;
  // Raw mode, the alternate screen, and a picture drawn in half blocks.
  const bool drawing = ReadUntil(master, seen, "\xe2\x96\x80", 3000);
  EXPECT_TRUE(drawing) << s.name << ": the picture never came";
  termios during{};
  tcgetattr(master, &during);
  EXPECT_FALSE(SameSettings(before, during)) << s.name << ": the terminal was never made raw";

  const auto sent = std::chrono::steady_clock::now();
  kill(pid, s.number);
  const std::size_t upToSignal = seen.size();
  ReadUntil(master, seen, "\x1b[?1049l", 2000);
  const Ended ended = WaitEnded(pid, sent);
  EXPECT_TRUE(ended.bySignal) << s.name;
  EXPECT_EQ(ended.signal, s.number) << s.name;
  EXPECT_LT(ended.ms, 2000) << s.name;

  termios after{};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_TRUE(SameSettings(before, after)) << s.name << ": the terminal's settings were not given back";
  const std::string tail = seen.substr(upToSignal);
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << s.name << ": the cursor was not shown again";
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos) << s.name << ": the shell's screen was not given back";
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << s.name << ": a recording was left behind";
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SignalEnd, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

}  // namespace
