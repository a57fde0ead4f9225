// What a display backend sees of the machine, and what it gives back. The
// window, the terminal, the web page and the headless display are each one
// of these; one is chosen by name at start-up (choose_display.hpp), and the
// machine knows nothing else of it.
#pragma once

#include "platform/hardware/key_buffer.hpp"
#include "platform/hardware/picture.hpp"

namespace platform {

class Display {
 public:
  virtual ~Display() = default;

  // True where a person watches: the clock then runs in real time.
  virtual bool RealTime() const = 0;
  // True when Refresh wants the pixels; otherwise the machine need not latch.
  virtual bool WantsPictures() const = 0;
  // Called at each refresh of the emulated monitor, 70 times a second.
  virtual void Refresh(const Picture& picture) = 0;
  // Hands what the user typed since the last call to the keyboard.
  virtual void Poll(KeyBuffer& keys) = 0;

  // For a display that leaves typed keys where they arrived until the program
  // reads them, so that a key the program only looked at is still there for
  // the shell when it ends. True if one is waiting; takes nothing.
  virtual bool InputWaiting() { return false; }
  // Takes one such key into `keys`; may wait a little for the rest of it.
  virtual void ReadInput(KeyBuffer&) {}
  // The machine went into graphics mode or back to text mode. Comes before
  // whatever the program writes to standard output next.
  virtual void ModeChanged(bool /*graphics*/) {}
  // The PC's Pause key: from its press until the next key, which resumes and
  // goes no further, the machine stops, its clock and so the program and the
  // picture. The display keeps showing the frozen picture meanwhile.
  virtual bool Paused() { return false; }
  // Gives the host back what the display took (the terminal's settings and
  // screen, the window), however the run ends. Nothing is shown after it.
  virtual void Close() {}
};

}  // namespace platform
