// The terminal display ties its parts together: the session that takes the
// terminal over, the reader of its keys, and the picture it draws, sent at
// the pace the terminal takes it.
#include "platform/display/terminal/terminal_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/capture/screenshot.hpp"
#include "platform/display/terminal/terminal_io.hpp"
#include "platform/display/terminal/terminal_picture.hpp"
#include "platform/display/terminal/terminal_reader.hpp"
#include "platform/display/terminal/terminal_session.hpp"

namespace platform {
namespace {

constexpr int kWriteWaitMs = 4;  // a refresh's share of waiting for a slow terminal
constexpr int kNoteMs = 2000;    // how long the note of a saved picture stays
// At most every second refresh, 35 pictures a second: more than a terminal
// shows smoothly, and twice the bytes.
constexpr int kPictureGapMs = 25;

enum class ColourChoice { kTrue, k256, kAsk };  // kAsk: 256 unless the terminal answers otherwise

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(std::string name, int fd, const termios& saved, ColourChoice colours)
      : name_(std::move(name)),
        fd_(fd),
        session_(fd, saved),
        reader_(fd),
        picture_(colours == ColourChoice::kTrue ? TerminalPicture::Colours::kTrue : TerminalPicture::Colours::k256),
        askColours_(colours == ColourChoice::kAsk) {}

  ~TerminalDisplay() override { Close(); }

  bool RealTime() const override { return true; }
  bool WantsPictures() const override { return true; }

  void Refresh(const Picture& picture) override {
    screenshot_.Keep(picture);
    if (Gone() || !graphics_ || !picture.graphics || !picture.pixels || !picture.levels) return;
    bool whole = false;
    if (session_.TakeContinued()) {
      picture_.Forget();
      whole = true;
    }
    if (session_.TakeResized()) {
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
      // A change skipped here is drawn at a later refresh.
      if (drawn_ && !noteNew_ && !pace_.Due(NowMs())) return;
    }
    pace_.Drawn(NowMs());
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
    // Looked for at every refresh: a program that neither reads keys nor
    // changes its picture would otherwise never notice.
    if (!Gone() && !closed_ && WaitFor(fd_, 0, 0) == Wait::kGone) Lose();
    if (Gone()) {
      if (!escHeld_) {
        // As a window closed: Esc pressed and never released.
        escHeld_ = true;
        keys.Put(27);
        keys.SetPort(kEscScanCode);
      }
      return;
    }
    if (!graphics_) return;
    if (!reader_.Kitty()) {
      SavePictures(reader_.TakeSaveKeys());  // also while the program asks for no keys
      return;
    }
    // With the kitty protocol every key is an escape sequence, and releases
    // come too: all is read here, as the window reads its events.
    for (const TerminalInput& input : reader_.TakeEvents()) Apply(input, keys);
  }

  bool InputWaiting() override {
    if (!graphics_ || reader_.Kitty() || Gone()) return false;
    int saves = 0;
    const bool waiting = reader_.Waiting(saves);
    SavePictures(saves);
    return waiting;
  }

  void ReadInput(KeyBuffer& keys) override {
    if (!graphics_ || reader_.Kitty() || Gone()) return;
    Apply(reader_.Next(), keys);
  }

  void ModeChanged(bool graphics) override {
    if (graphics == graphics_ || closed_) return;
    if (graphics) {
      Enter();
    } else {
      Leave();
    }
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    if (graphics_) Leave();
    close(fd_);
  }

 private:
  void Enter() {
    std::fflush(stdout);  // what the program wrote goes first, to the shell's screen
    session_.Enter();
    graphics_ = true;
    if (!asked_) {
      asked_ = true;
      if (!Gone()) reader_.Ask(askColours_);
      if (reader_.Kitty()) session_.UseKitty(true, true);
      if (reader_.TrueColour()) picture_.UseColours(TerminalPicture::Colours::kTrue);
    }
    Resize();
    drawn_ = false;
    out_.clear();
    sent_ = 0;
  }

