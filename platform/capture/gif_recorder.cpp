#include "platform/capture/gif_recorder.hpp"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/capture/gif_code_count.hpp"
#include "platform/hardware/crt_timing.hpp"
#include "platform/picture/colour.hpp"

namespace platform {
namespace {

// Where the recording stands after `refreshes` refreshes, in hundredths.
std::int64_t Centiseconds(std::int64_t refreshes) {
  return std::llround(static_cast<double>(refreshes) * kDotsPerFrame * 100 / kDotsPerSecond);
}

std::uint32_t Packed(Rgb c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }

// The bits a picture's codes start from, to name entries up to `highest`
// (the coder's own floor of 2 aside).
int CodeBits(int highest) {
  int bits = 1;
  while ((1 << bits) <= highest) ++bits;
  return bits;
}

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

// The picture as the rectangle that changed since the last one, in the
// shortest of the codings that may pay, weighed by counting their codes and
// handed to giflib once: in the screen's table, which gathers every colour of
// the recording as it first appears (a palette that stays, or whose entries
// only trade places, never needs another), or in a table of just the colours
// it uses; with its unchanged pixels free to go transparent or not.
bool GifRecorder::WriteImage(int delay) {
  const bool first = !wroteAny_;
  Rect rect = first ? Rect{0, 0, 320, 200} : Changed(pendingRgb_, canvasRgb_);
  // Nothing looks different (the same colours from other entries): one
  // pixel carries the delay.
  if (rect.width == 0) rect = {0, 0, 1, 1};
  const int area = rect.width * rect.height;

  // The palette entries the rectangle's pixels name, and those its changed pixels name.
  std::array<bool, 256> usedEntry{}, changedEntry{};
  int unchanged = 0;
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    for (int x = rect.left; x < rect.left + rect.width; ++x) {
      const int i = y * 320 + x;
      usedEntry[pendingIndices_[i]] = true;
      if (!first && pendingRgb_[i] == canvasRgb_[i]) {
        ++unchanged;
      } else {
        changedEntry[pendingIndices_[i]] = true;
      }
    }
  }
  bool ok = !first || PutScreen();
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

  // The ways worth weighing. A large rectangle (a picture whose palette
  // cycles, or whose points are everywhere) is coded one way, without
  // transparency, which there measures shortest, so that a picture costs
  // one coding and no weighing.
  const bool large = area > 32000;
  const bool clearing = !large && !first && unchanged > 0;
  const int tables = screenColours + (!screenColours || !large);
  const bool weigh = tables * (clearing ? 4 : 1) > 1;
  Coding& best = best_;
  best.indices.clear();
  const auto weighUp = [&](Clear clear) {
    Code(rect, table_, clear, weigh, trial_);
    if (best.indices.empty() || trial_.bytes < best.bytes) std::swap(best, trial_);
  };
  for (const bool own : {false, true}) {
    if (own ? screenColours && large : !screenColours) continue;
    if (MakeTable(own, false, usedEntry, table_)) weighUp(Clear::kNone);
    if (clearing && MakeTable(own, true, changedEntry, table_)) {
      for (const Clear clear :
           {Clear::kAll, Clear::kRuns, Clear::kMatches, Clear::kMixedStretches, Clear::kEndedStretches}) {
        weighUp(clear);
      }
    }
  }
  const std::size_t before = buffer_.size();
  ok = ok && !best.indices.empty() && Put(rect, best, delay);
  if (!best.table.own) {
    screenHighest_ = std::max(screenHighest_, best.table.highest);
    ScreenUse use;
    for (int e = 0; e < 256; ++e) {
      if (usedEntry[e] && (changedEntry[e] || first)) use.required.set(best.table.place[e]);
    }
    for (const std::uint8_t v : best.indices) use.named[v] = true;
    if (best.table.transparentIndex != NO_TRANSPARENT_COLOR) use.named[best.table.transparentIndex] = false;
    use.transparent = best.table.transparentIndex != NO_TRANSPARENT_COLOR;
    use.bits = best.table.bits;
    use.bytes = buffer_.size() - before;
    screenUses_.push_back(use);
  }
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    std::copy(pendingRgb_.begin() + y * 320 + rect.left, pendingRgb_.begin() + y * 320 + rect.left + rect.width,
              canvasRgb_.begin() + y * 320 + rect.left);
  }
  wroteAny_ = true;
  return ok;
}

