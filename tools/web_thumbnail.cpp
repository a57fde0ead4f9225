// A gallery thumbnail from a program's own WebP recording: every n-th picture
// of it, each shown as long as the n it stands for, coded again small enough
// for a card. Lossless keeps each pixel; a quality from 0 to 100 lets the
// encoder choose, picture by picture, lossy or lossless, whichever is smaller
// (a picture whose colours all change, as pathsolid's do, costs 35 KB a
// picture without loss). The first SKIP pictures are left out, so that the
// loop need not begin on a program's dark first moments.
//   web_thumbnail IN.webp OUT.webp EVERY lossless|QUALITY [SKIP]
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "web_thumbnail: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return Fail("usage: web_thumbnail IN.webp OUT.webp EVERY lossless|QUALITY [SKIP]");
  const std::string in = argv[1], out = argv[2], quality = argv[4];
  const int every = std::atoi(argv[3]);
  const int skip = argc == 6 ? std::atoi(argv[5]) : 0;
  const bool lossless = quality == "lossless";
  if (every < 1) return Fail("EVERY is a whole number from 1");
  if (skip < 0) return Fail("SKIP is a whole number from 0");
  if (!lossless && (quality.empty() || quality.find_first_not_of("0123456789") != std::string::npos ||
                    std::atoi(quality.c_str()) > 100)) {
    return Fail("the quality is lossless or a whole number from 0 to 100");
  }

  std::ifstream file(in, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) return Fail("cannot read " + in);
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions decodeOptions;
  WebPAnimDecoderOptionsInit(&decodeOptions);
  decodeOptions.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &decodeOptions);
  if (!decoder) return Fail(in + " is no animated WebP");
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  const int w = static_cast<int>(info.canvas_width), h = static_cast<int>(info.canvas_height);

  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  options.anim_params.loop_count = 0;
  options.anim_params.bgcolor = 0x000000FF;
  options.allow_mixed = lossless ? 0 : 1;
  options.minimize_size = 1;
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  if (lossless) {
    WebPConfigLosslessPreset(&config, 9);
  } else {
    config.quality = static_cast<float>(std::atoi(quality.c_str()));
    config.method = 6;
  }
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.width = w;
  picture.height = h;
  picture.use_argb = 1;

  bool ok = encoder != nullptr;
  // Each kept picture is shown from where it began until the next kept one
  // begins; the last until the recording's end.
  int index = -skip, time = 0;  // where the picture read next begins, in milliseconds
  int start = 0;                // where the first kept one began
  while (ok && WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
      ok = false;
      break;
    }
    if (index == 0) start = time;
    if (index >= 0 && index % every == 0) {
      ok = WebPPictureImportRGBA(&picture, rgba, w * 4) && WebPAnimEncoderAdd(encoder, &picture, time - start, &config);
    }
    ++index;
    time = end;
  }
  WebPData coded;
  WebPDataInit(&coded);
  ok = ok && index > 0 && WebPAnimEncoderAdd(encoder, nullptr, time - start, nullptr) && WebPAnimEncoderAssemble(encoder, &coded);
  if (ok) {
    std::ofstream output(out, std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(coded.bytes), static_cast<std::streamsize>(coded.size));
    ok = output.good();
    if (!ok) std::remove(out.c_str());
  }
  WebPDataClear(&coded);
  WebPPictureFree(&picture);
  if (encoder) WebPAnimEncoderDelete(encoder);
  WebPAnimDecoderDelete(decoder);
  return ok ? 0 : Fail("cannot make " + out);
}