  void Leave() {
    const bool kitty = reader_.Kitty();
    Gone();  // the reader and the session learn what the display saw
    if (!kitty && reader_.Answered()) reader_.GiveBackUnread();
    if (kitty) {
      reader_.EndKitty();
      session_.UseKitty(false, false);
    }
    std::fflush(stdout);
    session_.Leave();
    if (kitty) session_.UseKitty(true, false);  // for the next time graphics come
    graphics_ = false;
    out_.clear();
    sent_ = 0;
  }

  void SavePictures(int count) {
    for (int i = 0; i < count; ++i) SavePicture();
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
        std::raise(SIGINT);
        break;
      case TerminalInput::Kind::kSavePicture:
        SavePicture();
        break;
      default:
        break;
    }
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

  // The terminal hung up or its other side closed: from now on nothing is
  // written or read, and the program is told as a closed window tells it.
  bool Gone() {
    if (!lost_ && reader_.Lost()) Lose();
    return lost_;
  }

  void Lose() {
    lost_ = true;
    reader_.Lose();
    session_.Lose();
    out_.clear();
    sent_ = 0;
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
      if (n < 0 && !Transient(errno)) {
        Lose();
        return;
      }
      const std::int64_t left = end - NowMs();
      if (!(n < 0 && left > 0)) break;
      const Wait wait = WaitFor(fd_, POLLOUT, static_cast<int>(left));
      if (wait == Wait::kGone) Lose();
      if (wait != Wait::kReady) break;
    }
  }

  const std::string name_;
  int fd_;
  TerminalSession session_;
  TerminalReader reader_;
  TerminalPicture picture_;
  const bool askColours_;
  PicturePace pace_{kPictureGapMs};
  int columns_ = 80, rows_ = 24;
  std::string out_;       // the refresh being sent
  std::size_t sent_ = 0;  // how much of it the terminal has taken
  bool graphics_ = false;
  bool asked_ = false;
  bool closed_ = false;
  bool lost_ = false;     // the terminal is gone
  bool escHeld_ = false;  // and the program has been told
  bool drawn_ = false;
  std::uint64_t drawnPixels_ = 0, drawnLevels_ = 0;

  Screenshot screenshot_;  // what F12 saves

  std::string note_;  // shown on the bottom line while not empty
  std::int64_t noteEnd_ = 0;
  bool noteNew_ = false;  // not on the screen yet
};

}  // namespace

std::vector<std::string> TerminfoDirectories(const char* terminfo, const char* home, const char* terminfoDirs) {
  static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> directories;
  if (terminfo && *terminfo) directories.emplace_back(terminfo);
  if (home && *home) directories.push_back(std::string(home) + "/.terminfo");
  if (terminfoDirs && *terminfoDirs) {
    const std::string list = terminfoDirs;
    for (std::size_t start = 0;;) {
      const std::size_t end = std::min(list.find(':', start), list.size());
      directories.push_back(end > start ? list.substr(start, end - start) : "/usr/share/terminfo");
      if (end == list.size()) break;
      start = end + 1;
    }
  }
  directories.insert(directories.end(), std::begin(kSystem), std::end(kSystem));
  return directories;
}

