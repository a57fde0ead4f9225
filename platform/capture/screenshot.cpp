/*
 * Keeps a copy of the latest graphics picture and saves it as a numbered PNG on request. Save
 * depends on Keep: after a text picture there is nothing to save.
 */
#include "platform/capture/screenshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/capture/png_file.hpp"
#include "platform/host/environment.hpp"

namespace platform {

void Screenshot::Keep(const Picture& picture) {
  const bool graphics = picture.graphics && picture.pixels && picture.levels;
  // Versions are noted for text pictures too, so equal versions alone don't prove the copy
  // current: after graphics at 5 and text at 6, graphics at 6 must still be copied, which !kept_
  // ensures.
  if (graphics && (!kept_ || picture.pixelsVersion != pixelsVersion_)) {
    std::memcpy(pixels_.data(), picture.pixels, pixels_.size());
  }
  if (graphics && (!kept_ || picture.levelsVersion != levelsVersion_)) levels_ = *picture.levels;
  kept_ = graphics;
  pixelsVersion_ = picture.pixelsVersion;
  levelsVersion_ = picture.levelsVersion;
}

// O_EXCL claims the name, so that no file is ever overwritten.
std::string Screenshot::Save(const std::string& name) const {
  if (!kept_) return "no picture to save";
  for (int n = 1; n < 1'000'000; ++n) {
    const std::string path = name + "-" + std::to_string(n) + ".png";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Just a taken name leads to the next number; any other error ends the search.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return "cannot save " + Escaped(path) + ": " + std::strerror(errno);
    close(fd);
    std::string error;
    if (!WriteIndexedPng(path, pixels_.data(), levels_, error)) {
      unlink(path.c_str());  // the name claimed above, still empty
      return "cannot save " + Escaped(path) + ": " + error;
    }
    return "saved " + Escaped(path);
  }
  return "cannot save " + Escaped(name) + "-N.png: every number is taken";
}

}  // namespace platform
