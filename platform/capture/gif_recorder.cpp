#include "platform/capture/gif_recorder.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/capture/changed_rect.hpp"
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

// The bits that name entries up to `highest`, at least 1.
int CodeBits(int highest) {
  int bits = 1;
  while ((1 << bits) <= highest) ++bits;
  return bits;
}

void Put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutColours(std::vector<std::uint8_t>& out, const std::uint32_t* colours, std::size_t count, std::size_t entries) {
  for (std::size_t k = 0; k < entries; ++k) {
    const std::uint32_t c = k < count ? colours[k] : 0;
    out.insert(out.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  }
}

}  // namespace

bool GifRecorder::Start(std::string&) {
  pendingRgb_.assign(kScreenPixels, 0);
  pendingIndices_.assign(kScreenPixels, 0);
  canvasRgb_.assign(kScreenPixels, 0);
  return true;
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
  WriteImage(delay);
  const bool sent = Write(buffer_.data(), buffer_.size(), why);
  buffer_.clear();
  return sent;
}

// The picture as the rectangle that changed since the last one, in the
// screen's table where it has room for every colour the rectangle shows, and
// in a table of those colours alone where not.
void GifRecorder::WriteImage(int delay) {
  const bool first = !wroteAny_;
  Rect rect = first ? Rect{0, 0, kScreenWidth, kScreenHeight} : ChangedRect(pendingRgb_.data(), canvasRgb_.data());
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
  std::vector<std::uint32_t> own;
  if (!screen) {
    // No room: the colours it brought stay out of the screen's table.
    screen_.resize(had);
    for (int e = 0; e < 256; ++e) {
      if (used[e]) own.push_back(pendingColours_[e]);
    }
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (int e = 0; e < 256; ++e) {
      if (used[e]) place[e] = static_cast<std::uint8_t>(std::lower_bound(own.begin(), own.end(), pendingColours_[e]) - own.begin());
    }
    highest = static_cast<int>(own.size()) - 1;
  } else {
    screenHighest_ = std::max(screenHighest_, highest);
  }
  const int bits = CodeBits(highest);
  if (first) {
    // The header, the screen's description with a table of 256 entries for
    // now (written when the recording is finished), and the loop.
    const char* kHeader = "GIF89a";
    buffer_.assign(kHeader, kHeader + 6);
    Put16(buffer_, kScreenWidth);
    Put16(buffer_, kScreenHeight);
    buffer_.insert(buffer_.end(), {0xF7, 0, 0});  // 256 entries of 8 bits; background 0; square pixels
    buffer_.resize(buffer_.size() + 768, 0);
    static const char kLoop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";  // played for ever
    buffer_.insert(buffer_.end(), kLoop, kLoop + sizeof kLoop - 1);
  }
  // Its delay, nothing disposed, no transparent entry; then where it goes.
  buffer_.insert(buffer_.end(), {0x21, 0xF9, 4, 1 << 2});
  Put16(buffer_, delay);
  buffer_.insert(buffer_.end(), {0, 0, 0x2C});
  for (const int v : {rect.left, rect.top, rect.width, rect.height}) Put16(buffer_, v);
  buffer_.push_back(static_cast<std::uint8_t>(screen ? 0 : 0x80 | (bits - 1)));
  if (!screen) PutColours(buffer_, own.data(), own.size(), std::size_t{1} << bits);
  indices_.resize(static_cast<std::size_t>(rect.width) * rect.height);
  std::uint8_t* to = indices_.data();
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const int at = y * kScreenWidth + rect.left;
    for (int x = 0; x < rect.width; ++x) *to++ = place[pendingIndices_[at + x]];
  }
  // In the screen's table the codes need only as many bits as the highest entry named.
  lzw_.Code(indices_.data(), indices_.size(), bits, buffer_);
  // A player now shows the picture: outside the rectangle it looked so already.
  std::swap(pendingRgb_, canvasRgb_);
  wroteAny_ = true;
}

bool GifRecorder::End(std::string& why) {
  if (!wroteAny_) {
    why = "nothing was shown to record";
    return false;
  }
  const std::uint8_t trailer = 0x3B;
  return Write(&trailer, 1, why) && WriteScreenTable(why);
}

// The screen's table, now that every colour is known, in its place after
// the 13 bytes of the header and the screen's description: only as large as
// the entries the pictures name, with the pictures moved up behind it.
bool GifRecorder::WriteScreenTable(std::string& why) {
  const int bits = CodeBits(screenHighest_);
  std::vector<std::uint8_t> table;
  PutColours(table, screen_.data(), screen_.size(), std::size_t{1} << bits);
  // The screen description's flags: a global table of 2^bits entries, 8 bits of colour resolution.
  const unsigned char flags = static_cast<unsigned char>(0x80 | 7 << 4 | (bits - 1));
  const int fd = File().Descriptor();
  errno = EIO;
  if (pwrite(fd, &flags, 1, 10) != 1 || pwrite(fd, table.data(), table.size(), 13) != static_cast<ssize_t>(table.size())) {
    why = std::strerror(errno);
    return false;
  }
  // A table of 256 entries is already in its place: nothing moves.
  return table.size() == 768 || MoveTail(13 + 768, 13 + static_cast<off_t>(table.size()), why);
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
  buffer_.clear();
  refreshes_ = writtenCentiseconds_ = 0;
  pending_ = wroteAny_ = false;
  screen_.clear();
  screenHighest_ = 1;
}

}  // namespace platform
