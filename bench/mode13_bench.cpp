// mode13's benchmarks: the primitives against memset and a file read, and each
// program's frame against the floor of a page-drawing frame (one 64000-byte
// copy and one 64000-byte fill), all measured in one run so that ratios hold
// on a busy machine. Prints a table; `--frames N` sets the program frames.
// `--window-start` prints only the start-up in the window, on the X display
// it is run on (bench/window_bench.sh runs it under Xvfb); `--start`, only
// the headless one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/program_runs.hpp"
#include "bench/start_up.hpp"
#include "platform/display/headless_display.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine/machine.hpp"
#include "platform/video_memory.hpp"
#include "vector/projection.hpp"
#include "vector/rotation.hpp"
#include "vector/tables.hpp"
#include "vga/fill.hpp"
#include "vga/line.hpp"
#include "vga/pcx.hpp"

using platform::kScreenPixels;

namespace {

alignas(64) std::array<std::uint8_t, kScreenPixels> g_page;
alignas(64) std::array<std::uint8_t, kScreenPixels> g_screen;
std::map<std::string, double> g_nsPerIteration;
std::map<std::string, double> g_itemsPerIteration;

// What one iteration handles: pixels, bytes, vertices.
void Record(benchmark::State& state, double items) {
  state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * items));
  state.counters["items"] = items;
}

struct Quad {
  const char* name;
  std::int16_t c[8];
};
constexpr Quad kQuads[] = {
    {"small", {100, 100, 110, 100, 110, 110, 100, 110}},
    {"large", {10, 20, 310, 30, 300, 190, 20, 180}},
    {"clipped", {-400, -300, 700, -250, 650, 500, -350, 450}},
    {"thin", {0, 0, 319, 199, 319, 199, 0, 1}},
};

int FilledPixels(const Quad& q) {
  std::array<std::uint8_t, kScreenPixels> s{};
  FillQuad(q.c[0], q.c[1], q.c[2], q.c[3], q.c[4], q.c[5], q.c[6], q.c[7], 1, Surface(s));
  return static_cast<int>(std::count(s.begin(), s.end(), 1));
}

void FillQuadBench(benchmark::State& state, const Quad& q) {
  for (auto _ : state) {
    FillQuad(q.c[0], q.c[1], q.c[2], q.c[3], q.c[4], q.c[5], q.c[6], q.c[7], 7, Surface(g_page));
    benchmark::ClobberMemory();
  }
  Record(state, FilledPixels(q));
}

void MemsetBench(benchmark::State& state, int bytes) {
  for (auto _ : state) {
    std::memset(g_page.data(), 7, static_cast<std::size_t>(bytes));
    benchmark::ClobberMemory();
  }
  Record(state, bytes);
}

// Lines from the centre in all eight octants.
void LineBench(benchmark::State& state, int length) {
  const int ends[8][2] = {{length, length / 3}, {length / 3, length}, {-length / 3, length}, {-length, length / 3},
                          {-length, -length / 3}, {-length / 3, -length}, {length / 3, -length}, {length, -length / 3}};
  int pixels = 0;
  for (const auto& e : ends) pixels += std::max(std::abs(e[0]), std::abs(e[1] * 99 / 160)) + 1;
  for (auto _ : state) {
    for (const auto& e : ends) Line(160, 100, 160 + e[0], 100 + e[1] * 99 / 160, 9, Surface(g_page));
    benchmark::ClobberMemory();
  }
  Record(state, pixels);
}

void TransformBench(benchmark::State& state) {
  BuildAngleTables();
  std::array<Vertex, 36> model{}, rotated{};
  std::array<ScreenPoint, 36> points{};
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = {double(i % 6) - 3, double(i / 6) - 3, 10};
  std::int16_t a = 0;
  for (auto _ : state) {
    RotateVertices(model, a, a, a, rotated);
    ProjectVertices(rotated, 160, 100, 40, points);
    benchmark::DoNotOptimize(points);
    a = static_cast<std::int16_t>((a + 1) % 361);
  }
  Record(state, model.size());
}
BENCHMARK(TransformBench)->Name("rotate+project/vertex");

// The machine's share of a frame, as a program at full speed pays it: the
// key check that ends each frame (the clock, the script, the keys), and the
// page copy to the screen with the bookkeeping it sets off, with and without
// a display that wants pictures (which then latches each copy).
class PictureDisplay final : public platform::Display {
 public:
  bool RealTime() const override { return false; }
  bool WantsPictures() const override { return true; }
  void Refresh(const platform::Picture&) override {}
  void Poll(platform::KeyBuffer&) override {}
};

void BootFullSpeed(bool wantsPictures) {
  platform::Settings settings;
  settings.maxSpeed = true;
  // An event no run reaches: the bench ends its runs itself, and a headless
  // run with nothing left in its script would end at once.
  platform::ScriptEvent never;
  never.frame = std::numeric_limits<std::int64_t>::max();
  settings.script.events.push_back(never);
  std::unique_ptr<platform::Display> display;
  if (wantsPictures) {
    display = std::make_unique<PictureDisplay>();
  } else {
    display = std::make_unique<platform::HeadlessDisplay>();
  }
  platform::Boot("bench", settings, std::move(display));
}

