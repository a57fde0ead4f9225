// A small disk for one test: a tmpfs mounted on a fresh folder, unmounted
// however the test ends, so that a failed assertion leaves no mount behind.
#pragma once

#include <string>

class SmallDisk {
 public:
  // `options` as mount(8) takes them, such as "size=64k". Mounting needs
  // root or CAP_SYS_ADMIN: where it fails, Mounted() is false and Why() says why.
  explicit SmallDisk(const std::string& options);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_, why_;
  bool mounted_ = false;
};
