// Reading what the terminal sends: keys, and its answers to the start-up
// questions whether it speaks the kitty keyboard protocol and, where asked,
// whether it shows 24-bit colour and which images it draws. Without that
// protocol keys stay in the terminal until the program reads them, one at a
// time, so that the key that ends a program is still there for the shell;
// F12, the display's own key, is taken out before the program can see it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display/terminal/terminal_keys.hpp"

namespace platform {

// How long the start-up questions wait for the terminal's answers: a terminal
// that never answers starts in half blocks after it.
inline constexpr int kAnswerWaitMs = 1000;

class TerminalReader {
 public:
  explicit TerminalReader(int fd) : fd_(fd) {}

  // Asks, the colours too where `colours` and the images where `images`, and
  // waits up to kAnswerWaitMs for the answers.
  void Ask(bool colours, bool images);
  bool Kitty() const { return kitty_; }
  bool TrueColour() const { return trueColour_; }
  bool KittyImages() const { return kittyImages_; }  // kitty's graphics protocol
  bool Sixel() const { return sixel_; }

  // With the kitty protocol: every complete event read so far. An unfinished
  // sequence waits for later calls while its bytes keep coming, each within
  // a lone Esc's wait of the one before.
  std::vector<TerminalInput> TakeEvents();
  // Pops the kitty flags, and drops the events sent before the terminal saw it.
  void EndKitty();

  // Without the kitty protocol: whether a key is waiting, taking out the F12
  // presses in front (returned as a count) and the terminal's late answers.
  bool Waiting(int& savePresses);
  // Only the F12 presses in front, as a count.
  int TakeSaveKeys();
  // The next key or answer, read a byte at a time once the terminal has
  // answered, so that whatever follows stays in the terminal.
  TerminalInput Next();
  // Bytes read only to look at them go back into the terminal for the shell.
  void GiveBackUnread();
  bool Answered() const { return answered_; }

  // Once the terminal is gone (a read of nothing, a hard error, a hang-up
  // seen by poll) nothing is read any more and no key shows as waiting.
  bool Lost() const { return lost_; }
  void Lose() { lost_ = true; }

 private:
  bool TakeAnswers();
  bool WaitForInput(int ms);
  bool ReadMore();
  TerminalInput Front();
  void Drop(std::size_t length);
  bool ReadOne();
  bool ReadAvailable();
  void Came();
  bool LoneByteIsAKey() const;

  int fd_;
  std::vector<std::uint8_t> bytes_;  // read from the terminal and not yet handed over
  bool settled_ = false;             // nothing more came in time after bytes_
  std::int64_t lastReadMs_ = 0;      // when the last bytes came
  std::int64_t loneSinceMs_ = -1;    // since when one byte waits alone in the terminal, unread
  bool asking_ = false, answered_ = false;
  bool kitty_ = false;
  bool trueColour_ = false;
  bool kittyImages_ = false, sixel_ = false;
  bool lost_ = false;
};

}  // namespace platform
