#include "platform/capture/mp4_recorder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <cstring>

#include "platform/hardware/crt_timing.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/picture/colour.hpp"
#include "platform/picture/sampling.hpp"

namespace platform {
namespace {

// One refresh, in seconds: 359200 / 25175000 reduced.
constexpr AVRational kRefresh{static_cast<int>(kDotsPerFrame / 200), static_cast<int>(kDotsPerSecond / 200)};
static_assert(kRefresh.num * 200 == kDotsPerFrame && kRefresh.den * 200 == kDotsPerSecond);

std::string Reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// BT.601 at studio range (16-235, 16-240), in 16 fractional bits: each
// coefficient is the standard's times 65536/255, the rows' sums 219 and 0.
inline std::uint8_t Luma(std::uint32_t p) {
  const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
  return static_cast<std::uint8_t>((16829 * r + 33039 * g + 6416 * b + (16 << 16) + (1 << 15)) >> 16);
}

inline bool SameRow(const std::uint32_t* a, const std::uint32_t* b, int width) {
  return std::memcmp(a, b, static_cast<std::size_t>(width) * sizeof *a) == 0;
}

// Each chroma sample is the mean of its 2x2 pixels. A scaled picture repeats
// itself: a row like the one before, or a pixel like the one before, is
// converted once.
void ToYuv420(const std::uint32_t* rgb, int width, int height, AVFrame* frame) {
  const std::ptrdiff_t w = width;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = rgb + y * w;
    std::uint8_t* luma = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    if (y > 0 && SameRow(row, row - w, width)) {
      std::memcpy(luma, luma - frame->linesize[0], static_cast<std::size_t>(width));
      continue;
    }
    std::uint32_t last = row[0];
    std::uint8_t value = Luma(last);
    for (int x = 0; x < width; ++x) {
      if (row[x] != last) {
        last = row[x];
        value = Luma(last);
      }
      luma[x] = value;
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    const std::uint32_t* top = rgb + 2 * y * w;
    const std::uint32_t* bottom = top + w;
    std::uint8_t* cb = frame->data[1] + static_cast<std::ptrdiff_t>(y) * frame->linesize[1];
    std::uint8_t* cr = frame->data[2] + static_cast<std::ptrdiff_t>(y) * frame->linesize[2];
    if (y > 0 && SameRow(top, top - 2 * w, width) && SameRow(bottom, bottom - 2 * w, width)) {
      std::memcpy(cb, cb - frame->linesize[1], static_cast<std::size_t>(width / 2));
      std::memcpy(cr, cr - frame->linesize[2], static_cast<std::size_t>(width / 2));
      continue;
    }
    bool cached = false;  // u and v are those of a block of lastTop over lastBottom
    std::uint32_t lastTop = 0, lastBottom = 0;
    std::uint8_t u = 0, v = 0;
    for (int x = 0; x < width / 2; ++x) {
      const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
      const bool flat = a == b && c == d;
      if (!cached || !flat || a != lastTop || c != lastBottom) {
        const int r = (a >> 16 & 255) + (b >> 16 & 255) + (c >> 16 & 255) + (d >> 16 & 255);
        const int g = (a >> 8 & 255) + (b >> 8 & 255) + (c >> 8 & 255) + (d >> 8 & 255);
        const int bl = (a & 255) + (b & 255) + (c & 255) + (d & 255);
        u = static_cast<std::uint8_t>((-9714 * r - 19070 * g + 28784 * bl + (128 << 18) + (1 << 17)) >> 18);
        v = static_cast<std::uint8_t>((28784 * r - 24103 * g - 4681 * bl + (128 << 18) + (1 << 17)) >> 18);
        cached = flat;
        lastTop = a;
        lastBottom = c;
      }
      cb[x] = u;
      cr[x] = v;
    }
  }
}

}  // namespace

bool Mp4Recorder::Start(std::string& why) {
  if (width_ <= 0 || height_ <= 0 || width_ % 2 || height_ % 2) {
    why = "a video's width and height must be even";
    return false;
  }
  // The muxer opens the file by a name: it reads it back at the end to move
  // the index to the front. "file:" so that no colon in a folder's name is
  // taken for a protocol.
  const std::string url = "file:" + File().OpenName();
  // Its notes would land on the terminal the picture may be drawn on; every
  // failure is reported here instead.
  av_log_set_level(AV_LOG_QUIET);

  int code = avformat_alloc_output_context2(&format_, nullptr, "mp4", url.c_str());
  if (code < 0 || !format_) {
    why = "no MP4 muxer: " + Reason(code);
    return false;
  }
  const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
  if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!encoder) {
    why = "no H.264 encoder in this FFmpeg";
    return false;
  }
  codec_ = avcodec_alloc_context3(encoder);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!codec_ || !packet_ || !frame_) {
    why = Reason(AVERROR(ENOMEM));
    return false;
  }

  codec_->width = width_;
  codec_->height = height_;
  codec_->sample_aspect_ratio = AVRational{1, 1};
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->time_base = kRefresh;
  codec_->framerate = av_inv_q(kRefresh);
  // About four seconds between key frames, for seeking.
  codec_->gop_size = 280;
  // What the numbers mean: sRGB's primaries and curve, BT.601's matrix at
  // studio range, as ToYuv420 makes them.
  codec_->color_primaries = AVCOL_PRI_BT709;
  codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
  codec_->colorspace = AVCOL_SPC_SMPTE170M;
  codec_->color_range = AVCOL_RANGE_MPEG;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // In real time, what keeps up on two cores (bench/capture_bench.sh and
  // bench/window_bench.sh measure it) and comes within a fifth of x264's
  // medium preset at crf 18 at as good a PSNR: no adaptive quantising or
  // psychovisual tuning, which cost PSNR on large flat areas and hard
  // edges; a wide motion search (gridspin's grid moves far between
  // refreshes) with the cheapest refinement (pathsolid's every pixel
  // changes). At full speed, where time is free, x264's "slower" preset at
  // crf 18. Other encoders lack these options and keep their own.
  // A frame at 1280x960 is about 8 MB of the encoder's (its planes, the
  // half-pixel ones and the look-ahead's): the few frames looked ahead, the
  // references, the B-frames and a thread's each keep a recording under
  // 150 MB however long. In real time three threads, where two cannot keep
  // up with pathsolid on two cores, and one B-frame and two references
  // where more would pass the bound; at full speed one thread, none
  // waiting for it (sync-lookahead).
  if (realTime_) {
    av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
    av_opt_set(codec_->priv_data, "crf", "15", 0);
    av_opt_set(codec_->priv_data, "x264-params",
               "aq-mode=0:psy=0:me=umh:merange=32:subme=1:ref=2:bframes=1:rc-lookahead=2", 0);
    codec_->thread_count = 3;
  } else {
    av_opt_set(codec_->priv_data, "preset", "slower", 0);
    av_opt_set(codec_->priv_data, "crf", "18", 0);
    av_opt_set(codec_->priv_data, "x264-params", "aq-mode=0:rc-lookahead=10:ref=4:sync-lookahead=0", 0);
    codec_->thread_count = 1;
  }
  code = avcodec_open2(codec_, encoder, nullptr);
  if (code < 0) {
    why = "cannot start the H.264 encoder: " + Reason(code);
    return false;
  }

  stream_ = avformat_new_stream(format_, nullptr);
  if (!stream_) {
    why = Reason(AVERROR(ENOMEM));
    return false;
  }
  stream_->time_base = kRefresh;
  code = avcodec_parameters_from_context(stream_->codecpar, codec_);
  if (code < 0) {
    why = Reason(code);
    return false;
  }

  code = avio_open2(&format_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
  if (code < 0) {
    why = Reason(code);
    return false;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  // Each packet goes to the file as it comes, so that a full disk is known
  // at once.
  av_dict_set(&options, "flush_packets", "1", 0);
  code = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (code < 0) {
    why = Reason(code);
    return false;
  }

  frame_->format = codec_->pix_fmt;
  frame_->width = width_;
  frame_->height = height_;
  frame_->color_primaries = codec_->color_primaries;
  frame_->color_trc = codec_->color_trc;
  frame_->colorspace = codec_->colorspace;
  frame_->color_range = codec_->color_range;
  code = av_frame_get_buffer(frame_, 0);
  if (code < 0) {
    why = Reason(code);
    return false;
  }
  picture_.assign(kScreenPixels, 0);
  scaled_.assign(static_cast<std::size_t>(width_) * height_, 0);
  scaler_.Fit(width_, height_);
  refreshes_ = 0;
  return true;
}

bool Mp4Recorder::Encode(const AVFrame* frame, std::string& why) {
  int code = avcodec_send_frame(codec_, frame);
  if (code < 0) {
    why = Reason(code);
    return false;
  }
  for (;;) {
    code = avcodec_receive_packet(codec_, packet_);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) {
      why = Reason(code);
      return false;
    }
    packet_->duration = 1;  // every frame one refresh
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    code = av_write_frame(format_, packet_);
    av_packet_unref(packet_);
    if (code >= 0 && format_->pb->error < 0) code = format_->pb->error;
    if (code < 0) {
      why = Reason(code);
      return false;
    }
  }
}

