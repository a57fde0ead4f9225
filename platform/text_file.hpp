// DOS text files, read a line at a time. A line ends at a carriage return,
// and a line feed right after it is skipped; a Ctrl-Z or the end of the file
// ends the data, and every line read after that is empty; a line longer than
// 255 characters is cut to its first 255. A file is read up to its first
// MiB, which holds thousands of full lines: the data ends there as at the
// end of the file, so that a device such as /dev/zero cannot hold a run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos.hpp"

namespace platform {

// Splits a stream of bytes into lines by those rules.
class TextLines {
 public:
  using Source = std::function<int()>;  // the next byte, or -1 at the end
  explicit TextLines(Source next) : next_(std::move(next)) {}
  std::string Next();

 private:
  int Get();

  Source next_;
  int pending_ = -2;  // a byte read ahead after a carriage return; -2 for none
  bool ended_ = false;
};

// A text file open for reading. Failures are run-time errors with the
// operating system's number, as for any file.
class TextFile {
 public:
  explicit TextFile(std::string_view name);
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  std::string ReadLine() { return lines_.Next(); }
  void Close() { platform::Close(file_); }

 private:
  int NextByte();

  static constexpr std::size_t kMostBytes = std::size_t{1} << 20;

  File file_;
  std::size_t read_ = 0;  // bytes given to the lines so far
  std::uint8_t buffer_[128] = {};
  std::size_t filled_ = 0, used_ = 0;
  TextLines lines_;
};

}  // namespace platform
