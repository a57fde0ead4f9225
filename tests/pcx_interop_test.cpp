// ImageMagick as a second, independent PCX reader and writer: the files it
// writes decode with DecodePcx to what it reads back itself, and it reads the
// files we write to the pixels and colours we put in.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dac_level.hpp"
#include "run_program.hpp"
#include "platform/hardware/screen.hpp"
#include "tools/pcx_writer.hpp"
#include "vga/pcx.hpp"

using platform::kScreenHeight;
using platform::kScreenPixels;
using platform::kScreenWidth;


namespace {

// The real ImageMagick, by full path: /usr/local/bin may hold a stand-in.
const std::string kConvert = "/usr/bin/convert";
const std::string kIdentify = "/usr/bin/identify";

using Bytes = std::vector<std::uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A command's output as bytes.
struct Ran {
  int exitCode = -1;
  Bytes out;
  std::string err;
};

Ran Spawn(const std::vector<std::string>& argv, const std::string& dir) {
  const RunResult run = RunCommand(argv, dir);
  return {run.exitCode, Bytes(run.out.begin(), run.out.end()), run.err};
}

// What ImageMagick makes of a PCX file: its colour map and pixel indices (the
// "map" format writes exactly these) and every pixel's colour.
struct MagickView {
  Bytes colourMap, indices, rgb;
};

MagickView ReadWithMagick(const std::string& pcx, const std::string& dir) {
  MagickView view;
  const Ran map = Spawn({kConvert, pcx, "-depth", "8", "map:-"}, dir);
  EXPECT_EQ(map.exitCode, 0) << map.err;
  EXPECT_EQ(map.err, "");
  if (map.out.size() == 768 + kScreenPixels) {
    view.colourMap.assign(map.out.begin(), map.out.begin() + 768);
    view.indices.assign(map.out.begin() + 768, map.out.end());
  } else {
    ADD_FAILURE() << "ImageMagick's map of " << pcx << " has " << map.out.size()
                  << " bytes, not a 256-entry colour map and 64000 indices";
  }
  const Ran rgb = Spawn({kConvert, pcx, "-depth", "8", "rgb:-"}, dir);
  EXPECT_EQ(rgb.exitCode, 0) << rgb.err;
  EXPECT_EQ(rgb.err, "");
  EXPECT_EQ(rgb.out.size(), 192000u);
  if (rgb.out.size() == 192000) view.rgb = rgb.out;
  return view;
}

std::string Identify(const std::string& file, const std::string& dir) {
  const Ran ran = Spawn({kIdentify, "-format", "%m %w %h", file}, dir);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  return std::string(ran.out.begin(), ran.out.end());
}

// Empty when equal, else the first differing pixel and how many differ.
std::string PixelDifferences(const Bytes& got, const Bytes& expected) {
  if (got.size() != expected.size()) return "sizes differ";
  int count = 0;
  std::ostringstream first;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == expected[i]) continue;
    if (count++ == 0) {
      first << "(" << i % kScreenWidth << ", " << i / kScreenWidth << ") is " << int(got[i]) << ", expected " << int(expected[i]);
    }
  }
  return count ? first.str() + "; " + std::to_string(count) + " differ" : "";
}

// Pixel by pixel, ImageMagick's 8-bit colour against our palette entry for
// our index, in 6-bit levels.
std::string ColourDifferences(const Bytes& rgb, const Bytes& picture, const Bytes& palette) {
  int count = 0;
  std::ostringstream first;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      const int magick = rgb[3 * i + c] >> 2, ours = palette[3 * picture[i] + c];
      if (magick == ours) continue;
      if (count++ == 0) {
        first << "(" << i % kScreenWidth << ", " << i / kScreenWidth << ") channel " << c << ": ImageMagick " << magick << ", ours "
              << ours << " (index " << int(picture[i]) << ")";
      }
    }
  }
  return count ? first.str() + "; " + std::to_string(count) + " differ" : "";
}

struct Decoded {
  Bytes palette = Bytes(768), picture = Bytes(kScreenPixels);
};

