// The terminal display against a terminal played by the test through a
// pseudo-terminal: one that speaks the kitty keyboard protocol, one that does
// not, one that answers nothing at all, and ones that show images (kitty's
// graphics protocol, sixel).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image_sequences.hpp"
#include "pseudo_terminal.hpp"
#include "run_program.hpp"

namespace {

// The keyboard protocol's query, the images', and the device attributes'.
constexpr std::string_view kQueries = "\x1b[?u\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
constexpr std::string_view kKittyPush = "\x1b[>11u";
constexpr std::string_view kKittyPop = "\x1b[<u";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";
constexpr std::string_view kBlock = "\xe2\x96\x80";

constexpr std::string_view kImagesQuery = kQueries.substr(4, kQueries.size() - 7);
constexpr std::string_view kKittyImage = "\x1b_Ga=T,f=24,o=z,i=1,p=1,";
constexpr std::string_view kKittyDelete = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
constexpr std::string_view kSixel = "\x1bP0;1q\"1;1;";

// kKittyImages: kitty's keyboard protocol and its graphics; kSixel: the
// device attributes with 4.
enum class Answers { kKitty, kAttributesOnly, kNone, kKittyImages, kSixel };

// The run's settings: outside any tmux or screen the tests may run in.
std::vector<std::string> Settings(std::vector<std::string> more) {
  std::vector<std::string> settings = std::move(more);
  for (const char* standard : {"MODE13_DISPLAY=terminal", "COLORTERM=truecolor", "TERM=xterm-256color", "TMUX=", "STY="}) {
    const std::string_view name(standard, std::strchr(standard, '=') + 1 - standard);
    if (std::none_of(settings.begin(), settings.end(), [&](const std::string& s) { return s.starts_with(name); })) {
      settings.emplace_back(standard);
    }
  }
  return settings;
}

// A program on the slave side of a pseudo-terminal of 80x30 cells; the test
// is the terminal on the master side.
class Terminal {
 public:
  // `more` settings; the terminal's cells are 10x20 pixels.
  Terminal(const std::string& program, Answers answers, std::vector<std::string> more = {})
      : answers_(answers),
        pty_(program, dir_, Settings(std::move(more)), 80, 30),
        master_(pty_.Master()),
        slave_(pty_.Slave()),
        pid_(pty_.Pid()),
        before_(pty_.SettingsAtStart()) {
    EXPECT_GT(pid_, 0);
    const winsize size{30, 80, 800, 600};
    ioctl(master_, TIOCSWINSZ, &size);
  }

  void Type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // A byte at a time, `gapMs` apart, as a slow link may deliver them; what
  // the program draws meanwhile is read. How much later than meant the
  // latest byte came goes to `lateMs`.
  void TypeSlowly(std::string_view bytes, int gapMs, int& lateMs) {
    lateMs = 0;
    std::chrono::steady_clock::time_point due{};
    for (const char b : bytes) {
      Type(std::string_view(&b, 1));
      // Measured once written: the test may be held up before or in the write.
      const auto written = std::chrono::steady_clock::now();
      if (due != std::chrono::steady_clock::time_point{}) {
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(written - due);
        lateMs = std::max(lateMs, static_cast<int>(late.count()));
      }
      due = written + std::chrono::milliseconds(gapMs);
      while (std::chrono::steady_clock::now() < due) Pump(1);
    }
  }

  // The program's current directory, made for it.
  const std::string& Dir() const { return dir_; }

  // Reads and answers until `what` appears at or after `from`; its position, or npos after `ms`.
  std::size_t WaitFor(std::string_view what, int ms, std::size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const std::size_t at = output_.find(what, from);
      if (at != std::string::npos) return at;
      if (std::chrono::steady_clock::now() >= end) return std::string::npos;
      Pump(10);
    }
  }

  // The exit status, or nothing if the program still runs after `ms`.
  std::optional<int> WaitExit(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!status_ && std::chrono::steady_clock::now() < end) {
      Pump(10);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    Pump(0);
    return status_;
  }

