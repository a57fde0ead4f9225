// The terminal picture against chafa on the same frames: how close each comes
// to the frame averaged over its own grid of samples (PSNR), how many bytes it
// sends, and the CPU it takes. The frames are a program's own, dumped by a
// headless run at every second refresh (the pictures a terminal is sent);
// both outputs are read back by a small terminal of our own.
//   terminal_bench [--program NAME] [--pictures N] [--chafa PATH|none] [--brief]
// --brief gives one line, of 80x24 in 24-bit colour.
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/terminal/terminal_picture.hpp"

extern char** environ;

namespace {

using platform::TerminalPicture;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

struct Frame {
  std::vector<std::uint8_t> pixels;  // 320 x 200 palette indices
  platform::DacLevels levels{};
  std::vector<Rgb> rgb;  // what the indices show, 0..255
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "terminal_bench: %s\n", what.c_str());
  std::exit(1);
}

// An 8-bit indexed PNG as the dumps write it: palette entries are DAC levels
// widened to 8 bits, which the top six bits give back.
Frame ReadDump(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) Fail("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) Fail("cannot read " + path);
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_image_width(png, info) != 320 || png_get_image_height(png, info) != 200 ||
      png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8 ||
      !png_get_PLTE(png, info, &palette, &entries)) {
    Fail(path + " is no 320x200 8-bit indexed picture");
  }
  Frame frame;
  frame.pixels.resize(64000);
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < 200; ++y) std::memcpy(&frame.pixels[y * 320], rows[y], 320);
  for (int i = 0; i < entries && i < 256; ++i) {
    frame.levels[3 * i] = static_cast<std::uint8_t>(palette[i].red >> 2);
    frame.levels[3 * i + 1] = static_cast<std::uint8_t>(palette[i].green >> 2);
    frame.levels[3 * i + 2] = static_cast<std::uint8_t>(palette[i].blue >> 2);
  }
  frame.rgb.resize(64000);
  for (int i = 0; i < 64000; ++i) {
    const int p = frame.pixels[i];
    if (p >= entries) Fail(path + ": a pixel outside the palette");
    frame.rgb[i] = {double(palette[p].red), double(palette[p].green), double(palette[p].blue)};
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return frame;
}

// Runs argv with standard output into `outPath` (or /dev/null) and `env`
// added; returns the child's user + system seconds.
double Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath,
           const std::string& directory) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "MODE13_", 7) != 0) environment.emplace_back(*e);
  }
  std::vector<char*> args, envs;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
  envs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envs.data());
  posix_spawn_file_actions_destroy(&actions);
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

// The xterm colours from 16 up, as xterm defines them.
Rgb Xterm(int index) {
  static constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};
  if (index < 16) Fail("a colour below 16, which every terminal shows its own way");
  if (index >= 232) {
    const double v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  const int n = index - 16;
  return {double(kCube[n / 36]), double(kCube[n / 6 % 6]), double(kCube[n % 6])};
}

// A terminal just good enough to read both outputs: SGR colours (24-bit and
// 256), cursor moves, clearing, line ends, and the half and full blocks and
// the space. Anything else is counted as unknown.
class Screen {
 public:
  Screen(int columns, int rows) : columns_(columns), rows_(rows), cells_(std::size_t(columns) * rows) {}

