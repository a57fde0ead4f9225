// Raw RGBA pictures of 320x200 (webp_frames' output) on standard input, as
// the MP4 recorder scales them, sharp at 1280x960, raw RGB on standard
// output: the pictures another encoder is given to make the same video, and
// what both videos are compared with.
//   webp_frames FILE N | scaled_frames > FILE.rgb
#include <array>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/picture/picture_scaler.hpp"

int main() {
  constexpr int kWidth = 1280, kHeight = 960;
  platform::PictureScaler scaler(platform::ScaleMode::kSharp);
  scaler.Fit(kWidth, kHeight);
  std::vector<std::uint8_t> rgba(platform::kScreenPixels * 4), pixels(platform::kScreenPixels);
  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(kWidth) * kHeight);
  std::vector<std::uint8_t> rgb(scaled.size() * 3);
  while (std::fread(rgba.data(), 1, rgba.size(), stdin) == rgba.size()) {
    // A VGA picture has at most 256 colours: each its own index.
    std::array<std::uint32_t, 256> colours{};
    std::unordered_map<std::uint32_t, int> index;
    for (int i = 0; i < platform::kScreenPixels; ++i) {
      const std::uint8_t* p = &rgba[4 * static_cast<std::size_t>(i)];
      const std::uint32_t c = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
      const auto [at, added] = index.try_emplace(c, static_cast<int>(index.size()));
      if (added && at->second > 255) {
        std::fprintf(stderr, "scaled_frames: a picture of more than 256 colours\n");
        return 1;
      }
      colours[static_cast<std::size_t>(at->second)] = c;
      pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(at->second);
    }
    scaler.SetColours(colours);
    scaler.Draw(pixels.data(), true, scaled.data(), kWidth * 4);
    for (std::size_t i = 0; i < scaled.size(); ++i) {
      rgb[3 * i] = static_cast<std::uint8_t>(scaled[i] >> 16);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(scaled[i] >> 8);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(scaled[i]);
    }
    if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size()) return 1;
  }
  return 0;
}
