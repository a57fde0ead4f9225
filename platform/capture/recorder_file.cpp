/*
 * Carries a recording from Open through Refresh to Finish, calling the format's virtual steps. A
 * step that returns false goes to Failed, which keeps the first reason and abandons the file. With
 * open_ then false, later calls end in Failed too and repeat that reason, until Open clears it.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/capture/recorder.hpp"

namespace platform {

bool Recorder::Open(const std::string& path, std::string& error) {
  Abandon();
  failure_.clear();
  if (!file_.Open(path, error)) return false;
  open_ = true;
  std::string why;
  return Start(why) || Failed(why, error);
}

bool Recorder::Failed(const std::string& why, std::string& error) {
  // Stored before `error` is written, since Finish passes one string as both.
  if (failure_.empty()) failure_ = why.empty() ? "the recording could not be written" : why;
  error = failure_;
  Abandon();
  return false;
}

bool Recorder::Refresh(const std::uint8_t* pixels, const DacLevels& levels, std::string& error) {
  std::string why;
  if (!open_) return Failed(why, error);
  return Picture(pixels, levels, why) || Failed(why, error);
}

bool Recorder::NoMorePictures(std::string& error) {
  std::string why;
  if (!open_) return Failed(why, error);
  return (WritePending(why) && file_.CanTakeItsName(why)) || Failed(why, error);
}

bool Recorder::Finish(std::string& error) {
  if (!NoMorePictures(error)) return false;
  std::string why;
  if (!End(why)) return Failed(why, error);
  // Stopped and marked closed before Commit, so that a failing Commit does not stop the encoder
  // twice.
  Stop();
  open_ = false;
  if (!file_.Commit(error)) return Failed(error, error);
  return true;
}

void Recorder::Abandon() {
  if (open_) Stop();
  open_ = false;
  file_.Discard();
}

bool Recorder::Write(const void* data, std::size_t size, std::string& why) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // A write may be partial: 60 of 100 bytes taken leaves 40 for the next turn. EINTR matches no
  // branch and simply tries again.
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t n = write(file_.Descriptor(), bytes + sent, size - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      why = std::strerror(errno);
      return false;
    } else if (n == 0) {
      why = std::strerror(EIO);
      return false;
    }
  }
  return true;
}

}  // namespace platform
