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
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/capture/screenshot.hpp"
#include "platform/display/terminal/terminal_colours.hpp"
#include "platform/display/terminal/terminal_image.hpp"
#include "platform/display/terminal/terminal_io.hpp"
#include "platform/display/terminal/terminal_picture.hpp"
#include "platform/display/terminal/terminal_reader.hpp"
#include "platform/display/terminal/terminal_session.hpp"
#include "platform/host/environment.hpp"

namespace platform {
namespace {

constexpr int kWriteWaitMs = 4;  // a refresh's share of waiting for a slow terminal
constexpr int kNoteMs = 2000;    // how long the note of a saved picture stays
// At most every second refresh, 35 pictures a second: more than a terminal
// shows smoothly, and twice the bytes.
constexpr int kPictureGapMs = 25;

const ColourSetting* g_colours = nullptr;   // MODE13_COLOURS; null for unset
const PictureSetting* g_picture = nullptr;  // MODE13_TERMINAL_PICTURE; null for unset

// Standard output's terminal through a descriptor of the display's own, so
// that O_NONBLOCK reaches neither standard output nor the shell that shares
// it: the controlling terminal, as terminal programs open it, where it is
// standard output's; else the device by name. Where neither can be had (no
// controlling terminal and a device that is another user's, after `su -c`),
// standard output itself, whose flags are then given back (`sharedFlags`;
// -1 for a descriptor of our own). A negative fd, with errno, for none.
struct OpenedTerminal {
  int fd = -1;
  int sharedFlags = -1;
};
OpenedTerminal OpenTerminal() {
  constexpr int kMode = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) != 0) return {};
  const auto sameDevice = [&](int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == out.st_rdev;
  };
  if (const int fd = open("/dev/tty", kMode); fd >= 0) {
    if (sameDevice(fd)) return {fd, -1};
    close(fd);
  }
  int error = ENOTTY;
  if (const char* name = ttyname(STDOUT_FILENO)) {
    const int fd = open(name, kMode);
    if (fd >= 0 && sameDevice(fd)) return {fd, -1};
    error = fd >= 0 ? ENOTTY : errno;
    if (fd >= 0) close(fd);
  }
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
    const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0) return {fd, flags};
  }
  errno = error;
  return {};
}

// Without the kitty protocol keys stay in the terminal until the program
// reads them (HostKeys).
class TerminalDisplay final : public Display, public HostKeys {
 public:
  TerminalDisplay(std::string name, int fd, int sharedFlags, const termios& saved, ColourChoice colours, PictureKind picture)
      : name_(std::move(name)),
        fd_(fd),
        session_(fd, sharedFlags, saved),
        reader_(fd),
        picture_(colours == ColourChoice::kTrue ? TerminalPicture::Colours::kTrue : TerminalPicture::Colours::k256),
        askColours_(colours == ColourChoice::kAsk),
        pictureKind_(picture) {}

  ~TerminalDisplay() override { Close(); }

  bool RealTime() const override { return true; }
  bool WantsPictures() const override { return true; }

  void Refresh(const Picture& picture) override {
    screenshot_.Keep(picture);
    if (NoticeGone() || !graphics_ || !picture.graphics || !picture.pixels || !picture.levels) return;
    bool whole = false, cut = false;  // cut: the terminal was given back meanwhile
    if (session_.TakeContinued()) {
      Forget();
      whole = cut = true;
    }
    if (session_.TakeResized()) {
      Resize();
      whole = true;
    }
    if (!note_.empty() && NowMs() >= noteEnd_) {
      // The note covered part of the picture, which only a whole redraw restores.
      note_.clear();
      Forget();
      whole = true;
    }
    const bool behind = sent_ < out_.size();
    if (whole && behind && !cut && image_) {
      // An image cut off would leave the terminal loading it: the rest goes
      // first, and the whole picture (Resize and Forget asked for it) after.
      drawn_ = false;
      Send();
      return;
    }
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
    if (image_ && image_->Fits()) {
      if (!drawn_ || picture.levelsVersion != drawnLevels_) image_->SetLevels(*picture.levels);
      image_->Draw(picture.pixels, out_);
    } else {
      if (!drawn_ || picture.levelsVersion != drawnLevels_) picture_.SetLevels(*picture.levels);
      picture_.Draw(picture.pixels, out_);
    }
    // Again after every change, which may have drawn over it.
    if (!note_.empty()) AppendNote();
    noteNew_ = false;
    drawn_ = true;
    drawnPixels_ = picture.pixelsVersion;
    drawnLevels_ = picture.levelsVersion;
    Send();
  }

