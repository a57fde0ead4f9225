#include "platform/capture/complete_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/host/run_end.hpp"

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

// The folder a path's file goes in, for creating a nameless file there.
std::string FolderOf(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : target.substr(0, slash);
}

// A free name beside the target, made by `make` (which fails with EEXIST
// where the name is taken); false with errno set where none could be made.
// A signal that ends the run removes it, from before it is made: another
// thread may take the signal at any moment.
template <typename Make>
bool MakeBeside(const std::string& target, std::string& name, int& removal, Make make) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryBeside(target, random);
    removal = RemoveOnSignal(name.c_str());
    if (make(name)) return true;
    const int why = errno;
    ForgetOnSignal(removal);
    removal = -1;
    errno = why;
    if (errno != EEXIST) break;
  }
  name.clear();
  return false;
}

// Holds off every signal that may come at any moment (all but those a fault
// raises), so that no handler runs between giving a file a temporary name
// and its own.
class Undisturbed {
 public:
  Undisturbed() {
    sigset_t set;
    sigfillset(&set);
    for (const int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP}) sigdelset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~Undisturbed() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  Undisturbed(const Undisturbed&) = delete;
  Undisturbed& operator=(const Undisturbed&) = delete;

 private:
  sigset_t old_;
};

// A file that replaces another keeps what its owner chose for it, as an
// editor's save does: its mode, and its owner and group as far as this
// process may give them (the group alone where the owner cannot be).
void KeepOwnerAndMode(int fd, const std::string& path) {
  struct stat old {};
  if (stat(path.c_str(), &old) != 0) return;
  if (fchown(fd, old.st_uid, old.st_gid) != 0) static_cast<void>(fchown(fd, static_cast<uid_t>(-1), old.st_gid));
  // After the owner: giving a file away clears its set-user-ID and set-group-ID bits.
  static_cast<void>(fchmod(fd, old.st_mode & 07777));
}

}  // namespace

bool CompleteFile::Open(const std::string& path, std::string& error, bool named) {
  Discard();
  if (!Target(path, target_, error)) return false;
#ifdef O_TMPFILE
  if (!named) {
    fd_ = open(FolderOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      // It is linked by this name once complete, and reopened by it meanwhile.
      openName_ = "/proc/self/fd/" + std::to_string(fd_);
      if (access(openName_.c_str(), F_OK) == 0) return true;
      close(fd_);
      fd_ = -1;
    }
  }
#else
  static_cast<void>(named);
#endif
  // No nameless file there: a named one, which a kill that cannot be caught leaves.
  const bool made = MakeBeside(target_, temporary_, removal_, [this](const std::string& name) {
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd_ >= 0;
  });
  if (!made) {
    error = std::strerror(errno);
    return false;
  }
  openName_ = temporary_;
  return true;
}

bool CompleteFile::CanTakeItsName(std::string& error) const {
  std::string target;
  if (!Target(target_, target, error)) return false;
  struct stat st {};
  if (stat(FolderOf(target_).c_str(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = std::strerror(ENOTDIR);
    return false;
  }
  // A temporary name can be taken away with its folder's content.
  if (!temporary_.empty() && (fstat(fd_, &st) != 0 || st.st_nlink == 0)) {
    error = std::strerror(ENOENT);
    return false;
  }
  return true;
}

bool CompleteFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "the file is not open";
    return false;
  }
  Undisturbed undisturbed;
  // Checked again: something else may have taken the name meanwhile.
  std::string target, why;
  if (!Target(target_, target, why)) {
    error = why;
    Discard();
    return false;
  }
  KeepOwnerAndMode(fd_, target_);
  // A nameless file takes the name at once where it is free; where it is
  // taken, a temporary name first, so that the file there is replaced in one
  // step, as a rename replaces it.
  const bool direct = temporary_.empty() &&
                      linkat(AT_FDCWD, openName_.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
  if (temporary_.empty() && !direct) {
    const bool linked = errno == EEXIST && MakeBeside(target_, temporary_, removal_, [this](const std::string& name) {
      return linkat(AT_FDCWD, openName_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!linked) {
      error = std::strerror(errno);
      Discard();
      return false;
    }
  }
  // The last chance for a write to fail comes before the file replaces anything.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    error = std::strerror(errno);
    if (direct) unlink(target_.c_str());
    Discard();
    return false;
  }
  if (!direct && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    Discard();
    return false;
  }
  temporary_.clear();
  openName_.clear();
  ForgetOnSignal(removal_);
  removal_ = -1;
  return true;
}

void CompleteFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  ForgetOnSignal(removal_);
  removal_ = -1;
  temporary_.clear();
  openName_.clear();
}

}  // namespace platform
