// Preloaded into a program, this stands in for a peer that goes away during
// a write: from the Nth writev to a socket on (FAIL_SOCKET_WRITE=N), each one
// fails as the kernel fails it, with SIGPIPE raised on the writing thread
// and EPIPE returned. Killing the X server gives the same only by chance.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" ssize_t writev(int fd, const struct iovec* iov, int count) {
  using Writev = ssize_t (*)(int, const struct iovec*, int);
  static const auto real = reinterpret_cast<Writev>(dlsym(RTLD_NEXT, "writev"));
  static const long failFrom = [] {
    const char* n = std::getenv("FAIL_SOCKET_WRITE");
    return n ? std::atol(n) : 0L;
  }();
  static std::atomic<long> writes{0};
  struct stat st;
  if (failFrom > 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) && ++writes >= failFrom) {
    raise(SIGPIPE);
    errno = EPIPE;
    return -1;
  }
  return real(fd, iov, count);
}
