// What a display backend sees of the machine, and what it gives back. The
// window, the terminal, the web page and the headless display are each one
// of these, with an entry in the table of displays (displays.hpp) by which
// one is chosen at start-up; the machine knows nothing else of it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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

  // The machine went into graphics mode or back to text mode. Comes before
  // whatever the program writes to standard output next.
  virtual void ModeChanged(bool /*graphics*/) {}
  // The PC's Pause key: from its press until the next key, which resumes and
  // goes no further, the machine stops, its clock and so the program and the
  // picture. The display keeps showing the frozen picture meanwhile.
  virtual bool Paused() { return false; }
  // A script's pause and resume, as the Pause key and the key that resumes.
  // False where the display has no pause of its own: the machine then holds
  // the script's pause itself, until the script's resume.
  virtual bool Pause() { return false; }
  virtual void Resume() {}
  // Gives the host back what the display took (the terminal's settings and
  // screen, the window), however the run ends. Nothing is shown after it.
  virtual void Close() {}
};

// A display's entry in the table of displays (displays.cpp).
struct DisplayEntry {
  std::string_view name;   // MODE13_DISPLAY's word for it
  std::string_view about;  // a line of what it is
  // Opens it for the program `title`; null with the reason in `error`.
  std::unique_ptr<Display> (*open)(const std::string& title, std::string& error);
  // Reads and checks the display's own settings from the environment, at
  // start-up whichever display is chosen, so that a bad value is said at
  // once; false with a one-line reason. Null where it has none.
  bool (*readSettings)(std::string& error);
  // Takes into the environment the settings that the display's host holds
  // for the run (the page's address), before any setting is read. Null where
  // there are none.
  void (*takeHostSettings)();
  // What a failure to open it says first, where MODE13_DISPLAY names it.
  std::string_view cannot;
  // What it says where MODE13_DISPLAY is unset and the display is tried, in
  // the table's order, and fails; empty where it is not tried then.
  std::string_view unsetCannot;
};

}  // namespace platform