  void Poll(KeyBuffer& keys) override {
    keys.AlsoWaitingAt(this);
    // Looked for at every refresh: a program that neither reads keys nor
    // changes its picture would otherwise never notice.
    if (!NoticeGone() && !closed_ && WaitFor(fd_, 0, 0) == Wait::kGone) Lose();
    if (NoticeGone()) {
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

  bool Waiting() override {
    if (!graphics_ || reader_.Kitty() || NoticeGone()) return false;
    int saves = 0;
    const bool waiting = reader_.Waiting(saves);
    SavePictures(saves);
    return waiting;
  }

  void TakeOne(KeyBuffer& keys) override {
    if (!graphics_ || reader_.Kitty() || NoticeGone()) return;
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
      if (!NoticeGone()) reader_.Ask(askColours_, pictureKind_ == PictureKind::kAuto);
      if (reader_.Kitty()) session_.UseKitty(true, true);
      if (reader_.TrueColour()) picture_.UseColours(TerminalPicture::Colours::kTrue);
      ChooseImage();
    }
    Resize();
    drawn_ = false;
    out_.clear();
    sent_ = 0;
  }

  void Leave() {
    const bool kitty = reader_.Kitty();
    NoticeGone();  // the session learns what the reader saw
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

  // kitty's images where the terminal takes them, else sixel where it draws
  // them, else the half blocks; or what MODE13_TERMINAL_PICTURE names.
  void ChooseImage() {
    PictureKind kind = pictureKind_;
    if (kind == PictureKind::kAuto) {
      kind = reader_.KittyImages() ? PictureKind::kKitty : reader_.Sixel() ? PictureKind::kSixel : PictureKind::kBlocks;
    }
    if (kind == PictureKind::kBlocks) return;
    image_.emplace(kind);
    if (kind == PictureKind::kKitty) session_.AlsoOnLeave(kKittyDeleteImage);
  }

  void Forget() {
    picture_.Forget();
    if (image_) image_->Forget();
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
    if (image_) image_->Resize(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel);
    // The colours again too: the size may draw the other way, whose colours
    // are from before.
    drawn_ = false;
  }

  // Whether the terminal is gone: hung up, or its other side closed. The
  // reader may have seen it first; then the display loses it here too. From
  // then on nothing is written or read, and the program is told as a closed
  // window tells it.
  bool NoticeGone() {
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
  const PictureKind pictureKind_;
  std::optional<TerminalImage> image_;  // where the terminal shows images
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

bool ReadTerminalSettings(std::string& error) {
  return ReadChoice("MODE13_COLOURS", kColourSettings, g_colours, error) &&
         ReadChoice("MODE13_TERMINAL_PICTURE", kPictureSettings, g_picture, error);
}

std::unique_ptr<Display> OpenTerminalDisplay(const std::string& name, std::string& error) {
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  // The picture is drawn by moving the cursor, which a dumb terminal (an
  // editor's shell buffer, a plain serial line) cannot do.
  if (const char* term = std::getenv("TERM"); term && std::string_view(term) == "dumb") {
    error = "TERM is 'dumb', a terminal that cannot move its cursor";
    return nullptr;
  }
  const OpenedTerminal terminal = OpenTerminal();
  const int fd = terminal.fd;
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
  return std::make_unique<TerminalDisplay>(name, fd, terminal.sharedFlags, saved, TerminalColours(g_colours),
                                           TerminalPictureKind(g_picture));
}

}  // namespace platform
