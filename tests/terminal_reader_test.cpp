// The terminal reader against bytes that come in pieces, as over a slow link:
// a sequence whose bytes each come within a lone Esc's wait of the one before
// is one key, however many reads it takes; a lone Esc is a key once nothing
// follows it. With the kitty keyboard protocol and without.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/display/terminal/terminal_reader.hpp"

namespace {

using platform::TerminalInput;
using platform::TerminalReader;
using Clock = std::chrono::steady_clock;

// What the display would make of the input: F12 presses, and the keys a
// program would see (their first character; 0 for a function key).
struct Seen {
  int saves = 0;
  std::string keys;
};

struct Piece {
  std::string_view bytes;
  int gapMs;  // before the next piece
};

struct Case {
  const char* name;
  std::vector<Piece> pieces;
  int saves;
  std::string keys;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One terminal: the reader on the slave side of a pseudo-terminal, raw and
// non-blocking as the display keeps it, and the test typing on the master.
class Pty {
 public:
  explicit Pty(bool kitty) {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
    reader_ = std::make_unique<TerminalReader>(slave_);
    // The answers are there before the questions: the reader takes them.
    Type(kitty ? "\x1b[?0u\x1b[?62c" : "\x1b[?62c");
    reader_->Ask(false, false);
    EXPECT_EQ(reader_->Kitty(), kitty);
    EXPECT_TRUE(reader_->Answered());
  }
  ~Pty() {
    reader_.reset();
    close(master_);
    close(slave_);
  }

  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Looks as the display does at each refresh and whenever the program asks
  // for a key, about every millisecond, while another thread types the
  // pieces; then goes on for longer than a lone Esc waits. How much later
  // than meant the latest piece came goes to `lateMs`.
  Seen Run(const std::vector<Piece>& pieces, int& lateMs) {
    std::atomic<bool> typed = false;
    lateMs = 0;
    std::thread typist([&] {
      // Late is how much later than meant a piece was written, measured once
      // it is written: the thread may be held up before or in the write.
      Clock::time_point due{};
      for (const Piece& piece : pieces) {
        Type(piece.bytes);
        const Clock::time_point written = Clock::now();
        if (due != Clock::time_point{}) {
          const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(written - due).count();
          lateMs = std::max(lateMs, static_cast<int>(late));
        }
        due = written + std::chrono::milliseconds(piece.gapMs);
        std::this_thread::sleep_until(due);
      }
      typed = true;
    });
    Seen seen;
    Clock::time_point quietFrom{};
    for (;;) {
      Look(seen);
      if (typed && quietFrom == Clock::time_point{}) quietFrom = Clock::now();
      if (typed && Clock::now() - quietFrom > std::chrono::milliseconds(200)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    typist.join();
    return seen;
  }

 private:
  void Look(Seen& seen) {
    if (reader_->Kitty()) {
      for (const TerminalInput& input : reader_->TakeEvents()) Count(input, seen);
      return;
    }
    int saves = 0;
    const bool waiting = reader_->Waiting(saves);
    seen.saves += saves;
    // A key showing as waiting is one the program sees, whatever it is.
    if (waiting) {
      const TerminalInput input = reader_->Next();
      seen.keys += input.kind == TerminalInput::Kind::kPress ? static_cast<char>(input.key.chars[0]) : '?';
    }
  }

  static void Count(const TerminalInput& input, Seen& seen) {
    if (input.kind == TerminalInput::Kind::kSavePicture) ++seen.saves;
    if (input.kind == TerminalInput::Kind::kPress) seen.keys += static_cast<char>(input.key.chars[0]);
  }

  int master_ = -1, slave_ = -1;
  std::unique_ptr<TerminalReader> reader_;
};

// Gaps well inside a lone Esc's wait (30 ms), and well beyond it.
const std::vector<Case> kCases = {
    {"F12InOnePiece", {{"\x1b[24~", 0}}, 1, ""},
    {"F12AByteAtATime", {{"\x1b", 4}, {"[", 4}, {"2", 4}, {"4", 4}, {"~", 0}}, 1, ""},
    {"F12EscThenTheRest", {{"\x1b", 8}, {"[24~", 0}}, 1, ""},
    {"TwoF12sInPieces", {{"\x1b[2", 4}, {"4~\x1b", 4}, {"[", 4}, {"24~", 0}}, 2, ""},
    {"LoneEsc", {{"\x1b", 0}}, 0, "\x1b"},
    {"EscThenAKeyLongAfter", {{"\x1b", 120}, {"x", 0}}, 0, "\x1bx"},
    {"AKeyThenF12InPieces", {{"x", 4}, {"\x1b", 4}, {"[24", 4}, {"~", 0}}, 1, "x"},
    // Each F12 may come just between two of the reader's looks at the terminal.
    {"ManyF12s", std::vector<Piece>(300, {"\x1b[24~", 1}), 300, ""},
};

class PiecesTest : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(PiecesTest, SequencesComeWholeAndALoneEscIsAKey) {
  const auto& [c, kitty] = GetParam();
  // A typist held up by the machine's load until a gap has grown past the
  // wait types another input than the one meant: such a try is taken again.
  Seen seen;
  for (int attempt = 0; attempt < 5; ++attempt) {
    Pty pty(kitty);
    int lateMs = 0;
    seen = pty.Run(c.pieces, lateMs);
    if (lateMs < 15) break;
  }
  EXPECT_EQ(seen.saves, c.saves);
  EXPECT_EQ(seen.keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PiecesTest, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Kitty" : "_Plain");
                         });

}  // namespace
