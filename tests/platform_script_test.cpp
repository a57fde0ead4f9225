// MODE13_SCRIPT parsing: what each event means, and that a bad one is named.
#include <gtest/gtest.h>

#include "platform/host/environment.hpp"
#include "platform/machine/script.hpp"

using platform::ParseScript;
using platform::Script;
using Kind = platform::ScriptEvent::Kind;

// Both separators are mixed here, and doubled, to show that a run of them makes no empty event.
// The first event written belongs to frame 3, so the sort by frame has work to do: the dump moves
// to the front and f10 to second, while the three events of frame 3 must stay as written.
TEST(Script, EventsKeepFrameOrderAndWrittenOrderWithinAFrame) {
  Script script;
  std::string error;
  ASSERT_TRUE(ParseScript("3:x,1:dump=a.png 3:esc-down  3:esc-up,,2:f10", script, error)) << error;
  ASSERT_EQ(script.events.size(), 5u);
  EXPECT_EQ(script.events[0].frame, 1);
  EXPECT_EQ(script.events[0].kind, Kind::kDump);
  EXPECT_EQ(script.events[0].path, "a.png");
  EXPECT_EQ(script.events[1].frame, 2);
  // A key without a character of its own gives two: a zero, then its extended code, here 0x44 for
  // f10.
  EXPECT_EQ(script.events[1].key.charCount, 2);
  EXPECT_EQ(script.events[1].key.chars[1], 0x44);
  EXPECT_EQ(script.events[2].kind, Kind::kKey);
  EXPECT_EQ(script.events[2].key.chars[0], 'x');
  EXPECT_EQ(script.events[3].kind, Kind::kEscDown);
  EXPECT_EQ(script.events[4].kind, Kind::kEscUp);
  EXPECT_TRUE(script.HasDumps());
}

// The scan code names the physical key, so "x" and "X" share 0x2D and differ only in the
// character. Space, comma and colon need names because the bare characters already divide the
// script's text.
TEST(Script, KeysGiveTheirCharactersAndScanCodes) {
  struct Case {
    const char* action;
    std::uint8_t scan;
    std::uint8_t first, second;
    int count;
  };
  const Case cases[] = {
      {"x", 0x2D, 'x', 0, 1},         {"X", 0x2D, 'X', 0, 1},        {"1", 0x02, '1', 0, 1},
      {"?", 0x35, '?', 0, 1},         {"esc", 0x01, 27, 0, 1},       {"enter", 0x1C, 13, 0, 1},
      {"space", 0x39, ' ', 0, 1},     {"comma", 0x33, ',', 0, 1},    {"colon", 0x27, ':', 0, 1},
      {"tab", 0x0F, 9, 0, 1},         {"backspace", 0x0E, 8, 0, 1},  {"f1", 0x3B, 0, 0x3B, 2},
      {"f10", 0x44, 0, 0x44, 2},      {"up", 0x48, 0, 72, 2},        {"down", 0x50, 0, 80, 2},
      {"left", 0x4B, 0, 75, 2},       {"right", 0x4D, 0, 77, 2},
  };
  for (const Case& c : cases) {
    // A new Script for each case keeps at(0) this case's event, whatever a parse does with events
    // already there.
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript(std::string("1:") + c.action, script, error)) << c.action << ": " << error;
    const auto& key = script.events.at(0).key;
    EXPECT_EQ(key.scanCode, c.scan) << c.action;
    EXPECT_EQ(key.charCount, c.count) << c.action;
    EXPECT_EQ(key.chars[0], c.first) << c.action;
    // For a key of one character, the table's second value is only filler, so it is not compared.
    if (c.count == 2) {
      EXPECT_EQ(key.chars[1], c.second) << c.action;
    }
  }
}

TEST(Script, MalformedEventsAreRejectedByName) {
  // Among these are frames below 1, an f-key just past the last accepted one, a dump without a
  // file name, and a frame number too large for 64 bits.
  const char* bad[] = {"x", "0:x", "-1:x", "a:x", "1:", "1::", "1:zz", "1:f11", "1:dump=", "99999999999999999999:x"};
  for (const char* event : bad) {
    Script script;
    std::string error;
    // A valid event goes first, so the message has to pick out the bad one rather than quote the
    // start of the script.
    EXPECT_FALSE(ParseScript(std::string("1:a ") + event, script, error)) << event;
    // The quotes are part of the search: '1:' is not found in a message that names '1::'.
    EXPECT_NE(error.find(std::string("'") + event + "'"), std::string::npos) << error;
  }
  // Control characters and DEL are shown escaped: the message stays one line.
  const struct {
    const char* event;
    const char* shown;
  } escaped[] = {{"1:\x01", "'1:\\x01'"}, {"1:a\nb", "'1:a\\nb'"}, {"1:\x7f", "'1:\\x7f'"}, {"1:\t\r", "'1:\\t\\r'"}};
  // The line end and the tab are expected inside the quoted name, so neither divides events as a
  // space or comma does.
  for (const auto& c : escaped) {
    Script script;
    std::string error;
    EXPECT_FALSE(ParseScript(c.event, script, error)) << c.shown;
    EXPECT_NE(error.find(c.shown), std::string::npos) << error;
    // Finding the escaped form is not enough, since the raw text could stand elsewhere in the same
    // message.
    EXPECT_EQ(error.find_first_of("\n\r\t\x01\x7f"), std::string::npos) << error;
  }
}

