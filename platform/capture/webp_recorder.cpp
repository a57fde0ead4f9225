#include "platform/capture/webp_recorder.hpp"

#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/hardware/crt_timing.hpp"
#include "platform/picture/colour.hpp"

namespace platform {
namespace {

constexpr int kWidth = 320, kHeight = 200, kPixels = kWidth * kHeight;

// Lossless, at the least effort: every new picture is encoded as it comes,
// 70 a second at most, and more effort buys little (measured on the demos:
// the highest levels make files a fifth smaller in two to four times the
// time).
WebPConfig EncoderConfig() {
  WebPConfig config;
  WebPConfigInit(&config);
  WebPConfigLosslessPreset(&config, 0);
  return config;
}

std::string EncodingReason(int code) {
  if (code == VP8_ENC_ERROR_OUT_OF_MEMORY || code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
    return std::strerror(ENOMEM);
  }
  return "the WebP encoder failed (error " + std::to_string(code) + ")";
}

}  // namespace

std::int64_t WebpRefreshMilliseconds(std::int64_t k) {
  return (2 * k * kDotsPerFrame * 1000 + kDotsPerSecond) / (2 * kDotsPerSecond);
}

bool WebpRecorder::Start(std::string& why) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) {
    why = "the WebP library is not the one built against";
    return false;
  }
  options.anim_params.loop_count = 0;            // play for ever
  options.anim_params.bgcolor = 0x000000FF;      // opaque black
  options.kmin = 0;                              // no key frames but the first:
  options.kmax = 0;                              // each costs a second encoding
  options.allow_mixed = 0;
  options.minimize_size = 0;
  encoder_ = WebPAnimEncoderNew(kWidth, kHeight, &options);
  if (!encoder_) {
    why = std::strerror(ENOMEM);
    return false;
  }
  argb_.assign(kPixels, 0);
  shown_.assign(kPixels, 0);
  refreshes_ = 0;
  any_ = false;
  return true;
}

bool WebpRecorder::Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) {
  const auto colours = ColourTable<std::uint32_t>(levels, [](Rgb c) {
    return 0xFF000000u | std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
  });
  for (int i = 0; i < kPixels; ++i) argb_[i] = colours[pixels[i]];
  const std::int64_t start = WebpRefreshMilliseconds(refreshes_);
  ++refreshes_;
  // A picture that looks like the one before: that frame lasts longer, as
  // its length is the next frame's start less its own.
  if (any_ && argb_ == shown_) return true;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) {
    why = "the WebP library is not the one built against";
    return false;
  }
  picture.use_argb = 1;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.argb = argb_.data();
  picture.argb_stride = kWidth;
  const WebPConfig config = EncoderConfig();
  // Its times are 32 bits that may wrap; only the differences count.
  const int timestamp = static_cast<int>(static_cast<std::uint32_t>(start));
  if (!WebPAnimEncoderAdd(encoder_, &picture, timestamp, &config)) {
    why = EncodingReason(picture.error_code);
    return false;
  }
  std::swap(argb_, shown_);
  any_ = true;
  return true;
}

// Nothing waits: every picture went to the encoder as it came, and its end is
// known by the next one's start, or the recording's end.
bool WebpRecorder::WritePending(std::string&) { return true; }

bool WebpRecorder::End(std::string& why) {
  if (!any_) {
    why = "nothing was shown to record";
    return false;
  }
  const std::int64_t end = WebpRefreshMilliseconds(refreshes_);
  if (!WebPAnimEncoderAdd(encoder_, nullptr, static_cast<int>(static_cast<std::uint32_t>(end)), nullptr)) {
    why = WebPAnimEncoderGetError(encoder_);
    return false;
  }
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder_, &data)) {
    WebPDataClear(&data);
    why = std::string("the WebP file could not be made: ") + WebPAnimEncoderGetError(encoder_);
    return false;
  }
  // Its frames are in the file now; the encoder's copies can go first.
  WebPAnimEncoderDelete(encoder_);
  encoder_ = nullptr;
  const bool ok = Write(data.bytes, data.size, why);
  WebPDataClear(&data);
  return ok;
}

void WebpRecorder::Stop() {
  if (encoder_) WebPAnimEncoderDelete(encoder_);
  encoder_ = nullptr;
  std::vector<std::uint32_t>().swap(argb_);
  std::vector<std::uint32_t>().swap(shown_);
}

}  // namespace platform
