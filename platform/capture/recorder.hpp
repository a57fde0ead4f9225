// A recording of what the monitor shows, in the format its file name's ending
// chooses. Every format is written under a temporary name beside its path and
// takes the name only when finished; whatever else ends the run leaves nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/capture/new_file.hpp"
#include "platform/hardware/dac_levels.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace platform {

class Recorder {
 public:
  virtual ~Recorder() = default;
  // Creates the temporary file; false with the reason in `error` where it
  // cannot, or where the path is there and is no regular file.
  virtual bool Open(const std::string& path, std::string& error) = 0;
  // One refresh of the monitor: 64000 palette indices and the DAC's colours.
  // False, with the system's reason, once the file cannot be written.
  virtual bool Refresh(const std::uint8_t* pixels, const DacLevels& levels, std::string& error) = 0;
  // No more pictures come (the screen went back to text): writes what is
  // pending. False with the reason where it cannot be written.
  virtual bool Settle(std::string& error) = 0;
  // Writes the rest and gives the file its name.
  virtual bool Finish(std::string& error) = 0;
  // Removes the unfinished file.
  virtual void Abandon() = 0;
  // Where the unfinished recording is written.
  virtual const std::string& TemporaryPath() const = 0;
};

// A recorder for `path` by its ending: .gif, .webp or .mp4 (in any case).
// Null, with a one-line reason in `error`, for any other. The MP4, a scaled
// video, is scaled as `scale` says; the others keep the machine's pixels.
std::unique_ptr<Recorder> MakeRecorder(const std::string& path, ScaleMode scale, std::string& error);

}  // namespace platform
