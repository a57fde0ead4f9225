#include "platform/capture/gif_recorder.hpp"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/hardware/crt_timing.hpp"
#include "platform/hardware/screen.hpp"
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

// The bits that name entries up to `highest`, at least 1.
int CodeBits(int highest) {
  int bits = 1;
  while ((1 << bits) <= highest) ++bits;
  return bits;
}

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The rectangle of pixels whose colour differs, or an empty one.
Rect Changed(const std::vector<std::uint32_t>& now, const std::vector<std::uint32_t>& before) {
  int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint32_t* a = now.data() + y * kScreenWidth;
    const std::uint32_t* b = before.data() + y * kScreenWidth;
    if (std::memcmp(a, b, kScreenWidth * sizeof *a) == 0) continue;
    int x = 0;
    while (a[x] == b[x]) ++x;
    int last = kScreenWidth - 1;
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

bool GifRecorder::Start(std::string& why) {
  int code = 0;
  gif_ = EGifOpen(this, ToBuffer, &code);
  if (!gif_) {
    why = GifErrorString(code);
    return false;
  }
  // Its frame delays and the loop are GIF89a blocks.
  EGifSetGifVersion(gif_, true);
  pendingRgb_.assign(kScreenPixels, 0);
  pendingIndices_.assign(kScreenPixels, 0);
  canvasRgb_.assign(kScreenPixels, 0);
  return true;
}

// giflib's writes go into a buffer that is sent after each picture, so that a
// full disk is known at once, with the system's own reason.
int GifRecorder::ToBuffer(GifFileType* gif, const unsigned char* data, int size) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  self->buffer_.insert(self->buffer_.end(), data, data + size);
  return size;
}

bool GifRecorder::Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) {
  ++refreshes_;
  if (refreshes_ % 2 == 0) return true;  // every second refresh, 35 a second
  const std::array<std::uint32_t, 256> colours = ColourTable<std::uint32_t>(levels, Packed);
  bool same = pending_;
  for (int i = 0; same && i < kScreenPixels; ++i) same = colours[pixels[i]] == pendingRgb_[i];
  if (same && Centiseconds(refreshes_ - 1) - writtenCentiseconds_ < kLongestDelay) return true;
  if (pending_ && !Flush(refreshes_ - 1, why)) return false;
  for (int i = 0; i < kScreenPixels; ++i) pendingRgb_[i] = colours[pixels[i]];
  std::memcpy(pendingIndices_.data(), pixels, kScreenPixels);
  pendingColours_ = colours;
  pending_ = true;
  return true;
}

bool GifRecorder::WritePending(std::string& why) { return !pending_ || Flush(refreshes_, why); }

// Writes the pending picture, shown until refresh `end` begins (counting the
// first recorded refresh as 0).
bool GifRecorder::Flush(std::int64_t end, std::string& why) {
  // Browsers play a delay under 2 hundredths as 10: never write one.
  const int delay = static_cast<int>(std::max<std::int64_t>(2, Centiseconds(end) - writtenCentiseconds_));
  writtenCentiseconds_ += delay;
  pending_ = false;
  if (!WriteImage(delay)) {
    why = "the GIF could not be made";
    return false;
  }
  const bool sent = Write(buffer_.data(), buffer_.size(), why);
  buffer_.clear();
  return sent;
}

// The picture as the rectangle that changed since the last one, in the
// screen's table where it has room for every colour the rectangle shows, and
// in a table of those colours alone where not.
bool GifRecorder::WriteImage(int delay) {
  const bool first = !wroteAny_;
  Rect rect = first ? Rect{0, 0, kScreenWidth, kScreenHeight} : Changed(pendingRgb_, canvasRgb_);
  // Nothing looks different (the same colours from other entries): one
  // pixel carries the delay.
  if (rect.width == 0) rect = {0, 0, 1, 1};
  std::array<bool, 256> used{};
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    for (int x = rect.left; x < rect.left + rect.width; ++x) used[pendingIndices_[y * kScreenWidth + x]] = true;
  }
  // Each used entry's place in the table the picture is coded in.
  std::array<std::uint8_t, 256> place{};
  int highest = 0;
  const std::size_t had = screen_.size();
  bool screen = true;
  for (int e = 0; e < 256 && screen; ++e) {
    if (!used[e]) continue;
    const std::uint32_t c = pendingColours_[e];
    auto at = std::find(screen_.begin(), screen_.end(), c);
    if (at == screen_.end() && screen_.size() < 256) at = screen_.insert(screen_.end(), c);
    screen = at != screen_.end();
    place[e] = static_cast<std::uint8_t>(at - screen_.begin());
    highest = std::max<int>(highest, place[e]);
  }
  ColorMapObject* map = nullptr;
  if (!screen) {
    // No room: the colours it brought stay out of the screen's table.
    screen_.resize(had);
    std::vector<std::uint32_t> own;
    for (int e = 0; e < 256; ++e) {
      if (used[e]) own.push_back(pendingColours_[e]);
    }
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (int e = 0; e < 256; ++e) {
      if (used[e]) place[e] = static_cast<std::uint8_t>(std::lower_bound(own.begin(), own.end(), pendingColours_[e]) - own.begin());
    }
    highest = static_cast<int>(own.size()) - 1;
    std::vector<GifColorType> table(std::size_t{1} << CodeBits(highest), GifColorType{0, 0, 0});
    std::transform(own.begin(), own.end(), table.begin(), Unpacked);
    map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
    if (!map) return false;
  } else {
    screenHighest_ = std::max(screenHighest_, highest);
  }
  if (first && !PutScreen()) {
    GifFreeMapObject(map);
    return false;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
  // In the screen's table the codes need only as many bits as the highest
  // entry named: giflib takes them from the screen table's depth.
  const int depth = gif_->SColorMap->BitsPerPixel;
  if (screen) gif_->SColorMap->BitsPerPixel = CodeBits(highest);
  // giflib forgets, without freeing it, the table of a picture before one
  // that has none of its own.
  if (!map && gif_->Image.ColorMap) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  ok = ok && EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false, map) == GIF_OK;
  gif_->SColorMap->BitsPerPixel = depth;
  GifFreeMapObject(map);
  indices_.resize(static_cast<std::size_t>(rect.width));
  for (int y = rect.top; ok && y < rect.top + rect.height; ++y) {
    const std::uint8_t* in = &pendingIndices_[y * kScreenWidth + rect.left];
    for (int x = 0; x < rect.width; ++x) indices_[x] = place[in[x]];
    ok = EGifPutLine(gif_, indices_.data(), rect.width) == GIF_OK;
    std::copy_n(&pendingRgb_[y * kScreenWidth + rect.left], rect.width, &canvasRgb_[y * kScreenWidth + rect.left]);
  }
  wroteAny_ = true;
  return ok;
}

