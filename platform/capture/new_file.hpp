// A file the emulator writes at a path the user named: written under a
// temporary name in the same folder and given its name only when complete, so
// that a failed write leaves whatever was at the path as it was. A path that
// exists and is not a regular file (a folder, a device, a FIFO) is refused
// before anything is written.
#pragma once

#include <string>

namespace platform {

class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { Discard(); }

  // Creates the temporary file; false with the reason in `error`.
  bool Open(const std::string& path, std::string& error);
  // The temporary's descriptor; -1 once taken. Whoever takes it closes it.
  int TakeDescriptor();
  const std::string& TemporaryPath() const { return temporary_; }
  // Gives the complete file its name. The descriptor must be closed by then.
  bool Commit(std::string& error);
  // Removes the temporary, and nothing else.
  void Discard();

 private:
  std::string target_, temporary_;
  int fd_ = -1;
};

}  // namespace platform
