/*
 * Starts executables and collects their exit code and output. RunHeadless adds its settings and
 * calls RunProgram, which builds the environment with ProgramEnvironment; RunProgram and
 * RunCommand both end in Spawn, which blocks until the program is done. EndedCleanly and
 * FailedSaying turn the result into a test verdict. Folders from MakeTempDir, Spawn's own
 * included, are listed in one TempDirs object that clears up at exit.
 */
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace {

// The folders MakeTempDir made, removed as the test program ends unless a
// test failed, when what is in them may show why.
class TempDirs {
 public:
  ~TempDirs() {
    // One failure anywhere in the test program keeps the folders of passed tests too.
    if (::testing::UnitTest::GetInstance()->Failed()) return;
    std::error_code ignored;
    // The error_code form reports filesystem errors without throwing, which matters in a
    // destructor, and passes over folders already gone, such as Spawn's.
    for (const std::string& dir : dirs_) std::filesystem::remove_all(dir, ignored);
  }
  void Add(const std::string& dir) {
    const std::lock_guard<std::mutex> lock(mutex_);
    dirs_.push_back(dir);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> dirs_;
};

}  // namespace

std::string MakeTempDir() {
  // Made on first use, after the test framework's own, so gone before it.
  static TempDirs made;
  // mkdtemp writes the name into this array, so it cannot be a literal; the return copies it into
  // a string.
  char pattern[] = "/tmp/mode13-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) {
    ADD_FAILURE() << "cannot make a folder in /tmp: " << std::strerror(errno);
    return "/nonexistent";
  }
  made.Add(dir);
  return dir;
}

bool CopyPathsolidData(const std::string& dir) {
  const std::string data = std::string(MODE13_PROGRAM_DIR) + "/../pathsolid-data/";
  return std::system(("cp '" + data + "vectbkgn.pcx' '" + data + "route.dat' '" + dir + "'").c_str()) == 0;
}

// stat follows links, so a link to nothing counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, just as an empty one does.
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ProgramPath(const std::string& name) { return std::string(MODE13_PROGRAM_DIR) + "/" + name; }

namespace {

// Output goes to files, not pipes, so a program can write more than a pipe holds while this waits
// for it to end.
RunResult Spawn(const std::vector<std::string>& argv, char* const* envp, const std::string& directory,
                const std::string& standardOutput = "") {
  const std::string dir = MakeTempDir();
  const std::string outPath = standardOutput.empty() ? dir + "/stdout" : standardOutput, errPath = dir + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Added last: the actions run in order, so a relative output path is opened from the test's own
  // directory.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  RunResult result;
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  // There is no PATH search, so args[0] must be a path. The error number is returned, not left in
  // errno.
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, pointers.data(), envp);
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal keeps the -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  } else {
    ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(spawned);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (standardOutput.empty()) {
    result.out = Slurp(outPath);
    // The rmdir below needs the folder empty.
    std::remove(outPath.c_str());
  }
  result.err = Slurp(errPath);
  std::remove(errPath.c_str());
  rmdir(dir.c_str());
  return result;
}

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& settings) {
  const auto set = [&](const char* variable) {
    for (const std::string& s : settings) {
      const std::size_t name = s.find('=');
      // Comparing the = as well makes the setting HOME=/x replace HOME=/root but leave HOMEPAGE=y
      // alone.
      if (name != std::string::npos && std::strncmp(variable, s.c_str(), name + 1) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    // Settings replace inherited variables instead of joining them, since getenv on a list with
    // duplicates would typically find the earlier one.
    if (std::strncmp(*e, "MODE13_", 7) != 0 && std::strncmp(*e, "NO_COLOR=", 9) != 0 && !set(*e)) vars.emplace_back(*e);
  }
  vars.insert(vars.end(), settings.begin(), settings.end());
  return vars;
}

RunResult RunProgram(const std::string& program, const std::map<std::string, std::string>& env,
                     const std::string& directory, const std::string& standardOutput) {
  std::vector<std::string> settings;
  for (const auto& [name, value] : env) settings.push_back(name + "=" + value);
  std::vector<std::string> vars = ProgramEnvironment(settings);
  // These point into vars, which has to outlive the run.
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  return Spawn({program}, envp.data(), directory, standardOutput);
}

RunResult RunHeadless(const std::string& name, const std::string& script, const std::string& directory,
                      std::map<std::string, std::string> more) {
  // Set last, so these win over the same names in `more`.
  more["MODE13_DISPLAY"] = "headless";
  more["MODE13_SCRIPT"] = script;
  return RunProgram(ProgramPath(name), more, directory);
}

::testing::AssertionResult EndedCleanly(const RunResult& run, const std::string& out) {
  if (run.exitCode == 0 && run.out == out && run.err.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit code " << run.exitCode << ", printed '" << run.out << "'"
                                       << (run.out == out ? "" : " instead of '" + out + "'") << " and on standard error '"
                                       << run.err << "'";
}

::testing::AssertionResult FailedSaying(const RunResult& run, int exitCode, const std::string& name,
                                        const std::string& part) {
  // rfind at 0 tests how the text starts. An empty text would pass the newline check, as npos
  // equals size() - 1 there, but it fails this first one.
  const bool oneLine = run.err.rfind(name + ": ", 0) == 0 && run.err.find('\n') == run.err.size() - 1;
  if (run.exitCode == exitCode && oneLine && run.err.find(part) != std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "exit code " << run.exitCode << " (not " << exitCode << "), on standard error '"
                                       << run.err << "', not one line from " << name << " with '" << part << "'";
}

RunResult RunCommand(const std::vector<std::string>& argv, const std::string& directory) {
  return Spawn(argv, environ, directory);
}

std::string DumpEvents(const std::vector<int>& frames) {
  std::ostringstream events;
  for (int f : frames) events << f << ":dump=f" << f << ".png ";
  return events.str();
}
