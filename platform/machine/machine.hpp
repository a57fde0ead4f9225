// The emulated PC: its video memory and DAC, the CRT's timing, the keyboard
// buffer, the heap, the script, the recording, and the display that shows it
// all. The face's functions (platform/*.hpp) act on the one running machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/capture/recorder.hpp"
#include "platform/display/display.hpp"
#include "platform/hardware/key_buffer.hpp"
#include "platform/machine/dac.hpp"
#include "platform/machine/emulated_clock.hpp"
#include "platform/machine/heap.hpp"
#include "platform/machine/settings.hpp"

namespace platform {

class Machine {
 public:
  Machine(std::string programName, Settings settings, std::unique_ptr<Display> display);

  std::uint8_t PortIn(std::uint16_t port);
  void PortOut(std::uint16_t port, std::uint8_t value);
  void PageCopied();
  void SetMode(std::uint8_t mode);
  std::uint8_t Mode() const { return mode_; }
  bool KeyPressed();
  std::uint8_t ReadKey();
  void Delay(unsigned milliseconds);
  // MODE13_RECORD: opened at start-up, finished when the program ends well.
  bool StartRecording(std::string& error);
  bool FinishRecording(std::string& error);
  // However the run ends: an unfinished recording is discarded, the display
  // gives the host back its screen. The machine stays as it is.
  void ReleaseHost();

  const std::string& ProgramName() const { return programName_; }
  const Settings& GetSettings() const { return settings_; }
  const Dac& GetDac() const { return dac_; }
  Heap& GetHeap() { return heap_; }
  const std::uint8_t* Latched() const { return latched_; }
  KeyBuffer& Keys() { return keys_; }
  Dots Now() const { return clock_.Now(); }
  std::int64_t Frame() const { return frame_; }

 private:
  std::uint8_t ReadInputStatus();
  void Latch();
  void AdvanceTo(Dots t);
  void ServeRefreshes();
  void RunScriptEvents();
  void Record(const std::uint8_t* pixels);
  void HoldWhilePaused();
  bool ResumeAhead() const;
  void EndIfScriptRanOut();

  // How long a headless run may go on after its script's last event: ten
  // seconds of the monitor's refreshes, long past any program's last frame.
  static constexpr std::int64_t kFramesPastScript = 700;

  std::string programName_;
  Settings settings_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<Recorder> recorder_;
  bool recordCopies_ = false;  // at full speed the recording takes each page copy as a refresh
  EmulatedClock clock_;
  Dac dac_;
  KeyBuffer keys_;
  std::uint8_t mode_ = 0x03;
  bool latchNeeded_;
  std::uint8_t latched_[kScreenPixels] = {};
  std::uint64_t latchVersion_ = 0;
  std::int64_t lastRefresh_ = -1;
  int statusRepeats_ = 0;  // reads in a row of the input status that saw the same value
  Dots lastStatusTime_ = 0;
  bool lastStatusRetrace_ = false;
  std::int64_t frame_ = 0;
  std::size_t nextEvent_ = 0;
  bool scriptPaused_ = false;  // a script's pause the display does not hold, until its resume
  Heap heap_;
};

// Starts the machine that the platform's functions act on.
void Boot(std::string programName, Settings settings, std::unique_ptr<Display> display);
// Turns the machine off: the display closes and gives the host back its screen.
// Never called from inside the machine: a run ends through EndRun, which
// leaves the machine standing.
void Shutdown();
bool Running();
Machine& TheMachine();

// Ends the run with a message of the emulator's own (not a DOS run-time error):
// a dump that cannot be written, a wait for a key nothing can type. Exit code 1.
[[noreturn]] void Fail(const std::string& message);

}  // namespace platform