// The recording's start: the screen's description, with 256 entries for now
// (the table is written when the recording is finished), and the loop.
bool GifRecorder::PutScreen() {
  std::array<GifColorType, 256> table{};
  ColorMapObject* global = GifMakeMapObject(256, table.data());
  bool ok = global && EGifPutScreenDesc(gif_, 320, 200, 8, 0, global) == GIF_OK;
  if (global) GifFreeMapObject(global);
  static const unsigned char kLoop[3] = {1, 0, 0};  // play for ever
  return ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif_) == GIF_OK;
}

bool GifRecorder::MakeTable(bool own, bool transparent, const std::array<bool, 256>& named, Table& table) const {
  table.own = own;
  std::array<std::uint8_t, 256>& place = table.place;
  std::array<std::uint32_t, 256> used{};
  std::size_t count = 0;
  int highest = 0;  // the highest entry a named palette entry takes
  if (own) {
    for (int e = 0; e < 256; ++e) {
      if (named[e]) used[count++] = pendingColours_[e];
    }
    std::sort(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(count));
    count = static_cast<std::size_t>(std::unique(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(count)) -
                                     used.begin());
    // A table holds 256 colours, one of them then the transparent one.
    if (transparent && count >= 256) return false;
    for (int e = 0; e < 256; ++e) {
      const auto at = std::lower_bound(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(count), pendingColours_[e]);
      place[e] = static_cast<std::uint8_t>(at - used.begin());
      table.holds[e] = at != used.begin() + static_cast<std::ptrdiff_t>(count) && *at == pendingColours_[e];
    }
    highest = static_cast<int>(count) - 1;
  } else {
    std::array<bool, 256> taken{};
    for (int e = 0; e < 256; ++e) {
      place[e] = static_cast<std::uint8_t>(std::find(screen_.begin(), screen_.end(), pendingColours_[e]) - screen_.begin());
      if (!named[e]) continue;
      highest = std::max<int>(highest, place[e]);
      taken[place[e]] = true;
    }
    count = screen_.size();
    // An entry that no changed pixel names can be the transparent one, so
    // that the codes need no more bits: every pixel of its colour is
    // unchanged, and shows through as itself.
    for (int k = 0; transparent && k < (1 << CodeBits(highest)) && k < static_cast<int>(count); ++k) {
      if (!taken[k]) {
        count = static_cast<std::size_t>(k);
        break;
      }
    }
  }
  // Otherwise the transparent entry comes after every colour of the table.
  table.transparentIndex = transparent ? static_cast<int>(count) : NO_TRANSPARENT_COLOR;
  if (transparent) highest = std::max(highest, table.transparentIndex);
  table.highest = highest;
  table.bits = CodeBits(highest);
  table.colours.clear();
  if (own) {
    table.colours.assign(std::size_t{1} << table.bits, 0);
    std::copy_n(used.begin(), count, table.colours.begin());
  } else {
    // The screen's table holds what it has within the codes' bits (giflib
    // masks an entry past them to one that is): an unchanged pixel's colour
    // further down is not held.
    const std::size_t within = std::min(screen_.size(), std::size_t{1} << table.bits);
    for (int e = 0; e < 256; ++e) table.holds[e] = place[e] < within;
  }
  return true;
}

