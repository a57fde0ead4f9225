/*
 * Times whole runs of a program by the wall clock, from just before the spawn until the wait
 * returns, so start-up is included. RunSeconds fixes the environment, with a script step that ends
 * the run, and passes on SpawnSeconds's -1, which callers must check before doing sums.
 */
#include "bench/program_runs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

double SpawnSeconds(const std::string& path, std::vector<std::string> vars, const std::string& dir) {
  std::vector<char*> envp;
  // Points into this function's own copy of vars, which lives until the child has ended.
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // Stays -1 if the spawn fails, so one test covers that, a non-zero exit and a signal.
  int status = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) == 0) waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    std::fprintf(stderr, "mode13_bench: %s did not run cleanly\n", path.c_str());
    return -1;
  }
  return std::chrono::duration<double>(end - start).count();
}

std::string EndingStep(const std::string& program, int frame) {
  return std::to_string(frame) + (program.ends_with("wiresync") ? ":esc-down" : ":x");
}

double RunSeconds(const std::string& program, int frames, const std::string& dir) {
  return SpawnSeconds(program,
                      {"MODE13_DISPLAY=headless", "MODE13_SPEED=max", "MODE13_SEED=1",
                       "MODE13_SCRIPT=" + EndingStep(program, frames)},
                      dir);
}

// Sorts its own copy. Needs at least one value; {1, 4, 2, 9} gives (2 + 4) / 2 = 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
