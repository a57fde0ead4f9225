// The PCX loader: decoding from memory, and the run-time errors of reading a file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/headless_display.hpp"
#include "platform/machine/machine.hpp"
#include "run_program.hpp"
#include "vga/pcx.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Decoded {
  std::array<std::uint8_t, kSurfaceBytes> picture{};
  std::array<std::uint8_t, 768> palette{};
};

Decoded Decode(const Bytes& data) {
  Decoded d;
  d.picture.fill(0xEE);  // every byte must be written
  d.palette.fill(0xEE);
  DecodePcx(data, Palette(d.palette), Surface(d.picture));
  return d;
}

// Rows of single pixels of value `v`, then a marker and a palette of
// `level` bytes.
Bytes SinglePixelRows(int rows, std::uint8_t v, std::uint8_t marker = 12, std::uint8_t level = 0) {
  Bytes b(static_cast<std::size_t>(rows) * kSurfaceWidth, v);
  b.push_back(marker);
  b.insert(b.end(), 768, level);
  return b;
}

// The same, each row coded as six runs: small enough to leave room for the palette.
Bytes RunRows(int rows, std::uint8_t v, std::uint8_t level) {
  Bytes b;
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < 5; ++k) b.insert(b.end(), {0xFF, v});
    b.insert(b.end(), {0xC5, v});
  }
  b.push_back(12);
  b.insert(b.end(), 768, level);
  return b;
}

}  // namespace

TEST(Pcx, DecodesRunsAndSinglePixels) {
  struct Case {
    const char* what;
    Bytes row0;                            // codes for row 0; rows 1..199 are single pixels of 5
    std::vector<std::uint8_t> expected;    // row 0's first pixels
  };
  const Case cases[] = {
      {"a run of length 0 writes nothing", {0xC0, 77, 0xC3, 9, 1}, {9, 9, 9, 1}},
      {"pixels 192..255 come only from runs", {0xC1, 200, 0xC2, 255, 191}, {200, 255, 255, 191}},
      {"single bytes below 192 are pixels", {0, 1, 190, 191}, {0, 1, 190, 191}},
  };
  for (const Case& c : cases) {
    Bytes data = c.row0;
    // Fill the rest of row 0 with single pixels of 3 to make 320.
    std::size_t pixels = c.expected.size();
    data.insert(data.end(), 320 - pixels, 3);
    Bytes rest = SinglePixelRows(199, 5);
    data.insert(data.end(), rest.begin(), rest.end());
    const Decoded d = Decode(data);
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(d.picture[i], c.expected[i]) << c.what << " at " << i;
    EXPECT_EQ(d.picture[319], 3) << c.what;
    EXPECT_EQ(d.picture[320], 5) << c.what;
    EXPECT_EQ(d.picture[63999], 5) << c.what;
  }
}

TEST(Pcx, ARunPastTheRowEndIsCutAndTheNextCodeStartsTheNextRow) {
  Bytes data(300, 4);            // columns 0..299
  data.push_back(0xC0 | 63);     // 63 pixels of 8 from column 300: 20 kept
  data.push_back(8);
  Bytes rest = SinglePixelRows(199, 6);
  data.insert(data.end(), rest.begin(), rest.end());
  const Decoded d = Decode(data);
  EXPECT_EQ(d.picture[299], 4);
  for (int x = 300; x < kSurfaceWidth; ++x) EXPECT_EQ(d.picture[x], 8) << x;
  EXPECT_EQ(d.picture[320], 6) << "row 1 starts at column 0 with the next code";
  EXPECT_EQ(d.picture[320 + 319], 6);
}

TEST(Pcx, PaletteLevelsAreShiftedAndTheMarkerIsAnyByte) {
  for (std::uint8_t marker : {12, 0, 255}) {
    Bytes data = SinglePixelRows(200, 1, marker, 0);
    const std::size_t palette = data.size() - 768;
    const std::uint8_t levels[] = {255, 252, 4, 3, 128, 0};
    for (std::size_t i = 0; i < sizeof levels; ++i) data[palette + i] = levels[i];
    const Decoded d = Decode(data);
    const std::uint8_t shifted[] = {63, 63, 1, 0, 32, 0};
    for (std::size_t i = 0; i < sizeof shifted; ++i) EXPECT_EQ(d.palette[i], shifted[i]) << "byte " << i;
    EXPECT_EQ(d.palette[767], 0);
  }
}

TEST(Pcx, DataThatEndsEarlyLeavesZerosAndReadsNothingBeyond) {
  // Half the rows, no palette: the rest is colour 0 and a black palette.
  Bytes data(100 * kSurfaceWidth, 7);
  const Decoded d = Decode(data);
  EXPECT_EQ(d.picture[100 * kSurfaceWidth - 1], 7);
  EXPECT_EQ(d.picture[100 * kSurfaceWidth], 0);
  EXPECT_EQ(d.picture[63999], 0);
  for (std::uint8_t level : d.palette) ASSERT_EQ(level, 0);
  // A run code as the very last byte has no value byte: it runs with 0.
  const Decoded cut = Decode({0xC5});
  for (int x = 0; x < 5; ++x) EXPECT_EQ(cut.picture[x], 0);
  const Decoded empty = Decode({});
  EXPECT_EQ(empty.picture[0], 0);
}

namespace {

std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

}  // namespace

