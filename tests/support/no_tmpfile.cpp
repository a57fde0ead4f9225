// Preloaded into a program under test, makes every folder one whose file
// system cannot make nameless files (as FUSE's and NFS's cannot): an open
// with O_TMPFILE fails as it fails there, so that the program takes its
// other path, a temporary name beside the file.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list modes;
    va_start(modes, flags);
    mode = va_arg(modes, mode_t);
    va_end(modes);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using Open = int (*)(const char*, int, ...);
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  return next(path, flags, mode);
}

// The same function under its large-file name.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
