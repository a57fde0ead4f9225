// Every signal that ends a process by default and can be caught ends a run
// the one way: the recording in progress is removed, the terminal's settings
// and screen are given back, and the process ends by that very signal, so
// that a shell sees 128+N. Headless, and in the terminal on a pseudo-terminal.
// Two signals in a row end it the same way, and a kill that cannot be caught
// leaves no recording either.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pseudo_terminal.hpp"
#include "run_program.hpp"
#include "small_disk.hpp"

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

// Whether the process holds a file open in `dir`: its recording, named or
// not (a nameless one shows as "DIR/#INODE (deleted)").
bool WritesIn(pid_t pid, const std::string& dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    char target[4096];
    const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(dir + "/", 0) == 0) found = true;
  }
  closedir(d);
  return found;
}

// The two kinds of folder a recording goes in: one whose file system makes
// nameless files, where nothing of an unfinished recording has a name, and
// one whose file system cannot (FUSE's, NFS's: here a preloaded library
// makes every folder one), where it has a temporary name until it is
// complete. There only a caught signal leaves nothing.
enum class Folder { kNameless, kNamed };
const Folder kFolders[] = {Folder::kNameless, Folder::kNamed};
const char* Describe(Folder folder) { return folder == Folder::kNamed ? "named temporary" : "nameless"; }

// `settings`, and those that make the folders of the kind.
std::vector<std::string> InFolder(Folder folder, std::vector<std::string> more) {
  if (folder == Folder::kNamed) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    more.push_back(std::string("LD_PRELOAD=") + MODE13_NO_TMPFILE);
    more.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  }
  return more;
}

// The temporaries left in `dir`: names of ours that are not the recording's.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> left;
  for (const std::string& name : FilesIn(dir)) {
    if (name.rfind(".mode13-", 0) == 0) left.push_back(name);
  }
  return left;
}

// A program headless, recording into `dir`, once its recording is under way.
pid_t StartRecording(const std::string& dir, const char* program = "litcube", Folder folder = Folder::kNameless,
                     const char* file = "run.gif") {
  const pid_t pid = fork();
  if (pid == 0) {
    // A key far ahead: the run goes on until the test ends it.
    Exec(ProgramPath(program), dir,
         ProgramEnvironment(InFolder(folder, {"MODE13_DISPLAY=headless", std::string("MODE13_RECORD=") + file,
                                              "MODE13_SCRIPT=100000000:esc-down"})));
  }
  bool started = false;
  for (int i = 0; pid > 0 && i < 400 && !started; ++i) {
    started = WritesIn(pid, dir);
    if (!started) usleep(5000);
  }
  EXPECT_TRUE(started) << "no recording was begun in " << dir;
  // Named, the recording is there to be left behind, so that a signal that
  // is not caught fails the test.
  if (folder == Folder::kNamed) {
    EXPECT_EQ(Temporaries(dir).size(), 1u) << "no temporary name in " << dir;
  }
  return pid;
}

class SignalEnd : public ::testing::TestWithParam<Signal> {};

