/*
 * Starts a child program, waits for it and adds up the processor time wait4 reports for that child
 * alone, beside a clock for this process's own use. Run hands the child pointers into its string
 * vectors, and a failed start or a bad ending goes through Fail, so a returned figure belongs to a
 * finished run.
 */
#include "bench/bench_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

void Fail(const std::string& what) {
  std::fprintf(stderr, "terminal_bench: %s\n", what.c_str());
  std::exit(1);
}

double Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath,
           const std::string& directory) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "MODE13_", 7) != 0) environment.emplace_back(*e);
  }
  std::vector<char*> args, envs;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Taken once the list has stopped growing, since another emplace_back could move the strings and
  // leave these pointers dangling.
  for (const auto& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
  envs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added, so a relative outPath is opened from the bench's own
  // directory, before this change.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envs.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number, so errno is not consulted.
  if (error != 0) Fail("cannot run " + argv[0] + ": " + std::strerror(error));
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail(argv[0] + " failed");
  }
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
