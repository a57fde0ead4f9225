// A file that takes its path only once complete: until then the path keeps
// what it had (nothing, a file, a link to a file), and the folder holds no
// new name at all where the file system makes nameless files; once
// committed, the path (through a link, the file it names) holds the new
// bytes and no temporary is left; discarded, nothing of it is left.
#include "platform/capture/complete_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

enum class There { kNothing, kFile, kLink };

struct Case {
  bool named;
  There there;
  bool commit;
};

std::string Describe(const Case& c) {
  const char* there[] = {"nothing", "a file", "a link"};
  return std::string(c.named ? "named" : "nameless") + " over " + there[static_cast<int>(c.there)] +
         (c.commit ? ", committed" : ", discarded");
}

bool IsLink(const std::string& path) {
  char target[256];
  return readlink(path.c_str(), target, sizeof target) > 0;
}

TEST(CompleteFile, TakesItsPathOnlyWhenCommitted) {
  std::vector<Case> cases;
  for (const bool named : {false, true}) {
    for (const There there : {There::kNothing, There::kFile, There::kLink}) {
      for (const bool commit : {true, false}) cases.push_back({named, there, commit});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c));
    const std::string dir = MakeTempDir(), path = dir + "/out.bin";
    std::vector<std::string> before;
    if (c.there == There::kFile) std::ofstream(path) << "old";
    if (c.there == There::kLink) {
      std::ofstream(dir + "/real.bin") << "old";
      ASSERT_EQ(symlink("real.bin", path.c_str()), 0);
    }
    // The user's file is private, and where the test may, someone else's.
    struct stat owned {};
    if (c.there != There::kNothing) {
      ASSERT_EQ(chmod(path.c_str(), 0640), 0);
      if (getuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(stat(path.c_str(), &owned), 0);
    }
    before = FilesIn(dir);
    const std::string old = c.there == There::kNothing ? "" : Slurp(path);

    platform::CompleteFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error, c.named)) << error;
    ASSERT_GE(file.Descriptor(), 0);
    ASSERT_EQ(write(file.Descriptor(), "new ", 4), 4);
    // What a library that opens files by name writes reaches the same file.
    const int again = open(file.OpenName().c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(again, 0) << file.OpenName();
    ASSERT_EQ(write(again, "bytes", 5), 5);
    close(again);

    EXPECT_EQ(c.there == There::kNothing ? "" : Slurp(path), old) << "the path changed before the end";
    std::vector<std::string> during = before;
    if (!file.TemporaryPath().empty()) {
      during.push_back(file.TemporaryPath().substr(dir.size() + 1));
      std::sort(during.begin(), during.end());
    }
    EXPECT_EQ(FilesIn(dir), during);
    // Where the folder's file system can (ext4 and tmpfs can), it has no name.
    EXPECT_EQ(file.TemporaryPath().empty(), !c.named);

    if (c.commit) {
      ASSERT_TRUE(file.Commit(error)) << error;
      EXPECT_EQ(Slurp(path), "new bytes");
      EXPECT_EQ(IsLink(path), c.there == There::kLink) << "a link stays a link";
      struct stat now {};
      ASSERT_EQ(stat(path.c_str(), &now), 0);
      if (c.there != There::kNothing) {
        EXPECT_EQ(now.st_mode & 07777, 0640u) << "the replaced file's mode is kept";
        EXPECT_EQ(now.st_uid, owned.st_uid) << "and its owner";
        EXPECT_EQ(now.st_gid, owned.st_gid) << "and its group";
      } else {
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(now.st_mode & 07777, 0666u & ~mask) << "a new file gets the mode the umask leaves";
      }
      std::vector<std::string> after = before;
      if (c.there == There::kNothing) after = {"out.bin"};
      EXPECT_EQ(FilesIn(dir), after) << "no temporary is left";
    } else {
      file.Discard();
      EXPECT_EQ(FilesIn(dir), before);
      if (c.there != There::kNothing) {
        EXPECT_EQ(Slurp(path), old);
      }
    }
    EXPECT_EQ(file.Descriptor(), -1);
  }
}

// Something that takes the name while the file is written is replaced, as a
// rename replaces it; something that is then no regular file is not.
TEST(CompleteFile, ChecksThePathAgainWhenCommitting) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "nameless");
    const std::string dir = MakeTempDir(), path = dir + "/out.bin";
    platform::CompleteFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error, named)) << error;
    ASSERT_EQ(write(file.Descriptor(), "ours", 4), 4);
    std::ofstream(path) << "came meanwhile";
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(Slurp(path), "ours");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.bin"});

    ASSERT_TRUE(file.Open(path, error, named)) << error;
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_FALSE(file.Commit(error));
    EXPECT_EQ(error, std::strerror(EISDIR));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.bin"}) << "the folder stays, and nothing else is there";
    rmdir(path.c_str());
  }
}

}  // namespace
