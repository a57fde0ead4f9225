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

// Where the recording stands after `refreshes` refreshes, in hundredths.
std::int64_t Centiseconds(std::int64_t refreshes) {
  return std::llround(static_cast<double>(refreshes) * kDotsPerFrame * 100 / kDotsPerSecond);
}

std::uint32_t Packed(Rgb c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }

GifColorType Unpacked(std::uint32_t c) {
  return {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
}

// The rectangle of pixels whose colour differs, or an empty one.
GifRecorder::Rect Changed(const std::vector<std::uint32_t>& now, const std::vector<std::uint32_t>& before) {
  int left = 320, right = -1, top = 200, bottom = -1;
  for (int y = 0; y < 200; ++y) {
    const std::uint32_t* a = now.data() + y * 320;
    const std::uint32_t* b = before.data() + y * 320;
    int x = 0;
    while (x < 320 && a[x] == b[x]) ++x;
    if (x == 320) continue;
    int last = 319;
    while (a[last] == b[last]) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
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
  // Its frame delays, transparency and the loop are GIF89a blocks.
  EGifSetGifVersion(gif_, true);
  pendingRgb_.assign(64000, 0);
  pendingIndices_.assign(64000, 0);
  canvasRgb_.assign(64000, 0);
  return true;
}

// giflib's writes go into a buffer that is sent after each picture, so that a
// full disk is known at once, with the system's own reason; and so that a
// picture can be coded more than one way and the shortest kept.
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
  const std::array<std::uint32_t, 256> colours = ColourTable<std::uint32_t>(levels, Packed);
  bool same = pending_;
  for (int i = 0; same && i < 64000; ++i) same = colours[pixels[i]] == pendingRgb_[i];
  // A GIF delay holds at most 655.35 seconds: a longer still picture is repeated.
  if (same && Centiseconds(refreshes_ - 1) - writtenCentiseconds_ < 60000) return true;
  if (pending_ && !Flush(refreshes_ - 1)) return Failed(error);
  for (int i = 0; i < 64000; ++i) pendingRgb_[i] = colours[pixels[i]];
  std::memcpy(pendingIndices_.data(), pixels, 64000);
  pendingColours_ = colours;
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
  pending_ = false;
  const bool ok = WriteImage(delay);
  return Drain() && ok;
}

// The picture as the rectangle that changed since the last one, coded each
// way that may pay and kept in the shortest: in the screen's table, which
// gathers every colour of the recording as it first appears (a palette that
// stays, or whose entries only trade places, never needs another), or in a
// table of just the colours it uses; with its unchanged pixels transparent or not.
bool GifRecorder::WriteImage(int delay) {
  const bool first = !wroteAny_;
  Rect rect = first ? Rect{0, 0, 320, 200} : Changed(pendingRgb_, canvasRgb_);
  // Nothing looks different (the same colours from other entries): one
  // pixel carries the delay.
  if (rect.width == 0) rect = {0, 0, 1, 1};
  const int area = rect.width * rect.height;

  std::array<bool, 256> usedEntry{};
  int unchanged = 0;
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    for (int x = rect.left; x < rect.left + rect.width; ++x) {
      const int i = y * 320 + x;
      usedEntry[pendingIndices_[i]] = true;
      unchanged += !first && pendingRgb_[i] == canvasRgb_[i];
    }
  }
  bool ok = true;
  if (first) {
    // 256 entries, filled in when the recording is finished.
    std::array<GifColorType, 256> table{};
    ColorMapObject* global = GifMakeMapObject(256, table.data());
    ok = global && EGifPutScreenDesc(gif_, 320, 200, 8, 0, global) == GIF_OK;
    if (global) GifFreeMapObject(global);
    static const unsigned char kLoop[3] = {1, 0, 0};  // play for ever
    ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif_) == GIF_OK;
  }
  // New colours take the screen table's next entries while there is room,
  // one kept for transparency.
  bool screenColours = true;
  for (int e = 0; e < 256 && screenColours; ++e) {
    if (!usedEntry[e]) continue;
    const std::uint32_t c = pendingColours_[e];
    if (std::find(screen_.begin(), screen_.end(), c) != screen_.end()) continue;
    if (screen_.size() >= 255) {
      screenColours = false;
    } else {
      screen_.push_back(c);
    }
  }

  const std::size_t start = buffer_.size();
  std::vector<unsigned char> best;
  // The picture's own table is worth a try where the screen's cannot serve,
  // or where the rectangle is small enough for a second coding to cost little.
  const bool tryOwn = !screenColours || area <= 32000;
  for (const bool own : {false, true}) {
    if (own ? !tryOwn : !screenColours) continue;
    for (const bool transparent : {false, true}) {
      if (transparent && (first || unchanged * 8 < area)) continue;
      buffer_.resize(start);
      if (!EncodeImage(rect, own, transparent, delay)) return false;
      if (best.empty() || buffer_.size() - start < best.size()) best.assign(buffer_.begin() + start, buffer_.end());
    }
  }
  buffer_.resize(start);
  buffer_.insert(buffer_.end(), best.begin(), best.end());
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    std::copy(pendingRgb_.begin() + y * 320 + rect.left, pendingRgb_.begin() + y * 320 + rect.left + rect.width,
              canvasRgb_.begin() + y * 320 + rect.left);
  }
  wroteAny_ = true;
  return ok;
}