// The recording's start: the screen's description, with 256 entries for now
// (the table is written when the recording is finished), and the loop.
bool GifRecorder::PutScreen() {
  std::array<GifColorType, 256> table{};
  ColorMapObject* global = GifMakeMapObject(256, table.data());
  bool ok = global && EGifPutScreenDesc(gif_, kScreenWidth, kScreenHeight, 8, 0, global) == GIF_OK;
  GifFreeMapObject(global);
  static const unsigned char kLoop[3] = {1, 0, 0};  // play for ever
  return ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif_) == GIF_OK;
}

bool GifRecorder::End(std::string& why) {
  if (!wroteAny_) {
    why = "nothing was shown to record";
    return false;
  }
  int code = 0;
  const bool closed = EGifCloseFile(gif_, &code) == GIF_OK;
  gif_ = nullptr;
  if (!closed) {
    why = GifErrorString(code);
    return false;
  }
  const bool sent = Write(buffer_.data(), buffer_.size(), why);
  buffer_.clear();
  return sent && WriteScreenTable(why);
}

// The screen's table, now that every colour is known, in its place after
// the 13 bytes of the header and the screen's description: only as large as
// the entries the pictures name, with the pictures moved up behind it.
bool GifRecorder::WriteScreenTable(std::string& why) {
  const int bits = CodeBits(screenHighest_);
  const std::size_t entries = std::size_t{1} << bits;
  std::vector<unsigned char> table(3 * entries, 0);
  for (std::size_t k = 0; k < screen_.size() && k < entries; ++k) {
    table[3 * k] = static_cast<unsigned char>(screen_[k] >> 16);
    table[3 * k + 1] = static_cast<unsigned char>(screen_[k] >> 8);
    table[3 * k + 2] = static_cast<unsigned char>(screen_[k]);
  }
  // The screen description's flags: a global table of 2^bits entries, 8 bits of colour resolution.
  const unsigned char flags = static_cast<unsigned char>(0x80 | 7 << 4 | (bits - 1));
  const int fd = File().Descriptor();
  errno = EIO;
  if (pwrite(fd, &flags, 1, 10) != 1 || pwrite(fd, table.data(), table.size(), 13) != static_cast<ssize_t>(table.size())) {
    why = std::strerror(errno);
    return false;
  }
  return MoveTail(13 + 768, 13 + static_cast<off_t>(table.size()), why);
}

// Moves everything from `from` to the file's end down to `to`, and ends the
// file there. Moving towards the start, piece by piece, never overwrites
// what is still to move.
bool GifRecorder::MoveTail(off_t from, off_t to, std::string& why) {
  const int fd = File().Descriptor();
  std::vector<unsigned char> piece(1 << 20);
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fd, piece.data(), piece.size(), from + at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      if (ftruncate(fd, to + at) != 0) break;
      return true;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(fd, piece.data() + done, static_cast<std::size_t>(n - done), to + at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        why = std::strerror(w < 0 ? errno : EIO);
        return false;
      }
      done += w;
    }
    at += n;
  }
  why = std::strerror(errno);
  return false;
}

void GifRecorder::Stop() {
  if (gif_) {
    int code = 0;
    // What giflib still writes goes nowhere.
    EGifCloseFile(gif_, &code);
    gif_ = nullptr;
  }
  buffer_.clear();
  refreshes_ = writtenCentiseconds_ = 0;
  pending_ = wroteAny_ = false;
  screen_.clear();
  screenHighest_ = 1;
}

}  // namespace platform
