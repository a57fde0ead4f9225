// What the terminal display makes of the bytes a terminal sends for keys and
// for answers, and of what the terminal's terminfo entry says of its colours.
#include "platform/display/terminal/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/terminal/terminfo.hpp"
#include "run_program.hpp"

namespace {

using platform::DecodeTerminalInput;
using Kind = platform::TerminalInput::Kind;

// One row of the decoding table: the bytes as they lie in the input buffer, and what
// DecodeTerminalInput has to make of the front of them. The fields after kind that do not apply to
// it are left empty or 0.
struct Case {
  const char* what;
  std::string bytes;
  // Tells the decoder that nothing more is coming. It settles what a started sequence means: a
  // lone "\x1b" is kIncomplete with length 0 while this is false, and a press of Esc with length 1
  // once it is true.
  bool final;
  Kind kind;
  // How many bytes the input takes from the front, not how many there are: "\x1b[Ax" gives 3 and
  // leaves the "x" for the next call. It is 0 for kIncomplete, where nothing may be consumed yet.
  std::size_t length;
  // A key without a character has two entries, 0 and then its scan code, so Up is {0, 0x48}.
  std::vector<int> chars;  // what the BIOS buffer gets for a press
  int scanCode;            // the make code of the key, for a press or a release
};

// Two tests read this table, so a new row has to hold in both: as a whole here, and, if its length
// is 2 or more, as kIncomplete at each shorter prefix. Rows also need names that stay distinct
// once Name has replaced the punctuation. A hex escape takes in the hex digits that follow it, so
// Esc before a letter from A to F cannot be written in one literal, and a zero byte would end the
// string early.
const Case kCases[] = {
    {"a letter", "x", false, Kind::kPress, 1, {'x'}, 0x2D},
    {"a capital", "A", false, Kind::kPress, 1, {'A'}, 0x1E},
    {"a digit's shifted character", "!", false, Kind::kPress, 1, {'!'}, 0x02},
    {"space", " ", false, Kind::kPress, 1, {' '}, 0x39},
    {"Enter as CR", "\r", false, Kind::kPress, 1, {13}, 0x1C},
    {"Enter as LF", "\n", false, Kind::kPress, 1, {13}, 0x1C},
    {"Backspace as DEL", "\x7f", false, Kind::kPress, 1, {8}, 0x0E},
    {"Backspace as BS", "\b", false, Kind::kPress, 1, {8}, 0x0E},
    {"Tab", "\t", false, Kind::kPress, 1, {9}, 0x0F},
    {"a key and the next", "xy", false, Kind::kPress, 1, {'x'}, 0x2D},
    {"Esc with more to come", "\x1b", false, Kind::kIncomplete, 0, {}, 0},
    {"Esc alone", "\x1b", true, Kind::kPress, 1, {27}, 0x01},
    {"Esc then a letter", "\x1bx", false, Kind::kPress, 1, {27}, 0x01},
    {"Esc typed twice", "\x1b\x1b", false, Kind::kPress, 1, {27}, 0x01},
    {"unfinished CSI", "\x1b[1", false, Kind::kIncomplete, 0, {}, 0},
    {"unfinished CSI, nothing more", "\x1b[", true, Kind::kPress, 1, {27}, 0x01},
    {"unfinished SS3, nothing more", "\x1bO", true, Kind::kPress, 1, {27}, 0x01},
    {"Up", "\x1b[A", false, Kind::kPress, 3, {0, 0x48}, 0x48},
    {"Down", "\x1b[B", false, Kind::kPress, 3, {0, 0x50}, 0x50},
    {"Right", "\x1b[C", false, Kind::kPress, 3, {0, 0x4D}, 0x4D},
    {"Left", "\x1b[D", false, Kind::kPress, 3, {0, 0x4B}, 0x4B},
    {"Up, then a letter", "\x1b[Ax", false, Kind::kPress, 3, {0, 0x48}, 0x48},
    {"Up in application mode", "\x1bOA", false, Kind::kPress, 3, {0, 0x48}, 0x48},
    {"Left in application mode", "\x1bOD", false, Kind::kPress, 3, {0, 0x4B}, 0x4B},
    {"Ctrl+Up", "\x1b[1;5A", false, Kind::kPress, 6, {0, 0x48}, 0x48},
    {"F1 as SS3", "\x1bOP", false, Kind::kPress, 3, {0, 0x3B}, 0x3B},
    {"F4 as SS3", "\x1bOS", false, Kind::kPress, 3, {0, 0x3E}, 0x3E},
    {"F1 as rxvt sends it", "\x1b[11~", false, Kind::kPress, 5, {0, 0x3B}, 0x3B},
    {"F4 as rxvt sends it", "\x1b[14~", false, Kind::kPress, 5, {0, 0x3E}, 0x3E},
    {"F5", "\x1b[15~", false, Kind::kPress, 5, {0, 0x3F}, 0x3F},
    {"F6", "\x1b[17~", false, Kind::kPress, 5, {0, 0x40}, 0x40},
    {"F8", "\x1b[19~", false, Kind::kPress, 5, {0, 0x42}, 0x42},
    {"F10", "\x1b[21~", false, Kind::kPress, 5, {0, 0x44}, 0x44},
    {"Shift+F5", "\x1b[15;2~", false, Kind::kPress, 7, {0, 0x3F}, 0x3F},
    {"F1 on the Linux console", "\x1b[[A", false, Kind::kPress, 4, {0, 0x3B}, 0x3B},
    {"F5 on the Linux console", "\x1b[[E", false, Kind::kPress, 4, {0, 0x3F}, 0x3F},
    {"Insert: no key of ours", "\x1b[2~", false, Kind::kIgnored, 4, {}, 0},
    {"F11: no key of ours", "\x1b[23~", false, Kind::kIgnored, 5, {}, 0},
    {"F12: the display's", "\x1b[24~", false, Kind::kSavePicture, 5, {}, 0},
    {"F12, then a letter", "\x1b[24~x", false, Kind::kSavePicture, 5, {}, 0},
    {"Shift+F12", "\x1b[24;2~", false, Kind::kSavePicture, 7, {}, 0},
    {"a sequence broken off by the next", "\x1b[1\x1b[A", false, Kind::kIgnored, 3, {}, 0},
    {"a byte of UTF-8", "\xc3\xa9", false, Kind::kIgnored, 1, {}, 0},
    {"Ctrl+C as a byte", "\x03", false, Kind::kInterrupt, 1, {}, 0},
    {"device attributes", "\x1b[?62;22c", false, Kind::kDeviceAttributes, 9, {}, 0},
    {"tmux's device attributes", "\x1b[?1;2c", false, Kind::kDeviceAttributes, 7, {}, 0},
    {"kitty flags", "\x1b[?0u", false, Kind::kKittyFlags, 5, {}, 0},
    {"kitty: Esc pressed", "\x1b[27u", false, Kind::kPress, 5, {27}, 0x01},
    {"kitty: Esc released", "\x1b[27;1:3u", false, Kind::kRelease, 9, {}, 0x01},
    {"kitty: a letter pressed", "\x1b[120u", false, Kind::kPress, 6, {'x'}, 0x2D},
    {"kitty: a letter repeating", "\x1b[120;1:2u", false, Kind::kPress, 10, {'x'}, 0x2D},
    {"kitty: a letter released", "\x1b[120;1:3u", false, Kind::kRelease, 10, {}, 0x2D},
    {"kitty: Shift+letter", "\x1b[120;2u", false, Kind::kPress, 8, {'X'}, 0x2D},
    {"kitty: letter under Caps Lock", "\x1b[97;65u", false, Kind::kPress, 8, {'A'}, 0x1E},
    {"kitty: Shift+1", "\x1b[49;2u", false, Kind::kPress, 7, {'!'}, 0x02},
    {"kitty: Enter", "\x1b[13u", false, Kind::kPress, 5, {13}, 0x1C},
    {"kitty: Backspace", "\x1b[127u", false, Kind::kPress, 6, {8}, 0x0E},
    {"kitty: keypad 7", "\x1b[57406u", false, Kind::kPress, 8, {'7'}, 0x08},
    {"kitty: Up released", "\x1b[1;1:3A", false, Kind::kRelease, 8, {}, 0x48},
    {"kitty: F3", "\x1b[13~", false, Kind::kPress, 5, {0, 0x3D}, 0x3D},
    {"kitty: F12 pressed", "\x1b[24;1:1~", false, Kind::kSavePicture, 9, {}, 0},
    {"kitty: F12 repeating", "\x1b[24;1:2~", false, Kind::kIgnored, 9, {}, 0},
    {"kitty: F12 released", "\x1b[24;1:3~", false, Kind::kIgnored, 9, {}, 0},
    {"kitty: Ctrl+C", "\x1b[99;5u", false, Kind::kInterrupt, 7, {}, 0},
    {"kitty: Ctrl+C released", "\x1b[99;5:3u", false, Kind::kIgnored, 9, {}, 0},
    {"kitty: Left Shift", "\x1b[57441;2u", false, Kind::kIgnored, 10, {}, 0},
    {"XTGETTCAP: RGB known", "\x1bP1+r524742=382F382F38\x1b\\", false, Kind::kTrueColour, 24, {}, 0},
    {"XTGETTCAP: RGB known, no value", "\x1bP1+r524742\x1b\\", false, Kind::kTrueColour, 13, {}, 0},
    {"XTGETTCAP: Tc known", "\x1bP1+r5463\x1b\\", false, Kind::kTrueColour, 11, {}, 0},
    {"XTGETTCAP: RGB after another", "\x1bP1+r436f=323536;524742=38\x1b\\", false, Kind::kTrueColour, 28, {}, 0},
    {"XTGETTCAP: RGB unknown", "\x1bP0+r524742\x1b\\", false, Kind::kAnswer, 13, {}, 0},
    {"XTGETTCAP: Tc unknown, then a key", "\x1bP0+r5463\x1b\\x", false, Kind::kAnswer, 11, {}, 0},
    {"XTGETTCAP: another capability known", "\x1bP1+r436f=323536\x1b\\", false, Kind::kAnswer, 18, {}, 0},
    {"XTGETTCAP: a longer name that begins as RGB", "\x1bP1+r52474278\x1b\\", false, Kind::kAnswer, 15, {}, 0},
    {"XTGETTCAP: unfinished", "\x1bP1+r5247", false, Kind::kIncomplete, 0, {}, 0},
    {"XTGETTCAP: unfinished at ST", "\x1bP1+r5463\x1b", false, Kind::kIncomplete, 0, {}, 0},
    {"XTGETTCAP: unfinished, nothing more", "\x1bP1+r5247", true, Kind::kPress, 1, {27}, 0x01},
    {"XTGETTCAP: broken off by a key", "\x1bP1+r52\x1b[A", false, Kind::kIgnored, 7, {}, 0},
    {"XTGETTCAP: broken off by a control byte", "\x1bP1+r52\r", false, Kind::kIgnored, 7, {}, 0},
    {"XTVERSION: tmux", "\x1bP>|tmux 3.3a\x1b\\", false, Kind::kTrueColour, 15, {}, 0},
    {"XTVERSION: xterm", "\x1bP>|XTerm(379)\x1b\\", false, Kind::kAnswer, 16, {}, 0},
    {"XTVERSION: a name that begins with tmux", "\x1bP>|tmuxterm 1\x1b\\", false, Kind::kAnswer, 16, {}, 0},
    {"kitty graphics: OK", "\x1b_Gi=31;OK\x1b\\", false, Kind::kKittyGraphics, 12, {}, 0},
    {"kitty graphics: an error", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", false, Kind::kAnswer, 26, {}, 0},
    {"kitty graphics: unfinished", "\x1b_Gi=31;O", false, Kind::kIncomplete, 0, {}, 0},
    {"kitty graphics: unfinished, nothing more", "\x1b_Gi=31;O", true, Kind::kPress, 1, {27}, 0x01},
    {"Alt+_", "\x1b_x", false, Kind::kPress, 1, {27}, 0x01},
    {"Alt+P", "\x1bPx", false, Kind::kPress, 1, {27}, 0x01},
    {"Alt+P, nothing more", "\x1bP", true, Kind::kPress, 1, {27}, 0x01},
    {"Alt+P, then 1 and a letter", "\x1bP1x", false, Kind::kPress, 1, {27}, 0x01},
};

// GoogleTest finds this through the argument's namespace and prints the row's description when a
// test fails, rather than a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Needs no set-up of its own; it only carries the row. The rows run as Table/TerminalKeys.Decode/
// followed by the result of Name.
class TerminalKeys : public ::testing::TestWithParam<Case> {};

// Decodes one row in a single call. Kind and length are compared for each row, but the key only
// where the kind has one, so a row of another kind says nothing about what the key holds.
TEST_P(TerminalKeys, Decode) {
  const Case& c = GetParam();
  const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
  const auto input = DecodeTerminalInput(bytes, c.final);
  EXPECT_EQ(input.kind, c.kind);
  EXPECT_EQ(input.length, c.length);
  if (c.kind == Kind::kPress) {
    // Stops the test on a different count, because the loop below indexes the decoded characters
    // by the expected count.
    ASSERT_EQ(input.key.charCount, c.chars.size());
    for (std::size_t i = 0; i < c.chars.size(); ++i) EXPECT_EQ(input.key.chars[i], c.chars[i]) << "character " << i;
  }
  // A release has a scan code but no characters: "\x1b[120;1:3u" is checked for 0x2D alone.
  if (c.kind == Kind::kPress || c.kind == Kind::kRelease) {
    EXPECT_EQ(input.key.scanCode, c.scanCode);
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, and refuses
// duplicates. "Up, then a letter" becomes "Up__then_a_letter". The cast is there because isalnum
// is undefined for a negative char.
std::string Name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalKeys, ::testing::ValuesIn(kCases), Name);

// Sixel is feature 4 of the device attributes, anywhere after the class.
TEST(TerminalKeys, SixelAmongTheDeviceAttributes) {
  // The false rows are the near misses: in "?4;2" the 4 is the class and not a feature, and
  // "?62;44;14" has the digit 4 only inside other numbers, so neither a search for the digit nor
  // one that includes the first number would pass.
  const struct {
    std::string bytes;
    bool sixel;
  } kAttributes[] = {{"\x1b[?63;1;2;4;6;9;15;22c", true}, {"\x1b[?62;4c", true}, {"\x1b[?62;22c", false},
                     {"\x1b[?4;2c", false}, {"\x1b[?62;44;14c", false}, {"\x1b[?65;1;9c", false}};
  for (const auto& a : kAttributes) {
    const std::vector<std::uint8_t> bytes(a.bytes.begin(), a.bytes.end());
    const auto input = DecodeTerminalInput(bytes, false);
    // substr(1) drops the Esc, so that a failure message shows the sequence as text and the
    // terminal does not act on it.
    EXPECT_EQ(input.kind, Kind::kDeviceAttributes) << a.bytes.substr(1);
    EXPECT_EQ(input.sixel, a.sixel) << a.bytes.substr(1);
  }
}

// Bytes fed one at a time, as the display reads them, give the same key as
// the whole sequence once it is complete, and nothing before.
TEST(TerminalKeysByteByByte, EverySequenceIsIncompleteUntilItsLastByte) {
  for (const Case& c : kCases) {
    // Incomplete rows have no last byte to reach, and an input of one byte has no shorter prefix
    // to try.
    if (c.kind == Kind::kIncomplete || c.length < 2) continue;
    // Keeps a row with too large a length from taking the iterator below past the end of its
    // bytes.
    ASSERT_LE(c.length, c.bytes.size()) << c.what;
    // Cuts off what follows the sequence. For "\x1b[Ax" that leaves three bytes, and the loop
    // tries the first one and the first two.
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.length));
    // Stops short of the full length, which Decode covers. The row broken off by the next sequence
    // depends on that: its three bytes "\x1b[1" are still incomplete until the second Esc is seen.
    for (std::size_t n = 1; n < bytes.size(); ++n) {
      const auto part = std::span<const std::uint8_t>(bytes).first(n);
      // Has to pass false: with true, the first byte alone would already be a press of Esc.
      EXPECT_EQ(DecodeTerminalInput(part, false).kind, Kind::kIncomplete) << c.what << " after " << n << " bytes";
    }
  }
}

// Terminfo entries compiled by ncurses' own tic from these sources, each
// under its own name. The 32-bit ones are what tic writes for a number past
// 32767 (colors#0x1000000).
struct TerminfoCase {
  const char* what;
  const char* source;  // the capabilities, after the name
  // Expected both from the entry's bytes and from a search for it by name.
  bool trueColour;
  // Whether tic should write the entry with 32-bit numbers, checked by its magic number, so that
  // both layouts are known to be tried.
  bool numbers32;
};
// ACutEntrySaysNothing picks rows 1, 8 and 10 by position, counted from 0, and needs them to be
// true-colour ones; add new rows at the end. Each source ends in a comma, as tic's syntax wants,
// and "\\E" reaches tic as \E, its spelling of Esc.
const TerminfoCase kTerminfo[] = {
    {"RGB", "colors#256, RGB,", true, false},
    {"Tc", "colors#256, Tc,", true, false},
    {"neither", "colors#256, XT, AX,", false, false},
    {"no extended part at all", "colors#8, cols#80,", false, false},
    {"32-bit numbers, RGB", "colors#0x1000000, pairs#0x10000, RGB,", true, true},
    {"32-bit numbers, neither", "colors#0x1000000, pairs#0x10000, XT,", false, true},
    {"RGB as a number", "colors#256, RGB#8,", true, false},
    {"RGB as a string", "colors#256, RGB=8/8/8,", true, false},
    {"RGB as a string after others", "colors#256, AX, U8#1, Ss=\\E[%p1%d q, Se=\\E[2 q, RGB=8/8/8,", true, false},
    {"Tc among booleans, numbers and strings", "colors#256, AX, XT, Tc, U8#1, Ss=\\E[%p1%d q, Se=\\E[2 q,", true, false},
    {"32-bit numbers, Tc among others", "colors#0x1000000, AX, U8#1, Ss=\\E[%p1%d q, Tc,", true, true},
    {"RGB cancelled", "colors#256, RGB@, XT,", false, false},
    {"a longer name", "colors#256, RGBX, TcX, Ss=\\E[%p1%d q,", false, false},
};

// Finds tic and gives each test a temporary folder to compile entries into. Without tic these
// tests are skipped, not failed.
class Terminfo : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin";
    // Walks the folders of PATH until one has an executable tic. With "/a:/b", end is 2 and then
    // 5, clamped from npos to the size; start then becomes 6, past the size, which ends the loop.
    for (std::size_t start = 0; start <= dirs.size() && tic_.empty();) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string candidate = dirs.substr(start, end - start) + "/tic";
      if (access(candidate.c_str(), X_OK) == 0) tic_ = candidate;
      start = end + 1;
    }
    // Returns from SetUp, so no folder is made, and GoogleTest does not run the test's body.
    if (tic_.empty()) GTEST_SKIP() << "no tic (ncurses-bin) to compile terminfo entries";
    dir_ = MakeTempDir();
  }

  // Compiles `capabilities` as entry `name` into `into`; returns its path.
  std::string Compile(const std::string& name, const std::string& capabilities, const std::string& into) {
    const std::string source = dir_ + "/" + name + ".src";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // source before tic reads it.
    std::ofstream(source) << name << "|mode13 test entry,\n\t" << capabilities << "\n";
    // Without -x tic drops names it does not know, and with them the RGB and Tc that these tests
    // are about.
    const RunResult r = RunCommand({tic_, "-x", "-o", into, source});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // tic files an entry under its first letter, so "mode13-0" in db is db/m/mode13-0. The name
    // must not be empty. A failed compile is reported above, but the path is returned all the
    // same.
    return into + "/" + name[0] + "/" + name;
  }

  std::string tic_, dir_;
};

