#include "platform/capture/webp_recorder.hpp"

#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/capture/changed_rect.hpp"
#include "platform/hardware/crt_timing.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/picture/colour.hpp"

namespace platform {
namespace {

std::string EncodingReason(int code) {
  if (code == VP8_ENC_ERROR_OUT_OF_MEMORY || code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
    return std::strerror(ENOMEM);
  }
  return "the WebP encoder failed (error " + std::to_string(code) + ")";
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The VP8X chunk's flags, in the file's 21st byte.
constexpr off_t kFlagsAt = 20;
constexpr std::uint32_t kAnimation = 0x02, kAlpha = 0x10;

// Whether a VP8L chunk's picture uses its alpha: the bit after its width and
// height, in the chunk's 13th byte.
bool UsesAlpha(const std::vector<std::uint8_t>& chunk) { return chunk.size() > 12 && (chunk[12] & 0x10) != 0; }

}  // namespace

bool CodeWebpLossless(std::uint32_t* argb, int width, int height, WebpEffort effort, std::vector<std::uint8_t>& out,
                      std::string& why) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    why = "the WebP library is not the one built against";
    return false;
  }
  config.lossless = 1;
  config.method = effort.method;
  config.quality = effort.quality;
  config.exact = 0;  // a transparent pixel's colour is free
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  picture.argb = argb;
  picture.argb_stride = width;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = WebPValidateConfig(&config) && WebPEncode(&config, &picture);
  // What it writes is a whole still file: RIFF, its size, WEBP, then the
  // VP8L chunk that a frame holds.
  if (ok && writer.size > 12) out.assign(writer.mem + 12, writer.mem + writer.size);
  if (!ok) why = EncodingReason(picture.error_code);
  WebPMemoryWriterClear(&writer);
  return ok;
}

std::int64_t WebpRefreshMilliseconds(std::int64_t k) {
  return (2 * k * kDotsPerFrame * 1000 + kDotsPerSecond) / (2 * kDotsPerSecond);
}

bool WebpRecorder::Start(std::string&) {
  picture_.assign(kScreenPixels, 0);
  canvas_.assign(kScreenPixels, 0);
  refreshes_ = 0;
  frames_ = 0;
  length_ = 0;
  lengthAt_ = -1;
  alpha_ = false;
  return true;
}

bool WebpRecorder::Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) {
  const auto colours = ColourTable<std::uint32_t>(levels, [](Rgb c) {
    return 0xFF000000u | std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
  });
  for (int i = 0; i < kScreenPixels; ++i) picture_[i] = colours[pixels[i]];
  const std::int64_t start = WebpRefreshMilliseconds(refreshes_);
  ++refreshes_;
  const std::int64_t end = WebpRefreshMilliseconds(refreshes_);
  Rect rect{0, 0, kScreenWidth, kScreenHeight};
  if (frames_ > 0) {
    rect = ChangedRect(picture_.data(), canvas_.data());
    // A picture that looks like the one before: that frame lasts longer,
    // while its length still fits, and is then shown again in one pixel.
    if (rect.width == 0) {
      if (end - frameStart_ <= limits_.longestFrame) return true;
      rect = {0, 0, 1, 1};
    }
    // A frame starts at even coordinates.
    rect.width += rect.left & 1;
    rect.height += rect.top & 1;
    rect.left &= ~1;
    rect.top &= ~1;
  }
  bool blend = false;
  if (!Code(rect, blend, why)) return false;
  if (frames_ == 0) {
    first_ = coded_;
  } else {
    if (frames_ == 1 && !WriteHeader(why)) return false;
    if (!EndFrame(start, why) || !WriteFrame(rect, blend, start, why)) return false;
  }
  frameStart_ = start;
  ++frames_;
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    std::copy_n(&picture_[y * kScreenWidth + rect.left], rect.width, &canvas_[y * kScreenWidth + rect.left]);
  }
  return true;
}

bool WebpRecorder::CodeOnce(const Rect& rect, bool blend, std::vector<std::uint8_t>& out, std::string& why) {
  region_.resize(static_cast<std::size_t>(rect.width) * rect.height);
  std::uint32_t* to = region_.data();
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const std::uint32_t* now = &picture_[y * kScreenWidth + rect.left];
    const std::uint32_t* was = &canvas_[y * kScreenWidth + rect.left];
    for (int x = 0; x < rect.width; ++x) *to++ = blend && now[x] == was[x] ? 0 : now[x];
  }
  return CodeWebpLossless(region_.data(), rect.width, rect.height, kWebpEffort, out, why);
}

