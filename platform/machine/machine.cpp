#include "platform/machine/machine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/capture/png_file.hpp"
#include "platform/hardware/io_ports.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/host/environment.hpp"
#include "platform/host/run_end.hpp"
#include "platform/machine/memory.hpp"

namespace platform {

std::uint8_t VideoMemory[kScreenPixels];

namespace {
// Not an owning pointer: the run may end from inside the machine's own
// methods, and exit() must not destroy it under them.
Machine* g_machine = nullptr;
}

Machine::Machine(std::string programName, Settings settings, std::unique_ptr<Display> display)
    : programName_(std::move(programName)),
      settings_(std::move(settings)),
      display_(std::move(display)),
      clock_(display_->RealTime()),
      latchNeeded_(display_->WantsPictures() || settings_.script.HasDumps() || !settings_.record.empty()),
      heap_(settings_.heapBytes) {}

bool Machine::StartRecording(std::string& error) {
  if (settings_.record.empty()) return true;
  recorder_ = MakeRecorder(settings_.record, settings_.scale, !settings_.maxSpeed, error);
  if (recorder_ && recorder_->Open(settings_.record, error)) return true;
  error = "cannot record to " + Quoted(settings_.record) + ": " + error;
  recorder_.reset();
  return false;
}

bool Machine::FinishRecording(std::string& error) {
  if (!recorder_) return true;
  const bool finished = recorder_->Finish(error);
  recorder_.reset();
  if (!finished) error = "cannot record to " + Quoted(settings_.record) + ": " + error;
  return finished;
}

// A recording that cannot be written ends the run at once, before the
// program can print a closing line as if all were well.
void Machine::Record(const std::uint8_t* pixels) {
  std::string error;
  if (!recorder_->Refresh(pixels, dac_.Levels(), error)) Fail("cannot record to " + Quoted(settings_.record) + ": " + error);
}

std::uint8_t Machine::PortIn(std::uint16_t port) {
  switch (port) {
    case kInputStatusPort:
      return ReadInputStatus();
    case kKeyboardDataPort:
      ServeRefreshes();
      return keys_.Port();
    default:
      return 0xFF;
  }
}

void Machine::PortOut(std::uint16_t port, std::uint8_t value) {
  if (port == kDacWriteIndexPort) dac_.WriteIndex(value);
  if (port == kDacDataPort) dac_.WriteData(value);
}

// A polling loop reads the status register as fast as it can, and every read
// until the bit next changes returns the same value. So once the same value
// has been read twice with no change possible since, the next read sleeps
// until the change and returns the new value: the loop sees exactly what it
// would have seen, without burning a core and without ever missing a retrace,
// however late the host wakes. The first two reads of a value return at once,
// so a new loop that waits for the value already showing finds it.
std::uint8_t Machine::ReadInputStatus() {
  Dots t = clock_.Now();
  const Dots edge = NextRetraceEdgeAfter(lastStatusTime_);
  if (statusRepeats_ >= 2 && edge > t) {
    t = edge;
    AdvanceTo(t);
  } else {
    ServeRefreshes();
  }
  const bool retrace = InRetrace(t);
  statusRepeats_ = statusRepeats_ > 0 && retrace == lastStatusRetrace_ ? statusRepeats_ + 1 : 1;
  lastStatusTime_ = t;
  lastStatusRetrace_ = retrace;
  // The monitor shows what video memory holds while the retrace is seen.
  if (retrace) Latch();
  return retrace ? kRetraceBit : 0;
}

// A finished page copy is shown at the next refresh, and the program waits for
// it, as a machine of its time could draw no faster than the monitor showed.
void Machine::PageCopied() {
  Latch();
  if (settings_.maxSpeed) {
    // However fast the frames come, the recording shows each copy for one
    // refresh, at the monitor's pace.
    if (recorder_) {
      recordCopies_ = true;
      Record(latched_);
    }
    ServeRefreshes();
  } else {
    AdvanceTo(RefreshTime(LastRefreshAt(clock_.Now()) + 1));
  }
}

void Machine::SetMode(std::uint8_t mode) {
  // Back to text, nothing more is recorded: the last picture is written now,
  // so that a full disk is said before the closing lines, not after them.
  std::string error;
  if (mode != kGraphicsMode && recorder_ && !recorder_->NoMorePictures(error)) {
    Fail("cannot record to " + Quoted(settings_.record) + ": " + error);
  }
  mode_ = mode;
  if (mode == kGraphicsMode) {
    std::memset(VideoMemory, 0, sizeof VideoMemory);
    dac_.Load(DefaultVgaPalette());
  }
  display_->ModeChanged(mode == kGraphicsMode);
  Latch();
  ServeRefreshes();
}

bool Machine::KeyPressed() {
  ServeRefreshes();
  ++frame_;
  RunScriptEvents();
  HoldWhilePaused();
  EndIfScriptRanOut();
  return keys_.KeyWaiting();
}

std::uint8_t Machine::ReadKey() {
  while (!keys_.Waiting()) {
    if (keys_.TakeFromHost()) continue;
    if (!clock_.RealTime()) Fail("the program waits for a key, and nothing headless can type one");
    AdvanceTo(RefreshTime(lastRefresh_ + 1));
  }
  return keys_.Take();
}

void Machine::Delay(unsigned milliseconds) { AdvanceTo(clock_.Now() + MillisecondsToDots(milliseconds)); }

void Machine::ReleaseHost() {
  if (recorder_) recorder_->Abandon();
  display_->Close();
}

void Machine::Latch() {
  if (!latchNeeded_) return;
  std::memcpy(latched_, VideoMemory, sizeof VideoMemory);
  ++latchVersion_;
}

// Sleeps to emulated time t, serving every refresh on the way.
void Machine::AdvanceTo(Dots t) {
  for (;;) {
    ServeRefreshes();
    const Dots next = RefreshTime(lastRefresh_ + 1);
    if (next > t) break;
    clock_.SleepUntil(next);
  }
  clock_.SleepUntil(t);
  ServeRefreshes();
}

// Shows the latest picture if a refresh has come since the last one shown.
// Refreshes missed while the host was busy are one refresh, not a backlog.
void Machine::ServeRefreshes() {
  const std::int64_t latest = LastRefreshAt(clock_.Now());
  if (latest <= lastRefresh_) return;
  lastRefresh_ = latest;
  const Picture picture{latched_, &dac_.Levels(), latchVersion_, dac_.Version(), mode_ == kGraphicsMode};
  display_->Refresh(picture);
  if (recorder_ && picture.graphics && !recordCopies_) Record(latched_);
  display_->Poll(keys_);
  HoldWhilePaused();
}

// Paused, the clock stops and with it the program: the display is given the
// same picture at each of the host's refreshes, so that it stays on screen,
// and its events are read. Meanwhile each refresh counts as a frame of the
// script, whose resume (or the display's next key) goes on.
void Machine::HoldWhilePaused() {
  if (!scriptPaused_ && !display_->Paused()) return;
  const Picture frozen{latched_, &dac_.Levels(), latchVersion_, dac_.Version(), mode_ == kGraphicsMode};
  clock_.Stop();
  while (scriptPaused_ || display_->Paused()) {
    if (scriptPaused_ && !clock_.RealTime() && !ResumeAhead()) {
      Fail("the run is paused, and nothing headless can resume it");
    }
    display_->Refresh(frozen);
    display_->Poll(keys_);
    clock_.WaitWhileStopped();
    ++frame_;
    RunScriptEvents();
  }
  clock_.Start();
}

// Headless, nothing but the script can type; a run its last event did not
// end would go on at full speed for ever.
void Machine::EndIfScriptRanOut() {
  if (clock_.RealTime()) return;
  const auto& events = settings_.script.events;
  if (nextEvent_ < events.size()) return;
  const std::int64_t last = events.empty() ? 0 : events.back().frame;
  if (frame_ - last < kFramesPastScript) return;
  const std::string frames = std::to_string(kFramesPastScript) + " frames";
  Fail(events.empty() ? "the program still runs after " + frames + ", and headless only MODE13_SCRIPT can end it"
                      : "the script ran out: the program still runs " + frames +
                            " after its last event, and nothing headless can end it");
}

bool Machine::ResumeAhead() const {
  const auto& events = settings_.script.events;
  return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(nextEvent_), events.end(),
                     [](const ScriptEvent& e) { return e.kind == ScriptEvent::Kind::kResume; });
}

