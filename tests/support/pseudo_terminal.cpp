/*
 * Starts a program on a pseudo-terminal and plays the terminal's part for it. The constructor
 * opens both sides, sets the size and forks; ReadUntil then collects output from the master, and
 * the destructor stops and reaps the program before it closes the descriptors. A step that fails
 * before the fork leaves pid_ at -1, which the destructor takes as nothing to stop.
 */
#include "pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "run_program.hpp"

PseudoTerminal::PseudoTerminal(const std::string& program, const std::string& directory,
                               const std::vector<std::string>& settings, int columns, int rows, void (*inChild)()) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const std::string slaveName = ptsname(master_);
  slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) return;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(slave_, TIOCSWINSZ, &size);
  tcgetattr(slave_, &atStart_);

  // All that the child needs, made before the fork: after it, only calls
  // that are safe between fork and exec.
  std::vector<std::string> env = ProgramEnvironment(settings);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    // Opened without O_NOCTTY by the leader of a new session: its terminal.
    const int tty = open(slaveName.c_str(), O_RDWR);
    if (tty < 0) _exit(126);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (tty > 2) close(tty);
    // A master left open in the child would keep Hangup from reaching the program, since the
    // terminal hangs up when the last copy closes.
    close(master_);
    close(slave_);
    if (inChild) inChild();
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv, envp.data());
    // Reached when execve fails. _exit leaves alone the stdio buffers and exit handlers copied
    // from the test program.
    _exit(127);
  }
}

PseudoTerminal::~PseudoTerminal() {
  // Not yet waited for and still running (or ended, and reaped here).
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
    // Only a child still running gets here; for one the test has already waited for, waitpid gives
    // -1 and nothing is signalled.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Hangup();
  if (slave_ >= 0) close(slave_);
}

void PseudoTerminal::Hangup() {
  if (master_ >= 0) close(master_);
  // Makes a second call, such as the destructor's, close nothing.
  master_ = -1;
}

bool ReadUntil(int master, std::string& seen, const std::string& until, int ms, bool kitty) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool answered = false;
  // Searches the whole of `seen`, so text split between two reads is found, and text already there
  // returns at once.
  while (seen.find(until) == std::string::npos) {
    if (!answered && seen.find("\x1b[c") != std::string::npos) {
      const std::string answer = kitty ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c";
      if (write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return false;
      answered = true;
    }
    // One deadline holds for the whole call, not one per read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}
