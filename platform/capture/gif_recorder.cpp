#include "platform/capture/gif_recorder.hpp"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/machine/crt_timing.hpp"
#include "platform/picture/colour.hpp"

namespace platform {
namespace {

ColorMapObject* ColourMap(const DacLevels& levels) {
  const auto colours = ColourTable<GifColorType>(levels, [](Rgb c) { return GifColorType{c.red, c.green, c.blue}; });
  return GifMakeMapObject(256, colours.data());
}

// Where the recording stands after `refreshes` refreshes, in hundredths.
std::int64_t Centiseconds(std::int64_t refreshes) {
  return std::llround(static_cast<double>(refreshes) * kDotsPerFrame * 100 / kDotsPerSecond);
}

}  // namespace

bool GifRecorder::Open(const std::string& path, std::string& error) {
  if (!file_.Open(path, error)) return false;
  fd_ = file_.TakeDescriptor();
  int code = 0;
  gif_ = EGifOpen(this, Write, &code);
  if (!gif_) {
    error = GifErrorString(code);
    Abandon();
    return false;
  }
  // Its frame delays and the loop are GIF89a blocks.
  EGifSetGifVersion(gif_, true);
  pixels_.assign(64000, 0);
  return true;
}

// giflib's writes go into a buffer that is sent after each picture, so that a
// full disk is known at once, with the system's own reason.
int GifRecorder::Write(GifFileType* gif, const unsigned char* data, int size) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  if (self->writeErrno_) return 0;
  self->buffer_.insert(self->buffer_.end(), data, data + size);
  return size;
}

bool GifRecorder::Drain() {
  std::size_t sent = 0;
  while (!writeErrno_ && sent < buffer_.size()) {
    const ssize_t n = write(fd_, buffer_.data() + sent, buffer_.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      writeErrno_ = errno;
    } else if (n == 0) {
      writeErrno_ = EIO;
    }
  }
  buffer_.clear();
  return !writeErrno_;
}

bool GifRecorder::Failed(std::string& error) {
  error = writeErrno_ > 0 ? std::strerror(writeErrno_) : "the recording could not be written";
  Abandon();
  return false;
}

bool GifRecorder::Refresh(const std::uint8_t* pixels, const DacLevels& levels, std::string& error) {
  if (!gif_) return Failed(error);
  ++refreshes_;
  if (refreshes_ % 2 == 0) return true;  // every second refresh, 35 a second
  const bool same = pending_ && levels == levels_ && std::memcmp(pixels, pixels_.data(), 64000) == 0;
  // A GIF delay holds at most 655.35 seconds: a longer still picture is repeated.
  if (same && Centiseconds(refreshes_ - 1) - writtenCentiseconds_ < 60000) return true;
  if (pending_ && !Flush(refreshes_ - 1)) return Failed(error);
  std::memcpy(pixels_.data(), pixels, 64000);
  levels_ = levels;
  pending_ = true;
  return true;
}

bool GifRecorder::Settle(std::string& error) {
  if (!gif_) return Failed(error);
  if (pending_ && !Flush(refreshes_)) return Failed(error);
  return true;
}

// Writes the pending picture, shown until refresh `end` begins (counting the
// first recorded refresh as 0).
bool GifRecorder::Flush(std::int64_t end) {
  // Browsers play a delay under 2 hundredths as 10: never write one.
  const int delay = static_cast<int>(std::max<std::int64_t>(2, Centiseconds(end) - writtenCentiseconds_));
  writtenCentiseconds_ += delay;
  bool ok = true;
  if (!wroteAny_) {
    ColorMapObject* global = ColourMap(levels_);
    ok = EGifPutScreenDesc(gif_, 320, 200, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    static const unsigned char kLoop[3] = {1, 0, 0};  // play for ever
    ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif_) == GIF_OK;
    lastWrittenLevels_ = levels_;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  ok = ok && EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
  // A colour table of its own only where the palette changed.
  ColorMapObject* local = wroteAny_ && levels_ != lastWrittenLevels_ ? ColourMap(levels_) : nullptr;
  if (local) lastWrittenLevels_ = levels_;
  ok = ok && EGifPutImageDesc(gif_, 0, 0, 320, 200, false, local) == GIF_OK;
  if (local) GifFreeMapObject(local);
  for (int y = 0; ok && y < 200; ++y) ok = EGifPutLine(gif_, pixels_.data() + y * 320, 320) == GIF_OK;
  wroteAny_ = true;
  pending_ = false;
  return Drain() && ok;
}

bool GifRecorder::Finish(std::string& error) {
  if (!Settle(error)) return false;
  if (!wroteAny_) {
    error = "nothing was shown to record";
    Abandon();
    return false;
  }
  int code = 0;
  const bool closed = EGifCloseFile(gif_, &code) == GIF_OK;
  gif_ = nullptr;
  if (!closed || !Drain()) return Failed(error);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    writeErrno_ = errno;
    return Failed(error);
  }
  return file_.Commit(error);
}

void GifRecorder::Abandon() {
  if (gif_) {
    int code = 0;
    writeErrno_ = writeErrno_ ? writeErrno_ : -1;  // nothing more reaches the file
    EGifCloseFile(gif_, &code);
    gif_ = nullptr;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
  file_.Discard();
}

}  // namespace platform
