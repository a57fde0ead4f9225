/*
 * Runs chafa twice: first on one picture, to learn the grid it really prints, then on all the
 * files for the processor time and byte count. The second output is cut into lines, fed picture by
 * picture to a model terminal, and the samples read back are compared with two box-filtered
 * versions of the matching frame. Files must not be empty, and must stand in the same order as
 * frames.
 */
#include "bench/chafa.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "bench/bench_run.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/terminal_screen.hpp"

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
  // Trailing newlines go first, so that the newlines left, plus one, count the rows.
  std::string one = Slurp(out);
  while (!one.empty() && one.back() == '\n') one.pop_back();
  const int chafaRows = int(std::count(one.begin(), one.end(), '\n')) + 1;
  const std::string firstLine = one.substr(0, one.find('\n'));
  int cells = 0;
  for (std::size_t i = 0; i < firstLine.size(); ++i) {
    // These two bytes begin the UTF-8 form of the block characters U+2580 to U+25BF, so each block
    // counts once and colour sequences add nothing.
    if (firstLine.compare(i, 2, "\xe2\x96") == 0 || firstLine[i] == ' ') ++cells;
  }
  Result result;
  result.width = cells;
  result.height = 2 * chafaRows;
  // Overwrites the trial run's output; the trial's time is not counted.
  result.cpu = run(files);
  const std::string all = Slurp(out);
  result.bytes = double(all.size());
  // The pictures one after another, each chafaRows lines, blank lines between.
  std::vector<std::string_view> lines;
  std::string_view rest(all);
  while (!rest.empty()) {
    // Without a last newline find gives npos, which the min turns into the rest of the text.
    // "ab\n\ncd" gives "ab" and "cd".
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (end > 0) lines.push_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  // Three frames of 25 rows need 75 lines; the indexing below relies on it.
  if (lines.size() != frames.size() * std::size_t(chafaRows)) Fail("chafa's output is not one picture a frame");
  TerminalScreen screen(cells, chafaRows);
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
        const Rgb shown = SampleAt(screen, 0, 0, x, y);
        result.error.Add(shown, reference[std::size_t(y) * result.width + x]);
        result.linearError.Add(shown, linear[std::size_t(y) * result.width + x]);
      }
    }
  }
  // Unknown bytes are reported, but the scores are still returned.
  if (screen.Faults()) {
    std::fprintf(stderr, "terminal_bench: %d bytes of chafa's the model screen does not know, the first %s\n",
                 screen.Faults(), screen.FirstFault().c_str());
  }
  return result;
}