class PcxFile : public ::testing::Test {
 protected:
  std::string dir = MakeTempDir();
  Decoded Load(const std::string& path) {
    platform::Boot("test", platform::Settings{}, std::make_unique<platform::HeadlessDisplay>());
    Decoded d;
    LoadPcx(path, Palette(d.palette), Surface(d.picture));
    platform::Shutdown();
    return d;
  }
};

TEST_F(PcxFile, ExactlySixtyFourThousandBytesAfterTheHeaderAreReadWhole) {
  // 77 empty runs, 196 rows of single pixels, one row of 319 and a run of 1,
  // three rows of six runs, the marker and the palette: 64000 bytes.
  Bytes data;
  for (int i = 0; i < 77; ++i) data.insert(data.end(), {0xC0, 99});
  data.insert(data.end(), 196 * kSurfaceWidth, 10);
  data.insert(data.end(), 319, 11);
  data.insert(data.end(), {0xC1, 12});
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 5; ++k) data.insert(data.end(), {0xFF, 13});
    data.insert(data.end(), {0xC5, 14});
  }
  data.push_back(12);
  data.insert(data.end(), 767, 8);
  data.push_back(252);
  ASSERT_EQ(data.size(), 64000u);
  Bytes file(128, 0);
  file.insert(file.end(), data.begin(), data.end());
  const Decoded d = Load(WriteFile(dir, "exact.pcx", file));
  EXPECT_EQ(d.picture[0], 10);
  EXPECT_EQ(d.picture[196 * kSurfaceWidth + 319], 12);
  EXPECT_EQ(d.picture[63999], 14);
  EXPECT_EQ(d.palette[0], 2);
  EXPECT_EQ(d.palette[767], 63) << "the file's last byte was read";
}

TEST_F(PcxFile, TheHeaderIsNeverRead) {
  const Bytes data = RunRows(200, 42, 200);
  Bytes honest(128, 0), lying(128, 0);
  lying[0] = 10, lying[1] = 5, lying[3] = 4;  // 4 bits a pixel,
  lying[8] = 0x7F, lying[10] = 0xDF;          // a 640x480 window,
  lying[65] = 4;                              // four planes
  honest.insert(honest.end(), data.begin(), data.end());
  lying.insert(lying.end(), data.begin(), data.end());
  const Decoded a = Load(WriteFile(dir, "honest.pcx", honest));
  const Decoded b = Load(WriteFile(dir, "lying.pcx", lying));
  EXPECT_EQ(a.picture, b.picture);
  EXPECT_EQ(a.palette, b.palette);
  EXPECT_EQ(b.picture[12345], 42);
  EXPECT_EQ(b.palette[5], 50);
}

TEST_F(PcxFile, AFileLongerThanTheWorkBufferIsReadUpToIt) {
  Bytes file(128, 0);
  const Bytes data = SinglePixelRows(200, 1, 12, 4);  // 64769 bytes after the header
  file.insert(file.end(), data.begin(), data.end());
  const Decoded d = Load(WriteFile(dir, "long.pcx", file));
  EXPECT_EQ(d.picture[63999], 1);
  for (std::uint8_t level : d.palette) ASSERT_EQ(level, 0) << "the palette lay past the 64000 bytes read";
}

namespace {
// How many of this process's descriptors are open on `path`.
int OpenedHere(const std::string& path) {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error) == path) ++count;
  }
  return count;
}
}  // namespace

// A pipe tells no size and brings the file in pieces: it is read to its end,
// as much as the work buffer holds, and decodes as the same file on disk.
TEST_F(PcxFile, APipeIsReadToItsEnd) {
  Bytes file(128, 0);
  const Bytes data = RunRows(200, 42, 200);
  file.insert(file.end(), data.begin(), data.end());
  const std::string fifo = dir + "/pipe.pcx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer holds the pipe before the load opens it, as a shell's does,
  // and lets it go once the load holds it too.
  const int in = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(in, 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < file.size(); at += 997) {
      const std::size_t piece = std::min<std::size_t>(997, file.size() - at);
      if (write(in, file.data() + at, piece) != static_cast<ssize_t>(piece)) break;
    }
    for (int i = 0; i < 500 && OpenedHere(fifo) < 2; ++i) usleep(2000);
    close(in);
  });
  const Decoded piped = Load(fifo);
  writer.join();
  const Decoded onDisk = Load(WriteFile(dir, "disk.pcx", file));
  EXPECT_EQ(piped.picture, onDisk.picture);
  EXPECT_EQ(piped.palette, onDisk.palette);
  EXPECT_EQ(piped.picture[12345], 42);
}

using PcxFileDeathTest = PcxFile;

TEST_F(PcxFileDeathTest, FailuresAreRunTimeErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string missing = dir + "/missing.pcx";
  EXPECT_EXIT(Load(missing), ::testing::ExitedWithCode(2), "run-time error 2: .*missing.pcx");
  const std::string tiny = WriteFile(dir, "tiny.pcx", Bytes(127, 0));
  EXPECT_EXIT(Load(tiny), ::testing::ExitedWithCode(100), "run-time error 100: .*tiny.pcx");
  EXPECT_EXIT(Load(dir), ::testing::ExitedWithCode(21), "run-time error 21: ");  // a directory
  platform::Settings small;
  small.heapBytes = 63999;
  EXPECT_EXIT(
      {
        platform::Boot("test", small, std::make_unique<platform::HeadlessDisplay>());
        Decoded d;
        LoadPcx(tiny, Palette(d.palette), Surface(d.picture));
      },
      ::testing::ExitedWithCode(203), "run-time error 203");
}