TEST_F(Terminfo, TrueColourFromRgbOrTc) {
  for (std::size_t i = 0; i < std::size(kTerminfo); ++i) {
    const TerminfoCase& c = kTerminfo[i];
    // A name for each row keeps one entry from overwriting another in the shared db folder.
    const std::string name = "mode13-" + std::to_string(i);
    const std::string path = Compile(name, c.source, dir_ + "/db");
    const std::vector<std::uint8_t> entry = SlurpBytes(path);
    // The magic number is read from two bytes, the low one first: 0x1A 0x01 is 0432, and 0x1E 0x02
    // is 01036.
    ASSERT_GE(entry.size(), 2u) << c.what;
    // 0432 for 16-bit numbers, 01036 for 32-bit ones.
    EXPECT_EQ(entry[0] | entry[1] << 8, c.numbers32 ? 01036 : 0432) << c.what;
    EXPECT_EQ(platform::TerminfoEntryTrueColour(entry), c.trueColour) << c.what;
    // The first folder does not exist, so the search has to go on to the second.
    EXPECT_EQ(platform::TerminfoTrueColour(name, {dir_ + "/nothing", dir_ + "/db"}), c.trueColour) << c.what;
  }
}

// Cut anywhere, an entry says nothing (and is never read past its end).
TEST_F(Terminfo, ACutEntrySaysNothing) {
  // Tc as a boolean, RGB as a string behind other capabilities, and Tc in an entry with 32-bit
  // numbers: the cuts fall in different parts of the format.
  for (const int i : {1, 8, 10}) {
    const std::vector<std::uint8_t> entry = SlurpBytes(Compile("mode13-cut", kTerminfo[i].source, dir_ + "/db"));
    // If the whole entry were not true colour, the false results for its cuts would prove nothing.
    ASSERT_TRUE(platform::TerminfoEntryTrueColour(entry)) << kTerminfo[i].what;
    for (std::size_t n = 0; n < entry.size(); ++n) {
      const std::vector<std::uint8_t> cut(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(platform::TerminfoEntryTrueColour(cut)) << kTerminfo[i].what << " cut to " << n << " bytes";
    }
    std::vector<std::uint8_t> bad = entry;
    // Turns 0x1A into 0x1B or 0x1E into 0x1F, neither of them a known format, while the rest stays
    // whole, so only the magic number can be the reason for the refusal.
    bad[0] ^= 1;
    EXPECT_FALSE(platform::TerminfoEntryTrueColour(bad)) << kTerminfo[i].what << " with another magic number";
  }
}

// The first entry found decides, under the first letter or its hex code.
TEST_F(Terminfo, TheFirstEntryFoundDecides) {
  const std::string plain = dir_ + "/plain", rgb = dir_ + "/rgb", hex = dir_ + "/hex";
  Compile("mode13-term", "colors#256,", plain);
  Compile("mode13-term", "colors#256, RGB,", rgb);
  // 0x6d is the letter m. tic wrote its entry under "m" here, so the hex layout is made by copying
  // it.
  std::filesystem::create_directories(hex + "/6d");
  std::filesystem::copy_file(rgb + "/m/mode13-term", hex + "/6d/mode13-term");
  // The same two folders in both orders: the plain entry, found first, answers no although a later
  // one has RGB.
  EXPECT_FALSE(platform::TerminfoTrueColour("mode13-term", {plain, rgb}));
  EXPECT_TRUE(platform::TerminfoTrueColour("mode13-term", {rgb, plain}));
  EXPECT_TRUE(platform::TerminfoTrueColour("mode13-term", {dir_ + "/none", hex, plain}));
  EXPECT_FALSE(platform::TerminfoTrueColour("mode13-other", {rgb, hex}));
  EXPECT_FALSE(platform::TerminfoTrueColour("", {rgb}));
  // A name is no path.
  EXPECT_FALSE(platform::TerminfoTrueColour("../m/mode13-term", {rgb + "/x"}));
  // A folder of the name is no entry: the search goes on.
  std::filesystem::create_directories(dir_ + "/folder/m/mode13-term");
  EXPECT_TRUE(platform::TerminfoTrueColour("mode13-term", {dir_ + "/folder", rgb}));
  // Nor is a FIFO, and nothing waits on it for a writer. (Should the open
  // wait, a writer comes after three seconds, so that the test ends.)
  std::filesystem::create_directories(dir_ + "/fifo/m");
  const std::string fifo = dir_ + "/fifo/m/mode13-term";
  // Fatal while no thread is running yet: leaving the test with a joinable std::thread would end
  // the whole program. For the same reason the checks between the thread's start and its join are
  // EXPECT, not ASSERT.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done = false;
  std::thread unblock([&fifo, &done] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without a reader this open fails at once instead of blocking, so the thread cannot hang. If
    // a reader is waiting, the open lets it go on, and the close gives it end of file.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::TerminfoTrueColour("mode13-term", {dir_ + "/fifo", rgb}));
  // The limit of two seconds lies below the thread's three (300 waits of 10 ms), so a search that
  // had to be released by the thread fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "the FIFO was waited on";
  // Set before the join, which would otherwise last until the three seconds are up.
  done = true;
  unblock.join();
}

// A null pointer stands for an unset variable and "" for an empty one; the first two rows expect
// the same of both.
struct DirectoriesCase {
  const char *terminfo, *home, *terminfoDirs;
  std::vector<std::string> first;  // then the system's three
};

TEST(TerminfoDirectories, InNcursesOrder) {
  // An empty element in the list stands for /usr/share/terminfo, in its place: "/b::/c" gives /b,
  // /usr/share/terminfo, /c. The system's three still follow, so that folder is then expected
  // twice.
  const DirectoriesCase kCases[] = {
      {nullptr, nullptr, nullptr, {}},
      {"", "", "", {}},
      {"/a", nullptr, nullptr, {"/a"}},
      {nullptr, "/h", nullptr, {"/h/.terminfo"}},
      {nullptr, nullptr, "/b::/c", {"/b", "/usr/share/terminfo", "/c"}},
      {nullptr, nullptr, ":/b", {"/usr/share/terminfo", "/b"}},
      {"/a", "/h", "/b:/c", {"/a", "/h/.terminfo", "/b", "/c"}},
  };
  for (const DirectoriesCase& c : kCases) {
    std::vector<std::string> expected = c.first;
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) expected.emplace_back(d);
    EXPECT_EQ(platform::TerminfoDirectories(c.terminfo, c.home, c.terminfoDirs), expected)
        << (c.terminfo ? c.terminfo : "-") << " " << (c.home ? c.home : "-") << " " << (c.terminfoDirs ? c.terminfoDirs : "-");
  }
}

}  // namespace
