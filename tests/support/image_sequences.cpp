/*
 * Finds the escape sequences that carry images in a string of terminal output and turns each into
 * pixels of 0xRRGGBB. The kitty reader gathers an image over several chunks, then checks and
 * converts it once the last has come. The sixel reader draws as it parses, noting a register
 * number for each pixel, and looks the colours up at the end. A picture that cannot be read whole
 * stays in the result with its ok flag cleared, so a caller has to look at that flag before the
 * pixels.
 */
#include "image_sequences.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Bits collect at the low end of `bits`, and a byte leaves as soon as eight are there. "TWE="
// gives 6, 12 and 18 bits, so two bytes, "Ma", and the last 2 bits are dropped as padding.
std::vector<std::uint8_t> FromBase64(std::string_view text) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t digit = kDigits.find(c);
    if (digit == std::string_view::npos) continue;  // '=' and any break between chunks
    bits = bits << 6 | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return bytes;
}

int Key(const std::map<std::string, std::string>& keys, const std::string& name, int otherwise) {
  const auto it = keys.find(name);
  return it == keys.end() ? otherwise : std::atoi(it->second.c_str());
}

// Takes the bytes out of `k`, so it can run only once for an image, after its last chunk.
void Decode(KittyImage& k) {
  SentImage& image = k.image;
  image.width = Key(k.keys, "s", 0);
  image.height = Key(k.keys, "v", 0);
  const int format = Key(k.keys, "f", 32), channels = format == 24 ? 3 : 4;
  std::vector<std::uint8_t> bytes = std::move(k.bytes);
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height * channels;
  if (k.keys.count("o")) {
    // One byte more than the keys announce, so that data that unpacks to too much fails the size
    // check below instead of passing as a full picture.
    std::vector<std::uint8_t> raw(size + 1);
    uLongf length = raw.size();
    if (uncompress(raw.data(), &length, bytes.data(), bytes.size()) != Z_OK) length = 0;
    raw.resize(length);
    bytes.swap(raw);
  }
  if (bytes.size() != size || size == 0) {
    image.ok = false;
    return;
  }
  image.rgb.resize(size / channels);
  for (std::size_t i = 0; i < image.rgb.size(); ++i) {
    const std::uint8_t* p = &bytes[i * channels];
    // The fourth channel of a 32-bit pixel, its alpha, is left out.
    image.rgb[i] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
}

}  // namespace

// `open` says that the last image still awaits chunks. While it is set, each sequence is added to
// that image whatever its keys, since later chunks need not repeat them.
std::vector<KittyImage> ReadKitty(std::string_view out) {
  std::vector<KittyImage> images;
  bool open = false;
  for (std::size_t at = out.find("\x1b_G"); at != std::string_view::npos; at = out.find("\x1b_G", at + 1)) {
    // A sequence without its terminator runs to the end of the output.
    const std::size_t end = std::min(out.find("\x1b\\", at), out.size());
    const std::size_t semicolon = std::min(out.find(';', at), end);
    const std::string_view control = out.substr(at + 3, semicolon - at - 3);
    const std::string_view data = out.substr(std::min(semicolon + 1, end), end - std::min(semicolon + 1, end));
    std::map<std::string, std::string> keys;
    for (std::size_t k = 0; k < control.size();) {
      const std::size_t comma = std::min(control.find(',', k), control.size());
      const std::string_view pair = control.substr(k, comma - k);
      const std::size_t eq = std::min(pair.find('='), pair.size());
      keys[std::string(pair.substr(0, eq))] = std::string(pair.substr(std::min(eq + 1, pair.size())));
      k = comma + 1;
    }
    const bool more = Key(keys, "m", 0) == 1;
    if (!open) {
      const auto action = keys.find("a");
      // A transmission or a frame's edit, not a query, delete or placement of its own.
      if (action == keys.end() || (action->second != "T" && action->second != "t" && action->second != "f")) continue;
      images.emplace_back();
      images.back().keys = keys;
    }
    KittyImage& image = images.back();
    // The last chunk is exempt: it may have any length.
    if (more && (data.size() > 4096 || data.size() % 4 != 0)) image.chunksWhole = false;
    image.payload += data;
    // Each chunk on its own: an encoder may pad every one.
    const std::vector<std::uint8_t> bytes = FromBase64(data);
    image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.end());
    ++image.chunks;
    open = more;
    if (!open) Decode(image);
  }
  // The output ended before the last chunk, so this image was never decoded.
  if (open) images.back().image.ok = false;
  return images;
}

