// The terminal picture against chafa on the same frames: how close each comes
// to the frame averaged over its own grid of samples (PSNR), how many bytes it
// sends, and the CPU it takes. The frames are a program's own, dumped by a
// headless run at every second refresh (the pictures a terminal is sent);
// both outputs are read back by the tests' model terminal.
//   terminal_bench [--program NAME] [--pictures N] [--chafa PATH|none] [--brief]
//   terminal_bench --images [--pictures N] [--chafa PATH|none] [--link-seconds N]
// --brief gives one line, of 80x24 in 24-bit colour. --images measures the
// pictures as images instead (kitty's protocol, sixel) for litcube, pathsolid
// and starvector at 80x24 cells of 10x20 pixels, against chafa's, and reads
// every image back to say whether it is the frame; it fails where ours is
// not. Then pathsolid itself over a link, for N seconds (default 5) each.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_run.hpp"
#include "bench/chafa.hpp"
#include "bench/picture_score.hpp"
#include "platform/display/terminal/terminal_image.hpp"
#include "platform/display/terminal/terminal_picture.hpp"
#include "platform/picture/colour.hpp"
#include "platform/picture/picture_scaler.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/image_sequences.hpp"
#include "tests/support/terminal_screen.hpp"

namespace {

using platform::TerminalPicture;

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
  TerminalScreen screen(columns, rows);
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
        const Rgb shown = SampleAt(screen, layout.column, layout.row, x, y);
        const std::uint32_t meant = again.Samples()[std::size_t(y) * layout.width + x];
        const Rgb expected = Shown(colours == TerminalPicture::Colours::kTrue ? TerminalColour::Rgb(meant)
                                                                             : TerminalColour::Indexed(int(meant)));
        if (shown.r != expected.r || shown.g != expected.g || shown.b != expected.b) {
          Fail("picture " + std::to_string(i) + ": the screen does not show what the encoder meant at sample " +
               std::to_string(x) + "," + std::to_string(y));
        }
        result.error.Add(shown, reference[std::size_t(y) * layout.width + x]);
        result.linearError.Add(shown, linear[std::size_t(y) * layout.width + x]);
      }
    }
  }
  if (screen.Faults()) Fail("our output has bytes the model screen does not know: " + screen.FirstFault());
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

// The images' terminal: 80x24 cells of 10x20 pixels.
constexpr int kColumns = 80, kRows = 24, kXPixels = 800, kYPixels = 480;
constexpr double kPicturesPerSecond = 35;  // the dumped frames: every second refresh

std::array<std::uint32_t, 256> Colours(const platform::DacLevels& levels) {
  return platform::ColourTable<std::uint32_t>(levels, [](platform::Rgb c) {
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
  });
}

// The frame scaled to w x h, sharp (kitty's rule) or by nearest (sixel's
// whole multiples, and what an exact picture of any size would be).
std::vector<std::uint32_t> Scaled(const Frame& frame, int w, int h, bool sharp) {
  std::vector<std::uint32_t> out(std::size_t(w) * h);
  const auto colours = Colours(frame.levels);
  if (sharp) {
    platform::PictureScaler scaler(platform::ScaleMode::kSharp);
    scaler.Fit(w, h);
    scaler.SetColours(colours);
    scaler.Draw(frame.pixels.data(), true, out.data(), std::ptrdiff_t(w) * 4);
    return out;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out[std::size_t(y) * w + x] = colours[frame.pixels[(y * 200 / h) * 320 + x * 320 / w]];
  }
  return out;
}

// How far an image read back is from the frame scaled to its size: the
// share of pixels off and the largest channel difference.
struct Exactness {
  double pixels = 0, off = 0;
  int most = 0;
  bool read = true;
  void Add(const SentImage& image, const std::vector<std::uint32_t>& want) {
    if (!image.ok || image.rgb.size() != want.size()) {
      read = false;
      return;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
      int d = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        d = std::max(d, std::abs(int(image.rgb[i] >> shift & 255) - int(want[i] >> shift & 255)));
      }
      pixels += 1;
      off += d > 0;
      most = std::max(most, d);
    }
  }
  std::string Say() const {
    if (!read || pixels == 0) return "unreadable";
    if (off == 0) return "exact";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f%% off, by up to %d", 100 * off / pixels, most);
    return text;
  }
};