Decoded DecodeFile(const Bytes& file) {
  Decoded d;
  DecodePcx(std::span<const std::uint8_t>(file).subspan(kPcxHeaderBytes), Palette(d.palette.data(), 768),
            Surface(d.picture.data(), kScreenPixels));
  return d;
}

class PcxInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kConvert) && std::filesystem::exists(kIdentify))
        << "ImageMagick is missing (" << kConvert << ", " << kIdentify
        << "); the project's set-up installs it (Debian/Ubuntu package imagemagick)";
    dir_ = MakeTempDir();
  }
  std::string dir_;
};

using Rgb = std::array<std::uint8_t, 3>;

struct SourceCase {
  const char* name;
  std::function<Rgb(int x, int y, std::mt19937& random)> colour;
  // What the picture must make ImageMagick's encoder produce, so that the case
  // covers what it is there for.
  bool loneHighValues;  // pixel values of 192 or more between other values: runs of one
  bool longHighRuns;    // runs of 64 or more of such a value: split runs
  bool wholeRows;       // rows of one value: runs that end exactly at the row's end
};

std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v); }

const SourceCase kSourceCases[] = {
    {"gradient",
     [](int x, int y, std::mt19937&) { return Rgb{Byte(x * 255 / 319), Byte(y * 255 / 199), Byte((x + y) / 2)}; },
     true, false, false},
    {"noise",
     [](int, int, std::mt19937& random) { return Rgb{Byte(random()), Byte(random()), Byte(random())}; },
     true, false, false},
    // 256 colours, four flat bands of 80 to a row.
    {"bands",
     [](int x, int y, std::mt19937&) {
       const int k = (y + 64 * (x / 80)) % 256;
       return Rgb{Byte(k), Byte(255 - k), Byte(k * 37)};
     },
     false, true, false},
    // Few colours with hard edges: a frame of whole rows, a box and a disc.
    {"shapes",
     [](int x, int y, std::mt19937&) {
       if (y < 12 || y >= 188) return Rgb{0, 120, 40};
       if ((x - 230) * (x - 230) + (y - 110) * (y - 110) < 50 * 50) return Rgb{220, 30, 30};
       if (x >= 20 && x < 150 && y >= 30 && y < 170) return Rgb{250, 230, 20};
       return Rgb{10, 10, 90};
     },
     false, false, true},
};

struct Coverage {
  bool loneHighValues = false, longHighRuns = false, wholeRows = false;
};

Coverage CoverageOf(const Bytes& indices) {
  Coverage c;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* row = indices.data() + y * kScreenWidth;
    int x = 0;
    bool whole = false;
    while (x < kScreenWidth) {
      int n = 1;
      while (x + n < kScreenWidth && row[x + n] == row[x]) ++n;
      if (row[x] >= 192 && n == 1) c.loneHighValues = true;
      if (row[x] >= 192 && n >= 64) c.longHighRuns = true;
      whole = n == 320;
      x += n;
    }
    if (whole) c.wholeRows = true;
  }
  return c;
}

Bytes RandomLevels(std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes levels(768);
  for (auto& v : levels) v = Byte(random() % 64);
  // The extremes, whose expansion to 8 bits is easiest to get wrong.
  for (int c = 0; c < 3; ++c) levels[c] = 0, levels[3 * 255 + c] = 63, levels[3 * 200 + c] = Byte(1 + 31 * c);
  return levels;
}

struct PatternCase {
  const char* name;
  std::function<std::uint8_t(int x, int y, std::mt19937& random)> pixel;
};

const PatternCase kPatternCases[] = {
    // No two neighbours equal: every value alone, those of 192 up as runs of one.
    {"every value alone", [](int x, int y, std::mt19937&) { return Byte(x + 7 * y); }},
    // Runs of every length from 1 to 320 in a row, the longer ones split, some
    // reaching the row's end, in values either side of 192.
    {"runs",
     [](int x, int y, std::mt19937&) {
       const int length = y * 319 / 199 + 1;
       const int run = x / length;
       return Byte(run % 2 ? 192 + (y + run) % 64 : (y * 3 + run) % 192);
     }},
    {"noise", [](int, int, std::mt19937& random) { return Byte(random()); }},
    // Few values, so that equal neighbours come and go at random.
    {"sparse noise", [](int, int, std::mt19937& random) { return Byte(190 + random() % 4); }},
};

}  // namespace