  void Home() { row_ = column_ = 0; }

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end == bytes.size()) break;
        Csi(Numbers(bytes.substr(i + 2, end - i - 2)), bytes[end]);
        i = end + 1;
      } else if (b == '\n') {
        ++row_;
        column_ = 0;
        ++i;
      } else if (b == '\r') {
        column_ = 0;
        ++i;
      } else if (b == ' ') {
        Put(bg_, bg_);
        ++i;
      } else if (bytes.compare(i, 3, "\xe2\x96\x80") == 0) {
        Put(fg_, bg_);
        i += 3;
      } else if (bytes.compare(i, 3, "\xe2\x96\x84") == 0) {
        Put(bg_, fg_);
        i += 3;
      } else if (bytes.compare(i, 3, "\xe2\x96\x88") == 0) {
        Put(fg_, fg_);
        i += 3;
      } else {
        ++unknown_;
        ++i;
      }
    }
  }

  // Samples (x, y) of a grid whose top left sample is the upper half of cell (column, row).
  Rgb At(int column, int row, int x, int y) const {
    const Cell& c = cells_.at(std::size_t(row + y / 2) * columns_ + column + x);
    return y % 2 ? c.lower : c.upper;
  }
  int Unknown() const { return unknown_; }

 private:
  struct Cell {
    Rgb upper, lower;
  };

  static std::vector<int> Numbers(std::string_view text) {
    std::vector<int> n(1, 0);
    for (const char c : text) {
      if (c == ';') {
        n.push_back(0);
      } else {
        n.back() = n.back() * 10 + (c - '0');
      }
    }
    return n;
  }

  void Csi(const std::vector<int>& n, char final) {
    const int first = n[0] ? n[0] : 1;
    switch (final) {
      case 'm':
        for (std::size_t k = 0; k < n.size(); ++k) {
          if (n[k] == 0) {
            fg_ = bg_ = Rgb{};
          } else if ((n[k] == 38 || n[k] == 48) && k + 1 < n.size()) {
            Rgb& to = n[k] == 38 ? fg_ : bg_;
            if (n[k + 1] == 2 && k + 4 < n.size()) {
              to = {double(n[k + 2]), double(n[k + 3]), double(n[k + 4])};
              k += 4;
            } else if (n[k + 1] == 5 && k + 2 < n.size()) {
              to = Xterm(n[k + 2]);
              k += 2;
            } else {
              ++unknown_;
            }
          } else if (n[k] == 39) {
            fg_ = Rgb{};
          } else if (n[k] == 49) {
            bg_ = Rgb{};
          } else {
            ++unknown_;
          }
        }
        break;
      case 'H':
        row_ = first - 1;
        column_ = (n.size() > 1 && n[1] ? n[1] : 1) - 1;
        break;
      case 'A': row_ = std::max(0, row_ - first); break;
      case 'B': row_ += first; break;
      case 'C': column_ = std::min(columns_ - 1, column_ + first); break;
      case 'D': column_ = std::max(0, column_ - first); break;
      case 'J':
        if (n[0] == 2) std::fill(cells_.begin(), cells_.end(), Cell{});
        break;
      default: ++unknown_; break;
    }
  }

  void Put(const Rgb& upper, const Rgb& lower) {
    if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) {
      ++unknown_;
      return;
    }
    cells_[std::size_t(row_) * columns_ + column_] = {upper, lower};
    if (column_ < columns_ - 1) ++column_;
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  Rgb fg_, bg_;
  int unknown_ = 0;
};

