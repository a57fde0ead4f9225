// Records what the monitor shows as an animated, lossless WebP: every
// refresh, at 70.086 a second, each starting at its own refresh's time to the
// millisecond, so that the total stays exact; a picture equal to the one
// before lengthens it instead of repeating it. libwebp's animation encoder
// keeps the frames, compressed, until the end, when the whole file is written
// under a temporary name and then takes its own name. A recording of one
// picture is a still WebP, which has no time: the encoder makes it so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture/recorder.hpp"
#include "platform/hardware/dac_levels.hpp"

struct WebPAnimEncoder;

namespace platform {

// Where refresh k begins, in whole milliseconds from the first, rounded.
std::int64_t WebpRefreshMilliseconds(std::int64_t k);

class WebpRecorder final : public Recorder {
 public:
  ~WebpRecorder() override { Abandon(); }

 private:
  bool Start(std::string& why) override;
  bool Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) override;
  bool WritePending(std::string& why) override;
  bool End(std::string& why) override;
  void Stop() override;

  WebPAnimEncoder* encoder_ = nullptr;
  std::int64_t refreshes_ = 0;
  std::vector<std::uint32_t> argb_;   // this refresh's picture
  std::vector<std::uint32_t> shown_;  // the last picture given to the encoder
  bool any_ = false;
};

}  // namespace platform
