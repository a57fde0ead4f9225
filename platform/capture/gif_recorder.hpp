// Records what the monitor shows as an animated GIF89a: every second refresh,
// 35 pictures a second, with delays of 2 and 3 hundredths carried so that the
// total time stays exact; a picture that looks like the one before lengthens
// it instead of repeating it, and one still for longer than a delay holds
// is shown again, so that its time too stays exact. Each picture is only the
// rectangle that changed, in the screen's table, which gathers the
// recording's colours as they first come (a palette that stays, or whose
// entries only trade places, never needs another), its codes as narrow as
// the highest entry it names; a picture with colours that table has no room
// for brings a table of just its own.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture/gif_lzw.hpp"
#include "platform/capture/recorder.hpp"

namespace platform {

class GifRecorder final : public Recorder {
 public:
  // The longest delay a picture is given, in hundredths: a GIF's holds 655.35
  // seconds, and a still picture is shown again before that.
  static constexpr int kLongestDelay = 60000;

  ~GifRecorder() override { Abandon(); }

 private:
  bool Start(std::string& why) override;
  bool Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) override;
  bool WritePending(std::string& why) override;
  bool End(std::string& why) override;
  void Stop() override;

  bool Flush(std::int64_t end, std::string& why);
  void WriteImage(int delay);
  bool WriteScreenTable(std::string& why);
  bool MoveTail(off_t from, off_t to, std::string& why);

  GifLzw lzw_;
  std::vector<std::uint8_t> buffer_;  // the picture's bytes, sent once it is whole
  std::int64_t refreshes_ = 0;
  std::int64_t writtenCentiseconds_ = 0;  // the delays given so far
  bool pending_ = false;                  // a picture waits for its delay to be known
  std::vector<std::uint32_t> pendingRgb_;     // its colours, a pixel each
  std::vector<std::uint8_t> pendingIndices_;  // its palette entries, a pixel each
  std::array<std::uint32_t, 256> pendingColours_{};  // and the palette's colours
  std::vector<std::uint32_t> canvasRgb_;  // what a player shows after the pictures written
  std::vector<std::uint32_t> screen_;     // the screen's table: each colour of the recording, as it first came
  int screenHighest_ = 1;  // the highest entry of it that a picture names (at least 1: two entries)
  std::vector<std::uint8_t> indices_;  // the picture being written, in its table
  bool wroteAny_ = false;
};

}  // namespace platform