// The first picture's frame is opaque, and so is a large one's (a palette
// that cycles, or points everywhere), where transparency measured no
// shorter; otherwise its unchanged pixels may go transparent, and the
// shorter coding is kept.
bool WebpRecorder::Code(const Rect& rect, bool& blend, std::string& why) {
  blend = false;
  if (!CodeOnce(rect, false, coded_, why)) return false;
  if (frames_ == 0 || rect.width * rect.height > kScreenPixels / 2) return true;
  if (!CodeOnce(rect, true, trial_, why)) return false;
  if (trial_.size() < coded_.size()) {
    std::swap(trial_, coded_);
    blend = true;
  }
  return true;
}

bool WebpRecorder::WriteHeader(std::string& why) {
  std::vector<std::uint8_t> out;
  PutTag(out, "RIFF");
  Put(out, 0, 4);  // filled in at the end
  PutTag(out, "WEBP");
  PutTag(out, "VP8X");
  Put(out, 10, 4);
  Put(out, kAnimation, 1);  // and kAlpha once a frame has transparent pixels
  Put(out, 0, 3);
  Put(out, kScreenWidth - 1, 3);
  Put(out, kScreenHeight - 1, 3);
  PutTag(out, "ANIM");
  Put(out, 6, 4);
  Put(out, 0xFF000000u, 4);  // opaque black, as blue, green, red, alpha
  Put(out, 0, 2);            // play for ever
  if (!Write(out.data(), out.size(), why)) return false;
  length_ = static_cast<off_t>(out.size());
  std::swap(coded_, first_);
  const bool ok = WriteFrame({0, 0, kScreenWidth, kScreenHeight}, false, 0, why);
  std::swap(coded_, first_);
  std::vector<std::uint8_t>().swap(first_);
  return ok;
}

// The frame of `coded_`, its length left to fill in.
bool WebpRecorder::WriteFrame(const Rect& rect, bool blend, std::int64_t start, std::string& why) {
  std::vector<std::uint8_t> out;
  PutTag(out, "ANMF");
  Put(out, static_cast<std::uint32_t>(16 + coded_.size()), 4);
  Put(out, static_cast<std::uint32_t>(rect.left / 2), 3);
  Put(out, static_cast<std::uint32_t>(rect.top / 2), 3);
  Put(out, static_cast<std::uint32_t>(rect.width - 1), 3);
  Put(out, static_cast<std::uint32_t>(rect.height - 1), 3);
  Put(out, 0, 3);                // its length, once known
  Put(out, blend ? 0 : 2, 1);    // blended over what is there, or not; never disposed
  out.insert(out.end(), coded_.begin(), coded_.end());
  if (out.size() % 2) out.push_back(0);  // chunks are padded to an even length
  if (length_ + static_cast<off_t>(out.size()) > limits_.largestFile) {
    why = "a WebP holds at most 4 GiB";
    return false;
  }
  if (!Write(out.data(), out.size(), why)) return false;
  if (UsesAlpha(coded_) && !alpha_) {
    alpha_ = true;
    if (!Patch(kFlagsAt, kAnimation | kAlpha, 1, why)) return false;
  }
  lengthAt_ = length_ + 20;
  length_ += static_cast<off_t>(out.size());
  frameStart_ = start;
  return true;
}

bool WebpRecorder::EndFrame(std::int64_t end, std::string& why) {
  return Patch(lengthAt_, static_cast<std::uint32_t>(end - frameStart_), 3, why);
}

bool WebpRecorder::Patch(off_t at, std::uint32_t value, int bytes, std::string& why) {
  std::vector<std::uint8_t> out;
  Put(out, value, bytes);
  if (pwrite(File().Descriptor(), out.data(), out.size(), at) != static_cast<ssize_t>(out.size())) {
    why = std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

// Nothing waits: every picture went to the file as it came, but the first,
// whose end is known by the next one's start or the recording's end.
bool WebpRecorder::WritePending(std::string&) { return true; }

bool WebpRecorder::End(std::string& why) {
  if (frames_ == 0) {
    why = "nothing was shown to record";
    return false;
  }
  if (frames_ == 1) {
    // A still: the picture's chunk alone.
    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    Put(out, static_cast<std::uint32_t>(4 + first_.size() + first_.size() % 2), 4);
    PutTag(out, "WEBP");
    out.insert(out.end(), first_.begin(), first_.end());
    if (out.size() % 2) out.push_back(0);
    return Write(out.data(), out.size(), why);
  }
  return EndFrame(WebpRefreshMilliseconds(refreshes_), why) &&
         Patch(4, static_cast<std::uint32_t>(length_ - 8), 4, why);
}

void WebpRecorder::Stop() {
  for (auto* v : {&picture_, &canvas_, &region_}) std::vector<std::uint32_t>().swap(*v);
  for (auto* v : {&coded_, &trial_, &first_}) std::vector<std::uint8_t>().swap(*v);
}

}  // namespace platform
