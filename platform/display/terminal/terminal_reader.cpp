#include "platform/display/terminal/terminal_reader.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <string_view>

#include "platform/display/terminal/terminal_io.hpp"
#include "platform/display/terminal/terminal_session.hpp"

namespace platform {
namespace {

constexpr int kEscWaitMs = 30;       // a lone Esc: no further byte comes within this

// Kitty keyboard protocol: the query, then primary device attributes, which
// every terminal answers, so that an answer to the latter alone means no.
// Between them where asked, whether it shows 24-bit colour: XTGETTCAP for
// RGB and for Tc, and XTVERSION for its name.
constexpr std::string_view kKittyQuery = "\x1b[?u";
constexpr std::string_view kColourQueries = "\x1bP+q524742\x1b\\\x1bP+q5463\x1b\\\x1b[>0q";
constexpr std::string_view kAttributesQuery = "\x1b[c";
// Kitty's graphics protocol: a query of a 1x1 image, answered only by a
// terminal that takes the protocol. Sixel is among the device attributes.
constexpr std::string_view kImagesQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kKittyPopThenAsk = "\x18\x1b[<u\x1b[c";

}  // namespace

void TerminalReader::Ask(bool colours, bool images) {
  std::string queries(kKittyQuery);
  if (colours) queries += kColourQueries;
  if (images) queries += kImagesQuery;
  queries += kAttributesQuery;
  WriteAll(fd_, queries.data(), queries.size(), kRestoreWaitMs);
  const std::int64_t end = NowMs() + kAnswerWaitMs;
  asking_ = true;
  while (!answered_) {
    const std::int64_t left = end - NowMs();
    if (left <= 0 || !WaitForInput(static_cast<int>(left)) || !ReadAvailable()) break;
    TakeAnswers();
  }
  asking_ = false;
}

std::vector<TerminalInput> TerminalReader::TakeEvents() {
  ReadAvailable();
  std::vector<TerminalInput> events;
  if (lost_) return events;
  std::size_t i = 0;
  while (i < bytes_.size()) {
    const auto rest = std::span<const std::uint8_t>(bytes_).subspan(i);
    TerminalInput input = DecodeTerminalInput(rest, false);
    if (input.kind == TerminalInput::Kind::kIncomplete) {
      // The rest may still come, in as many reads as it takes, until the
      // terminal has been quiet for as long as a lone Esc waits.
      if (NowMs() - lastReadMs_ < kEscWaitMs) break;
      input = DecodeTerminalInput(rest, true);
    }
    if (input.kind == TerminalInput::Kind::kDeviceAttributes) answered_ = true;
    events.push_back(input);
    i += input.length;
  }
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(i));
  return events;
}

// Events sent before the pop are escape sequences the shell must not see; the
// answer to a query sent after it marks their end.
void TerminalReader::EndKitty() {
  bytes_.clear();
  if (lost_) return;
  WriteAll(fd_, kKittyPopThenAsk.data(), kKittyPopThenAsk.size(), kRestoreWaitMs);
  const std::int64_t end = NowMs() + kRestoreWaitMs;
  bool answered = false;
  while (!answered && WaitForInput(static_cast<int>(std::max<std::int64_t>(0, end - NowMs()))) && ReadAvailable()) {
    answered = TakeAnswers();
  }
  bytes_.clear();
}

bool TerminalReader::Waiting(int& savePresses) {
  if (!answered_) {
    // Until the terminal has answered, its answer may still come in among
    // the keys: read everything, and take the answers out.
    ReadAvailable();
    TakeAnswers();
  }
  savePresses = TakeSaveKeys();
  const bool ready = WaitForInput(0);  // also notices a hang-up
  if (lost_) return false;
  if (!bytes_.empty()) return true;
  // Only what TakeSaveKeys looked at: a byte that came after it may be the
  // start of F12's sequence, and waits for the next look.
  return ready && LoneByteIsAKey();
}

// A byte alone in the terminal for a lone Esc's wait is a key of its own; a
// younger one may be the start of F12's sequence, whose rest is on its way.
bool TerminalReader::LoneByteIsAKey() const { return loneSinceMs_ >= 0 && NowMs() - loneSinceMs_ >= kEscWaitMs; }

TerminalInput TerminalReader::Next() {
  if (lost_ || (bytes_.empty() && !ReadMore())) return {};
  const TerminalInput input = Front();
  Drop(input.length);
  if (input.kind == TerminalInput::Kind::kDeviceAttributes) answered_ = true;
  return input;
}

