// Preloaded into a program under test, makes every folder one whose file
// system cannot make nameless files (as FUSE's and NFS's cannot): an open
// with O_TMPFILE fails as it fails there, so that the program takes its
// other path, a temporary name beside the file.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

template <typename Open>
int OpenWithoutTmpfile(const char* name, const char* path, int flags, va_list modes) {
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(modes, mode_t) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
  return next(path, flags, mode);
}

using OpenFunction = int (*)(const char*, int, ...);

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list modes;
  va_start(modes, flags);
  const int fd = OpenWithoutTmpfile<OpenFunction>("open", path, flags, modes);
  va_end(modes);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list modes;
  va_start(modes, flags);
  const int fd = OpenWithoutTmpfile<OpenFunction>("open64", path, flags, modes);
  va_end(modes);
  return fd;
}
