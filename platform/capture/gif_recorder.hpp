// Records what the monitor shows as an animated GIF: every second refresh,
// 35 pictures a second, with delays of 2 and 3 hundredths carried so that the
// total time stays exact; a picture equal to the one before lengthens it
// instead of repeating it. The file is written under a temporary name and
// takes its own name only when the recording is finished.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture/new_file.hpp"
#include "platform/machine/dac.hpp"

struct GifFileType;

namespace platform {

class GifRecorder {
 public:
  // Opens the temporary file; false with the reason in `error` where it
  // cannot, or where the path is there and is no regular file.
  bool Open(const std::string& path, std::string& error);
  // One refresh of the monitor: 64000 palette indices and the DAC's colours.
  // False, with the system's reason, once the file cannot be written.
  bool Refresh(const std::uint8_t* pixels, const DacLevels& levels, std::string& error);
  // Writes the picture still pending: no more come (the screen went back to
  // text). False with the reason where it cannot be written.
  bool Settle(std::string& error);
  // Writes what is pending and gives the file its name.
  bool Finish(std::string& error);
  // Removes the unfinished file: a run that failed leaves nothing half-written.
  void Abandon();
  // Where the unfinished recording is written.
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }
  ~GifRecorder() { Abandon(); }

 private:
  bool Flush(std::int64_t end);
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
  std::vector<std::uint8_t> pixels_;
  DacLevels levels_{};
  DacLevels lastWrittenLevels_{};
  bool wroteAny_ = false;
};

}  // namespace platform