TEST_F(PcxInterop, FilesImageMagickWritesDecodeToWhatItReadsBack) {
  for (const SourceCase& source : kSourceCases) {
    SCOPED_TRACE(source.name);
    std::mt19937 random(20250101);
    std::string ppm = "P6\n320 200\n255\n";
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        for (const std::uint8_t v : source.colour(x, y, random)) ppm += static_cast<char>(v);
      }
    }
    const std::string src = dir_ + "/" + source.name + ".ppm", pcx = dir_ + "/" + source.name + ".pcx";
    WriteBytes(src, Bytes(ppm.begin(), ppm.end()));
    const Ran written = Spawn({kConvert, src, "-type", "palette", "-colors", "256", "pcx:" + pcx}, dir_);
    ASSERT_EQ(written.exitCode, 0) << written.err;

    // Only this shape is what the loader reads.
    const Bytes file = SlurpBytes(pcx);
    ASSERT_GT(file.size(), 128u + 769u);
    ASSERT_EQ(file[0], 10);
    ASSERT_EQ(file[3], 8) << "bits a pixel";
    ASSERT_EQ(file[65], 1) << "planes";
    ASSERT_EQ(file[66] | file[67] << 8, 320) << "bytes a line";
    ASSERT_EQ(file[file.size() - 769], 0x0C) << "no 256-colour palette at the end";

    const MagickView magick = ReadWithMagick(pcx, dir_);
    ASSERT_FALSE(magick.indices.empty() || magick.rgb.empty());
    const Coverage covered = CoverageOf(magick.indices);
    EXPECT_TRUE(covered.loneHighValues || !source.loneHighValues);
    EXPECT_TRUE(covered.longHighRuns || !source.longHighRuns);
    EXPECT_TRUE(covered.wholeRows || !source.wholeRows);

    const Decoded ours = DecodeFile(file);
    EXPECT_EQ(PixelDifferences(ours.picture, magick.indices), "");
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(ours.palette[i], magick.colourMap[i] >> 2) << "palette entry " << i / 3 << " channel " << i % 3;
    }
    EXPECT_EQ(ColourDifferences(magick.rgb, ours.picture, ours.palette), "");
  }
}

TEST_F(PcxInterop, ImageMagickReadsOurFilesToOurPixelsAndColours) {
  std::uint32_t seed = 1;
  for (const PatternCase& pattern : kPatternCases) {
    SCOPED_TRACE(pattern.name);
    std::mt19937 random(seed);
    Bytes pixels(kScreenPixels);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) pixels[y * kScreenWidth + x] = pattern.pixel(x, y, random);
    }
    const Bytes levels = RandomLevels(seed++);
    const Bytes file = EncodePcx(std::span<const std::uint8_t, kScreenPixels>(pixels.data(), kScreenPixels),
                                 std::span<const std::uint8_t, 768>(levels.data(), 768));
    const std::string pcx = dir_ + "/ours.pcx";
    WriteBytes(pcx, file);

    EXPECT_EQ(Identify(pcx, dir_), "PCX 320 200");
    const MagickView magick = ReadWithMagick(pcx, dir_);
    ASSERT_FALSE(magick.indices.empty() || magick.rgb.empty());
    EXPECT_EQ(PixelDifferences(magick.indices, pixels), "");
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(magick.colourMap[i] >> 2, levels[i]) << "palette entry " << i / 3 << " channel " << i % 3;
      // Spread over the full 8-bit range, 63 as 255, for readers that do not shift.
      ASSERT_EQ(magick.colourMap[i], EightBitLevel(levels[i])) << "entry " << i / 3;
    }
    EXPECT_EQ(ColourDifferences(magick.rgb, pixels, levels), "");

    // And our own loader agrees.
    const Decoded ours = DecodeFile(file);
    EXPECT_EQ(PixelDifferences(ours.picture, pixels), "");
    EXPECT_EQ(ours.palette, levels);
  }
}

