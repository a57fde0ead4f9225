#include "platform/display/terminal/terminal_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/capture/screenshot.hpp"
#include "platform/display/terminal/terminal_keys.hpp"
#include "platform/display/terminal/terminal_picture.hpp"

namespace platform {
namespace {

constexpr int kEscWaitMs = 30;       // a lone Esc: no further byte comes within this
constexpr int kAnswerWaitMs = 1000;  // for the terminal to answer the queries at start
constexpr int kWriteWaitMs = 4;      // a refresh's share of waiting for a slow terminal
constexpr int kRestoreWaitMs = 500;  // for the sequences that give the terminal back
constexpr int kNoteMs = 2000;        // how long the note of a saved picture stays

// Enter: the alternate screen (the shell's screen is kept) and no cursor.
// Leave: CAN first, which ends any sequence that a cut-off refresh left open.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kLeave = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";
// Kitty keyboard protocol: the query, then primary device attributes, which
// every terminal answers, so that an answer to the latter alone means no.
constexpr std::string_view kQueries = "\x1b[?u\x1b[c";
// Disambiguate, report event types, all keys as escape codes: releases of
// ordinary keys too. Pushed on the alternate screen's own stack, popped there.
constexpr std::string_view kKittyPush = "\x1b[>11u";
constexpr std::string_view kKittyPop = "\x1b[<u";
constexpr std::string_view kKittyPopThenAsk = "\x18\x1b[<u\x1b[c";

// What the signal handlers need, changed only while those signals are blocked.
struct TerminalState {
  int fd = -1;
  termios saved{}, raw{};
  char enter[64] = {};
  std::size_t enterLength = 0;
  char leave[64] = {};
  std::size_t leaveLength = 0;
  volatile sig_atomic_t active = 0;     // raw mode and the alternate screen are on
  volatile sig_atomic_t resized = 0;    // SIGWINCH came
  volatile sig_atomic_t continued = 0;  // back from a stop: the screen must be drawn again
};
TerminalState g_terminal;

// Signals that can come at any moment, blocked while the terminal changes state.
constexpr int kAsyncSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH};

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// True once fd is ready for `events` (or broken), false after `ms`.
// Async-signal-safe, as is everything the handlers call.
bool WaitFor(int fd, short events, int ms) {
  const std::int64_t end = NowMs() + ms;
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, end - NowMs())));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// Gives up when the terminal takes nothing for `ms`, or is gone.
void WriteAll(int fd, const char* data, std::size_t size, int ms) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (!(n < 0 && (errno == EINTR || (errno == EAGAIN && WaitFor(fd, POLLOUT, ms))))) {
      return;
    }
  }
}

void GiveBack() {
  WriteAll(g_terminal.fd, g_terminal.leave, g_terminal.leaveLength, kRestoreWaitMs);
  // TCSANOW, not TCSAFLUSH: a key typed and not read stays for the shell.
  tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
}

void TakeOver() {
  tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.raw);
  WriteAll(g_terminal.fd, g_terminal.enter, g_terminal.enterLength, kRestoreWaitMs);
}

extern "C" void OnEndSignal(int signal) {
  if (g_terminal.active) {
    g_terminal.active = 0;
    GiveBack();
  }
  // SA_RESETHAND has put the default action back; it is taken on return.
  raise(signal);
}

