// The path file: DOS text lines and the numbers on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_file.hpp"
#include "programs/pathsolid/route.hpp"

namespace {

// Takes exactly `count` lines, so a test can ask past the end of the bytes and see the empty
// strings that follow. The cast to unsigned char keeps a byte such as 0xFF from looking like the
// -1 that marks the end.
std::vector<std::string> Lines(const std::string& bytes, int count) {
  std::size_t next = 0;
  platform::TextLines lines([&] { return next < bytes.size() ? static_cast<unsigned char>(bytes[next++]) : -1; });
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(lines.Next());
  return out;
}

}  // namespace

TEST(RouteValue, ReadsLikeTheTextFormat) {
  struct Case {
    const char* line;
    int value;
  };
  const Case cases[] = {
      {"15", 15},          {"  -15", -15},       {"\t+7", 7},          {"-15 ", 0},
      {"abc", 0},          {"", 0},              {"   ", 0},            {"-", 0},
      {"$", 0},            {"12a", 0},           {"1 2", 0},           {"$7FFF", 32767},
      {"$7fff", 32767},    {"$FFFF", -1},        {"-$10", -16},        {"$8000", -32768},
      {"32767", 32767},    {"32768", -32768},    {"70000", 4464},      {"-70000", -4464},
      {"2147483647", -1},  {"-2147483648", 0},   {"2147483648", 0},    {"-2147483649", 0},
      {"$FFFFFFFF", -1},   {"$100000000", 0},    {"99999999999999999999999", 0},
      {"0000000000000000000000000042", 42},
  };
  for (const Case& c : cases) EXPECT_EQ(RouteValue(c.line), c.value) << "'" << c.line << "'";
}

TEST(TextLines, SplitsAtCarriageReturnsAndStopsAtCtrlZ) {
  EXPECT_EQ(Lines("1\r\n2\r3\r\n\r\n4", 6), (std::vector<std::string>{"1", "2", "3", "", "4", ""}));
  // A line feed alone does not end a line; after Ctrl-Z every line is empty.
  EXPECT_EQ(Lines("5\n6\r7\x1a" "8\r\n9\r\n", 4), (std::vector<std::string>{"5\n6", "7", "", ""}));
  // The 45 characters past the 255th are dropped, not carried into the next line.
  const std::string longLine(300, '7');
  const auto lines = Lines(longLine + "\r\n8\r\n", 2);
  EXPECT_EQ(lines[0], std::string(255, '7'));
  EXPECT_EQ(lines[1], "8");
}

TEST(ReadPath, AddsTheOffsetsAndFillsMissingEntries) {
  // Lines pair up as centre, then distance, added to 160 and 22: -100 and -2 give 60 and 20. The
  // unreadable x counts as 0, and $10 gives 16 + 22 = 38.
  const std::string file = "0\r\n0\r\n-100\r\n-2\r\nx\r\n$10\r\n";
  std::size_t next = 0;
  platform::TextLines lines([&] { return next < file.size() ? static_cast<unsigned char>(file[next++]) : -1; });
  Path path;
  ReadPath(path, [&] { return lines.Next(); });
  EXPECT_EQ(path[0].centreX, 160);
  EXPECT_EQ(path[0].distance, 22);
  EXPECT_EQ(path[1].centreX, 60);
  EXPECT_EQ(path[1].distance, 20);
  EXPECT_EQ(path[2].centreX, 160);
  EXPECT_EQ(path[2].distance, 38);
  // Past the end of the file each line reads as empty, hence 0, leaving the bare offsets.
  for (int i = 3; i <= 314; ++i) {
    ASSERT_EQ(path[i].centreX, 160) << i;
    ASSERT_EQ(path[i].distance, 22) << i;
  }
}
