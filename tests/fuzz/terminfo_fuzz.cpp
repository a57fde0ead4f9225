// Any bytes read as a compiled terminfo entry give an answer without reading
// past their end (the sanitizers are the judge).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/terminal/terminfo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The display reads at most 64 KiB of an entry, into a buffer of exactly
  // the size read, as here: a read past it is caught.
  if (size > 65536) size = 65536;
  const std::vector<std::uint8_t> entry(data, data + size);
  platform::TerminfoEntryTrueColour(entry);
  return 0;
}
