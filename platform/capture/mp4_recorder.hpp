// Records what the monitor shows as H.264 video in an MP4 file: every
// refresh one frame, timed in refreshes (1796/125875 of a second each), so
// that the duration is exact; the picture at 4:3, as large as asked (1280x960
// unless told), in colours as the display shows them. Written under a
// temporary name beside the path, with the index moved to the front at the
// end so that a browser can start playing before it has all of it, and then
// given its name. The index is written as soon as no more pictures come, so
// that a disk that fills then is said before the program's closing lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture/recorder.hpp"
#include "platform/hardware/dac_levels.hpp"
#include "platform/picture/picture_scaler.hpp"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace platform {

class Mp4Recorder final : public Recorder {
 public:
  // The video's size: both even, as 4:2:0 colour needs. In the CRT mode the
  // picture is drawn as the window draws it; in any other, sharply. In real
  // time the encoder takes the settings that keep up with the monitor;
  // otherwise slower ones, for a smaller file.
  explicit Mp4Recorder(int width = 1280, int height = 960, ScaleMode scale = ScaleMode::kSharp, bool realTime = true)
      : width_(width), height_(height), realTime_(realTime), scaler_(scale == ScaleMode::kCrt ? ScaleMode::kCrt : ScaleMode::kSharp) {}
  ~Mp4Recorder() override { Abandon(); }

 private:
  bool Start(std::string& why) override;
  bool Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) override;
  bool WritePending(std::string& why) override;
  bool End(std::string& why) override;
  void Stop() override;
  // Sends a frame (null: the end) and writes every packet it gives back.
  bool Encode(const AVFrame* frame, std::string& why);

  int width_, height_;
  bool realTime_;
  PictureScaler scaler_;  // the window's, sharp or CRT
  std::array<std::uint32_t, 256> colours_{};  // the colours it has
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<std::uint32_t> picture_;  // the last refresh's colours, 320x200
  std::vector<std::uint32_t> scaled_;   // the same at the video's size
  std::int64_t refreshes_ = 0;
  bool ended_ = false;  // the encoder emptied and the index written
};

}  // namespace platform