std::vector<SixelImage> ReadSixel(std::string_view out) {
  std::vector<SixelImage> images;
  for (std::size_t start = out.find("\x1bP"); start != std::string_view::npos; start = out.find("\x1bP", start + 1)) {
    std::size_t i = start + 2;
    while (i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == ';')) ++i;
    // Other device control strings are passed over.
    if (i >= out.size() || out[i] != 'q') continue;
    const std::size_t end = std::min(out.find("\x1b\\", i), out.size());
    ++i;
    SixelImage sixel;
    SentImage& image = sixel.image;
    const std::size_t move = out.rfind("\x1b[", start);
    // A position counts only if its H is the byte right before the image: "5;12" there gives row
    // 4, column 11.
    if (move != std::string_view::npos && out[start - 1] == 'H') {
      const std::string_view at = out.substr(move + 2, start - 1 - move - 2);
      const std::size_t semicolon = at.find(';');
      if (semicolon != std::string_view::npos && at.find_first_not_of("0123456789;") == std::string_view::npos) {
        sixel.row = std::atoi(std::string(at.substr(0, semicolon)).c_str()) - 1;
        sixel.column = std::atoi(std::string(at.substr(semicolon + 1)).c_str()) - 1;
      }
    }
    // Reads digits from `i` on and stops at the first other character; 0 where there are none.
    const auto number = [&] {
      int n = 0;
      while (i < end && out[i] >= '0' && out[i] <= '9') n = n * 10 + (out[i++] - '0');
      return n;
    };
    if (i < end && out[i] == '"') {
      ++i;
      // The first two numbers are the pixel's aspect ratio, which is read past.
      number();
      ++i;
      number();
      ++i;
      image.width = number();
      ++i;
      image.height = number();
    }
    if (image.width <= 0 || image.height <= 0) {
      image.ok = false;  // only images that say their size
      images.push_back(sixel);
      continue;
    }
    sixel.registerOf.assign(static_cast<std::size_t>(image.width) * image.height, -1);
    int colour = 0, x = 0, band = 0;
    while (i < end) {
      const char c = out[i];
      if (c == '#') {
        ++i;
        colour = number();
        if (i < end && out[i] == ';') {
          ++i;
          if (number() != 2) image.ok = false;  // RGB, not HLS
          std::array<int, 3> rgb{};
          for (int& v : rgb) {
            ++i;
            v = number();
          }
          sixel.registers[colour] = rgb;
        }
      } else if (c == '$') {
        // Back to the left edge of the same band, where another colour can be laid over it.
        x = 0, ++i;
      } else if (c == '-') {
        x = 0, ++band, ++i;
      } else if (c == '!' || (c >= '?' && c <= '~')) {
        int count = 1;
        if (c == '!') {
          ++i;
          count = number();
        }
        // Six pixels in one character, counted from '?': '~' is 63, all six set, and '@' is 1, the
        // top one alone.
        const int bits = i < end ? out[i++] - '?' : -1;
        if (bits < 0 || bits > 63) {
          image.ok = false;
          continue;
        }
        for (int k = 0; k < count; ++k, ++x) {
          for (int r = 0; r < 6; ++r) {
            // A clear bit leaves what an earlier colour drew there.
            if (!(bits >> r & 1)) continue;
            const int y = 6 * band + r;
            if (x >= image.width || y >= image.height) continue;  // cut off at the raster's size
            sixel.registerOf[static_cast<std::size_t>(y) * image.width + x] = colour;
          }
        }
      } else {
        ++i;  // line breaks some encoders put in
      }
    }
    image.rgb.assign(sixel.registerOf.size(), 0);
    for (std::size_t p = 0; p < image.rgb.size(); ++p) {
      // Looked up only now, so a register defined twice shows its last colour everywhere. Undrawn
      // pixels hold -1, find no register and stay black.
      const auto it = sixel.registers.find(sixel.registerOf[p]);
      if (it == sixel.registers.end()) continue;
      std::uint32_t v = 0;
      // Rounded to nearest: 50 percent is 12800 / 100 = 128.
      for (const int percent : it->second) v = v << 8 | static_cast<std::uint32_t>((percent * 255 + 50) / 100);
      image.rgb[p] = v;
    }
    images.push_back(std::move(sixel));
  }
  return images;
}