// The picture's indices in `table`, into `coding`, counted where it is weighed.
void GifRecorder::Code(const Rect& rect, const Table& table, Clear clear, bool weigh, Coding& coding) {
  coding.table = table;
  const std::array<std::uint8_t, 256>& place = table.place;
  coding.indices.resize(static_cast<std::size_t>(rect.width * rect.height));
  std::uint8_t* out = coding.indices.data();
  if (clear == Clear::kNone && !weigh) {
    for (int y = 0; y < rect.height; ++y) {
      const std::uint8_t* in = &pendingIndices_[(rect.top + y) * 320 + rect.left];
      for (int x = 0; x < rect.width; ++x) *out++ = place[in[x]];
    }
    coding.bytes = 0;
    return;
  }
  GifCodeCount codes(table.bits);
  const auto transparentIndex = static_cast<std::uint8_t>(table.transparentIndex);
  if (clear == Clear::kMixedStretches || clear == Clear::kEndedStretches) {
    // A stretch of unchanged pixels, in the coder's order, keeps its colour
    // while it has only one, which then runs on with whatever is next to it
    // of that colour; once a second colour comes, the whole stretch goes
    // transparent, one run where it would have been two. A one-colour
    // stretch can go too, where the next pixel is changed.
    const bool ended = clear == Clear::kEndedStretches;
    std::uint8_t* begin = out;
    int colours = 0;  // in the stretch so far: 0 (none), 1, or 2 for more
    for (int y = 0; y < rect.height; ++y) {
      const int row = (rect.top + y) * 320 + rect.left;
      for (int x = 0; x < rect.width; ++x, ++out) {
        const std::uint8_t entry = pendingIndices_[row + x];
        const std::uint8_t colour = table.holds[entry] ? place[entry] : transparentIndex;
        if (pendingRgb_[row + x] != canvasRgb_[row + x]) {
          if (ended && colours == 1) std::fill(begin, out, transparentIndex);
          colours = 0;
        } else if (colours == 0) {
          begin = out;
          colours = 1;
        } else if (colours == 1 && colour != out[-1]) {
          std::fill(begin, out, transparentIndex);
          colours = 2;
        }
        *out = colours > 1 ? transparentIndex : colour;
      }
    }
    for (const std::uint8_t v : coding.indices) codes.Add(v);
    coding.bytes = codes.Bytes() + 3 * table.colours.size();
    return;
  }
  // An unchanged pixel may be its colour or the transparent entry: it takes
  // whichever lengthens the string the coder is matching, and where neither
  // does, goes on with the run before it, so that the runs stay long.
  std::uint8_t previous = 0;
  for (int y = 0; y < rect.height; ++y) {
    const int row = (rect.top + y) * 320 + rect.left;
    for (int x = 0; x < rect.width; ++x) {
      const std::uint8_t entry = pendingIndices_[row + x];
      // An unchanged pixel whose colour the table lacks can only be transparent.
      const std::uint8_t colour = table.holds[entry] || clear == Clear::kNone ? place[entry] : transparentIndex;
      std::uint8_t v = colour;
      if (clear != Clear::kNone && pendingRgb_[row + x] == canvasRgb_[row + x]) {
        const std::uint8_t rather = previous == colour ? colour : transparentIndex;
        const std::uint8_t other = rather == colour ? transparentIndex : colour;
        if (clear == Clear::kAll) {
          v = transparentIndex;
        } else {
          v = clear == Clear::kRuns || codes.Continues(rather) || !codes.Continues(other) ? rather : other;
        }
      }
      codes.Add(v);
      *out++ = previous = v;
    }
  }
  coding.bytes = codes.Bytes() + 3 * table.colours.size();
}

bool GifRecorder::Put(const Rect& rect, const Coding& coding, int delay) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = coding.table.transparentIndex;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  std::vector<GifColorType> table(coding.table.colours.size());
  std::transform(coding.table.colours.begin(), coding.table.colours.end(), table.begin(), Unpacked);
  ColorMapObject* map = coding.table.own ? GifMakeMapObject(static_cast<int>(table.size()), table.data()) : nullptr;
  bool ok = (!coding.table.own || map) && EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
  // In the screen's table the codes need only as many bits as the highest
  // entry used: giflib takes them from the screen table's depth.
  const int depth = gif_->SColorMap->BitsPerPixel;
  if (!coding.table.own) gif_->SColorMap->BitsPerPixel = coding.table.bits;
  // giflib forgets, without freeing it, the table of a picture before one
  // that has none of its own.
  if (!map && gif_->Image.ColorMap) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  ok = ok && EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false, map) == GIF_OK;
  gif_->SColorMap->BitsPerPixel = depth;
  if (map) GifFreeMapObject(map);
  // giflib takes the lines as writable.
  auto* indices = const_cast<GifPixelType*>(coding.indices.data());
  for (int y = 0; ok && y < rect.height; ++y) ok = EGifPutLine(gif_, indices + y * rect.width, rect.width) == GIF_OK;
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
  if (!Reorder() || !WriteScreenTable()) return Failed(error);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    writeErrno_ = errno;
    return Failed(error);
  }
  return file_.Commit(error);
}