struct ImageResult {
  double bytes = 0, cpu = 0, pictures = 0;
  int width = 0, height = 0;
  Exactness exactness;
};

// An image read back, put where it goes in what the terminal shows of the picture.
void Paste(const SentImage& part, int left, int top, SentImage& shown, std::size_t picture) {
  if (!part.ok || left < 0 || top < 0 || left + part.width > shown.width || top + part.height > shown.height) {
    Fail("picture " + std::to_string(picture) + ": an image unreadable or outside the picture");
  }
  for (int y = 0; y < part.height; ++y) {
    std::copy_n(&part.rgb[std::size_t(y) * part.width], part.width, &shown.rgb[std::size_t(top + y) * shown.width + left]);
  }
}

// Ours as the display sends it: a picture only where the frame changed.
ImageResult OurImages(const std::vector<Frame>& frames, platform::PictureKind kind) {
  platform::TerminalImage image(kind);
  image.Resize(kColumns, kRows, kXPixels, kYPixels);
  std::vector<std::string> outs(frames.size());
  const double start = CpuNow();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const bool newLevels = i == 0 || frames[i].levels != frames[i - 1].levels;
    if (!newLevels && frames[i].pixels == frames[i - 1].pixels) continue;
    if (newLevels) image.SetLevels(frames[i].levels);
    image.Draw(frames[i].pixels.data(), outs[i]);
  }
  ImageResult result;
  result.cpu = CpuNow() - start;
  result.width = image.Area().w;
  result.height = image.Area().h;
  const bool kitty = kind == platform::PictureKind::kKitty;
  // What the terminal shows of the picture's area: a changed part goes over it.
  SentImage shown;
  shown.width = result.width;
  shown.height = result.height;
  shown.rgb.assign(std::size_t(shown.width) * shown.height, 0);
  const int cellWidth = kXPixels / kColumns, cellHeight = kYPixels / kRows;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (outs[i].empty()) continue;
    result.bytes += double(outs[i].size());
    result.pictures += 1;
    const std::vector<std::uint32_t> want = Scaled(frames[i], result.width, result.height, kitty);
    if (kitty) {
      const auto images = ReadKitty(outs[i]);
      if (images.size() != 1) Fail("picture " + std::to_string(i) + " is not one kitty image");
      const SentImage& part = images[0].image;
      const bool edit = images[0].keys.at("a") == "f";
      const int left = edit ? std::atoi(images[0].keys.at("x").c_str()) : 0;
      const int top = edit ? std::atoi(images[0].keys.at("y").c_str()) : 0;
      Paste(part, left, top, shown, i);
      result.exactness.Add(shown, want);
    } else {
      const auto images = ReadSixel(outs[i]);
      if (images.size() != 1) Fail("picture " + std::to_string(i) + " is not one sixel image");
      Paste(images[0].image, images[0].column * cellWidth - image.Area().x,
            images[0].row * cellHeight - image.Area().y, shown, i);
      result.exactness.Add(shown, want);
    }
    // Exact in kitty; sixel's registers in percent come back within one level.
    if (result.exactness.most > (kitty ? 0 : 1) || !result.exactness.read) {
      Fail("picture " + std::to_string(i) + " read back is not the frame: " + result.exactness.Say());
    }
  }
  return result;
}

// chafa over the same files in one run: every frame a picture.
ImageResult ChafaImages(const std::string& chafa, const std::vector<std::string>& files,
                        const std::vector<Frame>& frames, const std::string& format, const std::string& work) {
  std::vector<std::string> argv = {chafa, "--format=" + format,
                                   "--size=" + std::to_string(kColumns) + "x" + std::to_string(kRows)};
  argv.insert(argv.end(), files.begin(), files.end());
  const std::string out = work + "/chafa-images.out";
  ImageResult result;
  result.cpu = Run(argv, {}, out, work);
  const std::string all = Slurp(out);
  result.bytes = double(all.size());
  std::vector<SentImage> images;
  if (format == "kitty") {
    for (const KittyImage& k : ReadKitty(all)) images.push_back(k.image);
  } else {
    for (const SixelImage& s : ReadSixel(all)) images.push_back(s.image);
  }
  if (images.size() != frames.size()) Fail("chafa's output is not one image a frame");
  result.pictures = double(images.size());
  result.width = images[0].width;
  result.height = images[0].height;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    result.exactness.Add(images[i], Scaled(frames[i], images[i].width, images[i].height, false));
  }
  return result;
}

