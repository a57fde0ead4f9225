/*
 * Mounts a tmpfs on a MakeTempDir folder and unmounts it only if that worked, ahead of the
 * folder's removal at exit.
 */
#include "small_disk.hpp"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "run_program.hpp"

SmallDisk::SmallDisk(const std::string& options) : dir_(MakeTempDir()) {
  mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!mounted_) why_ = std::strerror(errno);
}

SmallDisk::~SmallDisk() {
  if (mounted_) umount(dir_.c_str());
}