  bool ModesAsBefore() {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_cflag == before_.c_cflag &&
           now.c_lflag == before_.c_lflag && std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

  // What the program left unread for whoever reads the terminal next.
  std::string Left() {
    termios raw = before_;
    raw.c_lflag &= ~(ICANON | ECHO);
    tcsetattr(slave_, TCSANOW, &raw);
    std::string left;
    pollfd p{slave_, POLLIN, 0};
    char buffer[256];
    while (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(slave_, buffer, sizeof buffer);
      if (n <= 0) break;
      left.append(buffer, static_cast<std::size_t>(n));
    }
    tcsetattr(slave_, TCSANOW, &before_);
    return left;
  }

  const std::string& Output() const { return output_; }
  pid_t Pid() const { return pid_; }
  void Resize(unsigned short columns, unsigned short rows) {
    const winsize size{rows, columns, static_cast<unsigned short>(10 * columns), static_cast<unsigned short>(20 * rows)};
    ioctl(master_, TIOCSWINSZ, &size);
  }

 private:
  void Pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(n));
    // Answer each query once it has come whole.
    for (std::size_t at; (at = output_.find("\x1b[", answered_)) != std::string::npos;) {
      if (output_.compare(at, 4, "\x1b[?u") == 0) {
        if (answers_ == Answers::kKitty || answers_ == Answers::kKittyImages) Type("\x1b[?0u");
        answered_ = at + 4;
      } else if (output_.compare(at, 3, "\x1b[c") == 0) {
        if (answers_ == Answers::kKittyImages && output_.rfind(kImagesQuery, at) != std::string::npos) {
          Type("\x1b_Gi=31;OK\x1b\\");
        }
        // A release of a key pressed earlier, in the protocol's form, may still
        // be on its way when the program says goodbye to the protocol.
        if (answers_ == Answers::kKitty && answeredAttributes_) Type("\x1b[120;1:3u");
        if (answers_ == Answers::kSixel) {
          Type("\x1b[?63;1;2;4;6;9;15;22c");
        } else if (answers_ != Answers::kNone) {
          Type("\x1b[?62c");
        }
        answeredAttributes_ = true;
        answered_ = at + 3;
      } else if (output_.size() - at < 4) {
        break;  // perhaps a query, not yet whole
      } else {
        answered_ = at + 2;
      }
    }
  }

  Answers answers_;
  std::string dir_ = MakeTempDir();
  PseudoTerminal pty_;
  int master_, slave_;
  pid_t pid_;
  termios before_;
  std::string output_;
  std::size_t answered_ = 0;
  bool answeredAttributes_ = false;
  std::optional<int> status_;
};

