// What libwebp's lossless settings cost on a clip's pictures: of each
// picture of raw RGBA (as webp_frames writes them, one a refresh), the
// rectangle that changed, opaque, at each METHOD:QUALITY given; a line a
// setting with the bytes of all the pictures' codes and the processor time
// a picture coded. On a clip whose pictures change over more than half the
// screen (pathsolid) that is what the recorder codes.
//   webp_settings FILE PICTURES METHOD:QUALITY...
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/capture/changed_rect.hpp"
#include "platform/capture/webp_recorder.hpp"
#include "platform/hardware/screen.hpp"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: webp_settings FILE PICTURES METHOD:QUALITY...\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long pictures = std::strtol(argv[2], nullptr, 10);
  constexpr std::size_t kPixels = platform::kScreenPixels;
  if (pictures <= 0 || bytes.size() < pictures * kPixels * 4) {
    std::fprintf(stderr, "webp_settings: %s holds fewer than %ld pictures\n", argv[1], pictures);
    return 1;
  }
  // As the recorder gives them: 0xAARRGGBB.
  std::vector<std::uint32_t> argb(pictures * kPixels);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(&bytes[4 * i]);
    argb[i] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  struct Coded {
    const std::uint32_t* from;  // the rectangle's first pixel
    platform::Rect rect;
  };
  std::vector<Coded> coded;  // the pictures that are not the one before again
  std::size_t pixels = 0;
  for (long k = 0; k < pictures; ++k) {
    const std::uint32_t* now = &argb[k * kPixels];
    platform::Rect rect{0, 0, platform::kScreenWidth, platform::kScreenHeight};
    if (k > 0) rect = platform::ChangedRect(now, now - kPixels);
    if (rect.width == 0) continue;
    coded.push_back({now + rect.top * platform::kScreenWidth + rect.left, rect});
    pixels += static_cast<std::size_t>(rect.width) * rect.height;
  }
  std::printf("%zu pictures of %ld refreshes, %.0f %% of their pixels\n", coded.size(), pictures,
              100.0 * pixels / (coded.size() * kPixels));
  std::vector<std::uint32_t> region;
  std::printf("%-8s %8s %12s %14s\n", "method", "quality", "bytes", "ms a picture");
  std::vector<std::uint8_t> code;
  std::string why;
  for (int a = 3; a < argc; ++a) {
    platform::WebpEffort effort;
    if (std::sscanf(argv[a], "%d:%f", &effort.method, &effort.quality) != 2) {
      std::fprintf(stderr, "webp_settings: '%s' is no METHOD:QUALITY\n", argv[a]);
      return 2;
    }
    std::size_t total = 0;
    double ms = 0;
    for (const Coded& c : coded) {
      // libwebp reads the rectangle's rows one after another.
      region.resize(static_cast<std::size_t>(c.rect.width) * c.rect.height);
      for (int y = 0; y < c.rect.height; ++y) {
        std::copy_n(c.from + y * platform::kScreenWidth, c.rect.width, &region[y * c.rect.width]);
      }
      const double start = CpuMs();
      if (!platform::CodeWebpLossless(region.data(), c.rect.width, c.rect.height, effort, code, why)) {
        std::fprintf(stderr, "webp_settings: %s\n", why.c_str());
        return 1;
      }
      ms += CpuMs() - start;
      total += code.size();
    }
    const bool recorders = effort.method == platform::kWebpEffort.method && effort.quality == platform::kWebpEffort.quality;
    std::printf("%-8d %8.0f %12zu %14.2f%s\n", effort.method, effort.quality, total, ms / coded.size(),
                recorders ? "   the recorder's" : "");
  }
  return 0;
}
