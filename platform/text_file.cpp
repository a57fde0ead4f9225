/*
 * Pulls lines out of a byte stream: Next takes bytes from Get, whose source for a TextFile is
 * NextByte, refilling a 128-byte buffer as it empties.
 */
#include "platform/text_file.hpp"

namespace platform {

namespace {
constexpr int kCtrlZ = 26;
constexpr std::size_t kLineLength = 255;
}  // namespace

int TextLines::Get() {
  if (pending_ != -2) {
    const int b = pending_;
    pending_ = -2;
    return b;
  }
  return next_();
}

std::string TextLines::Next() {
  std::string line;
  while (!ended_) {
    const int b = Get();
    if (b < 0 || b == kCtrlZ) {
      ended_ = true;
      break;
    }
    if (b == '\r') {
      const int after = Get();
      // This byte belongs to the next line; a kept -1 ends the data there.
      if (after != '\n') pending_ = after;
      break;
    }
    // Excess characters are read and dropped, or they would become the next line.
    if (line.size() < kLineLength) line += static_cast<char>(b);
  }
  return line;
}

TextFile::TextFile(std::string_view name) : lines_([this] { return NextByte(); }) { OpenForReading(file_, name); }

int TextFile::NextByte() {
  if (read_ == kMostBytes) return -1;
  ++read_;
  if (used_ == filled_) {
    filled_ = ReadSome(file_, buffer_, sizeof buffer_);
    used_ = 0;
    if (filled_ == 0) return -1;
  }
  return buffer_[used_++];
}

}  // namespace platform