void Machine::RunScriptEvents() {
  const auto& events = settings_.script.events;
  for (; nextEvent_ < events.size() && events[nextEvent_].frame <= frame_; ++nextEvent_) {
    const ScriptEvent& event = events[nextEvent_];
    switch (event.kind) {
      case ScriptEvent::Kind::kKey:
        keys_.Type(event.key);
        keys_.SetPort(event.key.scanCode | kReleaseBit);
        break;
      case ScriptEvent::Kind::kEscDown:
        keys_.Put(27);
        keys_.SetPort(kEscScanCode);
        break;
      case ScriptEvent::Kind::kEscUp:
        keys_.SetPort(kEscScanCode | kReleaseBit);
        break;
      case ScriptEvent::Kind::kPause:
        // Held by a display that pauses, so that it still closes and a key
        // still resumes.
        if (!display_->Pause()) scriptPaused_ = true;
        break;
      case ScriptEvent::Kind::kResume:
        scriptPaused_ = false;
        display_->Resume();
        break;
      case ScriptEvent::Kind::kDump: {
        std::string error;
        if (!WriteIndexedPng(event.path, latched_, dac_.Levels(), error)) {
          Fail("cannot write the picture to " + Quoted(event.path) + ": " + error);
        }
        break;
      }
    }
  }
}

void Boot(std::string programName, Settings settings, std::unique_ptr<Display> display) {
  Shutdown();
  SetRunName(programName);
  g_machine = new Machine(std::move(programName), std::move(settings), std::move(display));
  ReleaseOnEnd([] {
    if (g_machine) g_machine->ReleaseHost();
  });
}

void Shutdown() {
  delete g_machine;
  g_machine = nullptr;
}

bool Running() { return g_machine != nullptr; }

Machine& TheMachine() {
  if (!g_machine) {
    std::fputs("mode13: the emulated machine was used before it was started\n", stderr);
    std::abort();
  }
  return *g_machine;
}

void Fail(const std::string& message) { EndRun(1, message); }

}  // namespace platform