void KeyCheckBench(benchmark::State& state) {
  BootFullSpeed(false);
  for (auto _ : state) benchmark::DoNotOptimize(platform::KeyPressed());
  platform::Shutdown();
  Record(state, 1);
}

void CopyBench(benchmark::State& state, bool wantsPictures) {
  BootFullSpeed(wantsPictures);
  for (auto _ : state) {
    platform::MoveWords(platform::VideoMemory, g_page.data(), 32000);
    benchmark::ClobberMemory();
  }
  platform::Shutdown();
  Record(state, 1);
}

void PlainCopyBench(benchmark::State& state) {
  benchmark::DoNotOptimize(g_screen.data());
  for (auto _ : state) {
    std::memcpy(g_screen.data(), g_page.data(), kScreenPixels);
    benchmark::ClobberMemory();
  }
  Record(state, 1);
}

#ifdef __clang__
constexpr const char* kCompiler = "clang " __clang_version__;
#else
constexpr const char* kCompiler = "GCC " __VERSION__;
#endif

// When and where the table was made, for its heading: the date, the
// processor, and the compiler that built the bench.
std::string RunHeading() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model = "unknown processor";
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return "run on " + std::string(date) + ": " + model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) +
         " processors online, " + kCompiler;
}

std::string g_pcxPath;

void LoadPcxBench(benchmark::State& state) {
  platform::Boot("bench", platform::Settings{}, std::make_unique<platform::HeadlessDisplay>());
  std::array<std::uint8_t, 768> palette{};
  for (auto _ : state) LoadPcx(g_pcxPath, Palette(palette), Surface(g_page));
  platform::Shutdown();
  struct stat st {};
  stat(g_pcxPath.c_str(), &st);
  Record(state, double(st.st_size));
}

void ReadFileBench(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(1 << 20);
  std::size_t size = 0;
  for (auto _ : state) {
    const int fd = open(g_pcxPath.c_str(), O_RDONLY);
    struct stat st {};
    fstat(fd, &st);
    size = static_cast<std::size_t>(read(fd, buffer.data(), buffer.size()));
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  Record(state, double(size));
}

// Keeps each benchmark's time per iteration for the table instead of printing it.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        g_nsPerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
        g_itemsPerIteration[run.run_name.function_name] = run.counters.at("items");
      }
    }
  }
  bool ReportContext(const Context&) override { return true; }
};

