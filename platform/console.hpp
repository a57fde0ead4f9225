// The text console: lines written after the return to text mode. They go to
// standard output, coloured when it is a terminal and NO_COLOR is unset.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// One of the 16 text colours (3 is cyan).
void TextColor(std::uint8_t colour);

// Writes `text` and a line end.
void WriteLine(std::string_view text = {});

}  // namespace platform