bool ExitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST(TerminalKitty, ProtocolIsTakenUpWhereTheTerminalSpeaksIt) {
  Terminal terminal(ProgramPath("litcube"), Answers::kKitty);
  const std::size_t queries = terminal.WaitFor(kQueries, 5000);
  ASSERT_NE(queries, std::string::npos) << "no queries";
  EXPECT_NE(terminal.WaitFor(kKittyPush, 3000, queries), std::string::npos) << "the protocol not pushed";
  ASSERT_NE(terminal.WaitFor(kBlock, 3000), std::string::npos) << "nothing drawn";
  terminal.Type("\x1b[120u");  // x pressed
  const auto status = terminal.WaitExit(5000);
  EXPECT_TRUE(ExitedWith(status, 0));
  const std::string& out = terminal.Output();
  // Popped on the alternate screen, before leaving it; the closing text after.
  const std::size_t pop = out.rfind(kKittyPop), leave = out.rfind(kLeaveAlternate);
  ASSERT_NE(pop, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(pop, leave);
  EXPECT_LT(leave, out.find("Vector cube with simple lightsource."));
  EXPECT_TRUE(terminal.ModesAsBefore());
  // The release that came after the pop was asked for is not the shell's.
  EXPECT_EQ(terminal.Left(), "");
}

// wiresync ends while Esc is held down. With releases reported, a tap that
// is over before the program looks is not held; a press it sees is.
TEST(TerminalKitty, EscEndsWiresyncOnlyWhileHeld) {
  Terminal terminal(ProgramPath("wiresync"), Answers::kKitty);
  ASSERT_NE(terminal.WaitFor(kKittyPush, 5000), std::string::npos) << "the protocol not pushed";
  terminal.Type("\x1b[27u\x1b[27;1:3u");
  EXPECT_FALSE(terminal.WaitExit(1000)) << "ended on an Esc already released";
  terminal.Type("\x1b[27u");
  const auto status = terminal.WaitExit(5000);
  EXPECT_TRUE(ExitedWith(status, 0));
  EXPECT_TRUE(terminal.ModesAsBefore());
  EXPECT_NE(terminal.Output().rfind(kLeaveAlternate), std::string::npos);
}

// Ctrl+C comes as a key under the protocol; it still ends the program as
// SIGINT does, with the terminal given back.
TEST(TerminalKitty, CtrlCStillInterrupts) {
  Terminal terminal(ProgramPath("litcube"), Answers::kKitty);
  ASSERT_NE(terminal.WaitFor(kKittyPush, 5000), std::string::npos) << "the protocol not pushed";
  ASSERT_NE(terminal.WaitFor(kBlock, 3000), std::string::npos) << "nothing drawn";
  terminal.Type("\x1b[99;5u");
  const auto status = terminal.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
  EXPECT_TRUE(terminal.ModesAsBefore());
  const std::string& out = terminal.Output();
  EXPECT_LT(out.rfind(kKittyPop), out.rfind(kLeaveAlternate));
}

// A terminal without the protocol, and one that answers no query at all:
// the program does without, and a plain key ends it.
class TerminalWithout : public ::testing::TestWithParam<Answers> {};

TEST_P(TerminalWithout, PlainKeysEndTheProgram) {
  Terminal terminal(ProgramPath("litcube"), GetParam());
  ASSERT_NE(terminal.WaitFor(kBlock, 5000), std::string::npos) << "nothing drawn";
  terminal.Type("x");
  const auto status = terminal.WaitExit(5000);
  EXPECT_TRUE(ExitedWith(status, 0));
  EXPECT_EQ(terminal.Output().find(kKittyPush), std::string::npos);
  EXPECT_EQ(terminal.Output().find(kKittyPop), std::string::npos);
  EXPECT_TRUE(terminal.ModesAsBefore());
  // A terminal that answered leaves keys where they are until they are read:
  // the key that ended litcube is still there. One that never answered might
  // still, so everything is read, answers taken out, keys and all.
  EXPECT_EQ(terminal.Left(), GetParam() == Answers::kAttributesOnly ? "x" : "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalWithout, ::testing::Values(Answers::kAttributesOnly, Answers::kNone),
                         [](const ::testing::TestParamInfo<Answers>& info) {
                           return info.param == Answers::kNone ? std::string("AnswersNothing")
                                                               : std::string("NoProtocol");
                         });

// F12's sequence a byte at a time, each inside a lone Esc's wait (30 ms) of
// the one before but further apart than two refreshes (14 ms): one F12, a
// picture saved, and litcube goes on turning until a key ends it.
class TerminalF12 : public ::testing::TestWithParam<Answers> {};

TEST_P(TerminalF12, InPiecesIsOneKey) {
  std::unique_ptr<Terminal> held;
  for (int attempt = 0; attempt < 5; ++attempt) {
    held = std::make_unique<Terminal>(ProgramPath("litcube"), GetParam());
    ASSERT_NE(held->WaitFor(kBlock, 5000), std::string::npos) << "nothing drawn";
    int lateMs = 0;
    held->TypeSlowly("\x1b[24~", 18, lateMs);
    if (lateMs < 8) break;  // held up past the wait by the load, the typist typed no F12: again
  }
  Terminal& terminal = *held;
  const std::string saved = terminal.Dir() + "/litcube-1.png";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Exists(saved) && std::chrono::steady_clock::now() < end) terminal.WaitFor("never", 20);
  EXPECT_TRUE(Exists(saved)) << "no picture saved";
  EXPECT_FALSE(terminal.WaitExit(300)) << "ended on F12";
  terminal.Type("x");
  EXPECT_TRUE(ExitedWith(terminal.WaitExit(5000), 0));
  EXPECT_TRUE(terminal.ModesAsBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalF12, ::testing::Values(Answers::kKitty, Answers::kAttributesOnly),
                         [](const ::testing::TestParamInfo<Answers>& info) {
                           return info.param == Answers::kKitty ? std::string("Kitty") : std::string("NoProtocol");
                         });

}  // namespace

// What the terminal shows, by its answers and the settings: images where it
// takes them, unless told otherwise or inside tmux; each way given back at
// the end, a key's or a signal's, kitty's image deleted before the
// alternate screen is left.
struct PictureCase {
  const char* what;
  Answers answers;
  std::vector<std::string> settings;
  std::string_view drawn;  // what the picture begins with
  int signal;              // ended by it, or by a key where 0
};

class TerminalPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(TerminalPictures, DrawnAndGivenBack) {
  const PictureCase& c = GetParam();
  Terminal terminal(ProgramPath("litcube"), c.answers, c.settings);
  ASSERT_NE(terminal.WaitFor(c.drawn, 5000), std::string::npos) << "not drawn as meant: " << ::testing::PrintToString(terminal.Output().substr(0, 300));
  for (const std::string_view other : {kKittyImage, kSixel, kBlock}) {
    if (other != c.drawn) {
      EXPECT_EQ(terminal.Output().find(other), std::string::npos) << "drawn another way too";
    }
  }
  if (c.signal) {
    kill(terminal.Pid(), c.signal);
  } else {
    terminal.Type(c.answers == Answers::kKittyImages ? "\x1b[120u" : "x");
  }
  const auto status = terminal.WaitExit(5000);
  ASSERT_TRUE(status) << "still running";
  if (c.signal) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal);
  } else {
    EXPECT_TRUE(ExitedWith(status, 0));
  }
  const std::string& out = terminal.Output();
  const std::size_t leave = out.rfind(kLeaveAlternate), deleted = out.rfind(kKittyDelete);
  ASSERT_NE(leave, std::string::npos);
  if (c.drawn == kKittyImage) {
    ASSERT_NE(deleted, std::string::npos) << "the image is left in the terminal";
    EXPECT_LT(deleted, leave);
    EXPECT_GT(deleted, out.rfind(kKittyImage));
  } else {
    EXPECT_EQ(deleted, std::string::npos);
  }
  EXPECT_TRUE(terminal.ModesAsBefore());
}

