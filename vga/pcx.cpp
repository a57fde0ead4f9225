#include "vga/pcx.hpp"

#include <cstring>

#include "platform/dos.hpp"

namespace {

constexpr std::size_t kWorkBufferBytes = 64000;

// Codes past the end of what was read count as zero bytes: data that ends
// early leaves the rest of the picture and the palette at colour 0, and
// nothing is read outside the data.
class Codes {
 public:
  explicit Codes(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint8_t Next() { return next_ < data_.size() ? data_[next_++] : (++next_, 0); }

  // Copies the single pixels that come next, up to `most` of them, straight
  // into `out`; returns how many. Eight codes at a time are tested at once:
  // a code is a run where its two top bits are both set.
  int CopySingles(std::uint8_t* out, int most) {
    int copied = 0;
    while (copied + 8 <= most && next_ + 8 <= data_.size()) {
      std::uint64_t eight;
      std::memcpy(&eight, data_.data() + next_, 8);
      if (eight & (eight << 1) & 0x8080808080808080ull) break;
      std::memcpy(out + copied, &eight, 8);
      copied += 8;
      next_ += 8;
    }
    while (copied < most && next_ < data_.size() && (data_[next_] & 0xC0) != 0xC0) out[copied++] = data_[next_++];
    return copied;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t next_ = 0;
};

}  // namespace

void DecodePcx(std::span<const std::uint8_t> data, Palette palette, Surface picture) {
  Codes codes(data);
  for (int r = 0; r < 200; ++r) {
    std::uint8_t* row = picture.data() + r * 320;
    int c = 0;
    while (c < 320) {
      c += codes.CopySingles(row + c, 320 - c);
      if (c == 320) break;
      const std::uint8_t code = codes.Next();
      if ((code & 0xC0) == 0xC0) {
        const int n = code & 0x3F;
        const std::uint8_t value = codes.Next();
        // A run is not split at the row's end: what lies past column 319 is dropped.
        const int kept = n < 320 - c ? n : 320 - c;
        std::memset(row + c, value, static_cast<std::size_t>(kept));
        c += n;
      } else {
        row[c] = code;
        c += 1;
      }
    }
  }
  codes.Next();  // the palette marker, whatever it holds
  for (std::size_t i = 0; i < kPaletteBytes; ++i) palette[i] = codes.Next() >> 2;
}

void LoadPcx(std::string_view fileName, Palette palette, Surface picture) {
  std::uint8_t* work = platform::GetMem(kWorkBufferBytes);
  platform::File file;
  platform::OpenForReading(file, fileName);
  platform::BlockRead(file, work, kPcxHeaderBytes);
  // The work buffer holds 64000 bytes; of a longer file only that much is read.
  const std::size_t size = platform::FileSize(file);
  std::size_t rest = size > kPcxHeaderBytes ? size - kPcxHeaderBytes : 0;
  if (rest > kWorkBufferBytes) rest = kWorkBufferBytes;
  if (size == 0) {
    // A pipe tells no size: what it brings, up to the buffer's end.
    platform::BlockRead(file, work, kWorkBufferBytes, rest);
  } else {
    platform::BlockRead(file, work, rest);
  }
  platform::Close(file);
  DecodePcx(std::span<const std::uint8_t>(work, rest), palette, picture);
  platform::FreeMem(work, kWorkBufferBytes);
}