bool Mp4Recorder::Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) {
  if (ended_) return true;  // the video is over; the screen came back for a moment
  const auto colours = ColourTable<std::uint32_t>(levels, [](Rgb c) {
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
  });
  bool changed = refreshes_ == 0;
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::uint32_t c = colours[pixels[i]];
    changed = changed || c != picture_[i];
    picture_[i] = c;
  }
  // A picture like the one before is the frame before again, as it was
  // converted; the encoder still gets it, one frame every refresh.
  if (changed) {
    const int code = av_frame_make_writable(frame_);
    if (code < 0) {
      why = Reason(code);
      return false;
    }
    // As the window draws it. New colours redraw every row; the same again
    // need not, and only the rows that changed are drawn.
    if (refreshes_ == 0 || colours != colours_) scaler_.SetColours(colours);
    colours_ = colours;
    scaler_.Draw(pixels, false, scaled_.data(), static_cast<std::ptrdiff_t>(width_) * 4);
    ToYuv420(scaled_.data(), width_, height_, frame_);
  }
  frame_->pts = refreshes_++;
  return Encode(frame_, why);
}

// What the encoder still holds, and then the index: all of the file but the
// move of the index to the front, which needs no more room than the file has.
bool Mp4Recorder::WritePending(std::string& why) {
  if (ended_ || refreshes_ == 0) return true;
  if (!Encode(nullptr, why)) return false;
  ended_ = true;
  const int code = av_write_trailer(format_);
  const int failed = code < 0 ? code : format_->pb->error;
  if (failed < 0) {
    why = Reason(failed);
    return false;
  }
  return true;
}

bool Mp4Recorder::End(std::string& why) {
  if (refreshes_ == 0) {
    why = "nothing was shown to record";
    return false;
  }
  const int code = avio_closep(&format_->pb);
  if (code < 0) {
    why = Reason(code);
    return false;
  }
  return true;
}

void Mp4Recorder::Stop() {
  if (format_ && format_->pb) avio_closep(&format_->pb);
  avformat_free_context(format_);
  format_ = nullptr;
  stream_ = nullptr;
  avcodec_free_context(&codec_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  std::vector<std::uint32_t>().swap(picture_);
  std::vector<std::uint32_t>().swap(scaled_);
  refreshes_ = 0;
  ended_ = false;
}

}  // namespace platform