TEST(Script, KeyNamesAndActionsInAnyCase) {
  for (const char* text : {"1:Esc 2:ENTER 3:F10 4:Up 5:Esc-Down 6:ESC-UP 7:Dump=A.png"}) {
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript(text, script, error)) << error;
    ASSERT_EQ(script.events.size(), 7u);
    EXPECT_EQ(script.events[0].key.scanCode, 0x01);
    EXPECT_EQ(script.events[1].key.scanCode, 0x1C);
    EXPECT_EQ(script.events[2].key.scanCode, 0x44);
    EXPECT_EQ(script.events[3].key.scanCode, 0x48);
    EXPECT_EQ(script.events[4].kind, Kind::kEscDown);
    EXPECT_EQ(script.events[5].kind, Kind::kEscUp);
    EXPECT_EQ(script.events[6].kind, Kind::kDump);
    EXPECT_EQ(script.events[6].path, "A.png") << "a file name keeps its case";
  }
  // A single character is that character, shifted or not.
  Script script;
  std::string error;
  ASSERT_TRUE(ParseScript("1:A 2:a", script, error));
  EXPECT_EQ(script.events[0].key.chars[0], 'A');
  EXPECT_EQ(script.events[1].key.chars[0], 'a');
}

TEST(Script, EmptyScriptHasNoEvents) {
  Script script;
  std::string error;
  // Text made only of separators parses successfully; it is not an error.
  ASSERT_TRUE(ParseScript(" ,, ", script, error));
  EXPECT_TRUE(script.events.empty());
  EXPECT_FALSE(script.HasDumps());
}

// Every message quotes what it names one way: whatever the text holds, the
// quoted form is one line of printable characters in their written order.
TEST(Quoted, EscapesWhatCouldDriveATerminalOrSpoofALine) {
  // The text is a string_view so that the NUL case can give its length, 4; built from a plain
  // literal it would end at the NUL.
  struct Case {
    const char* what;
    std::string_view text;
    const char* quoted;
  };
  const Case cases[] = {
      {"plain", "a b/c.gif", "'a b/c.gif'"},
      {"line end, tab and return", "a\nb\tc\rd", "'a\\nb\\tc\\rd'"},
      {"escape sequences and BEL", "\x1b]0;x\a\x1b[2J", "'\\x1b]0;x\\x07\\x1b[2J'"},
      {"NUL and DEL", std::string_view("a\0b\x7f", 4), "'a\\x00b\\x7f'"},
      {"letters beyond ASCII stay", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80'"},
      {"C1 CSI as UTF-8", "\xc2\x9b" "2J", "'\\u009b2J'"},
      {"C1 NEL and the last C1 as UTF-8", "\xc2\x85\xc2\x9f", "'\\u0085\\u009f'"},
      {"C1 CSI as a raw byte", "\x9b" "2J", "'\\x9b2J'"},
      {"a byte that is never UTF-8", "a\xff", "'a\\xff'"},
      {"a sequence cut short", "a\xe2\x82", "'a\\xe2\\x82'"},
      {"a lead byte without its follower", "\xc3(", "'\\xc3('"},
      {"an overlong slash", "\xc0\xaf", "'\\xc0\\xaf'"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "'\\xe0\\x80\\xaf'"},
      {"a surrogate", "\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},
      {"right-to-left override", "gif.\xe2\x80\xaex", "'gif.\\u202ex'"},
      {"left-to-right embedding", "\xe2\x80\xaa", "'\\u202a'"},
      {"isolates", "\xe2\x81\xa6\xe2\x81\xa9", "'\\u2066\\u2069'"},
      {"marks", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "'\\u200e\\u200f\\u061c'"},
      {"neighbours of the marks stay", "\xe2\x80\x8d\xe2\x80\xaf", "'\xe2\x80\x8d\xe2\x80\xaf'"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Quoted(c.text), c.quoted) << c.what;
}
