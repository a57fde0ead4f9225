// Records what the monitor shows as an animated, lossless WebP: every
// refresh, at 70.086 a second, each starting at its own refresh's time to the
// millisecond, so that the total stays exact; a picture equal to the one
// before lengthens it instead of repeating it. The container is written as
// the pictures come: its header, then a frame for each new picture, coded by
// libwebp alone, of the rectangle that changed, its unchanged pixels
// transparent where that codes shorter; each frame's length, and the file's,
// are filled in once known. So only a few pictures are ever held, and a full
// disk is known at once. A recording of one picture is a still WebP, which
// has no time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture/changed_rect.hpp"
#include "platform/capture/recorder.hpp"
#include "platform/hardware/dac_levels.hpp"

namespace platform {

// libwebp's lossless effort: its method (0 to 6) and its quality (0 to 100),
// which sets how hard each method tries.
struct WebpEffort {
  int method = 1;
  float quality = 75;
};
// The recorder's: on pathsolid, whose pictures change nearly everywhere,
// among the fastest that stay smaller than FFmpeg's libwebp_anim at
// compression level 6, with room to spare (bench/capture_bench.sh prints the
// settings around it).
inline constexpr WebpEffort kWebpEffort{1, 75};

// `width` x `height` pixels (0xAARRGGBB) coded losslessly: the VP8L chunk a
// frame holds, into `out`. False with the reason where libwebp fails.
bool CodeWebpLossless(std::uint32_t* argb, int width, int height, WebpEffort effort, std::vector<std::uint8_t>& out,
                      std::string& why);

// Where refresh k begins, in whole milliseconds from the first, rounded.
std::int64_t WebpRefreshMilliseconds(std::int64_t k);

// What the format's fields can hold.
struct WebpLimits {
  // The longest a frame lasts, in milliseconds: a frame's length has 24
  // bits (4.66 hours), and a still picture is shown again before that.
  std::int64_t longestFrame = 0xFFFFFF;
  // The largest file: the RIFF header's size of what follows it has 32 bits,
  // and may be at most 2^32 - 10. A recording that would grow past it ends
  // with that said, as a full disk does.
  std::int64_t largestFile = 8 + 0xFFFFFFF6LL;
};

class WebpRecorder final : public Recorder {
 public:
  // Smaller limits are for the tests, which cannot wait hours to reach the format's.
  explicit WebpRecorder(WebpLimits limits = {}) : limits_(limits) {}
  ~WebpRecorder() override { Abandon(); }

 private:
  bool Start(std::string& why) override;
  bool Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) override;
  bool WritePending(std::string& why) override;
  bool End(std::string& why) override;
  void Stop() override;

  // The rectangle of `picture_` that differs from `canvas_`, coded into `coded_`
  // (a VP8L chunk), with its unchanged pixels transparent where that is shorter.
  bool Code(const Rect& rect, bool& blend, std::string& why);
  bool CodeOnce(const Rect& rect, bool blend, std::vector<std::uint8_t>& out, std::string& why);
  // Writes the header and then the first picture, held until a second came.
  bool WriteHeader(std::string& why);
  bool WriteFrame(const Rect& rect, bool blend, std::int64_t start, std::string& why);
  bool EndFrame(std::int64_t end, std::string& why);
  bool Patch(off_t at, std::uint32_t value, int bytes, std::string& why);

  const WebpLimits limits_;
  std::int64_t refreshes_ = 0;
  std::vector<std::uint32_t> picture_;  // this refresh's picture (0xAARRGGBB)
  std::vector<std::uint32_t> canvas_;   // what a player shows after the frames written
  std::vector<std::uint32_t> region_;   // the rectangle being coded
  std::vector<std::uint8_t> coded_, trial_;
  std::vector<std::uint8_t> first_;  // the first picture's code, until the file is known to be animated
  int frames_ = 0;
  off_t length_ = 0;          // the file so far
  off_t lengthAt_ = -1;       // where the last frame's length goes
  std::int64_t frameStart_ = 0;  // and when it began, in milliseconds
  bool alpha_ = false;           // whether a frame written has transparent pixels
};

}  // namespace platform