const PictureCase kPictureCases[] = {
    {"KittyImages", Answers::kKittyImages, {}, kKittyImage, 0},
    {"KittyImagesEndedBySignal", Answers::kKittyImages, {}, kKittyImage, SIGTERM},
    {"Sixel", Answers::kSixel, {}, kSixel, 0},
    {"SixelEndedBySignal", Answers::kSixel, {}, kSixel, SIGTERM},
    {"PlainTerminal", Answers::kAttributesOnly, {}, kBlock, 0},
    {"InsideTmux", Answers::kKittyImages, {"TMUX=/tmp/tmux-0/default,1,0"}, kBlock, 0},
    {"InsideScreen", Answers::kSixel, {"TERM=screen-256color"}, kBlock, 0},
    {"BlocksAsked", Answers::kKittyImages, {"MODE13_TERMINAL_PICTURE=blocks"}, kBlock, 0},
    {"SixelAskedOfKitty", Answers::kKittyImages, {"MODE13_TERMINAL_PICTURE=sixel"}, kSixel, 0},
    {"KittyAskedOfAnyTerminal", Answers::kAttributesOnly, {"MODE13_TERMINAL_PICTURE=kitty"}, kKittyImage, 0},
};

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPictures, ::testing::ValuesIn(kPictureCases),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.what); });

// A terminal that answers nothing costs the answers' wait, and then the half blocks.
TEST(TerminalPictures, UnansweredStartsInHalfBlocksAfterTheWait) {
  Terminal terminal(ProgramPath("litcube"), Answers::kNone);
  ASSERT_NE(terminal.WaitFor(kImagesQuery, 5000), std::string::npos) << "images not asked about";
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_NE(terminal.WaitFor(kBlock, 5000), std::string::npos) << "no half blocks";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_GE(ms, 900) << "drawn before the wait for answers was over";
  EXPECT_LT(ms, 2500) << "the wait for answers is not bounded";
  EXPECT_EQ(terminal.Output().find(kKittyImage), std::string::npos);
  terminal.Type("x");
  EXPECT_TRUE(ExitedWith(terminal.WaitExit(5000), 0));
}

// A terminal that has not taken the last image yet when it is resized gets
// the rest of it first: an image cut off would leave it loading that one,
// and take the next for more of it.
TEST(TerminalPictures, ResizedWhileBehindEveryImageWhole) {
  Terminal terminal(ProgramPath("starvector"), Answers::kKittyImages);
  ASSERT_NE(terminal.WaitFor(kKittyImage, 5000), std::string::npos) << "no image";
  for (int k = 0; k < 3; ++k) {
    usleep(300000);  // not read: the pseudo-terminal fills up
    terminal.Resize(static_cast<unsigned short>(100 - 10 * k), 30);
    terminal.WaitFor("never", 300);
  }
  terminal.Type("\x1b[120u");
  EXPECT_TRUE(ExitedWith(terminal.WaitExit(5000), 0));
  const std::vector<KittyImage> images = ReadKitty(terminal.Output());
  ASSERT_GT(images.size(), 3u);
  for (std::size_t i = 0; i < images.size(); ++i) EXPECT_TRUE(images[i].image.ok) << "image " << i << " cut off";
  const auto last = std::find_if(images.rbegin(), images.rend(), [](const KittyImage& k) { return k.keys.at("a") == "T"; });
  ASSERT_NE(last, images.rend());
  EXPECT_EQ(last->keys.at("s"), "800") << "not the last size's";  // 80x30 cells of 10x20: 800x600, 4:3
}