// Takes the terminal's answers out of what was read, keeping the keys in
// order. True once the device attributes have come.
bool TerminalReader::TakeAnswers() {
  std::vector<std::uint8_t> keys;
  std::size_t i = 0;
  bool attributes = false;
  while (i < bytes_.size()) {
    const TerminalInput input = DecodeTerminalInput(std::span<const std::uint8_t>(bytes_).subspan(i), false);
    if (input.kind == TerminalInput::Kind::kIncomplete) break;
    if (input.kind == TerminalInput::Kind::kKittyFlags) {
      if (asking_) kitty_ = true;
    } else if (input.kind == TerminalInput::Kind::kTrueColour) {
      if (asking_) trueColour_ = true;
    } else if (input.kind == TerminalInput::Kind::kKittyGraphics) {
      if (asking_) kittyImages_ = true;
    } else if (input.kind == TerminalInput::Kind::kAnswer) {
      // no key: dropped
    } else if (input.kind == TerminalInput::Kind::kDeviceAttributes) {
      if (asking_ && input.sixel) sixel_ = true;
      attributes = answered_ = true;
    } else {
      keys.insert(keys.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(i),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(i + input.length));
    }
    i += input.length;
  }
  keys.insert(keys.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(i), bytes_.end());
  bytes_.swap(keys);
  return attributes;
}

bool TerminalReader::ReadMore() { return WaitForInput(kEscWaitMs) && (answered_ ? ReadOne() : ReadAvailable()); }

bool TerminalReader::WaitForInput(int ms) {
  if (lost_) return false;
  const Wait wait = WaitFor(fd_, POLLIN, ms);
  if (wait == Wait::kGone) lost_ = true;
  return wait == Wait::kReady;
}

// The input at the front of bytes_, reading on while it is unfinished.
// `settled_` remembers that the wait for the rest has already run out, so
// that an Esc looked at before is not waited for twice.
TerminalInput TerminalReader::Front() {
  TerminalInput input = DecodeTerminalInput(bytes_, settled_);
  while (input.kind == TerminalInput::Kind::kIncomplete) {
    settled_ = !ReadMore();
    input = DecodeTerminalInput(bytes_, settled_);
  }
  return input;
}

void TerminalReader::Drop(std::size_t length) {
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length));
  settled_ = false;
}

// F12 must not show as a key waiting. A byte alone in the terminal is a key,
// a lone Esc, or the start of a sequence that comes in pieces: it is left
// there (for the shell, should the program end on it) and shows as waiting
// only once nothing has followed it for a lone Esc's wait. Otherwise the
// first byte is read to see; what is no F12 stays in bytes_, for Next or, at
// the end, the shell.
int TerminalReader::TakeSaveKeys() {
  int presses = 0;
  for (;;) {
    if (bytes_.empty()) {
      int waiting = 0;
      if (!answered_ || ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 1) {
        loneSinceMs_ = -1;
        return presses;
      }
      if (waiting == 1) {
        if (loneSinceMs_ < 0) loneSinceMs_ = NowMs();
        return presses;
      }
      if (!ReadOne()) return presses;
    }
    if (bytes_[0] != 0x1B) return presses;
    const TerminalInput input = Front();
    if (input.kind != TerminalInput::Kind::kSavePicture) return presses;
    Drop(input.length);
    ++presses;
  }
}

// While the terminal is still raw (no echo; CR stays CR). TIOCSTI adds at the
// end, so what came after them is then read and put back behind them. Best
// effort: where the kernel refuses TIOCSTI (dev.tty.legacy_tiocsti off and
// no CAP_SYS_ADMIN) they are dropped, and the rest stays as it was. After a
// signal they are lost too: the handlers cannot touch bytes_.
void TerminalReader::GiveBackUnread() {
  if (lost_) bytes_.clear();
  if (bytes_.empty()) return;
  int after = 0;
  if (ioctl(fd_, FIONREAD, &after) != 0) after = 0;
  const auto give = [this](std::uint8_t b) {
    const char c = static_cast<char>(b);
    return ioctl(fd_, TIOCSTI, &c) == 0;
  };
  const bool given = std::all_of(bytes_.begin(), bytes_.end(), give);
  bytes_.clear();
  settled_ = false;
  for (int i = 0; given && i < after; ++i) {
    std::uint8_t b = 0;
    if (read(fd_, &b, 1) != 1 || !give(b)) break;
  }
}

// A read of nothing, in raw mode, is a hang-up: without one a read that
// finds nothing fails with EAGAIN.
bool TerminalReader::ReadOne() {
  std::uint8_t b = 0;
  while (!lost_) {
    const ssize_t n = read(fd_, &b, 1);
    if (n == 1) {
      bytes_.push_back(b);
      Came();
      return true;
    }
    lost_ = n == 0 || !Transient(errno);
    if (!(n < 0 && errno == EINTR)) return false;
  }
  return false;
}

// Everything waiting, up to a bound; true if anything came.
bool TerminalReader::ReadAvailable() {
  bool any = false;
  std::uint8_t chunk[4096];
  while (!lost_ && bytes_.size() < 65536) {
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      bytes_.insert(bytes_.end(), chunk, chunk + n);
      any = true;
      continue;
    }
    lost_ = n == 0 || !Transient(errno);
    if (!(n < 0 && errno == EINTR)) break;
  }
  if (any) Came();
  return any;
}

void TerminalReader::Came() {
  lastReadMs_ = NowMs();
  loneSinceMs_ = -1;
}

}  // namespace platform
