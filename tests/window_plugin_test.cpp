// The window is a plugin, loaded only when the window display is opened:
// through the real executables, what each run loads, where the plugin is
// looked for, and the one line a missing or broken one gets. The windows
// here are SDL's dummy driver's: no X server needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "run_program.hpp"

namespace {

const std::string kPrograms = MODE13_BUILD_DIR "/programs/";

void Copy(const std::string& from, const std::string& to) {
  ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + to + "')\" && cp '" + from + "' '" + to + "'").c_str()), 0);
}

// SDL's dummy driver, or no driver named and no X display.
const std::map<std::string, std::string> kDummy = {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", ""}};
const std::map<std::string, std::string> kNoDisplay = {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}};

std::map<std::string, std::string> With(std::map<std::string, std::string> env,
                                        const std::map<std::string, std::string>& more) {
  for (const auto& [name, value] : more) env[name] = value;
  return env;
}

// The end of a run's standard error, where LD_DEBUG's account comes before it.
std::string Tail(const std::string& err) { return err.substr(err.size() - std::min<std::size_t>(err.size(), 500)); }

}  // namespace

// The dynamic loader's own account (LD_DEBUG=libs) of the libraries each run
// initialises. Standard output is a file, so an unset MODE13_DISPLAY that
// finds no window finds no terminal either.
TEST(WindowPlugin, OnlyAnOpenedWindowLoadsSdl) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool sdl;
    int exitCode;
    const char* message;  // the one line on standard error, after "litcube: "
  };
  const Case cases[] = {
      {"headless, an X display named", {{"MODE13_DISPLAY", "headless"}, {"DISPLAY", ":1"}}, false, 0, ""},
      {"the window", With(kDummy, {{"MODE13_DISPLAY", "window"}}), true, 0, ""},
      {"no display named, a window there", kDummy, true, 0, ""},
      {"the window, no X display", With(kNoDisplay, {{"MODE13_DISPLAY", "window"}}), false, 1,
       "cannot open a window: DISPLAY is unset; choose another with MODE13_DISPLAY: terminal or headless"},
      {"no display named, no X display", kNoDisplay, false, 1,
       "no window can be opened (DISPLAY is unset) and the terminal cannot show the picture (standard output is "
       "not a terminal); set MODE13_DISPLAY=headless to run without a display"},
  };
  for (const Case& c : cases) {
    const RunResult run =
        RunProgram(ProgramPath("litcube"), With(c.env, {{"MODE13_SCRIPT", "3:x"}, {"LD_DEBUG", "libs"}}), MakeTempDir());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << Tail(run.err);
    ASSERT_NE(run.err.find("calling init: "), std::string::npos) << "LD_DEBUG took no effect";
    EXPECT_EQ(run.err.find("/libSDL2-2.0.so") != std::string::npos, c.sdl) << c.what;
    EXPECT_EQ(run.err.find("/mode13-window.so") != std::string::npos, c.sdl) << c.what;
    if (*c.message) {
      EXPECT_NE(run.err.find("\nlitcube: " + std::string(c.message) + "\n"), std::string::npos)
          << c.what << ": " << Tail(run.err);
    }
  }
}

// A program copied to a folder of its own finds no plugin beside it, and an
// install's finds it in its library folder, as far from its own as the
// install puts it.
TEST(WindowPlugin, FoundBesideTheProgramOrInTheInstallsLibraryFolder) {
  const std::string root = MakeTempDir(), program = root + "/games/gridspin";
  Copy(kPrograms + "gridspin", program);
  struct Case {
    const char* what;
    const char* plugin;  // what is put where the plugin goes: a file of the build's, "garbage", or nothing
    const char* where;   // beside the program, or in the install's folder
    int exitCode;
    const char* message;  // a part of the one line on standard error
  };
  const Case cases[] = {
      {"no plugin", "", "", 1,
       "gridspin: cannot open a window: the window needs mode13-window.so (the package mode13-window) and the packages libsdl2-2.0-0 libx11-6 "
       "(not found); choose another with MODE13_DISPLAY: terminal or headless"},
      {"a plugin the loader refuses", "garbage", "beside", 1, "libx11-6 (/"},  // then the loader's reason
      {"a library without the window's entry", "mode13-webp.so", "installed", 1, "undefined symbol: mode13_open_window"},
      {"beside", "mode13-window.so", "beside", 0, ""},
      {"installed", "mode13-window.so", "installed", 0, ""},
  };
  for (const Case& c : cases) {
    std::system(("rm -rf '" + root + "/lib' '" + root + "/games/'*.so").c_str());
    const std::string folder =
        std::string(c.where) == "installed" ? root + "/games/" MODE13_PLUGINS_FROM_GAMES "/" : root + "/games/";
    if (std::string(c.plugin) == "garbage") {
      ASSERT_EQ(std::system(("echo not a library > '" + folder + "mode13-window.so'").c_str()), 0);
    } else if (*c.plugin) {
      Copy(kPrograms + c.plugin, folder + "mode13-window.so");
    }
    const RunResult run =
        RunProgram(program, With(kDummy, {{"MODE13_DISPLAY", "window"}, {"MODE13_SCRIPT", "3:x"}}), MakeTempDir());
    if (c.exitCode == 0) {
      EXPECT_TRUE(EndedCleanly(run, "")) << c.what;  // gridspin prints nothing
    } else {
      EXPECT_TRUE(FailedSaying(run, c.exitCode, "gridspin", c.message)) << c.what;
    }
  }
}
