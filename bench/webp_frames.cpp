// The pictures of an animated WebP, one for each refresh it shows, as raw
// RGBA on standard output: what another encoder is given to make the same
// recording.
//   webp_frames FILE REFRESHES
#include <webp/demux.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/capture/webp_recorder.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: webp_frames FILE REFRESHES\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long refreshes = std::strtol(argv[2], nullptr, 10);
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) {
    std::fprintf(stderr, "webp_frames: cannot read %s\n", argv[1]);
    return 1;
  }
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  const std::size_t size = std::size_t{4} * info.canvas_width * info.canvas_height;
  std::vector<std::uint8_t> shown(size, 0);
  int end = 0;  // where the frame in `shown` ends, in milliseconds
  for (long k = 0; k < refreshes; ++k) {
    // The frame shown at refresh k is the one whose time holds its start.
    while (platform::WebpRefreshMilliseconds(k) >= end && WebPAnimDecoderHasMoreFrames(decoder)) {
      std::uint8_t* rgba = nullptr;
      if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) break;
      shown.assign(rgba, rgba + size);
    }
    std::fwrite(shown.data(), 1, size, stdout);
  }
  WebPAnimDecoderDelete(decoder);
  return 0;
}
