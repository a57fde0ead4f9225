// Any path file reads as 315 entries, each line cut to 255 characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_file.hpp"
#include "programs/pathsolid/route.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t next = 0;
  platform::TextLines lines([&] { return next < size ? int{data[next++]} : -1; });
  Path path;
  ReadPath(path, [&] {
    std::string line = lines.Next();
    if (line.size() > 255) __builtin_trap();
    return line;
  });
  return 0;
}