// Ctrl+Z: the shell gets its terminal back while the program is stopped.
extern "C" void OnStop(int) {
  const int savedErrno = errno;
  const bool active = g_terminal.active;
  if (active) GiveBack();
  struct sigaction stop {}, mine {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // returns when continued
  sigprocmask(SIG_BLOCK, &set, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (active) {
    TakeOver();
    g_terminal.continued = 1;
  }
  errno = savedErrno;
}

extern "C" void OnResize(int) { g_terminal.resized = 1; }


class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kAsyncSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

termios RawMode(const termios& saved) {
  termios raw = saved;
  // ISIG stays: Ctrl+C, Ctrl+\ and Ctrl+Z keep their meaning, and the
  // handlers above give the terminal back before they take effect.
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  // No Ctrl+S stopping the picture; Enter arrives as CR.
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void SetSequences(bool kitty) {
  std::string enter(kEnter), leave(kLeave);
  if (kitty) {
    enter += kKittyPush;
    leave.insert(1, kKittyPop);
  }
  static_assert(kEnter.size() + kKittyPush.size() <= sizeof g_terminal.enter);
  static_assert(kLeave.size() + kKittyPop.size() <= sizeof g_terminal.leave);
  std::memcpy(g_terminal.enter, enter.data(), enter.size());
  g_terminal.enterLength = enter.size();
  std::memcpy(g_terminal.leave, leave.data(), leave.size());
  g_terminal.leaveLength = leave.size();
}

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(std::string name, int fd, const termios& saved, bool trueColour)
      : name_(std::move(name)),
        fd_(fd),
        picture_(trueColour ? TerminalPicture::Colours::kTrue : TerminalPicture::Colours::k256) {
    SignalsBlocked blocked;
    g_terminal.fd = fd;
    g_terminal.saved = saved;
    g_terminal.raw = RawMode(saved);
    SetSequences(false);
    InstallHandlers();
  }

  ~TerminalDisplay() override {
    if (graphics_) Leave();
    SignalsBlocked blocked;
    for (std::size_t i = 0; i < std::size(handled_); ++i) {
      if (installed_[i]) sigaction(handled_[i], &previous_[i], nullptr);
    }
    close(fd_);
    g_terminal.fd = -1;
  }

  bool RealTime() const override { return true; }
  bool WantsPictures() const override { return true; }

  void Refresh(const Picture& picture) override {
    screenshot_.Keep(picture);
    if (!graphics_ || !picture.graphics || !picture.pixels || !picture.levels) return;
    bool whole = false;
    if (g_terminal.continued) {
      g_terminal.continued = 0;
      picture_.Forget();
      whole = true;
    }
    if (g_terminal.resized) {
      g_terminal.resized = 0;
      Resize();
      whole = true;
    }
    if (!note_.empty() && NowMs() >= noteEnd_) {
      // The note covered part of the picture, which only a whole redraw restores.
      note_.clear();
      picture_.Forget();
      whole = true;
    }
    const bool behind = sent_ < out_.size();
    if (whole) {
      out_.assign(behind ? "\x18" : "");  // cancels a sequence cut off
      sent_ = 0;
    } else if (behind) {
      // The terminal has not taken the last refresh yet: finish that one and
      // skip this, so that refreshes never pile up behind a slow terminal.
      Send();
      return;
    } else {
      out_.clear();
      sent_ = 0;
      if (drawn_ && picture.pixelsVersion == drawnPixels_ && picture.levelsVersion == drawnLevels_ && !noteNew_) return;
    }
    if (!drawn_ || picture.levelsVersion != drawnLevels_) picture_.SetLevels(*picture.levels);
    picture_.Draw(picture.pixels, out_);
    // Again after every change, which may have drawn over it.
    if (!note_.empty()) AppendNote();
    noteNew_ = false;
    drawn_ = true;
    drawnPixels_ = picture.pixelsVersion;
    drawnLevels_ = picture.levelsVersion;
    Send();
  }

  void Poll(KeyBuffer& keys) override {
    if (!graphics_) return;
    if (!kitty_) {
      TakeSaveKeys();  // also while the program asks for no keys
      return;
    }
    // With the kitty protocol every key is an escape sequence, and releases
    // come too: all is read here, as the window reads its events.
    const bool fresh = ReadAvailable();
    std::size_t i = 0;
    while (i < bytes_.size()) {
      const auto rest = std::span<const std::uint8_t>(bytes_).subspan(i);
      TerminalInput input = DecodeTerminalInput(rest, false);
      if (input.kind == TerminalInput::Kind::kIncomplete) {
        if (fresh) break;  // the rest may come by the next refresh
        input = DecodeTerminalInput(rest, true);
      }
      Apply(input, keys);
      i += input.length;
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // Without the kitty protocol keys stay in the terminal until read, so the
  // key that ends a program is still there for the shell afterwards.
  bool InputWaiting() override {
    if (!graphics_ || kitty_) return false;
    if (!answered_) {
      // Until the terminal has answered, its answer may still come in among
      // the keys: read everything, and take the answers out.
      ReadAvailable();
      TakeAnswers();
    }
    TakeSaveKeys();
    return !bytes_.empty() || WaitFor(fd_, POLLIN, 0);
  }

  void ReadInput(KeyBuffer& keys) override {
    if (!graphics_ || kitty_) return;
    Apply(NextInput(), keys);
  }

  void ModeChanged(bool graphics) override {
    if (graphics == graphics_) return;
    if (graphics) {
      Enter();
    } else {
      Leave();
    }
  }

 private:
  void InstallHandlers() {
    for (std::size_t i = 0; i < std::size(handled_); ++i) {
      const int s = handled_[i];
      sigaction(s, nullptr, &previous_[i]);
      // An ignored signal stays ignored: a job started in the background
      // must not be ended by the Ctrl+C meant for the one in front.
      if (previous_[i].sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      sigemptyset(&action.sa_mask);
      for (int a : kAsyncSignals) sigaddset(&action.sa_mask, a);
      if (s == SIGWINCH) {
        action.sa_handler = OnResize;
        action.sa_flags = SA_RESTART;
      } else if (s == SIGTSTP) {
        action.sa_handler = OnStop;
        action.sa_flags = SA_RESTART;
      } else {
        action.sa_handler = OnEndSignal;
        action.sa_flags = SA_RESETHAND;
      }
      installed_[i] = sigaction(s, &action, nullptr) == 0;
    }
  }

  void Enter() {
    std::fflush(stdout);  // what the program wrote goes first, to the shell's screen
    {
      SignalsBlocked blocked;
      TakeOver();
      g_terminal.active = 1;
      g_terminal.resized = 0;
    }
    graphics_ = true;
    if (!asked_) Ask();
    Resize();
    drawn_ = false;
    out_.clear();
    sent_ = 0;
  }

  void Leave() {
    if (!kitty_ && answered_) GiveBackUnread();
    if (kitty_) {
      // Events sent before the pop are escape sequences the shell must not
      // see; the answer to a query sent after it marks their end.
      WriteAll(fd_, kKittyPopThenAsk.data(), kKittyPopThenAsk.size(), kRestoreWaitMs);
      bytes_.clear();
      const std::int64_t end = NowMs() + kRestoreWaitMs;
      bool answered = false;
      while (!answered && WaitFor(fd_, POLLIN, static_cast<int>(std::max<std::int64_t>(0, end - NowMs()))) &&
             ReadAvailable()) {
        answered = TakeAnswers();
      }
      bytes_.clear();
      SignalsBlocked blocked;
      SetSequences(false);
    }
    std::fflush(stdout);
    {
      SignalsBlocked blocked;
      g_terminal.active = 0;
      GiveBack();
      if (kitty_) SetSequences(true);  // for the next time graphics come
    }
    graphics_ = false;
    out_.clear();
    sent_ = 0;
  }

  void Ask() {
    asked_ = true;
    WriteAll(fd_, kQueries.data(), kQueries.size(), kRestoreWaitMs);
    const std::int64_t end = NowMs() + kAnswerWaitMs;
    asking_ = true;
    while (!answered_) {
      const std::int64_t left = end - NowMs();
      if (left <= 0 || !WaitFor(fd_, POLLIN, static_cast<int>(left)) || !ReadAvailable()) break;
      TakeAnswers();
    }
    asking_ = false;
    if (kitty_) {
      SignalsBlocked blocked;
      SetSequences(true);
      WriteAll(fd_, kKittyPush.data(), kKittyPush.size(), kRestoreWaitMs);
    }
  }

  // Takes the terminal's answers out of what was read, keeping the keys in
  // order. True once the device attributes have come.
  bool TakeAnswers() {
    std::vector<std::uint8_t> keys;
    std::size_t i = 0;
    bool attributes = false;
    while (i < bytes_.size()) {
      const TerminalInput input = DecodeTerminalInput(std::span<const std::uint8_t>(bytes_).subspan(i), false);
      if (input.kind == TerminalInput::Kind::kIncomplete) break;
      if (input.kind == TerminalInput::Kind::kKittyFlags) {
        if (asking_) kitty_ = true;
      } else if (input.kind == TerminalInput::Kind::kDeviceAttributes) {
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

  // One key or answer, read a byte at a time once the terminal has answered,
  // so that whatever follows stays in the terminal.
  TerminalInput NextInput() {
    if (bytes_.empty() && !ReadMore()) return {};
    const TerminalInput input = Front();
    Drop(input.length);
    return input;
  }

  bool ReadMore() { return WaitFor(fd_, POLLIN, kEscWaitMs) && (answered_ ? ReadOne() : ReadAvailable()); }

  // The input at the front of bytes_, reading on while it is unfinished.
  // `settled_` remembers that the wait for the rest has already run out, so
  // that an Esc looked at before is not waited for twice.
  TerminalInput Front() {
    TerminalInput input = DecodeTerminalInput(bytes_, settled_);
    while (input.kind == TerminalInput::Kind::kIncomplete) {
      settled_ = !ReadMore();
      input = DecodeTerminalInput(bytes_, settled_);
    }
    return input;
  }

  void Drop(std::size_t length) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length));
    settled_ = false;
  }

  // F12 is the display's: it must not show as a key waiting. A byte alone in
  // the terminal is a key or a lone Esc, never F12, whose sequence comes in
  // one piece, so it is left there. Otherwise the first byte is read to see;
  // what is no F12 stays in bytes_, for ReadInput or, at the end, the shell.
  void TakeSaveKeys() {
    for (;;) {
      int waiting = 0;
      if (bytes_.empty() &&
          (!answered_ || ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 2 || !ReadOne())) {
        return;
      }
      if (bytes_[0] != 0x1B) return;
      const TerminalInput input = Front();
      if (input.kind != TerminalInput::Kind::kSavePicture) return;
      Drop(input.length);
      SavePicture();
    }
  }

  // Bytes read only to look at them go back into the terminal's input for the
  // shell, while it is still raw (no echo; CR stays CR). TIOCSTI adds at the
  // end, so what came after them is then read and put back behind them. Best
  // effort: where the kernel refuses TIOCSTI (dev.tty.legacy_tiocsti off and
  // no CAP_SYS_ADMIN) they are dropped, and the rest stays as it was. After a
  // signal they are lost too: the handlers cannot touch bytes_.
  void GiveBackUnread() {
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

  void SavePicture() {
    note_ = screenshot_.Save(name_);
    noteEnd_ = NowMs() + kNoteMs;
    noteNew_ = true;
  }

  // The bottom line, left, in reverse video. DECSC and DECRC put the cursor
  // and colours back where the picture's drawing expects them.
  void AppendNote() {
    std::string text = " " + note_ + " ";
    text.resize(std::min<std::size_t>(text.size(), columns_ > 1 ? columns_ - 1 : 0));
    out_ += "\x1b" "7\x1b[" + std::to_string(rows_) + ";1H\x1b[0;7m" + text + "\x1b" "8";
  }

  void Apply(const TerminalInput& input, KeyBuffer& keys) {
    switch (input.kind) {
      case TerminalInput::Kind::kPress:
        keys.Type(input.key);
        // No releases without the kitty protocol: a key shows as held until the next.
        keys.SetPort(input.key.scanCode);
        break;
      case TerminalInput::Kind::kRelease:
        keys.SetPort(input.key.scanCode | kReleaseBit);
        break;
      case TerminalInput::Kind::kInterrupt:
        raise(SIGINT);
        break;
      case TerminalInput::Kind::kSavePicture:
        SavePicture();
        break;
      case TerminalInput::Kind::kDeviceAttributes:
        answered_ = true;
        break;
      default:
        break;
    }
  }

  bool ReadOne() {
    std::uint8_t b = 0;
    for (;;) {
      const ssize_t n = read(fd_, &b, 1);
      if (n == 1) {
        bytes_.push_back(b);
        return true;
      }
      if (!(n < 0 && errno == EINTR)) return false;
    }
  }

  // Everything waiting, up to a bound; true if anything came.
  bool ReadAvailable() {
    bool any = false;
    std::uint8_t chunk[4096];
    while (bytes_.size() < 65536) {
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n > 0) {
        bytes_.insert(bytes_.end(), chunk, chunk + n);
        any = true;
      } else if (!(n < 0 && errno == EINTR)) {
        break;
      }
    }
    return any;
  }

  void Resize() {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      size = winsize{};
      size.ws_col = 80;
      size.ws_row = 24;
    }
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    picture_.Resize(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel);
  }

  // One write of the refresh; a slow terminal gets a few milliseconds to
  // take the rest, and whatever remains waits for the next refresh.
  void Send() {
    const std::int64_t end = NowMs() + kWriteWaitMs;
    while (sent_ < out_.size()) {
      const ssize_t n = write(fd_, out_.data() + sent_, out_.size() - sent_);
      if (n > 0) {
        sent_ += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      const std::int64_t left = end - NowMs();
      if (!(n < 0 && errno == EAGAIN && left > 0 && WaitFor(fd_, POLLOUT, static_cast<int>(left)))) break;
    }
  }

  // Those that end the program give the terminal back first and then take
  // their default course, so the shell still sees what ended it.
  static constexpr int handled_[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV,
                                     SIGBUS, SIGFPE,  SIGILL, SIGTSTP, SIGWINCH};
  struct sigaction previous_[std::size(handled_)] = {};
  bool installed_[std::size(handled_)] = {};

  const std::string name_;
  int fd_;
  TerminalPicture picture_;
  int columns_ = 80, rows_ = 24;
  std::string out_;       // the refresh being sent
  std::size_t sent_ = 0;  // how much of it the terminal has taken
  std::vector<std::uint8_t> bytes_;  // read from the terminal and not yet handed over
  bool settled_ = false;             // nothing more came in time after bytes_
  bool graphics_ = false;
  bool asked_ = false, asking_ = false, answered_ = false;
  bool kitty_ = false;
  bool drawn_ = false;
  std::uint64_t drawnPixels_ = 0, drawnLevels_ = 0;

  Screenshot screenshot_;  // what F12 saves

  std::string note_;  // shown on the bottom line while not empty
  std::int64_t noteEnd_ = 0;
  bool noteNew_ = false;  // not on the screen yet
};

}  // namespace

std::unique_ptr<Display> OpenTerminalDisplay(const std::string& name, std::string& error) {
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  // A descriptor of our own, so that O_NONBLOCK reaches neither standard
  // output nor the shell that shares it.
  const char* tty = ttyname(STDOUT_FILENO);
  const int fd = open(tty ? tty : "/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open the terminal: ") + std::strerror(errno);
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  const char* colourTerm = std::getenv("COLORTERM");
  const bool trueColour = colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
  return std::make_unique<TerminalDisplay>(name, fd, saved, trueColour);
}

}  // namespace platform