// The floor, as a frame of a program is timed: the mean over a batch, in ns.
double FloorNs() {
  constexpr int kFrames = 20000;
  benchmark::DoNotOptimize(g_screen.data());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    std::memcpy(g_screen.data(), g_page.data(), kScreenPixels);
    std::memset(g_page.data(), 0, kScreenPixels);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

// A program's frame, round by round beside the floor measured just before
// it, so that both see the machine as busy as it then is. A frame is the
// difference between a long and a short run, its mean, so start-up drops out.
struct FrameTimes {
  double us = -1;       // the median round's frame
  double floorNs = 0;   // the median round's floor
  double ratio = 0;     // the median of the rounds' ratios
};

FrameTimes MeasureFrames(const std::string& program, int frames, const std::string& dir, int rounds) {
  std::vector<double> us, floors, ratios;
  for (int round = 0; round < rounds; ++round) {
    const double floorNs = FloorNs();
    const double longRun = RunSeconds(program, frames + 10, dir);
    const double shortRun = RunSeconds(program, 10, dir);
    if (longRun < 0 || shortRun < 0) return {};
    const double frame = (longRun - shortRun) / frames * 1e6;
    us.push_back(frame);
    floors.push_back(floorNs);
    ratios.push_back(frame * 1000 / floorNs);
  }
  return {Median(us), Median(floors), Median(ratios)};
}


// The floor is timed in this process and a program's frame in a child: on
// two processors of a virtual machine their ratio moved by a quarter from
// run to run, on one it holds within a few per cent. The children inherit it.
void KeepToOneProcessor() {
  const int here = sched_getcpu();
  if (here < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(here, &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

int main(int argc, char** argv) {
  KeepToOneProcessor();
  int frames = 100000;
  bool windowStart = false, start = false;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--frames" && i + 1 < argc) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (std::string(argv[i]) == "--window-start") {
      windowStart = true;
    } else if (std::string(argv[i]) == "--start") {
      start = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  const std::string build = MODE13_BUILD_DIR;
  if (windowStart) {
    // The window's first picture, at full speed so that no refresh is waited
    // for, on the X display this runs on.
    std::vector<std::string> window = {"MODE13_DISPLAY=window", "MODE13_SPEED=max"};
    for (const char* variable : {"DISPLAY", "XAUTHORITY"}) {
      if (const char* value = std::getenv(variable)) window.push_back(std::string(variable) + "=" + value);
    }
    PrintStartTable(build, "in the window", window, "mode13-window.so");
    return 0;
  }
  if (start) {
    PrintStartTable(build, "headless", {"MODE13_DISPLAY=headless"}, "");
    return 0;
  }
  g_pcxPath = build + "/pathsolid-data/vectbkgn.pcx";

  for (const Quad& q : kQuads) {
    benchmark::RegisterBenchmark((std::string("FillQuad/") + q.name).c_str(), FillQuadBench, q);
    benchmark::RegisterBenchmark((std::string("memset/") + q.name).c_str(), MemsetBench, FilledPixels(q));
  }
  benchmark::RegisterBenchmark("Line/short", LineBench, 10);
  benchmark::RegisterBenchmark("Line/long", LineBench, 150);
  benchmark::RegisterBenchmark("machine/key check", KeyCheckBench);
  benchmark::RegisterBenchmark("machine/page copy", CopyBench, false);
  benchmark::RegisterBenchmark("machine/page copy, pictures wanted", CopyBench, true);
  benchmark::RegisterBenchmark("memcpy of the page", PlainCopyBench);
  benchmark::RegisterBenchmark("LoadPcx", LoadPcxBench);
  benchmark::RegisterBenchmark("read file", ReadFileBench);

  int benchArgc = static_cast<int>(args.size());
  benchmark::Initialize(&benchArgc, args.data());
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  const double keyNs = g_nsPerIteration["machine/key check"];
  // A difference of two runs, which noise can take a little below zero.
  const double copyNs = std::max(0.0, g_nsPerIteration["machine/page copy"] - g_nsPerIteration["memcpy of the page"]);
  const double latchNs = g_nsPerIteration["machine/page copy, pictures wanted"] - g_nsPerIteration["machine/page copy"];
  std::printf("\n%s\n", RunHeading().c_str());
  std::printf("the machine's share of a frame, beyond the floor: key check (clock, script, keys) %.3f us,\n"
              "  page copy's bookkeeping %.3f us; a display that wants pictures adds its latch copy, %.3f us\n\n",
              keyNs / 1000, copyNs / 1000, latchNs / 1000);
  constexpr int kRounds = 5;
  std::printf("each program's frame against the floor (memcpy + memset of 64000 bytes) measured before it,\n"
              "  round by round: the medians of %d rounds\n", kRounds);
  std::printf("%-12s %10s %9s %9s %11s\n", "program", "us/frame", "floor us", "x floor", "drawing us");
  for (const char* name : kPrograms) {
    const std::string dir = std::string(name) == "pathsolid" ? build + "/pathsolid-data" : "/tmp";
    const FrameTimes t = MeasureFrames(build + "/programs/" + name, frames, dir, kRounds);
    if (std::string(name) == "wiresync") {
      std::printf("%-12s %10.2f %9.2f %9.2f %11s  (draws on the screen, no page)\n", name, t.us, t.floorNs / 1000,
                  t.ratio, "-");
    } else {
      // What is left of the frame once the floor and the machine's share are taken out.
      const double drawing = t.us - (t.floorNs + keyNs + copyNs) / 1000;
      std::printf("%-12s %10.2f %9.2f %9.2f %11.2f\n", name, t.us, t.floorNs / 1000, t.ratio, drawing);
    }
  }

  std::printf("\n");
  PrintStartTable(build, "headless", {"MODE13_DISPLAY=headless"}, "");

  std::printf("\n%-20s %12s %10s\n", "primitive", "Mpixel/s", "x memset");
  for (const Quad& q : kQuads) {
    const std::string f = std::string("FillQuad/") + q.name, m = std::string("memset/") + q.name;
    const double mps = g_itemsPerIteration[f] / g_nsPerIteration[f] * 1000;
    const double ratio = g_nsPerIteration[f] / g_nsPerIteration[m];
    std::printf("%-20s %12.0f %10.2f\n", f.c_str(), mps, ratio);
  }
  for (const char* l : {"Line/short", "Line/long"}) {
    const double mps = g_itemsPerIteration[l] / g_nsPerIteration[l] * 1000;
    std::printf("%-20s %12.0f\n", l, mps);
  }
  const double perVertex = g_nsPerIteration["rotate+project/vertex"] / g_itemsPerIteration["rotate+project/vertex"];
  std::printf("%-20s %9.1f ns/vertex\n", "rotate+project", perVertex);
  const double pcxRatio = g_nsPerIteration["LoadPcx"] / g_nsPerIteration["read file"];
  std::printf("%-20s %9.0f MB/s %7.2f x read\n", "LoadPcx", g_itemsPerIteration["LoadPcx"] / g_nsPerIteration["LoadPcx"] * 1000,
              pcxRatio);
  return 0;
}