bool GifRecorder::EncodeImage(const Rect& rect, bool own, bool transparent, int delay) {
  // Each palette entry's place in the table this picture uses.
  std::array<std::uint8_t, 256> place{};
  std::vector<GifColorType> table;
  std::array<std::uint32_t, 256> used{};
  std::size_t count = 0;
  int highest = 0;  // the highest entry a pixel of the picture names
  std::array<bool, 256> entry{};
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    for (int x = rect.left; x < rect.left + rect.width; ++x) {
      const int i = y * 320 + x;
      if (!transparent || pendingRgb_[i] != canvasRgb_[i]) entry[pendingIndices_[i]] = true;
    }
  }
  if (own) {
    for (int e = 0; e < 256; ++e) {
      if (entry[e]) used[count++] = pendingColours_[e];
    }
    std::sort(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(count));
    count = static_cast<std::size_t>(std::unique(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(count)) -
                                     used.begin());
    // A table holds 256 colours, one of them then the transparent one.
    if (transparent && count >= 256) return true;
    for (int e = 0; e < 256; ++e) {
      place[e] = static_cast<std::uint8_t>(
          std::lower_bound(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(count), pendingColours_[e]) -
          used.begin());
    }
    highest = static_cast<int>(count) - 1;
  } else {
    for (int e = 0; e < 256; ++e) {
      if (!entry[e]) continue;
      place[e] = static_cast<std::uint8_t>(std::find(screen_.begin(), screen_.end(), pendingColours_[e]) - screen_.begin());
      highest = std::max<int>(highest, place[e]);
    }
    count = screen_.size();
  }
  // The transparent entry comes after every colour of the table.
  const int transparentIndex = transparent ? static_cast<int>(count) : NO_TRANSPARENT_COLOR;
  if (transparent) highest = transparentIndex;
  int bits = 1;
  while ((1 << bits) <= highest) ++bits;
  if (own) {
    table.assign(static_cast<std::size_t>(1) << bits, GifColorType{0, 0, 0});
    for (std::size_t k = 0; k < count; ++k) table[k] = Unpacked(used[k]);
  }
  const int area = rect.width * rect.height;
  indices_.resize(static_cast<std::size_t>(area));
  // An unchanged pixel goes on with whichever run it can, its colour's or
  // the transparent one's, so that the runs the coder sees are long.
  for (int y = 0; y < rect.height; ++y) {
    int previous = -1;
    for (int x = 0; x < rect.width; ++x) {
      const int i = (rect.top + y) * 320 + rect.left + x;
      const int colour = place[pendingIndices_[i]];
      const bool clear = transparent && pendingRgb_[i] == canvasRgb_[i] && previous != colour;
      previous = clear ? transparentIndex : colour;
      indices_[y * rect.width + x] = static_cast<std::uint8_t>(previous);
    }
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = transparentIndex;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  ColorMapObject* map = own ? GifMakeMapObject(static_cast<int>(table.size()), table.data()) : nullptr;
  bool ok = (!own || map) && EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
  // In the screen's table the codes need only as many bits as the highest
  // entry used: giflib takes them from the screen table's depth.
  const int depth = gif_->SColorMap->BitsPerPixel;
  if (!own) gif_->SColorMap->BitsPerPixel = bits;
  // giflib forgets, without freeing it, the table of a picture before one
  // that has none of its own.
  if (!map && gif_->Image.ColorMap) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  ok = ok && EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false, map) == GIF_OK;
  gif_->SColorMap->BitsPerPixel = depth;
  if (map) GifFreeMapObject(map);
  for (int y = 0; ok && y < rect.height; ++y) {
    ok = EGifPutLine(gif_, indices_.data() + y * rect.width, rect.width) == GIF_OK;
  }
  return ok;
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
  // The screen's table, now that every colour is known, in its place after
  // the 13 bytes of the header and the screen's description.
  std::array<unsigned char, 768> table{};
  for (std::size_t k = 0; k < screen_.size(); ++k) {
    table[3 * k] = static_cast<unsigned char>(screen_[k] >> 16);
    table[3 * k + 1] = static_cast<unsigned char>(screen_[k] >> 8);
    table[3 * k + 2] = static_cast<unsigned char>(screen_[k]);
  }
  if (pwrite(fd_, table.data(), table.size(), 13) != static_cast<ssize_t>(table.size())) {
    writeErrno_ = errno ? errno : EIO;
    return Failed(error);
  }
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
