// What each bad input gets, through the real executables: one line on
// standard error that says what is wrong, nothing on standard output, and the
// exit code docs/bad-input.md's table gives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

// One row of the table. `what` only labels a failure. `exitCode` and `message` are checked
// separately, as several causes share exit code 1 and only the text tells them apart.
struct BadInput {
  const char* what;
  const char* program;
  std::map<std::string, std::string> env;
  // The other words used below ("dir", "short", "fifo", "gifdir", "nopath", "fullout") also start
  // from the copy of the data; all but "fullout" then have one thing in it changed by the loop.
  const char* directory;  // "data": a copy of pathsolid's files; "empty": nothing
  int exitCode;
  // It is searched for anywhere in the output, so it may start in the middle of a sentence and
  // leave out wording that varies from machine to machine.
  const char* message;    // a part of the line on standard error
};

// Each call makes a new directory, so what one case changes in its files can't reach the next. A
// failed copy is recorded but the path is still returned: gtest's ASSERT macros can't be used in a
// function that returns a value.
std::string Directory(const std::string& kind) {
  const std::string dir = MakeTempDir();
  if (kind == "data") {
    EXPECT_TRUE(CopyPathsolidData(dir));
  }
  return dir;
}

}  // namespace

TEST(BadInput, EachGetsItsMessageAndExitCode) {
  const std::map<std::string, std::string> headless = {{"MODE13_DISPLAY", "headless"}, {"MODE13_SCRIPT", "2:x"}};
  // map::insert leaves a key that is already there alone, so a case's own setting wins over the
  // headless one. With MODE13_DISPLAY=vga given, the result holds vga and still gains the script
  // 2:x; with a MODE13_SCRIPT of its own, the case keeps that and gains only the display.
  auto with = [&headless](std::map<std::string, std::string> more) {
    more.insert(headless.begin(), headless.end());
    return more;
  };
  // Some strings are written in two pieces, such as "\x9b" "2J", because a hex escape takes in
  // every hex digit after it: joined up, the 2 would become part of the escape. Doubled
  // backslashes in a message stand for the escaped text the program prints, not for the raw byte.
  const BadInput cases[] = {
      // The choices are this build's displays.
      {"unknown display", "litcube", with({{"MODE13_DISPLAY", "vga"}}), "empty", 1,
       "MODE13_DISPLAY is 'vga': choose window, terminal or headless"},
      {"the browser's display", "litcube", with({{"MODE13_DISPLAY", "web"}}), "empty", 1,
       "MODE13_DISPLAY is 'web': choose window, terminal or headless"},
      // Unset, the window is tried, then the terminal; standard output here is a pipe.
      {"no display to be had", "litcube", {{"MODE13_SCRIPT", "2:x"}, {"DISPLAY", ""}}, "empty", 1,
       ") and the terminal cannot show the picture (standard output is not a terminal); set MODE13_DISPLAY=headless "
       "to run without a display"},
      {"unknown key", "litcube", with({{"MODE13_SCRIPT", "1:shift"}}), "empty", 1, "bad event '1:shift'"},
      {"frame 0", "litcube", with({{"MODE13_SCRIPT", "0:x"}}), "empty", 1, "bad event '0:x'"},
      {"no frame", "gridspin", with({{"MODE13_SCRIPT", "esc"}}), "empty", 1, "bad event 'esc'"},
      {"empty dump name", "paircube", with({{"MODE13_SCRIPT", "1:dump="}}), "empty", 1, "bad event '1:dump='"},
      {"unknown speed", "litcube", with({{"MODE13_SPEED", "fast"}}), "empty", 1, "MODE13_SPEED is 'fast'"},
      {"unknown scaling", "litcube", with({{"MODE13_SCALE", "big"}}), "empty", 1,
       "MODE13_SCALE is 'big': choose sharp, nearest, integer or crt"},
      {"unknown colours", "litcube", with({{"MODE13_COLOURS", "16"}}), "empty", 1,
       "MODE13_COLOURS is '16': choose truecolor or 256"},
      {"seed too big", "starvector", with({{"MODE13_SEED", "4294967296"}}), "empty", 1, "MODE13_SEED is '4294967296'"},
      {"negative seed", "starvector", with({{"MODE13_SEED", "-1"}}), "empty", 1, "MODE13_SEED is '-1'"},
      {"heap not a number", "litcube", with({{"MODE13_HEAP", "lots"}}), "empty", 1, "MODE13_HEAP is 'lots'"},
      {"heap too small", "paircube", with({{"MODE13_HEAP", "1000"}}), "empty", 203, "run-time error 203"},
      {"pathsolid's heap too small", "pathsolid", with({{"MODE13_HEAP", "100000"}}), "data", 203,
       "run-time error 203"},
      {"dump path unwritable", "litcube", with({{"MODE13_SCRIPT", "1:dump=/nonexistent/f.png 2:x"}}), "empty", 1,
       "'/nonexistent/f.png'"},
      {"recording unwritable", "gridspin", with({{"MODE13_RECORD", "/nonexistent/r.gif"}}), "empty", 1,
       "'/nonexistent/r.gif'"},
      {"a line end in the script", "litcube", with({{"MODE13_SCRIPT", "1:a\nb 2:x"}}), "empty", 1,
       "bad event '1:a\\nb'"},
      {"DEL in the script", "litcube", with({{"MODE13_SCRIPT", "1:\x7f"}}), "empty", 1, "unknown key '\\x7f'"},
      {"a key name unknown", "litcube", with({{"MODE13_SCRIPT", "1:escape"}}), "empty", 1,
       "or one of esc enter space"},
      {"dump to a device", "litcube", with({{"MODE13_SCRIPT", "1:dump=/dev/full 2:x"}}), "empty", 1,
       "cannot write the picture to '/dev/full': it is there and is not a regular file"},
      {"recording to a folder", "gridspin", with({{"MODE13_RECORD", "clip.gif"}}), "gifdir", 1,
       "cannot record to 'clip.gif': Is a directory"},
      {"recording to the current folder", "gridspin", with({{"MODE13_RECORD", "."}}), "empty", 1,
       "cannot record to '.': the file name's ending chooses the format"},
      {"recording to a device", "gridspin", with({{"MODE13_RECORD", "/dev/null"}}), "empty", 1,
       "cannot record to '/dev/null'"},
      {"recording to another format", "gridspin", with({{"MODE13_RECORD", "run.png"}}), "empty", 1,
       "cannot record to 'run.png': the file name's ending chooses the format: .gif, .webp or .mp4"},
      {"no picture", "pathsolid", headless, "empty", 2, "run-time error 2: cannot open 'vectbkgn.pcx'"},
      {"picture is a directory", "pathsolid", headless, "dir", 21, "run-time error 21"},
      {"picture under 128 bytes", "pathsolid", headless, "short", 100, "run-time error 100"},
      // Nothing waits for a FIFO's writer: with none, it reads as empty.
      {"picture a FIFO that nothing writes", "pathsolid", headless, "fifo", 100,
       "run-time error 100: read error: 'vectbkgn.pcx' gave 0 of 128 bytes"},
      {"no path", "pathsolid", headless, "nopath", 2, "run-time error 2: cannot open 'route.dat'"},
      // A message quotes what it names, so that it stays one line and never
      // drives the terminal it is read on.
      {"a path that holds control characters", "gridspin",
       with({{"MODE13_RECORD", "/nonexistent/\x1b[2J\x1b]0;pwn\a\n.gif"}}), "empty", 1,
       "cannot record to '/nonexistent/\\x1b[2J\\x1b]0;pwn\\x07\\n.gif': No such file or directory"},
      {"a setting that holds a C1 control", "starvector", with({{"MODE13_SEED", "\xc2\x9b" "2J"}}), "empty", 1,
       "MODE13_SEED is '\\u009b2J'"},
      {"a setting that holds a raw C1 byte", "starvector", with({{"MODE13_SEED", "\x9b" "2J"}}), "empty", 1,
       "MODE13_SEED is '\\x9b2J'"},
      {"a setting that is not UTF-8", "starvector", with({{"MODE13_SEED", "1\xff"}}), "empty", 1,
       "MODE13_SEED is '1\\xff'"},
      {"a setting that turns the line right to left", "starvector", with({{"MODE13_SEED", "1\xe2\x80\xae" "2"}}),
       "empty", 1, "MODE13_SEED is '1\\u202e2'"},
      {"a script that turns the line right to left", "litcube", with({{"MODE13_SCRIPT", "1:\xe2\x81\xa7x"}}),
       "empty", 1, "'1:\\u2067x'"},
      // Headless, nothing but the script can end a run.
      {"a script that ends nothing", "wiresync", with({{"MODE13_SCRIPT", "20:x"}}), "empty", 1,
       "the script ran out: the program still runs 700 frames after its last event"},
      {"no script", "gridspin", with({{"MODE13_SCRIPT", ""}}), "empty", 1,
       "the program still runs after 700 frames, and headless only MODE13_SCRIPT can end it"},
      {"closing lines to a full disk", "litcube", headless, "fullout", 1,
       "cannot write the closing lines to standard output: No space left on device"},
  };
  // The checks inside are EXPECTs, so one failing case doesn't keep the later ones from running.
  for (const BadInput& c : cases) {
    std::string dir = Directory(std::string(c.directory) == "empty" ? "empty" : "data");
    if (std::string(c.directory) == "dir") {
      // The copied picture has to go first, since mkdir fails on a name that is already taken.
      std::remove((dir + "/vectbkgn.pcx").c_str());
      mkdir((dir + "/vectbkgn.pcx").c_str(), 0755);
    }
    // This 100 is a length in bytes, chosen below the 128 that the picture's first read asks for.
    // The exit code 100 that the case expects is a separate number.
    if (std::string(c.directory) == "short") truncate((dir + "/vectbkgn.pcx").c_str(), 100);
    if (std::string(c.directory) == "fifo") {
      // As with mkdir, mkfifo needs the name to be free. Nobody opens the FIFO for writing, so a
      // plain blocking open for reading would hang here instead of giving the expected 0 of 128
      // bytes.
      std::remove((dir + "/vectbkgn.pcx").c_str());
      mkfifo((dir + "/vectbkgn.pcx").c_str(), 0600);
    }
    // The name must match the case's MODE13_RECORD, which is relative and so depends on the
    // program running in `dir`.
    if (std::string(c.directory) == "gifdir") mkdir((dir + "/clip.gif").c_str(), 0755);
    // The picture stays: pathsolid loads it before it reads the path, so without it the run would
    // stop at vectbkgn.pcx and never get to route.dat.
    if (std::string(c.directory) == "nopath") std::remove((dir + "/route.dat").c_str());
    // On Linux /dev/full opens normally and then fails each write with "No space left on device",
    // so the error comes up only when the program writes its closing lines.
    const bool full = std::string(c.directory) == "fullout";
    const RunResult run = RunProgram(ProgramPath(c.program), c.env, dir, full ? "/dev/full" : "");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    // Exactly one line end also shows that a line end inside a setting, as in the script "1:a\nb
    // 2:x", was escaped and not printed raw.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    // rfind with position 0 can match only at the very start, so this tests that the line begins
    // with, for example, "litcube: ".
    EXPECT_EQ(run.err.rfind(std::string(c.program) + ": ", 0), 0u) << c.what << ": " << run.err;
  }
}

