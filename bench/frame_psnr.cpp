// Two videos' frames compared frame by frame: each file raw pictures of
// `bytes` bytes one after another (as `ffmpeg -f rawvideo` writes them, one a
// frame), the n-th of one against the n-th of the other. Prints the PSNR of
// the whole (all the frames' squared error together) and of the worst frame;
// a different count of frames is an error.
//   frame_psnr A B BYTES
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <vector>

namespace {

double Psnr(double squared, double count) {
  return squared == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 * count / squared);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atol(argv[3]) <= 0) {
    std::fprintf(stderr, "usage: frame_psnr A B BYTES_A_FRAME\n");
    return 2;
  }
  std::ifstream a(argv[1], std::ios::binary), b(argv[2], std::ios::binary);
  if (!a || !b) {
    std::fprintf(stderr, "frame_psnr: cannot read %s\n", !a ? argv[1] : argv[2]);
    return 1;
  }
  const auto bytes = static_cast<std::size_t>(std::atol(argv[3]));
  std::vector<unsigned char> fa(bytes), fb(bytes);
  double total = 0, worst = std::numeric_limits<double>::infinity();
  long frames = 0;
  for (;;) {
    const bool gotA = static_cast<bool>(a.read(reinterpret_cast<char*>(fa.data()), static_cast<std::streamsize>(bytes)));
    const bool gotB = static_cast<bool>(b.read(reinterpret_cast<char*>(fb.data()), static_cast<std::streamsize>(bytes)));
    if (gotA != gotB) {
      std::fprintf(stderr, "frame_psnr: %s has more frames than %s\n", gotA ? argv[1] : argv[2], gotA ? argv[2] : argv[1]);
      return 1;
    }
    if (!gotA) break;
    double squared = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      const double d = static_cast<double>(fa[i]) - fb[i];
      squared += d * d;
    }
    total += squared;
    worst = std::min(worst, Psnr(squared, static_cast<double>(bytes)));
    ++frames;
  }
  std::printf("%.2f %.2f %ld\n", Psnr(total, static_cast<double>(bytes) * static_cast<double>(frames)), worst, frames);
  return 0;
}