TEST_P(SignalEnd, HeadlessRecordingLeavesNothing) {
  const Signal s = GetParam();
  for (const Folder folder : kFolders) {
    SCOPED_TRACE(Describe(folder));
    const std::string dir = MakeTempDir();
    const pid_t pid = StartRecording(dir, "litcube", folder);
    ASSERT_GT(pid, 0);
    usleep(20000);
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, s.number);
    const Ended ended = WaitEnded(pid, sent);
    EXPECT_TRUE(ended.bySignal) << s.name;
    EXPECT_EQ(ended.signal, s.number) << s.name;
    EXPECT_LT(ended.ms, 2000) << s.name;
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << s.name << ": a recording was left behind";
  }
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST_P(SignalEnd, TerminalIsGivenBackAndTheRecordingRemoved) {
  const Signal s = GetParam();
  for (const Folder folder : kFolders) {
    SCOPED_TRACE(Describe(folder));
    const std::string dir = MakeTempDir();
    PseudoTerminal terminal(ProgramPath("litcube"), dir,
                            InFolder(folder, {"MODE13_DISPLAY=terminal", "MODE13_RECORD=run.gif", "TERM=xterm-256color"}),
                            80, 24, NoCore);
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
    if (folder == Folder::kNamed) {
      EXPECT_EQ(Temporaries(dir).size(), 1u) << "no temporary name in " << dir;
    }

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
}

// The same signal twice, and two different ones, sent back to back: the
// second waits for the first one's clean-up. Each pair is tried several
// times, as the second must land at any moment of the first's delivery; on
// wiresync, which is always running when they come, as it polls the retrace.
TEST(SignalsInARow, EndTheRunAsTheFirstDoesAndLeaveNothing) {
  const std::pair<int, int> pairs[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
  // The GIF in a nameless file; the MP4, whose encoder's threads may take
  // either signal, under a temporary name.
  struct Run {
    const char* file;
    Folder folder;
    int rounds;
  };
  const Run runs[] = {{"run.gif", Folder::kNameless, 6}, {"run.mp4", Folder::kNamed, 3}};
  for (const Run& run : runs) {
    for (const auto& [first, second] : pairs) {
      for (int round = 0; round < run.rounds; ++round) {
        SCOPED_TRACE(std::string(run.file) + ", signals " + std::to_string(first) + " and " + std::to_string(second) +
                     ", round " + std::to_string(round));
        const std::string dir = MakeTempDir();
        const pid_t pid = StartRecording(dir, "wiresync", run.folder, run.file);
        ASSERT_GT(pid, 0);
        usleep(20000);
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, first);
        kill(pid, second);
        const Ended ended = WaitEnded(pid, sent);
        EXPECT_TRUE(ended.bySignal);
        EXPECT_TRUE(ended.signal == first || ended.signal == second) << ended.signal;
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << "a recording was left behind";
      }
    }
  }
}

// A signal at any moment of a short run, from before the recording's file
// exists and while the encoder starts to after it has taken its name, leaves
// no temporary: either nothing, or, where the run got that far, the whole
// recording. Each format, in both kinds of folder, with the signal sent at
// delays spread over as long as the run takes without one.
TEST(SignalAtAnyMoment, LeavesNoTemporary) {
  constexpr int kTries = 30;
  for (const Folder folder : kFolders) {
    for (const char* file : {"r.gif", "r.webp", "r.mp4"}) {
      SCOPED_TRACE(std::string(Describe(folder)) + ", " + file);
      const std::vector<std::string> env = ProgramEnvironment(
          InFolder(folder, {"MODE13_DISPLAY=headless", std::string("MODE13_RECORD=") + file, "MODE13_SCRIPT=40:x"}));
      const auto begin = [&](const std::string& dir) {
        const pid_t pid = fork();
        if (pid == 0) {
          if (!freopen("/dev/null", "w", stdout)) _exit(127);
          Exec(ProgramPath("litcube"), dir, env);
        }
        return pid;
      };
      // The quickest of three runs without a signal.
      std::int64_t runUs = 1000000;
      for (int i = 0; i < 3; ++i) {
        const std::string dir = MakeTempDir();
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = begin(dir);
        ASSERT_GT(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{file});
        runUs = std::min<std::int64_t>(
            runUs,
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
      }
      int caught = 0;
      for (int i = 0; i < kTries; ++i) {
        const std::string dir = MakeTempDir();
        const std::int64_t delay = runUs * i / kTries;
        const pid_t pid = begin(dir);
        ASSERT_GT(pid, 0);
        usleep(static_cast<useconds_t>(delay));
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        const Ended ended = WaitEnded(pid, sent);
        const std::vector<std::string> left = FilesIn(dir);
        const std::string when = "signalled after " + std::to_string(delay) + " us";
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{}) << when;
        if (ended.bySignal) {
          ++caught;
          EXPECT_EQ(ended.signal, SIGTERM) << when;
          EXPECT_TRUE(left.empty() || left == std::vector<std::string>{file}) << when;
        } else {
          EXPECT_EQ(left, std::vector<std::string>{file}) << when;
        }
      }
      // Most signals came while the run went on, or the test saw nothing.
      EXPECT_GT(caught, kTries / 3) << "of " << kTries << " runs, taking " << runUs << " us unsignalled";
    }
  }
}

// SIGKILL gives the program no chance to clean up: on a file system that
// makes nameless files (tmpfs here), the recording has no name until it is
// complete, so nothing is left and its space comes back.
TEST(Sigkill, LeavesNoRecordingBehindOnTmpfs) {
  const SmallDisk disk("size=64m");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
  const std::string& dir = disk.Dir();
  struct statvfs before {}, after {};
  statvfs(dir.c_str(), &before);
  const pid_t pid = StartRecording(dir);
  if (pid > 0) {
    // Long enough for the recording to take space.
    usleep(300000);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << "the unfinished recording has a name";
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, SIGKILL);
    const Ended ended = WaitEnded(pid, sent);
    EXPECT_EQ(ended.signal, SIGKILL);
  }
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << "a recording was left behind";
  statvfs(dir.c_str(), &after);
  EXPECT_EQ(after.f_bfree, before.f_bfree) << "the recording's space was not given back";
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SignalEnd, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

}  // namespace
