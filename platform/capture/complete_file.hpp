// A file the emulator writes at a path the user named, which takes that path
// only once complete, so that a failed or cut-off write leaves whatever was
// at the path as it was. Where the folder's file system can (ext4, tmpfs,
// xfs, btrfs), the file has no name at all until then, so that even a kill
// that cannot be caught leaves nothing; elsewhere it is written under a
// temporary name beside the path, which a signal that ends the run removes
// at any moment. A path that exists and is not a regular
// file (a folder, a device, a FIFO) is refused before anything is written.
#pragma once

#include <string>

namespace platform {

class CompleteFile {
 public:
  CompleteFile() = default;
  CompleteFile(const CompleteFile&) = delete;
  CompleteFile& operator=(const CompleteFile&) = delete;
  ~CompleteFile() { Discard(); }

  // Creates the file, nameless where it can be unless `named`; false with
  // the reason in `error`.
  bool Open(const std::string& path, std::string& error, bool named = false);
  // The file's descriptor, open for reading and writing; it stays ours.
  int Descriptor() const { return fd_; }
  // A name that opens the same file while it is being written: its
  // temporary name, or its descriptor's under /proc.
  const std::string& OpenName() const { return openName_; }
  // The temporary name beside the path, where it has one; empty where the
  // file has no name yet.
  const std::string& TemporaryPath() const { return temporary_; }
  // Whether the path could take the file now: its folder is still there
  // and a folder, and nothing but a regular file is at the path. False with
  // the reason in `error`.
  bool CanTakeItsName(std::string& error) const;
  // Gives the complete file its name and closes it.
  bool Commit(std::string& error);
  // Closes and removes the unfinished file, and nothing else.
  void Discard();

 private:
  std::string target_, temporary_, openName_;
  int fd_ = -1;
  int removal_ = -1;  // the temporary's mark for removal on a signal
};

}  // namespace platform