// A program may be started by any name: the one that begins its line is
// escaped as a quoted one is.
TEST(BadInput, ANameWithControlCharactersBeginsTheLineEscaped) {
  const std::string dir = MakeTempDir(), link = dir + "/lit\x1b]0;x\a\xe2\x80\xae" "cube";
  // An ASSERT, as there is nothing to run if the link wasn't made.
  ASSERT_EQ(symlink(ProgramPath("litcube").c_str(), link.c_str()), 0);
  const RunResult run = RunProgram(link, {{"MODE13_DISPLAY", "headless"}, {"MODE13_SPEED", "fast"}}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "lit\\x1b]0;x\\x07\\u202ecube: MODE13_SPEED is 'fast': the only setting is max\n");
}

// A setting set to the empty string is as if it were not set, every one of them.
TEST(BadInput, EmptySettingsAreUnset) {
  const std::string dir = MakeTempDir();
  const RunResult plain = RunProgram(ProgramPath("starvector"),
                                     {{"MODE13_DISPLAY", "headless"}, {"MODE13_SCRIPT", "2:x"}}, dir);
  // The plain run is the yardstick for the second one, so the test stops here if it failed.
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  std::map<std::string, std::string> empty = {{"MODE13_DISPLAY", "headless"}, {"MODE13_SCRIPT", "2:x"}};
  // The display and the script keep their values, because the run needs them to go headless and to
  // end; the table above covers an empty script in its "no script" case.
  for (const char* name : {"MODE13_SPEED", "MODE13_SEED", "MODE13_HEAP", "MODE13_RECORD", "MODE13_DOS_DIR"}) {
    empty[name] = "";
  }
  const RunResult run = RunProgram(ProgramPath("starvector"), empty, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, plain.out);
  // Both runs used this directory, so an empty listing shows that neither left a file behind.
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << "nothing recorded";
}
