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

bool WebpRecorder::Open(const std::string& path, std::string& error) {
  Abandon();
  failure_.clear();
  if (!file_.Open(path, error)) return false;
  fd_ = file_.TakeDescriptor();
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return Failed("the WebP library is not the one built against", error);
  options.anim_params.loop_count = 0;            // play for ever
  options.anim_params.bgcolor = 0x000000FF;      // opaque black
  options.kmin = 0;                              // no key frames but the first:
  options.kmax = 0;                              // each costs a second encoding
  options.allow_mixed = 0;
  options.minimize_size = 0;
  encoder_ = WebPAnimEncoderNew(kWidth, kHeight, &options);
  if (!encoder_) return Failed(std::strerror(ENOMEM), error);
  argb_.assign(kPixels, 0);
  shown_.assign(kPixels, 0);
  refreshes_ = 0;
  any_ = false;
  return true;
}

bool WebpRecorder::Failed(const std::string& reason, std::string& error) {
  if (failure_.empty()) failure_ = reason;
  error = failure_;
  Abandon();
  return false;
}

bool WebpRecorder::Refresh(const std::uint8_t* pixels, const DacLevels& levels, std::string& error) {
  if (!encoder_) return Failed("the recording could not be written", error);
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
  if (!WebPPictureInit(&picture)) return Failed("the WebP library is not the one built against", error);
  picture.use_argb = 1;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.argb = argb_.data();
  picture.argb_stride = kWidth;
  const WebPConfig config = EncoderConfig();
  // Its times are 32 bits that may wrap; only the differences count.
  const int timestamp = static_cast<int>(static_cast<std::uint32_t>(start));
  if (!WebPAnimEncoderAdd(encoder_, &picture, timestamp, &config)) {
    return Failed(EncodingReason(picture.error_code), error);
  }
  std::swap(argb_, shown_);
  any_ = true;
  return true;
}

// Nothing waits: every picture went to the encoder as it came, and its end is
// known by the next one's start, or the recording's end.
bool WebpRecorder::Settle(std::string& error) {
  if (!encoder_) return Failed("the recording could not be written", error);
  return true;
}

bool WebpRecorder::WriteAll(const std::uint8_t* data, std::size_t size, std::string& error) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = write(fd_, data + sent, size - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      error = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
  }
  return true;
}

bool WebpRecorder::Finish(std::string& error) {
  if (!Settle(error)) return false;
  if (!any_) return Failed("nothing was shown to record", error);
  const std::int64_t end = WebpRefreshMilliseconds(refreshes_);
  if (!WebPAnimEncoderAdd(encoder_, nullptr, static_cast<int>(static_cast<std::uint32_t>(end)), nullptr)) {
    return Failed(WebPAnimEncoderGetError(encoder_), error);
  }
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder_, &data)) {
    WebPDataClear(&data);
    return Failed(std::string("the WebP file could not be made: ") + WebPAnimEncoderGetError(encoder_), error);
  }
  // Its frames are in the file now; the encoder's copies can go first.
  WebPAnimEncoderDelete(encoder_);
  encoder_ = nullptr;
  std::string why;
  bool ok = WriteAll(data.bytes, data.size, why);
  WebPDataClear(&data);
  if (ok) {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
      why = std::strerror(errno);
      ok = false;
    }
  }
  if (!ok) return Failed(why, error);
  return file_.Commit(error);
}

void WebpRecorder::Abandon() {
  if (encoder_) WebPAnimEncoderDelete(encoder_);
  encoder_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  file_.Discard();
  std::vector<std::uint32_t>().swap(argb_);
  std::vector<std::uint32_t>().swap(shown_);
}

}  // namespace platform
