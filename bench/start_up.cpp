/*
 * Times each program's start against /bin/true and prints a row of medians with its shared library
 * count. PrintStartTable makes one scratch folder and hands it to MeasureStart for every program
 * in turn. MeasureStart deletes the dumped picture once its rounds are done, because the closing
 * rmdir removes only an empty folder.
 */
#include "bench/start_up.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <set>

#include "bench/program_runs.hpp"

extern char** environ;

namespace {

// Start-up, exec to the first picture dumped and out, on the display that
// `display` sets up, against /bin/true run just before it in each round; and
// the same run without the dump, to show what writing the picture takes.
struct StartTimes {
  // A negative ms marks a program whose runs failed.
  double ms = -1, trueMs = 0, ratio = 0, undumpedMs = 0;
};

StartTimes MeasureStart(const std::string& program, const std::vector<std::string>& display, const std::string& dir,
                        const std::string& dataDir, int rounds) {
  const std::string end = EndingStep(program, 2);
  const auto run = [&](const std::string& script) {
    std::vector<std::string> vars = display;
    vars.push_back("MODE13_SCRIPT=" + script);
    vars.push_back("MODE13_DOS_DIR=" + dataDir);
    return SpawnSeconds(program, vars, dir);
  };
  std::vector<double> ms, trueMs, ratios, undumped;
  for (int round = 0; round < rounds; ++round) {
    const double floor = SpawnSeconds("/bin/true", {}, dir);
    const double dumped = run("1:dump=start.png " + end);
    const double plain = run(end);
    // One failed run gives up the whole measurement, so no median is taken over a partial set of
    // rounds.
    if (floor < 0 || dumped < 0 || plain < 0) return {};
    ms.push_back(dumped * 1000);
    trueMs.push_back(floor * 1000);
    // Divided within the round, so a slow spell that hits both runs largely cancels out. The
    // median of these can differ from the ratio of the medians: 10/1, 12/2 and 30/3 give 10, where
    // 12/2 gives 6.
    ratios.push_back(dumped / floor);
    undumped.push_back(plain * 1000);
  }
  std::remove((dir + "/start.png").c_str());
  return {Median(ms), Median(trueMs), Median(ratios), Median(undumped)};
}

// The shared libraries the dynamic loader maps for `file`, a program or a
// plugin, as ldd lists them.
std::set<std::string> SharedLibraries(const std::string& file) {
  const std::string list = "/tmp/mode13-bench-libraries";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string ldd = "ldd", path = file;
  char* argv[] = {ldd.data(), path.data(), nullptr};
  pid_t pid = 0;
  int status = -1;
  // ldd must have exited before the list is opened, or it could be read half written.
  if (posix_spawnp(&pid, "ldd", &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(list);
  std::set<std::string> libraries;
  std::string name;
  // Takes the first word of each line and skips the rest: "libm.so.6 => /lib/libm.so.6 (0x...)"
  // gives libm.so.6.
  while (in >> name) {
    // The vdso is mapped by the kernel and is no library file, so it isn't counted.
    if (name.find(".so") != std::string::npos && name.find("vdso") == std::string::npos) libraries.insert(name);
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  std::remove(list.c_str());
  return libraries;
}

}  // namespace

void PrintStartTable(const std::string& build, const char* where, const std::vector<std::string>& display,
                     const std::string& plugin) {
  constexpr int kStarts = 21;
  std::printf("start-up, %s: exec to the first picture dumped and out, against /bin/true run before it,\n"
              "  round by round: the medians of %d rounds; the same run without the dump; the shared libraries\n"
              "  it loads%s\n",
              where, kStarts, plugin.empty() ? "" : (" with " + plugin).c_str());
  std::printf("%-12s %9s %9s %9s %11s %10s\n", "program", "ms", "true ms", "x true", "no dump ms", "libraries");
  // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
  char dumps[] = "/tmp/mode13-bench-XXXXXX";
  if (!mkdtemp(dumps)) return;
  for (const char* name : kPrograms) {
    const std::string program = build + "/programs/" + name;
    const StartTimes t = MeasureStart(program, display, dumps, build + "/pathsolid-data", kStarts);
    std::set<std::string> libraries = SharedLibraries(program);
    // The set keeps one of each name, so a library that both program and plugin load counts once.
    if (!plugin.empty()) libraries.merge(SharedLibraries(build + "/programs/" + plugin));
    std::printf("%-12s %9.2f %9.2f %9.1f %11.2f %10zu\n", name, t.ms, t.trueMs, t.ratio, t.undumpedMs,
                libraries.size());
  }
  rmdir(dumps);
}
