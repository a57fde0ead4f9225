#include "tools/pcx_writer.hpp"

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, int value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<std::uint8_t> EncodePcx(std::span<const std::uint8_t, platform::kScreenPixels> pixels,
                                    std::span<const std::uint8_t, 768> levels) {
  std::vector<std::uint8_t> out(128, 0);
  out[0] = 10;  // ZSoft
  out[1] = 5;   // version 3.0 and later: 256-colour palette at the end
  out[2] = 1;   // run-length coding
  out[3] = 8;   // bits a pixel in each plane
  PutWord(out, 8, kScreenWidth - 1);
  PutWord(out, 10, kScreenHeight - 1);
  PutWord(out, 12, 72);  // dots per inch; nothing reads them but viewers show them
  PutWord(out, 14, 72);
  out[65] = 1;  // planes
  PutWord(out, 66, kScreenWidth);
  PutWord(out, 68, 1);  // colour, not grey
  PutWord(out, 70, kScreenWidth);
  PutWord(out, 72, kScreenHeight);

  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* row = pixels.data() + y * kScreenWidth;
    // Runs stop at the row's end: readers may decode row by row.
    for (int x = 0; x < kScreenWidth;) {
      const std::uint8_t value = row[x];
      int n = 1;
      while (x + n < kScreenWidth && n < 63 && row[x + n] == value) ++n;
      // A lone byte of 192 or more would read as a run code.
      if (n == 1 && value < 0xC0) {
        out.push_back(value);
      } else {
        out.push_back(static_cast<std::uint8_t>(0xC0 | n));
        out.push_back(value);
      }
      x += n;
    }
  }

  out.push_back(0x0C);
  // The top six bits carry the level; repeating its top bits below spreads
  // 0..63 over the full 0..255 for other readers.
  for (const std::uint8_t v : levels) out.push_back(static_cast<std::uint8_t>(v << 2 | v >> 4));
  return out;
}