// The layout is term(5)'s: a header of six little-endian shorts, the names,
// booleans, numbers, string offsets and strings; then, on an even byte, the
// extended part: five shorts, its booleans, numbers, the offsets of its
// string values and then of its names, and one table of the values followed
// by the names.
bool TerminfoEntryTrueColour(std::span<const std::uint8_t> entry) {
  const auto shortAt = [&](std::size_t at) -> int {
    if (at + 2 > entry.size()) return -1;
    return static_cast<std::int16_t>(entry[at] | entry[at + 1] << 8);
  };
  const int magic = shortAt(0);
  const std::size_t numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  if (numberSize == 0) return false;
  int header[5];
  for (int i = 0; i < 5; ++i) {
    header[i] = shortAt(2 + 2 * i);
    if (header[i] < 0) return false;
  }
  const auto even = [](std::size_t at) { return at + (at & 1); };
  std::size_t at = even(12 + static_cast<std::size_t>(header[0]) + header[1]);
  at = even(at + numberSize * header[2] + 2 * static_cast<std::size_t>(header[3]) + header[4]);
  int extended[5];
  for (int i = 0; i < 5; ++i) {
    extended[i] = shortAt(at + 2 * i);
    if (extended[i] < 0) return false;  // no extended part, or a broken one
  }
  const std::size_t booleans = extended[0], numbers = extended[1], strings = extended[2];
  const std::size_t tableSize = extended[4];
  const std::size_t booleansAt = at + 10;
  const std::size_t numbersAt = even(booleansAt + booleans);
  const std::size_t offsetsAt = numbersAt + numberSize * numbers;
  const std::size_t names = booleans + numbers + strings;
  const std::size_t tableAt = offsetsAt + 2 * (strings + names);
  if (tableAt + tableSize > entry.size()) return false;
  const auto text = [&](std::size_t offset) -> std::string_view {
    if (offset >= tableSize) return {};
    const auto* begin = reinterpret_cast<const char*>(entry.data() + tableAt + offset);
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, tableSize - offset));
    return nul ? std::string_view(begin, static_cast<std::size_t>(nul - begin)) : std::string_view{};
  };
  // The names' offsets count from the end of the last value.
  std::size_t namesAt = 0;
  for (std::size_t k = 0; k < strings; ++k) {
    const int offset = shortAt(offsetsAt + 2 * k);
    if (offset >= 0) namesAt = std::max(namesAt, offset + text(static_cast<std::size_t>(offset)).size() + 1);
  }
  for (std::size_t i = 0; i < names; ++i) {
    const int offset = shortAt(offsetsAt + 2 * (strings + i));
    if (offset < 0) continue;
    const std::string_view name = text(namesAt + static_cast<std::size_t>(offset));
    if (name != "RGB" && name != "Tc") continue;
    if (i < booleans) {
      if (entry[booleansAt + i] == 1) return true;
    } else if (name == "RGB" && i < booleans + numbers) {
      // A number of any width >= 0 is there; -1 absent, -2 cancelled.
      const std::size_t n = numbersAt + numberSize * (i - booleans);
      if (!(entry[n + numberSize - 1] & 0x80)) return true;
    } else if (name == "RGB" && i >= booleans + numbers) {
      if (shortAt(offsetsAt + 2 * (i - booleans - numbers)) >= 0) return true;
    }
  }
  return false;
}

bool TerminfoTrueColour(const std::string& term, const std::vector<std::string>& directories) {
  if (term.empty() || term.size() > 255 || term.find('/') != std::string::npos || term[0] == '.') return false;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& directory : directories) {
    for (const std::string& path : {directory + "/" + term[0] + "/" + term, directory + "/" + hex + "/" + term}) {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat file {};
      if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        close(fd);
        continue;
      }
      // ncurses takes the first entry found, whatever it says.
      std::vector<std::uint8_t> entry(65536);
      std::size_t size = 0;
      for (ssize_t n; size < entry.size() && (n = read(fd, entry.data() + size, entry.size() - size)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        size += static_cast<std::size_t>(n);
      }
      close(fd);
      entry.resize(size);
      return TerminfoEntryTrueColour(entry);
    }
  }
  return false;
}

std::unique_ptr<Display> OpenTerminalDisplay(const std::string& name, const std::string& colourSetting, std::string& error) {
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
  ColourChoice colours = ColourChoice::kAsk;
  const char* colourTerm = std::getenv("COLORTERM");
  const char* term = std::getenv("TERM");
  if (!colourSetting.empty()) {
    colours = colourSetting == "truecolor" ? ColourChoice::kTrue : ColourChoice::k256;
  } else if (colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
    colours = ColourChoice::kTrue;
  } else if (term && TerminfoTrueColour(term, TerminfoDirectories(std::getenv("TERMINFO"), std::getenv("HOME"),
                                                                  std::getenv("TERMINFO_DIRS")))) {
    colours = ColourChoice::kTrue;
  } else if ((term && std::strncmp(term, "linux", 5) == 0) || std::getenv("STY")) {
    // Not asked where Esc P is no string: the Linux console takes it for a
    // palette change, GNU screen (which sets STY) shows what follows it.
    colours = ColourChoice::k256;
  }
  return std::make_unique<TerminalDisplay>(name, fd, saved, colours);
}

}  // namespace platform
