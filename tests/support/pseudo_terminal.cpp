#include "pseudo_terminal.hpp"

#include <poll.h>
#include <unistd.h>

#include <chrono>

bool ReadUntil(int master, std::string& seen, const std::string& until, int ms, bool kitty) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool answered = false;
  while (seen.find(until) == std::string::npos) {
    if (!answered && seen.find("\x1b[c") != std::string::npos) {
      const std::string answer = kitty ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c";
      if (write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return false;
      answered = true;
    }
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
