#include "platform/capture/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform {
namespace {

// Where the file really goes: through a link to the file it names, so that
// the link stays a link.
bool Target(const std::string& path, std::string& target, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error = std::strerror(errno);
      return false;
    }
    target = path;
    return true;
  }
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
      error = std::strerror(errno);
      return false;
    }
    target = resolved;
    if (stat(resolved, &st) != 0) {
      error = std::strerror(errno);
      return false;
    }
  } else {
    target = path;
  }
  if (S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "it is there and is not a regular file";
    return false;
  }
  return true;
}

// A short name beside the target, whatever the target's name: a name that is
// already as long as a name can be still gets its temporary.
std::string TemporaryBeside(const std::string& target, std::mt19937& random) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".mode13-";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return folder + name + ".tmp";
}

}  // namespace

bool NewFile::Open(const std::string& path, std::string& error) {
  Discard();
  if (!Target(path, target_, error)) return false;
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryBeside(target_, random);
    fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  error = std::strerror(errno);
  temporary_.clear();
  return false;
}

int NewFile::TakeDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool NewFile::Commit(std::string& error) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  // Checked again: something else may have taken the name meanwhile.
  std::string target, why;
  if (!Target(target_, target, why)) {
    error = why;
    Discard();
    return false;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void NewFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace platform
