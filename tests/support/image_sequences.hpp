// Reading back the images a terminal is sent, as the terminal reads them:
// kitty's graphics protocol (chunked, base64, raw or zlib-compressed) and
// sixel (colour registers in percent, bands of six rows, runs). For the tests
// of the terminal display's images and for the terminal bench, which reads
// chafa's the same way.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SentImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row; what the terminal shows
  bool ok = true;                  // read without a fault
};

// One kitty image: the keys of its first escape code, its payload joined.
struct KittyImage {
  std::map<std::string, std::string> keys;
  std::string payload;
  std::vector<std::uint8_t> bytes;  // the payload decoded, chunk by chunk; taken by `image`
  std::size_t chunks = 0;
  bool chunksWhole = true;  // each but the last of at most 4096 bytes, and a multiple of 4
  SentImage image;          // decoded (f=24 or 32, o=z or raw)
};

// Every image transmitted in `out` (a=T, a=t) and every edit of one's frame
// (a=f: its x, y, s and v keys say where), in order.
std::vector<KittyImage> ReadKitty(std::string_view out);

// One sixel image: its registers in percent and each pixel's register.
struct SixelImage {
  int row = -1, column = -1;  // 0-based, where a cursor position (CSI row;column H) just before puts it
  std::map<int, std::array<int, 3>> registers;
  std::vector<int> registerOf;  // -1 where nothing was drawn
  SentImage image;              // registers as 8-bit channels, rounded; black where nothing was drawn
};

// Every sixel image in `out`, in order.
std::vector<SixelImage> ReadSixel(std::string_view out);