double ToLinear(double v) {
  v /= 255;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double FromLinear(double v) {
  v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return std::clamp(v, 0.0, 1.0) * 255;
}

// The frame averaged over a grid of width x height samples spanning it, each
// pixel weighed by how much of it the sample covers; in linear light when
// asked, and then back to sRGB. Not rounded.
std::vector<Rgb> BoxFiltered(const Frame& frame, int width, int height, bool linear) {
  std::vector<Rgb> out(std::size_t(width) * height);
  const double sx = 320.0 / width, sy = 200.0 / height;
  for (int j = 0; j < height; ++j) {
    const double y0 = j * sy, y1 = (j + 1) * sy;
    for (int i = 0; i < width; ++i) {
      const double x0 = i * sx, x1 = (i + 1) * sx;
      Rgb sum;
      double area = 0;
      for (int y = int(y0); y < std::min(200.0, std::ceil(y1)); ++y) {
        const double h = std::min(y1, y + 1.0) - std::max(y0, double(y));
        if (h <= 0) continue;
        for (int x = int(x0); x < std::min(320.0, std::ceil(x1)); ++x) {
          const double w = (std::min(x1, x + 1.0) - std::max(x0, double(x))) * h;
          if (w <= 0) continue;
          const Rgb& p = frame.rgb[y * 320 + x];
          if (linear) {
            sum.r += w * ToLinear(p.r), sum.g += w * ToLinear(p.g), sum.b += w * ToLinear(p.b);
          } else {
            sum.r += w * p.r, sum.g += w * p.g, sum.b += w * p.b;
          }
          area += w;
        }
      }
      out[std::size_t(j) * width + i] =
          linear ? Rgb{FromLinear(sum.r / area), FromLinear(sum.g / area), FromLinear(sum.b / area)}
                 : Rgb{sum.r / area, sum.g / area, sum.b / area};
    }
  }
  return out;
}

// Squared error summed over the samples and channels, and how many there were.
struct Error {
  double squared = 0;
  double count = 0;
  void Add(const Rgb& a, const Rgb& b) {
    squared += (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    count += 3;
  }
  double Psnr() const { return squared == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / (squared / count)); }
};

struct Result {
  int width = 0, height = 0;  // the grid, in samples
  Error error, linearError;   // against the sRGB and the linear-light box filter
  double bytes = 0, cpu = 0;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ours: every picture through the encoder as the display does it, the bytes
// read back by the model screen and checked against what the encoder meant.
Result Ours(const std::vector<Frame>& frames, int columns, int rows, TerminalPicture::Colours colours) {
  TerminalPicture picture(colours);
  picture.Resize(columns, rows, 0, 0);
  std::vector<std::string> outs(frames.size());
  const double start = CpuNow();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i == 0 || frames[i].levels != frames[i - 1].levels) picture.SetLevels(frames[i].levels);
    picture.Draw(frames[i].pixels.data(), outs[i]);
  }
  Result result;
  result.cpu = CpuNow() - start;
  const platform::CellLayout layout = picture.Layout();
  result.width = layout.width;
  result.height = layout.height;
  // Again, to compare each picture's samples with what the screen shows.
  TerminalPicture again(colours);
  again.Resize(columns, rows, 0, 0);
  Screen screen(columns, rows);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    result.bytes += double(outs[i].size());
    screen.Feed(outs[i]);
    if (i == 0 || frames[i].levels != frames[i - 1].levels) again.SetLevels(frames[i].levels);
    std::string unused;
    again.Draw(frames[i].pixels.data(), unused);
    const std::vector<Rgb> reference = BoxFiltered(frames[i], layout.width, layout.height, false);
    const std::vector<Rgb> linear = BoxFiltered(frames[i], layout.width, layout.height, true);
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        const Rgb shown = screen.At(layout.column, layout.row, x, y);
        const std::uint32_t meant = again.Samples()[std::size_t(y) * layout.width + x];
        const Rgb expected = colours == TerminalPicture::Colours::kTrue
                                 ? Rgb{double(meant >> 16), double(meant >> 8 & 255), double(meant & 255)}
                                 : Xterm(int(meant));
        if (shown.r != expected.r || shown.g != expected.g || shown.b != expected.b) {
          Fail("picture " + std::to_string(i) + ": the screen does not show what the encoder meant at sample " +
               std::to_string(x) + "," + std::to_string(y));
        }
        result.error.Add(shown, reference[std::size_t(y) * layout.width + x]);
        result.linearError.Add(shown, linear[std::size_t(y) * layout.width + x]);
      }
    }
  }
  if (screen.Unknown()) Fail("our output has bytes the model screen does not know");
  return result;
}

