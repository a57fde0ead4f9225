// The MP4 and WebP encoders are plugins, loaded only by a recording to their
// format: through the real executables, what each run loads, where the
// plugins are looked for, and the one line a missing one gets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

const std::string kPrograms = MODE13_BUILD_DIR "/programs/";

void Copy(const std::string& from, const std::string& to) {
  ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + to + "')\" && cp '" + from + "' '" + to + "'").c_str()), 0);
}

}  // namespace

// The dynamic loader's own account (LD_DEBUG=libs) of the libraries each run
// initialises.
TEST(RecordingPlugin, OnlyARecordingToItsFormatLoadsAnEncoder) {
  struct Case {
    const char* record;
    bool ffmpeg, webp;
  };
  const Case cases[] = {{"", false, false}, {"r.gif", false, false}, {"r.webp", false, true}, {"r.mp4", true, true}};
  for (const Case& c : cases) {
    const std::string dir = MakeTempDir();
    const RunResult run = RunHeadless("litcube", "3:x", dir, {{"MODE13_RECORD", c.record}, {"LD_DEBUG", "libs"}});
    ASSERT_EQ(run.exitCode, 0) << c.record << ": " << run.err.substr(0, 2000);
    ASSERT_NE(run.err.find("calling init: "), std::string::npos) << "LD_DEBUG took no effect";
    EXPECT_EQ(run.err.find("/libavcodec.so") != std::string::npos, c.ffmpeg) << "'" << c.record << "'";
    // FFmpeg's own codecs bring libwebp along.
    if (!c.ffmpeg) {
      EXPECT_EQ(run.err.find("/libwebp.so") != std::string::npos, c.webp) << "'" << c.record << "'";
    }
    if (*c.record) {
      EXPECT_TRUE(Exists(dir + "/" + c.record)) << c.record;
    }
  }
}

// A program copied to a folder of its own finds no plugin beside it, and an
// install's finds them in its library folder, as far from its own as the
// install puts it.
TEST(RecordingPlugin, FoundBesideTheProgramOrInTheInstallsLibraryFolder) {
  const std::string root = MakeTempDir(), program = root + "/games/gridspin";
  Copy(kPrograms + "gridspin", program);
  struct Case {
    const char* what;
    const char* record;
    const char* plugin;   // put beside the program, in the install's folder, or nowhere
    const char* where;
    int exitCode;
    const char* message;  // a part of the one line on standard error
  };
  const Case cases[] = {
      {"no plugin", "r.mp4", "", "", 1,
       "cannot record to 'r.mp4': this format needs mode13-mp4.so (the package mode13-video) and the packages libavcodec59 libavformat59 "
       "(not found)"},
      {"no plugin", "r.webp", "", "", 1,
       "cannot record to 'r.webp': this format needs mode13-webp.so (the package mode13-video) and the package libwebp7 (not found)"},
      {"a plugin the loader refuses", "r.mp4", "garbage", "beside", 1, "libavformat59 (/"},  // then the loader's reason
      {"beside", "r.webp", "mode13-webp.so", "beside", 0, ""},
      {"installed", "r.mp4", "mode13-mp4.so", "installed", 0, ""},
  };
  for (const Case& c : cases) {
    std::system(("rm -rf '" + root + "/lib' '" + root + "/games/'*.so").c_str());
    const std::string installed = root + "/games/" MODE13_PLUGINS_FROM_GAMES "/";
    const std::string folder = std::string(c.where) == "installed" ? installed : root + "/games/";
    const std::string name = std::string(c.record) == "r.mp4" ? "mode13-mp4.so" : "mode13-webp.so";
    if (std::string(c.plugin) == "garbage") {
      ASSERT_EQ(std::system(("echo not a library > '" + folder + name + "'").c_str()), 0);
    } else if (*c.plugin) {
      Copy(kPrograms + c.plugin, folder + name);
    }
    const std::string dir = MakeTempDir();
    const RunResult run = RunProgram(program, {{"MODE13_DISPLAY", "headless"}, {"MODE13_SCRIPT", "3:x"},
                                               {"MODE13_RECORD", c.record}}, dir);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << " " << c.record << ": " << run.err;
    EXPECT_EQ(Exists(dir + "/" + c.record), c.exitCode == 0) << c.what << " " << c.record;
    if (c.exitCode == 0) {
      EXPECT_EQ(run.err, "") << c.what;
    } else {
      EXPECT_EQ(run.err.rfind("gridspin: ", 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
      EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << c.what;
    }
  }
}

// Without /proc (a chroot, a sandbox), a plugin still comes only from where
// the program is: found by the absolute name it was started by, links
// followed; started by a relative name, none is loaded, and the run says so
// in one line. A plugin that is no library lies where an install's folder
// taken from the current one would find it (../lib/mode13), so that loading
// it would fail otherwise.
TEST(RecordingPlugin, WithoutProcOnlyFromTheProgramsOwnFolder) {
#ifdef MODE13_SANITIZED
  GTEST_SKIP() << "the sanitizers' run-time cannot work without /proc";
#endif
  if (RunCommand({"/usr/bin/unshare", "-rm", "sh", "-c", "mount -t tmpfs none /proc"}).exitCode != 0) {
    GTEST_SKIP() << "cannot mount over /proc in a namespace of our own here";
  }
  const std::string root = MakeTempDir(), games = root + "/games/", here = root + "/run/sub";
  Copy(kPrograms + "gridspin", games + "gridspin");
  Copy(kPrograms + "mode13-webp.so", games + "mode13-webp.so");
  ASSERT_EQ(std::system(("mkdir -p '" + here + "' '" + root + "/run/lib/mode13' && echo not a library > '" + root +
                         "/run/lib/mode13/mode13-webp.so' && ln -s '" + games + "gridspin' '" + here + "/link'")
                            .c_str()),
            0);
  struct Case {
    const char* what;
    std::string started;  // the name the program is started by, from `here`
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"its absolute name", games + "gridspin", 0, ""},
      {"an absolute name through a link", here + "/link", 0, ""},
      {"a relative name", "../../games/gridspin", 1,
       "gridspin: cannot record to 'r.webp': this format needs mode13-webp.so (the package mode13-video) and the package libwebp7 (the program's "
       "own folder cannot be found without /proc, and a plugin is loaded from there alone)\n"},
      {"a relative name through a link", "./link", 1, "(the program's own folder cannot be found without /proc"},
  };
  for (const Case& c : cases) {
    std::remove((here + "/r.webp").c_str());
    const RunResult run = RunCommand({"/usr/bin/unshare", "-rm", "sh", "-c",
                                      "mount -t tmpfs none /proc && exec env MODE13_DISPLAY=headless "
                                      "MODE13_SCRIPT=3:x MODE13_RECORD=r.webp \"$0\"",
                                      c.started},
                                     here);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    EXPECT_EQ(Exists(here + "/r.webp"), c.exitCode == 0) << c.what;
    if (c.exitCode == 0) {
      EXPECT_EQ(run.err, "") << c.what;
    } else {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    }
  }
}
