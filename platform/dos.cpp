#include "platform/dos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/environment.hpp"
#include "platform/host/host.hpp"
#include "platform/machine/machine.hpp"
#include "platform/host/run_end.hpp"

namespace platform {
namespace {

// Where an installed copy keeps the file named, when there is one: beside the
// running program's folder, at MODE13_INSTALLED_DATA from it. Empty otherwise.
std::string InstalledCopy(const char* name) {
  const std::string folder = HostProgramFolder();
  if (folder.empty()) return {};
  char data[PATH_MAX];
  if (!realpath((folder + MODE13_INSTALLED_DATA).c_str(), data)) return {};
  if (access((std::string(data) + "/" + name).c_str(), R_OK) != 0) return {};
  return data;
}

[[noreturn]] void OsError(const File& file, const char* action) {
  const int code = errno ? errno : EIO;
  std::string what = std::string("cannot ") + action + " " + Quoted(file.name) + ": " + std::strerror(code);
  if (code == ENOENT && file.name[0] != '/') {
    const std::string data = InstalledCopy(file.name);
    if (!data.empty()) {
      what += " (the installed copy is in " + Quoted(data) + ": 'mode13 " + TheMachine().ProgramName() + "' reads it from there)";
    }
  }
  RunError(code, what);
}

}  // namespace

void RunError(int code, std::string_view what) { EndWithRunTimeError(code, what); }

std::uint8_t* GetMem(std::size_t bytes) { return TheMachine().GetHeap().Get(bytes); }
void FreeMem(std::uint8_t* block, std::size_t bytes) { TheMachine().GetHeap().Free(block, bytes); }

void OpenForReading(File& file, std::string_view name) {
  // A DOS file name is a string of at most 255 characters.
  const std::size_t length = name.size() < 255 ? name.size() : 255;
  std::memcpy(file.name, name.data(), length);
  file.name[length] = '\0';
  // The programs' current directory is MODE13_DOS_DIR where it is set, so
  // that a run may read its files from one folder and leave what the user
  // names (dumps, recordings, screenshots) in another.
  const std::string& dos = TheMachine().GetSettings().dosDirectory;
  const std::string path = dos.empty() || file.name[0] == '/' ? std::string(file.name) : dos + "/" + file.name;
  // Opened without waiting: a FIFO's open would wait for a writer for ever.
  // Once open, a FIFO is read as it comes (to its end at once where no
  // writer holds it); a device that has nothing to give fails its read.
  file.handle = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file.handle < 0) OsError(file, "open");
  struct stat st {};
  if (fstat(file.handle, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(file.handle, F_SETFL, O_RDONLY);
}

std::size_t FileSize(File& file) {
  struct stat st {};
  if (fstat(file.handle, &st) != 0) OsError(file, "take the size of");
  return static_cast<std::size_t>(st.st_size);
}

std::size_t ReadSome(File& file, std::uint8_t* buffer, std::size_t bytes) {
  for (;;) {
    const ssize_t n = read(file.handle, buffer, bytes);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) OsError(file, "read");
  }
}

void BlockRead(File& file, std::uint8_t* buffer, std::size_t bytes, std::size_t& result) {
  result = 0;
  while (result < bytes) {
    const std::size_t n = ReadSome(file, buffer + result, bytes - result);
    if (n == 0) break;
    result += n;
  }
}

void BlockRead(File& file, std::uint8_t* buffer, std::size_t bytes) {
  std::size_t got = 0;
  BlockRead(file, buffer, bytes, got);
  if (got < bytes) {
    RunError(kErrorReadPastEnd, "read error: " + Quoted(file.name) + " gave " + std::to_string(got) + " of " +
                                    std::to_string(bytes) + " bytes");
  }
}

void Close(File& file) {
  const int handle = file.handle;
  file.handle = -1;
  if (close(handle) != 0) OsError(file, "close");
}

}  // namespace platform