// The same frames averaged in linear light instead, on our grid: what that
// choice would score.
Result LinearAverage(const std::vector<Frame>& frames, int columns, int rows) {
  const platform::CellLayout layout = platform::FitPicture(columns, rows, 0, 0);
  Result result;
  result.width = layout.width;
  result.height = layout.height;
  for (const Frame& f : frames) {
    const std::vector<Rgb> reference = BoxFiltered(f, layout.width, layout.height, false);
    const std::vector<Rgb> linear = BoxFiltered(f, layout.width, layout.height, true);
    for (std::size_t k = 0; k < linear.size(); ++k) {
      const Rgb shown{std::round(linear[k].r), std::round(linear[k].g), std::round(linear[k].b)};
      result.error.Add(shown, reference[k]);
      result.linearError.Add(shown, linear[k]);
    }
  }
  return result;
}

// chafa on the same files in one run, in upper and lower half blocks.
Result Chafa(const std::string& chafa, const std::vector<std::string>& files, const std::vector<Frame>& frames,
             int columns, int rows, const std::string& colours, const std::string& work) {
  const std::string out = work + "/chafa.out";
  const auto run = [&](const std::vector<std::string>& which) {
    std::vector<std::string> argv = {chafa, "--format=symbols", "--symbols=vhalf", "-c", colours,
                                     "--size=" + std::to_string(columns) + "x" + std::to_string(rows)};
    argv.insert(argv.end(), which.begin(), which.end());
    return Run(argv, {}, out, work);
  };
  // Its grid, from one picture: lines, and cells in a line.
  run({files[0]});
  std::string one = Slurp(out);
  while (!one.empty() && one.back() == '\n') one.pop_back();
  const int chafaRows = int(std::count(one.begin(), one.end(), '\n')) + 1;
  const std::string firstLine = one.substr(0, one.find('\n'));
  int cells = 0;
  for (std::size_t i = 0; i < firstLine.size(); ++i) {
    if (firstLine.compare(i, 2, "\xe2\x96") == 0 || firstLine[i] == ' ') ++cells;
  }
  Result result;
  result.width = cells;
  result.height = 2 * chafaRows;
  result.cpu = run(files);
  const std::string all = Slurp(out);
  result.bytes = double(all.size());
  // The pictures one after another, each chafaRows lines, blank lines between.
  std::vector<std::string_view> lines;
  std::string_view rest(all);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (end > 0) lines.push_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  if (lines.size() != frames.size() * std::size_t(chafaRows)) Fail("chafa's output is not one picture a frame");
  Screen screen(cells, chafaRows);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    screen.Home();
    for (int r = 0; r < chafaRows; ++r) {
      screen.Feed(lines[i * chafaRows + r]);
      screen.Feed("\n");
    }
    const std::vector<Rgb> reference = BoxFiltered(frames[i], result.width, result.height, false);
    const std::vector<Rgb> linear = BoxFiltered(frames[i], result.width, result.height, true);
    for (int y = 0; y < result.height; ++y) {
      for (int x = 0; x < result.width; ++x) {
        const Rgb shown = screen.At(0, 0, x, y);
        result.error.Add(shown, reference[std::size_t(y) * result.width + x]);
        result.linearError.Add(shown, linear[std::size_t(y) * result.width + x]);
      }
    }
  }
  if (screen.Unknown()) std::fprintf(stderr, "terminal_bench: %d bytes of chafa's the model screen does not know\n", screen.Unknown());
  return result;
}

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MB", bytes / 1e6);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = "pathsolid", chafa = "chafa";
  int pictures = 105;  // 3 s at 35 a second
  bool brief = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (a == "--pictures" && i + 1 < argc) {
      pictures = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--chafa" && i + 1 < argc) {
      chafa = argv[++i];
    } else if (a == "--brief") {
      brief = true;
    } else {
      Fail("usage: terminal_bench [--program NAME] [--pictures N] [--chafa PATH|none] [--brief]");
    }
  }
  if (chafa != "none" && chafa.find('/') == std::string::npos) {
    // Only where it is installed: the tests run without it.
    bool found = false;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) found = found || access((dir + "/" + chafa).c_str(), X_OK) == 0;
    if (!found) chafa = "none";
  }

  char pattern[] = "/tmp/mode13-terminal-bench-XXXXXX";
  if (!mkdtemp(pattern)) Fail("cannot make a folder in /tmp");
  const std::string work = pattern;
  const std::string build = MODE13_BUILD_DIR;
  std::string script;
  std::vector<std::string> files;
  for (int k = 1; k <= pictures; ++k) {
    files.push_back("f" + std::to_string(2 * k) + ".png");
    script += std::to_string(2 * k) + ":dump=" + files.back() + " ";
  }
  // Any key ends the others; wiresync ends on a held Esc.
  script += std::to_string(2 * pictures + 1) + ":x " + std::to_string(2 * pictures + 1) + ":esc-down";
  Run({build + "/programs/" + program},
      {"MODE13_DISPLAY=headless", "MODE13_SCRIPT=" + script, "MODE13_DOS_DIR=" + build + "/pathsolid-data"}, "", work);
  std::vector<Frame> frames;
  for (const std::string& f : files) frames.push_back(ReadDump(work + "/" + f));

  if (brief) {
    const Result ours = Ours(frames, 80, 24, TerminalPicture::Colours::kTrue);
    std::printf("%-10s 80x24 24-bit  mode13 %5.1f / %5.1f dB %9s", program.c_str(), ours.error.Psnr(),
                ours.linearError.Psnr(), Megabytes(ours.bytes).c_str());
    if (chafa != "none") {
      const Result theirs = Chafa(chafa, files, frames, 80, 24, "full", work);
      std::printf("   chafa %5.1f / %5.1f dB %9s", theirs.error.Psnr(), theirs.linearError.Psnr(),
                  Megabytes(theirs.bytes).c_str());
    }
    std::printf("\n");
    std::filesystem::remove_all(work);
    return 0;
  }

  std::printf("terminal picture: %s, %d pictures (every second refresh, %.1f s), each on its own grid of samples\n",
              program.c_str(), pictures, pictures / 35.0);
  std::printf("PSNR against the frame averaged over that grid, of its 8-bit sRGB values and in linear light;\n");
  std::printf("(linear light): what averaging in linear light would score on our grid;\n");
  std::printf("CPU: user + system seconds, of our encoder's calls and of chafa's whole run\n\n");
  std::printf("%-7s %-7s %-15s %-8s %8s %9s %11s %8s\n", "size", "colours", "tool", "grid", "PSNR dB", "linear dB",
              "bytes", "CPU s");
  const auto row = [](const char* size, const char* colours, const char* tool, const Result& r) {
    char grid[32];
    std::snprintf(grid, sizeof grid, "%dx%d", r.width, r.height);
    char cpu[32];
    std::snprintf(cpu, sizeof cpu, "%.3f", r.cpu);
    std::printf("%-7s %-7s %-15s %-8s %8.1f %9.1f %11s %8s\n", size, colours, tool, grid, r.error.Psnr(),
                r.linearError.Psnr(), r.bytes > 0 ? Megabytes(r.bytes).c_str() : "-", r.bytes > 0 ? cpu : "-");
  };
  struct Size {
    const char* name;
    int columns, rows;
  };
  for (const Size size : {Size{"80x24", 80, 24}, Size{"200x60", 200, 60}}) {
    for (const bool trueColour : {true, false}) {
      const Result ours = Ours(frames, size.columns, size.rows,
                               trueColour ? TerminalPicture::Colours::kTrue : TerminalPicture::Colours::k256);
      const char* colours = trueColour ? "24-bit" : "256";
      row(size.name, colours, "mode13", ours);
      if (trueColour) row(size.name, colours, "(linear light)", LinearAverage(frames, size.columns, size.rows));
      if (chafa != "none") {
        const Result theirs = Chafa(chafa, files, frames, size.columns, size.rows, trueColour ? "full" : "240", work);
        row(size.name, colours, trueColour ? "chafa -c full" : "chafa -c 240", theirs);
      }
    }
  }
  if (chafa == "none") std::printf("\n(without chafa: only our own rows)\n");
  std::filesystem::remove_all(work);
  return 0;
}