namespace {

// An order for the screen's table that lets as many pictures as it can name
// only its first entries, so that their codes need fewer bits: each entry's
// weight is the number of pictures whose changed pixels need it; the lightest
// entry goes last, and the pictures that need it, which will need that far
// down the table anyway, stop weighing on the others. Returns each entry's new
// place. Where weights tie, entries keep the order they had.
std::array<std::uint8_t, 256> ScreenOrder(const std::vector<std::bitset<256>>& required, int entries) {
  std::array<int, 256> weight{};
  for (const std::bitset<256>& r : required) {
    for (int e = 0; e < entries; ++e) weight[e] += r[e];
  }
  std::vector<bool> weighing(required.size(), true);
  std::vector<int> order(static_cast<std::size_t>(entries));
  for (int e = 0; e < entries; ++e) order[e] = e;
  std::array<std::uint8_t, 256> place{};
  for (int e = 0; e < 256; ++e) place[e] = static_cast<std::uint8_t>(e);
  for (int left = entries; left > 0; --left) {
    std::stable_sort(order.begin(), order.begin() + left, [&weight](int a, int b) { return weight[a] > weight[b]; });
    const int last = order[static_cast<std::size_t>(left - 1)];
    place[last] = static_cast<std::uint8_t>(left - 1);
    for (std::size_t p = 0; p < required.size(); ++p) {
      if (!weighing[p] || !required[p][last]) continue;
      weighing[p] = false;
      for (int e = 0; e < entries; ++e) weight[e] -= required[p][e];
    }
  }
  return place;
}

// The bits a picture of the screen's table needs once its entries move to
// `place`, and the transparent entry it then takes: the first that none of
// its other indices name.
int MovedBits(const std::bitset<256>& named, bool transparent, const std::array<std::uint8_t, 256>& place,
              int& transparentIndex) {
  std::bitset<256> taken;
  int highest = 0;
  for (int e = 0; e < 256; ++e) {
    if (!named[e]) continue;
    taken.set(place[e]);
    highest = std::max<int>(highest, place[e]);
  }
  transparentIndex = NO_TRANSPARENT_COLOR;
  if (transparent) {
    transparentIndex = 0;
    while (taken[static_cast<std::size_t>(transparentIndex)]) ++transparentIndex;
    highest = std::max(highest, transparentIndex);
  }
  return CodeBits(highest);
}

}  // namespace

// Once every picture is known, an order of the screen's table may let some of
// them code in fewer bits. Where it looks to pay, the pictures are read back
// and coded again in that order after the recording's end, with the same
// pixels, and the shorter of the two is kept. False only where the file
// could not be put back as it was.
bool GifRecorder::Reorder() {
  std::vector<std::bitset<256>> required(screenUses_.size());
  std::transform(screenUses_.begin(), screenUses_.end(), required.begin(), [](const ScreenUse& u) { return u.required; });
  const std::array<std::uint8_t, 256> order = ScreenOrder(required, static_cast<int>(screen_.size()));
  double gain = 0;  // roughly, in bytes
  for (const ScreenUse& use : screenUses_) {
    int transparentIndex = 0;
    // Its codes, from its length as written, lose or gain a bit each (the
    // coder never takes fewer than 2).
    const int was = std::max(2, use.bits);
    const int now = std::max(2, MovedBits(use.named, use.transparent, order, transparentIndex));
    gain += static_cast<double>(use.bytes) * (was - now) / was;
  }
  if (gain <= 0) return true;
  const off_t end = lseek(fd_, 0, SEEK_END);
  if (end <= 0) return true;
  int highest = 1;
  if (Recode(order, end, highest)) {
    std::vector<std::uint32_t> moved(screen_.size());
    for (std::size_t e = 0; e < screen_.size(); ++e) moved[order[e]] = screen_[e];
    screen_ = moved;
    screenHighest_ = highest;
    return true;
  }
  // The second coding, or what of it reached the file, goes; the first stays.
  writeErrno_ = 0;
  buffer_.clear();
  return ftruncate(fd_, end) == 0 && lseek(fd_, end, SEEK_SET) == end;
}

int GifRecorder::Read(GifFileType* gif, unsigned char* data, int size) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  int got = 0;
  while (got < size && self->readAt_ < self->readEnd_) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - got, self->readEnd_ - self->readAt_));
    const ssize_t n = pread(self->fd_, data + got, want, self->readAt_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<int>(n);
    self->readAt_ += n;
  }
  return got;
}