void ImagesRow(const std::string& program, const char* tool, const ImageResult& r, double seconds) {
  char size[32];
  std::snprintf(size, sizeof size, "%dx%d", r.width, r.height);
  std::printf("%-10s %-15s %-8s %10.0f %10.1f %8.1f   %s\n", program.c_str(), tool, size, r.bytes / seconds / 1e3,
              r.pictures / seconds, 100 * r.cpu / seconds, r.exactness.Say().c_str());
}

// The program itself in the terminal display on a pseudo-terminal of 80x24
// cells of 10x20 pixels, drawing as `kind`, read at most `rate` bytes a
// second (0: as fast as it comes), as `pv -L` would pass it on: the pictures
// a second and bytes a second that come through, over `seconds` after the
// start-up.
double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct LinkResult {
  double pictures = 0, bytes = 0;
};

LinkResult OverLink(const std::string& program, const char* kind, double rate, double seconds) {
  const std::string build = MODE13_BUILD_DIR;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  size.ws_xpixel = kXPixels;
  size.ws_ypixel = kYPixels;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) Fail("cannot open a pseudo-terminal");
  if (pid == 0) {
    for (const char* name : {"MODE13_SCRIPT", "MODE13_SPEED", "MODE13_RECORD", "TMUX", "STY"}) unsetenv(name);
    setenv("MODE13_DISPLAY", "terminal", 1);
    setenv("MODE13_TERMINAL_PICTURE", kind, 1);
    setenv("MODE13_DOS_DIR", (build + "/pathsolid-data").c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    const std::string path = build + "/programs/" + program;
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string_view start = std::string_view(kind) == "kitty" ? "\x1b_Ga=T," : "\x1bP0;1q";
  constexpr double kStartUp = 2;  // the start-up questions' wait, and more
  std::string tail;
  LinkResult result;
  bool answered = false;
  double taken = 0;
  const double begin = NowSeconds();
  for (;;) {
    const double now = NowSeconds() - begin;
    if (now >= kStartUp + seconds) break;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5) <= 0) continue;
    char buffer[65536];
    std::size_t most = sizeof buffer;
    if (rate > 0 && now > kStartUp) {
      const double allowed = rate * (now - kStartUp) - taken;
      if (allowed < 1) continue;
      most = std::min(most, std::size_t(allowed));
    }
    const ssize_t n = read(master, buffer, most);
    if (n <= 0) break;
    if (now > kStartUp) taken += double(n);
    std::string seen = tail + std::string(buffer, std::size_t(n));
    if (!answered && seen.find("\x1b[c") != std::string::npos) {
      answered = true;  // a terminal that speaks neither protocol's query: the setting chooses
      constexpr std::string_view kAttributes = "\x1b[?62c";
      if (write(master, kAttributes.data(), kAttributes.size()) != ssize_t(kAttributes.size())) {
        Fail("cannot answer the program");
      }
    }
    if (now > kStartUp) {
      for (std::size_t at = seen.find(start); at != std::string::npos; at = seen.find(start, at + 1)) {
        if (at + start.size() > tail.size()) result.pictures += 1;
      }
    }
    tail = seen.substr(seen.size() - std::min(seen.size(), start.size() - 1));
  }
  kill(pid, SIGTERM);
  // Unread output would keep it waiting to give the terminal back.
  for (int status = 0; waitpid(pid, &status, WNOHANG) != pid;) {
    char buffer[65536];
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      waitpid(pid, &status, 0);
      break;
    }
  }
  close(master);
  result.pictures /= seconds;
  result.bytes = taken / seconds;
  return result;
}

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MB", bytes / 1e6);
  return text;
}