TEST_F(PcxInterop, ThePathsolidPictureReadsAlikeInImageMagickAndOurLoader) {
  const Ran made = Spawn({MODE13_DATA_TOOL, dir_ + "/a"}, dir_);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const Ran again = Spawn({MODE13_DATA_TOOL, dir_ + "/b"}, dir_);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const std::string pcx = dir_ + "/a/vectbkgn.pcx";
  const Bytes file = SlurpBytes(pcx);
  EXPECT_EQ(file, SlurpBytes(dir_ + "/b/vectbkgn.pcx")) << "not the same bytes every run";
  EXPECT_EQ(SlurpBytes(dir_ + "/a/route.dat"), SlurpBytes(dir_ + "/b/route.dat")) << "not the same bytes every run";

  EXPECT_EQ(Identify(pcx, dir_), "PCX 320 200");
  const MagickView magick = ReadWithMagick(pcx, dir_);
  ASSERT_FALSE(magick.indices.empty() || magick.rgb.empty());
  const Decoded ours = DecodeFile(file);
  EXPECT_EQ(PixelDifferences(ours.picture, magick.indices), "");
  for (int i = 0; i < 768; ++i) ASSERT_EQ(ours.palette[i], magick.colourMap[i] >> 2) << "entry " << i / 3;
  EXPECT_EQ(ColourDifferences(magick.rgb, ours.picture, ours.palette), "");

  // The program paints its shading ramp over entries 193 to 212, and the
  // cycling entries 1 to 180 are what makes the picture move.
  int cycling = 0;
  for (const std::uint8_t p : magick.indices) {
    ASSERT_FALSE(p >= 193 && p <= 212) << "a pixel of value " << int(p);
    cycling += p >= 1 && p <= 180;
  }
  EXPECT_GT(cycling, kScreenPixels * 3 / 4);
  // Entries 1 to 180 form one closed gradient, so the flow shows no seam.
  for (int i = 1; i <= 180; ++i) {
    const int next = i % 180 + 1;
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(std::abs(ours.palette[3 * i + c] - ours.palette[3 * next + c]), 4) << "entries " << i << ", " << next;
    }
  }
  EXPECT_EQ(ours.palette[0] | ours.palette[1] | ours.palette[2], 0) << "entry 0 is not black";
}

// Not ImageMagick's business, but the same tool: the path must keep the solid
// on screen, away from the eye, and join up where the program loops.
TEST(PathsolidRoute, StaysOnScreenAwayFromTheEyeAndClosesSmoothly) {
  const std::string dir = MakeTempDir();
  const Ran made = Spawn({MODE13_DATA_TOOL, dir}, dir);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const Bytes text = SlurpBytes(dir + "/route.dat");
  std::vector<int> values;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      line += static_cast<char>(text[i]);
      continue;
    }
    ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "line " << values.size() + 1 << " not ended by CR LF";
    ++i;
    std::size_t used = 0;
    ASSERT_NO_THROW(values.push_back(std::stoi(line, &used))) << "line " << values.size() + 1 << ": " << line;
    ASSERT_EQ(used, line.size()) << "line " << values.size() << ": " << line;
    line.clear();
  }
  ASSERT_EQ(line, "") << "text after the last line end";
  ASSERT_EQ(values.size(), 630u);

  for (int k = 0; k < 315; ++k) {
    const int across = values[2 * k], depth = values[2 * k + 1];
    EXPECT_TRUE(across >= -140 && across <= 140) << "entry " << k << " across " << across;
    EXPECT_TRUE(depth >= -8 && depth <= 40) << "entry " << k << " depth " << depth;
  }
  // The program starts the solid at centre x 60 (offset -100), distance 20
  // (offset -2), then jumps to entry 0; after entry 313 comes entry 0 again.
  auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
  EXPECT_TRUE(near(values[0], -100) && near(values[1], -2)) << values[0] << ", " << values[1];
  for (int k = 0; k < 314; ++k) {
    const int next = (k + 1) % 314;
    EXPECT_TRUE(near(values[2 * k], values[2 * next]) && near(values[2 * k + 1], values[2 * next + 1]))
        << "a jump from entry " << k << " to entry " << next;
  }
}