// The recording's first `end` bytes read back and written again after them,
// each picture of the screen's table with its entries moved to `order`; then,
// if that is shorter, moved to the file's start. `highest` is the highest
// entry the pictures then name.
bool GifRecorder::Recode(const std::array<std::uint8_t, 256>& order, off_t end, int& highest) {
  readAt_ = 0;
  readEnd_ = end;
  int code = 0;
  GifFileType* in = DGifOpen(this, Read, &code);
  if (!in) return false;
  gif_ = EGifOpen(this, Write, &code);
  bool ok = gif_ != nullptr;
  if (ok) EGifSetGifVersion(gif_, true);
  ok = ok && PutScreen() && Drain();
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  Coding& coding = trial_;
  while (ok && DGifGetRecordType(in, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* block = nullptr;
      ok = DGifGetExtension(in, &function, &block) == GIF_OK;
      if (ok && function == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
        ok = DGifExtensionToGCB(4, block + 1, &control) == GIF_OK;
      }
      while (ok && block) ok = DGifGetExtensionNext(in, &block) == GIF_OK;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(in) != GIF_OK) {
      ok = false;
      break;
    }
    const GifImageDesc& desc = in->Image;
    const Rect rect{desc.Left, desc.Top, desc.Width, desc.Height};
    coding.indices.resize(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
    for (int y = 0; ok && y < rect.height; ++y) {
      ok = DGifGetLine(in, coding.indices.data() + static_cast<std::size_t>(y * rect.width), rect.width) == GIF_OK;
    }
    Table& table = coding.table;
    table.own = desc.ColorMap != nullptr;
    table.colours.clear();
    table.transparentIndex = control.TransparentColor;
    if (table.own) {
      table.bits = desc.ColorMap->BitsPerPixel;
      for (int k = 0; k < desc.ColorMap->ColorCount; ++k) {
        const GifColorType c = desc.ColorMap->Colors[k];
        table.colours.push_back(Packed({c.Red, c.Green, c.Blue}));
      }
    } else {
      const int was = control.TransparentColor;
      std::bitset<256> named;
      for (const std::uint8_t v : coding.indices) named.set(v, named[v] || v != was);
      int now = NO_TRANSPARENT_COLOR;
      table.bits = MovedBits(named, was != NO_TRANSPARENT_COLOR, order, now);
      table.transparentIndex = now;
      for (std::uint8_t& v : coding.indices) {
        v = v == was ? static_cast<std::uint8_t>(now) : order[v];
        highest = std::max<int>(highest, v);
      }
    }
    ok = ok && Put(rect, coding, control.DelayTime) && Drain();
    control = {};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
  }
  ok = ok && type == TERMINATE_RECORD_TYPE;
  DGifCloseFile(in, &code);
  if (gif_) ok = EGifCloseFile(gif_, &code) == GIF_OK && ok;
  gif_ = nullptr;
  ok = ok && Drain();
  const off_t length = lseek(fd_, 0, SEEK_END) - end;
  return ok && length > 0 && length < end && MoveTail(end, 0);
}

// The screen's table, now that every colour is known, in its place after
// the 13 bytes of the header and the screen's description: only as large as
// the entries the pictures name (transparent ones included, so that every
// index a decoder meets is in it), with the pictures moved up behind it.
bool GifRecorder::WriteScreenTable() {
  const int bits = CodeBits(screenHighest_);
  const std::size_t entries = std::size_t{1} << bits;
  std::vector<unsigned char> table(3 * entries, 0);
  for (std::size_t k = 0; k < screen_.size() && k < entries; ++k) {
    table[3 * k] = static_cast<unsigned char>(screen_[k] >> 16);
    table[3 * k + 1] = static_cast<unsigned char>(screen_[k] >> 8);
    table[3 * k + 2] = static_cast<unsigned char>(screen_[k]);
  }
  const auto fail = [this] {
    writeErrno_ = errno ? errno : EIO;
    return false;
  };
  // The screen description's flags: a global table of 2^bits entries, 8 bits of colour resolution.
  const unsigned char flags = static_cast<unsigned char>(0x80 | 7 << 4 | (bits - 1));
  errno = 0;
  if (pwrite(fd_, &flags, 1, 10) != 1 || pwrite(fd_, table.data(), table.size(), 13) != static_cast<ssize_t>(table.size())) {
    return fail();
  }
  return MoveTail(13 + 768, 13 + static_cast<off_t>(table.size()));
}

// Moves everything from `from` to the file's end down to `to`, and ends the
// file there.
bool GifRecorder::MoveTail(off_t from, off_t to) {
  const auto fail = [this] {
    writeErrno_ = errno ? errno : EIO;
    return false;
  };
  // Moving towards the start, piece by piece, never overwrites what is still to move.
  if (from == to) return true;
  std::vector<unsigned char> piece(1 << 20);
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fd_, piece.data(), piece.size(), from + at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail();
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(fd_, piece.data() + done, static_cast<std::size_t>(n - done), to + at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return fail();
      done += w;
    }
    at += n;
  }
  return ftruncate(fd_, to + at) == 0 || fail();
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
