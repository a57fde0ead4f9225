// Records what the monitor shows as an animated GIF89a: every second refresh,
// 35 pictures a second, with delays of 2 and 3 hundredths carried so that the
// total time stays exact; a picture that looks like the one before lengthens
// it instead of repeating it. Each picture is only the rectangle that changed,
// its unchanged pixels transparent where that pays, with a colour table only
// as large as the colours it uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture/recorder.hpp"

struct GifFileType;

namespace platform {

class GifRecorder final : public Recorder {
 public:
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };

  ~GifRecorder() override { Abandon(); }
  bool Open(const std::string& path, std::string& error) override;
  bool Refresh(const std::uint8_t* pixels, const DacLevels& levels, std::string& error) override;
  bool Settle(std::string& error) override;
  bool Finish(std::string& error) override;
  void Abandon() override;
  const std::string& TemporaryPath() const override { return file_.TemporaryPath(); }

 private:
  bool Flush(std::int64_t end);
  bool WriteImage(int delay);
  bool EncodeImage(const Rect& rect, bool own, bool transparent, int delay);
  bool Failed(std::string& error);
  static int Write(GifFileType* gif, const unsigned char* data, int size);
  bool Drain();

  GifFileType* gif_ = nullptr;
  NewFile file_;
  int fd_ = -1;
  std::vector<unsigned char> buffer_;  // what giflib wrote, sent at the end of each picture
  int writeErrno_ = 0;                 // the first failed write's
  std::int64_t refreshes_ = 0;
  std::int64_t writtenCentiseconds_ = 0;  // the delays given so far
  bool pending_ = false;                  // a picture waits for its delay to be known
  std::vector<std::uint32_t> pendingRgb_;  // its colours, a pixel each
  std::vector<std::uint8_t> pendingIndices_;  // its palette entries, a pixel each
  std::array<std::uint32_t, 256> pendingColours_{};  // and the palette's colours
  std::vector<std::uint32_t> canvasRgb_;   // what a player shows after the pictures written
  std::vector<std::uint32_t> screen_;  // the screen's table: each colour of the recording, as it first came
  std::vector<std::uint8_t> indices_;      // the rectangle being written, in its own table
  bool wroteAny_ = false;
};

}  // namespace platform