// `pictures` frames of `program`, dumped at every second refresh by a
// headless run into `work`; their file names in `files`.
std::vector<Frame> DumpFrames(const std::string& program, int pictures, const std::string& work,
                              std::vector<std::string>& files) {
  const std::string build = MODE13_BUILD_DIR;
  std::string script;
  files.clear();
  for (int k = 1; k <= pictures; ++k) {
    files.push_back(program + "-" + std::to_string(2 * k) + ".png");
    script += std::to_string(2 * k) + ":dump=" + files.back() + " ";
  }
  // Any key ends the others; wiresync ends on a held Esc.
  script += std::to_string(2 * pictures + 1) + ":x " + std::to_string(2 * pictures + 1) + ":esc-down";
  Run({build + "/programs/" + program},
      {"MODE13_DISPLAY=headless", "MODE13_SCRIPT=" + script, "MODE13_DOS_DIR=" + build + "/pathsolid-data"}, "", work);
  std::vector<Frame> frames;
  for (const std::string& f : files) frames.push_back(ReadFrame(work + "/" + f));
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = "pathsolid", chafa = "chafa";
  int pictures = 105;  // 3 s at 35 a second
  bool brief = false, images = false;
  int linkSeconds = 5;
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
    } else if (a == "--images") {
      images = true;
    } else if (a == "--link-seconds" && i + 1 < argc) {
      linkSeconds = std::max(1, std::atoi(argv[++i]));
    } else {
      Fail("usage: terminal_bench [--program NAME] [--pictures N] [--chafa PATH|none] [--brief | --images "
           "[--link-seconds N]]");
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
  std::vector<std::string> files;

  if (images) {
    const double seconds = pictures / kPicturesPerSecond;
    std::printf("the picture as images: %d pictures of each (every second refresh, %.1f s), at %dx%d cells of "
                "%dx%d pixels;\n", pictures, seconds, kColumns, kRows, kXPixels / kColumns, kYPixels / kRows);
    std::printf("ours sends a picture only where the frame changed, chafa converts every frame;\n");
    std::printf("CPU: of our encoder's calls and of chafa's whole run, as a share of one core over those seconds;\n");
    std::printf("each image read back against the frame scaled to its size (ours sharp or whole multiples, chafa's "
                "by nearest)\n\n");
    std::printf("%-10s %-15s %-8s %10s %10s %8s   %s\n", "program", "tool", "image", "kB/s", "pictures/s", "CPU %",
                "the frame?");
    for (const std::string name : {"litcube", "pathsolid", "starvector"}) {
      const std::vector<Frame> frames = DumpFrames(name, pictures, work, files);
      ImagesRow(name, "mode13 kitty", OurImages(frames, platform::PictureKind::kKitty), seconds);
      if (chafa != "none") ImagesRow(name, "chafa -f kitty", ChafaImages(chafa, files, frames, "kitty", work), seconds);
      ImagesRow(name, "mode13 sixel", OurImages(frames, platform::PictureKind::kSixel), seconds);
      if (chafa != "none") ImagesRow(name, "chafa -f sixels", ChafaImages(chafa, files, frames, "sixels", work), seconds);
    }
    if (chafa == "none") std::printf("\n(without chafa: only our own rows)\n");
    std::printf("\npathsolid itself on a pseudo-terminal of 80x24 cells of 10x20 pixels, read as it comes and at "
                "1 MB/s, over %d s:\n\n", linkSeconds);
    std::printf("%-8s %-12s %10s %10s\n", "picture", "link", "kB/s", "pictures/s");
    for (const char* kind : {"kitty", "sixel"}) {
      for (const double rate : {0.0, 1e6}) {
        const LinkResult link = OverLink("pathsolid", kind, rate, linkSeconds);
        std::printf("%-8s %-12s %10.0f %10.1f\n", kind, rate > 0 ? "1 MB/s" : "unlimited", link.bytes / 1e3,
                    link.pictures);
      }
    }
    std::filesystem::remove_all(work);
    return 0;
  }
  const std::vector<Frame> frames = DumpFrames(program, pictures, work, files);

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
