// Files the emulator writes where the user says: a dump= picture and a
// MODE13_RECORD recording, at paths of every kind, through the real
// executables. Whatever was at the path and was not ours stays as it was; a
// run that cannot write ends at once with one line naming the path and why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pseudo_terminal.hpp"
#include "run_program.hpp"
#include "small_disk.hpp"

namespace {

// What a path holds, as far as a test can tell it changed.
struct Node {
  bool exists = false;
  mode_t mode = 0;
  dev_t rdev = 0;
  ino_t inode = 0;
  std::string content;  // of a regular file
};

Node Look(const std::string& path) {
  Node node;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return node;
  node.exists = true;
  node.mode = st.st_mode;
  node.rdev = st.st_rdev;
  node.inode = st.st_ino;
  if (S_ISREG(st.st_mode)) node.content = Slurp(path);
  return node;
}

bool Same(const Node& a, const Node& b) {
  return a.exists == b.exists && a.mode == b.mode && a.rdev == b.rdev && a.inode == b.inode && a.content == b.content;
}

enum class Kind { kNone, kDevice, kFifo, kFolder, kRegular, kLink };

struct PathCase {
  const char* what;
  Kind kind;
  bool longName;  // a file name of 255 bytes, as long as a name may be
  bool refused;   // else written
  const char* message;
};

// Makes the case's path in `dir`, a name with `ending`; returns it.
std::string Make(const PathCase& c, const std::string& dir, const std::string& ending) {
  const std::string name = c.longName ? std::string(255 - ending.size(), 'n') + ending : "out" + ending;
  const std::string path = dir + "/" + name;
  switch (c.kind) {
    case Kind::kNone: break;
    case Kind::kDevice: EXPECT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << "mknod"; break;
    case Kind::kFifo: EXPECT_EQ(mkfifo(path.c_str(), 0666), 0); break;
    case Kind::kFolder: EXPECT_EQ(mkdir(path.c_str(), 0755), 0); break;
    case Kind::kRegular: std::ofstream(path) << "the user's own"; break;
    case Kind::kLink:
      std::ofstream(dir + "/target" + ending) << "the user's own";
      EXPECT_EQ(symlink(("target" + ending).c_str(), path.c_str()), 0);
      break;
  }
  // The user's file is private: what replaces it stays so.
  if (c.kind == Kind::kRegular || c.kind == Kind::kLink) {
    EXPECT_EQ(chmod(path.c_str(), 0600), 0);
  }
  return path;
}

const PathCase kPaths[] = {
    {"nothing there", Kind::kNone, false, false, ""},
    {"a 255-byte name", Kind::kNone, true, false, ""},
    {"a regular file", Kind::kRegular, false, false, ""},
    {"a link to a regular file", Kind::kLink, false, false, ""},
    {"a device node", Kind::kDevice, false, true, "is not a regular file"},
    {"a FIFO", Kind::kFifo, false, true, "is not a regular file"},
    {"a folder", Kind::kFolder, false, true, "Is a directory"},
};

struct Output {
  const char* what;
  // The settings that write to `path`, and what the error line begins with.
  std::map<std::string, std::string> (*settings)(const std::string& path);
  const char* failure;
  const char* ending;  // of the file's name
};

const Output kOutputs[] = {
    {"dump=",
     [](const std::string& path) {
       return std::map<std::string, std::string>{{"MODE13_DISPLAY", "headless"},
                                                 {"MODE13_SCRIPT", "2:dump=" + path + " 3:x"}};
     },
     "cannot write the picture to '", ".png"},
    {"MODE13_RECORD",
     [](const std::string& path) {
       return std::map<std::string, std::string>{
           {"MODE13_DISPLAY", "headless"}, {"MODE13_SCRIPT", "3:x"}, {"MODE13_RECORD", path}};
     },
     "cannot record to '", ".gif"},
};

TEST(OutputPaths, OnlyWhatWeMadeIsChanged) {
  for (const Output& out : kOutputs) {
    for (const PathCase& c : kPaths) {
      const std::string dir = MakeTempDir();
      const std::string ending = out.ending;
      const std::string path = Make(c, dir, ending);
      const std::string where = std::string(out.what) + ", " + c.what;
      const Node before = Look(path);
      const Node targetBefore = Look(dir + "/target" + ending);
      const RunResult run = RunProgram(ProgramPath("litcube"), out.settings(path), dir);
      if (c.refused) {
        EXPECT_EQ(run.exitCode, 1) << where << ": " << run.err;
        EXPECT_EQ(run.out, "") << where;
        EXPECT_EQ(run.err, "litcube: " + std::string(out.failure) + path + "': " +
                               (c.kind == Kind::kFolder ? "Is a directory" : "it is there and is not a regular file") +
                               "\n")
            << where;
        EXPECT_TRUE(Same(Look(path), before)) << where << ": what was at the path changed";
        std::vector<std::string> expected{path.substr(dir.size() + 1)};
        EXPECT_EQ(FilesIn(dir), expected) << where << ": something was left beside it";
      } else {
        EXPECT_EQ(run.exitCode, 0) << where << ": " << run.err;
        EXPECT_EQ(run.err, "") << where;
        const std::string written = c.kind == Kind::kLink ? dir + "/target" + ending : path;
        const std::string data = Slurp(written);
        const std::string magic = std::string(out.what) == "dump=" ? "\x89PNG" : "GIF89a";
        EXPECT_EQ(data.substr(0, magic.size()), magic) << where;
        struct stat st {};
        EXPECT_EQ(stat(written.c_str(), &st), 0) << where;
        if (c.kind == Kind::kRegular || c.kind == Kind::kLink) {
          EXPECT_EQ(st.st_mode & 07777, 0600u) << where << ": the replaced file's mode is kept";
        }
        if (c.kind == Kind::kLink) {
          EXPECT_TRUE(S_ISLNK(Look(path).mode)) << where << ": the link is still a link";
          EXPECT_NE(Look(dir + "/target" + ending).content, targetBefore.content) << where;
        }
        std::vector<std::string> expected{path.substr(dir.size() + 1)};
        if (c.kind == Kind::kLink) expected = {path.substr(dir.size() + 1), "target" + ending};
        EXPECT_EQ(FilesIn(dir), expected) << where << ": no temporary is left";
      }
    }
  }
}

// The recording's folder taken away during the run, or put back as a file
// or a FIFO: the failure is said when the screen goes back to text, before
// any closing line, on the terminal the run was shown on.
TEST(OutputPaths, AFolderTakenAwayIsSaidBeforeAnyClosingLine) {
  struct Case {
    const char* what;
    void (*replace)(const std::string& folder);
    const char* reason;
  };
  const Case cases[] = {
      {"removed", [](const std::string&) {}, "No such file or directory"},
      {"a file in its place", [](const std::string& folder) { std::ofstream(folder) << "x"; }, "Not a directory"},
      {"a FIFO in its place", [](const std::string& folder) { mkfifo(folder.c_str(), 0600); }, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeTempDir(), folder = dir + "/sub";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    PseudoTerminal terminal(ProgramPath("litcube"), dir,
                            {"MODE13_DISPLAY=terminal", "MODE13_RECORD=sub/r.webp", "TERM=xterm-256color"}, 80, 24);
    ASSERT_GT(terminal.Pid(), 0);
    std::string seen;
    ASSERT_TRUE(ReadUntil(terminal.Master(), seen, "\xe2\x96\x80", 3000)) << "the picture never came";
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    c.replace(folder);
    ASSERT_EQ(write(terminal.Master(), "x", 1), 1);
    const std::string line = "litcube: cannot record to 'sub/r.webp': " + std::string(c.reason);
    EXPECT_TRUE(ReadUntil(terminal.Master(), seen, line, 3000)) << seen.substr(seen.size() > 300 ? seen.size() - 300 : 0);
    int status = 0;
    ASSERT_EQ(waitpid(terminal.Pid(), &status, 0), terminal.Pid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    ReadUntil(terminal.Master(), seen, "nothing more comes", 200);
    const std::size_t closing = seen.find("Vector cube");
    EXPECT_TRUE(closing == std::string::npos || closing > seen.find(line)) << "a closing line came first";
  }
}

// A disk that fills: the user's file at the path is kept as it was, the run
// ends at once, before any closing line, saying why.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk_.Why();
  }
  const SmallDisk disk_{"size=48k"};
  const std::string& dir_ = disk_.Dir();
};

TEST_F(FullDisk, ADumpKeepsTheFileThatWasThere) {
  const std::string path = dir_ + "/f.png";
  // pathsolid's picture compresses worst of all.
  const std::string data = std::string(MODE13_BUILD_DIR) + "/pathsolid-data";
  std::ofstream(path) << "the user's own";
  // Most of the space taken, so that the picture cannot fit.
  std::ofstream(dir_ + "/filler", std::ios::binary) << std::string(40 * 1024, 'x');
  const Node before = Look(path);
  const RunResult run = RunProgram(ProgramPath("pathsolid"),
                                   {{"MODE13_DISPLAY", "headless"},
                                    {"MODE13_DOS_DIR", data},
                                    {"MODE13_SCRIPT", "3:dump=" + path + " 4:x"}},
                                   dir_);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "pathsolid: cannot write the picture to '" + path + "': No space left on device\n");
  EXPECT_TRUE(Same(Look(path), before)) << "the file at the path changed";
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"f.png", "filler"}));
}

TEST_F(FullDisk, ARecordingEndsTheRunAtOnce) {
  const std::string path = dir_ + "/r.gif";
  const auto start = std::chrono::steady_clock::now();
  // Ten minutes of run if nothing stopped it.
  const RunResult run = RunProgram(
      ProgramPath("starvector"),
      {{"MODE13_DISPLAY", "headless"}, {"MODE13_SEED", "1"}, {"MODE13_SCRIPT", "42000:x"}, {"MODE13_RECORD", path}},
      dir_);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "") << "no closing lines as if all were well";
  EXPECT_EQ(run.err, "starvector: cannot record to '" + path + "': No space left on device\n");
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{}) << "the unfinished recording is removed";
}

}  // namespace
