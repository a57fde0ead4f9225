// A recording of what the monitor shows, in the format its file name's ending
// chooses. Every format is written into a file that takes its path only when
// finished (complete_file.hpp); whatever else ends the run leaves nothing.
// The base owns that file and the recording's failure: the first reason
// something could not be written is the one every later call reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/capture/complete_file.hpp"
#include "platform/hardware/dac_levels.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace platform {

class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  // Each format's destructor abandons what is unfinished.
  virtual ~Recorder() = default;

  // Creates the file and starts the format; false with the reason in `error`
  // where it cannot, or where the path is there and is no regular file.
  bool Open(const std::string& path, std::string& error);
  // One refresh of the monitor: 64000 palette indices and the DAC's colours.
  // False, with the system's reason, once the file cannot be written.
  bool Refresh(const std::uint8_t* pixels, const DacLevels& levels, std::string& error);
  // No more pictures are coming (the screen went back to text): writes all
  // that can be written now and checks that the path can still take the
  // file, so that a full disk or a folder taken away is said before the
  // program's closing lines. False with the reason where it cannot.
  bool NoMorePictures(std::string& error);
  // Writes the rest and gives the file its name.
  bool Finish(std::string& error);
  // Removes the unfinished file.
  void Abandon();
  // The unfinished recording's temporary name; empty where it has no name.
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }

 protected:
  // The format's own part; each false with the reason in `why`.
  virtual bool Start(std::string& why) = 0;
  virtual bool Picture(const std::uint8_t* pixels, const DacLevels& levels, std::string& why) = 0;
  // What waits for the next picture, written now that none will come.
  virtual bool WritePending(std::string& why) = 0;
  // The rest of the file, before it takes its name.
  virtual bool End(std::string& why) = 0;
  // Lets go of the encoder, however the recording ends.
  virtual void Stop() = 0;

  const CompleteFile& File() const { return file_; }
  // All of `data` into the file at its current end; false with the system's reason.
  bool Write(const void* data, std::size_t size, std::string& why);

 private:
  bool Failed(const std::string& why, std::string& error);

  CompleteFile file_;
  bool open_ = false;
  std::string failure_;
};

// A recorder for `path` by its ending: .gif, .webp or .mp4 (in any case).
// Null, with a one-line reason in `error`, for any other. The MP4, a scaled
// video, is scaled as `scale` says; the others keep the machine's pixels.
// `realTime` says whether the run keeps the monitor's pace, which a video's
// encoder must then keep up with, or goes as fast as it can (MODE13_SPEED=max),
// where the encoder may take its time.
std::unique_ptr<Recorder> MakeRecorder(const std::string& path, ScaleMode scale, bool realTime, std::string& error);

}  // namespace platform
