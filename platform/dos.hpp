// The DOS services the programs use: the heap, files, and the run-time error
// exit that ends a program when one of them fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int kErrorReadPastEnd = 100;  // a read delivered too few bytes

// Ends the program at once: one line on standard error with the error number
// and what failed, then that number as the exit code.
[[noreturn]] void RunError(int code, std::string_view what);

// A block of `bytes` from the emulated heap (MODE13_HEAP caps its size), or
// run-time error 203.
std::uint8_t* GetMem(std::size_t bytes);
// Gives back a block of GetMem with the size it was asked for; anything else
// is run-time error 204.
void FreeMem(std::uint8_t* block, std::size_t bytes);

// Untyped files, read by blocks. Each failure is a run-time error carrying the
// operating system's error number; a short read is error 100. A block read
// goes on until the count is met or the file ends, so a pipe's pieces add up.
struct File {
  int handle = -1;
  char name[256] = {};
};
void OpenForReading(File& file, std::string_view name);
// 0 where the size is not known beforehand (a pipe, a device).
std::size_t FileSize(File& file);
void BlockRead(File& file, std::uint8_t* buffer, std::size_t bytes);
// As BlockRead, but a file that ends first is no error: `result` says how
// many bytes came.
void BlockRead(File& file, std::uint8_t* buffer, std::size_t bytes, std::size_t& result);
void Close(File& file);
// Up to `bytes` of what comes next; 0 at the end of the file.
std::size_t ReadSome(File& file, std::uint8_t* buffer, std::size_t bytes);

}  // namespace platform
