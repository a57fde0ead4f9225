// Recordings: the GIF that MODE13_RECORD writes, read back with giflib.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "dac_level.hpp"
#include "platform/capture/changed_rect.hpp"
#include "platform/capture/gif_lzw.hpp"
#include "platform/capture/gif_recorder.hpp"
#include "png_picture.hpp"
#include "run_program.hpp"

namespace {

using Colour = std::array<std::uint8_t, 3>;

// A picture as a player shows it: each frame drawn over the ones before
// (nothing is disposed), its transparent pixels leaving what was there.
struct GifFrame {
  std::vector<Colour> shown;  // 64000 colours
  int left = 0, top = 0, width = 0, height = 0;
  int tableSize = 0;
  bool ownTable = false;  // else the screen's
  int delay = 0;  // hundredths of a second
};

std::vector<GifFrame> ReadGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  std::vector<GifFrame> frames;
  if (!gif) {
    ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    return frames;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot read " << path << ": " << GifErrorString(gif->Error);
  } else {
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    std::vector<Colour> shown(64000, Colour{0, 0, 0});
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& d = image.ImageDesc;
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      GraphicsControlBlock control{};
      control.TransparentColor = NO_TRANSPARENT_COLOR;
      DGifSavedExtensionToGCB(gif, i, &control);
      EXPECT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= 320 && d.Top + d.Height <= 200) << "frame " << i;
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          const int index = image.RasterBits[y * d.Width + x];
          if (index == control.TransparentColor) continue;
          EXPECT_LT(index, map->ColorCount) << "frame " << i;
          const GifColorType c = map->Colors[index];
          shown[(d.Top + y) * 320 + d.Left + x] = {c.Red, c.Green, c.Blue};
        }
      }
      frames.push_back({shown, d.Left, d.Top, d.Width, d.Height, map->ColorCount, d.ColorMap != nullptr, control.DelayTime});
    }
  }
  DGifCloseFile(gif, &error);
  return frames;
}

// What the display showed: a dump's pixels in a palette's colours.
std::vector<Colour> Shown(const std::vector<std::uint8_t>& pixels, const std::vector<Colour>& palette) {
  std::vector<Colour> shown(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) shown[i] = palette[pixels[i]];
  return shown;
}

}  // namespace

// A one-picture GIF in memory around `data` (what GifLzw::Code appends),
// its table of 2^bits entries, read back with giflib: the picture's entries.
std::vector<std::uint8_t> DecodeLzw(const std::vector<std::uint8_t>& data, int width, int height, int bits) {
  std::vector<std::uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
  const auto put16 = [&file](int v) { file.insert(file.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  put16(width);
  put16(height);
  file.insert(file.end(), {std::uint8_t(0x80 | 7 << 4 | (bits - 1)), 0, 0});
  file.resize(file.size() + 3 * (std::size_t{1} << bits), 0);
  file.push_back(0x2C);
  for (const int v : {0, 0, width, height}) put16(v);
  file.push_back(0);
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(0x3B);
  struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
  } reader{&file};
  const auto read = [](GifFileType* gif, GifByteType* to, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), r->bytes->size() - r->at));
    std::copy_n(r->bytes->data() + r->at, n, to);
    r->at += static_cast<std::size_t>(n);
    return n;
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read, &error);
  std::vector<std::uint8_t> entries;
  if (!gif) {
    ADD_FAILURE() << GifErrorString(error);
    return entries;
  }
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1) {
    ADD_FAILURE() << "not one picture: " << GifErrorString(gif->Error);
  } else {
    const SavedImage& image = gif->SavedImages[0];
    entries.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
  }
  DGifCloseFile(gif, &error);
  return entries;
}

// giflib's own coding of the same entries.
std::vector<std::uint8_t> GiflibLzw(const std::vector<std::uint8_t>& entries, int width, int height, int bits) {
  std::vector<std::uint8_t> file;
  const auto keep = [](GifFileType* gif, const GifByteType* data, int n) {
    auto* to = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    to->insert(to->end(), data, data + n);
    return n;
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&file, keep, &error);
  std::vector<GifColorType> colours(std::size_t{1} << bits);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  std::vector<GifPixelType> line(entries.begin(), entries.end());
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
  EXPECT_EQ(EGifPutLine(gif, line.data(), static_cast<int>(line.size())), GIF_OK);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  // Less its header, screen, table and picture's description, and its trailer.
  return {file.begin() + static_cast<std::ptrdiff_t>(6 + 7 + 3 * colours.size() + 10), file.end() - 1};
}

// Every code width from the least on, a table that fills again and again
// (noise), strings that grow long (one colour: a code is used as it is made),
// a single pixel: each decodes to its entries, and is what giflib makes of
// them, whose sizes were measured against gifsicle's.
TEST(GifLzw, EveryPictureDecodesToItsEntriesCodedAsGiflibCodesThem) {
  struct Case {
    const char* name;
    int width, height, bits;
    std::function<std::uint8_t(int i, std::uint32_t noise)> entry;
  };
  std::vector<Case> cases;
  for (int bits = 1; bits <= 8; ++bits) {
    cases.push_back({"noise", 320, 200, bits, [bits](int, std::uint32_t noise) { return std::uint8_t(noise >> (32 - bits)); }});
  }
  cases.push_back({"one colour", 320, 200, 8, [](int, std::uint32_t) { return std::uint8_t{7}; }});
  cases.push_back({"stripes of three", 320, 200, 2, [](int i, std::uint32_t) { return std::uint8_t(i / 5 % 3); }});
  cases.push_back({"one pixel", 1, 1, 1, [](int, std::uint32_t) { return std::uint8_t{1}; }});
  cases.push_back({"one pixel", 1, 1, 8, [](int, std::uint32_t) { return std::uint8_t{200}; }});
  cases.push_back({"two pixels", 2, 1, 4, [](int i, std::uint32_t) { return std::uint8_t(15 * i); }});
  platform::GifLzw lzw;  // one coder for all: its table starts afresh each time
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.bits) + " bits");
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(c.width) * c.height);
    std::uint32_t seed = 17;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      entries[i] = c.entry(static_cast<int>(i), seed);
    }
    std::vector<std::uint8_t> data = {0xAA};  // what is there already stays
    lzw.Code(entries.data(), entries.size(), c.bits, data);
    ASSERT_EQ(data[0], 0xAA);
    data.erase(data.begin());
    EXPECT_EQ(data[0], std::max(2, c.bits)) << "the first code size";
    EXPECT_TRUE(DecodeLzw(data, c.width, c.height, c.bits) == entries);
    EXPECT_TRUE(data == GiflibLzw(entries, c.width, c.height, c.bits));
  }
}

TEST(ChangedRect, TheSmallestRectangleHoldingEveryChange) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> changes;  // x, y
    platform::Rect rect;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {0, 0, 0, 0}},
      {"the first pixel", {{0, 0}}, {0, 0, 1, 1}},
      {"the last pixel", {{319, 199}}, {319, 199, 1, 1}},
      {"two corners", {{319, 0}, {0, 199}}, {0, 0, 320, 200}},
      {"a few inside", {{40, 30}, {12, 90}, {100, 31}, {41, 60}}, {12, 30, 89, 61}},
      {"one row", {{5, 7}, {300, 7}}, {5, 7, 296, 1}},
  };
  const std::vector<std::uint32_t> before(64000, 0x123456);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> now = before;
    for (const auto& [x, y] : c.changes) now[y * 320 + x] ^= 1;
    const platform::Rect r = platform::ChangedRect(now.data(), before.data());
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.width, r.height}),
              std::vector<int>({c.rect.left, c.rect.top, c.rect.width, c.rect.height}));
  }
}

TEST(GifRecorder, EverySecondRefreshWithExactTimeAndRepeatsMerged) {
  const std::string dir = MakeTempDir(), path = dir + "/r.gif";
  platform::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error)) << error;
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << "named only when finished";
  platform::DacLevels levels{};
  for (int i = 0; i < 64; ++i) levels[3 * i] = static_cast<std::uint8_t>(i);  // entry i is red i
  std::vector<std::uint8_t> picture(64000, 0);
  picture[64000 - 1] = 63;
  // 700 refreshes, ten seconds: the first pixel changes every 20 refreshes.
  for (int r = 0; r < 700; ++r) {
    picture[0] = static_cast<std::uint8_t>(r / 20);
    ASSERT_TRUE(recorder.Refresh(picture.data(), levels, error)) << error;
  }
  ASSERT_TRUE(recorder.Finish(error)) << error;
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"r.gif"});
  const auto frames = ReadGif(path);
  ASSERT_EQ(frames.size(), 35u);
  int total = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].shown[0], (Colour{EightBitLevel(static_cast<int>(i)), 0, 0})) << "frame " << i;
    EXPECT_EQ(frames[i].shown[63999], (Colour{255, 0, 0})) << "frame " << i;
    EXPECT_EQ(frames[i].shown[12345], (Colour{0, 0, 0})) << "frame " << i;
    EXPECT_GE(frames[i].delay, 28);  // 20 refreshes are 28.5 hundredths
    EXPECT_LE(frames[i].delay, 29);
    total += frames[i].delay;
    if (i > 0) {
      // Only what changed, in the screen's table or one of just its colours.
      EXPECT_EQ(frames[i].width * frames[i].height, 1) << "frame " << i;
      EXPECT_TRUE(!frames[i].ownTable || frames[i].tableSize <= 2) << "frame " << i;
    }
  }
  EXPECT_EQ(frames[0].width * frames[0].height, 64000) << "the first picture is whole";
  EXPECT_EQ(total, 999) << "700 refreshes at 70.086 a second are 9.99 seconds";
}

// Pictures whose few changes name only the table's first entries, among
// unchanged pixels of every colour, and of colours that come and go: every
// frame shows exactly its picture.
TEST(GifRecorder, EveryFrameShowsItsPictureHoweverItIsCoded) {
  const std::string dir = MakeTempDir(), path = dir + "/r.gif";
  platform::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error)) << error;
  platform::DacLevels levels{};
  for (int i = 0; i < 256; ++i) {
    levels[3 * i] = static_cast<std::uint8_t>(i % 64);
    levels[3 * i + 1] = static_cast<std::uint8_t>(i / 64 * 21);
  }
  std::vector<std::uint8_t> picture(64000);
  // Blocks of eight in 100 colours, so that unchanged pixels come in runs.
  for (int i = 0; i < 64000; ++i) picture[i] = static_cast<std::uint8_t>((i % 320 / 8 + i / 320 / 8) % 100);
  std::vector<std::vector<Colour>> expected;
  std::uint32_t seed = 5;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int p = 0; p < 40; ++p) {
    if (p > 0) {
      // A few changes in a block, all to the table's first entry (a
      // picture of two codes' worth of entries), or to one colour not seen
      // before (a picture best in a table of its own), or to any of the first four.
      const int left = static_cast<int>(next() % 280), top = static_cast<int>(next() % 170);
      const auto fresh = static_cast<std::uint8_t>(100 + p);
      for (int n = 0; n < 12; ++n) {
        const int i = (top + static_cast<int>(next() % 30)) * 320 + left + static_cast<int>(next() % 40);
        picture[i] = p % 3 == 0 ? std::uint8_t{0} : p % 3 == 1 ? fresh : static_cast<std::uint8_t>(next() % 4);
      }
    }
    std::vector<Colour> shown(64000);
    for (int i = 0; i < 64000; ++i) {
      shown[i] = {EightBitLevel(levels[3 * picture[i]]), EightBitLevel(levels[3 * picture[i] + 1]), 0};
    }
    expected.push_back(shown);
    for (int r = 0; r < 2; ++r) ASSERT_TRUE(recorder.Refresh(picture.data(), levels, error)) << error;
  }
  ASSERT_TRUE(recorder.Finish(error)) << error;
  const auto frames = ReadGif(path);
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_TRUE(frames[i].shown == expected[i]) << "frame " << i;
}

// The same colours from other palette entries look the same: no new picture.
TEST(GifRecorder, WhatLooksTheSameIsNoNewPicture) {
  const std::string dir = MakeTempDir(), path = dir + "/r.gif";
  platform::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error)) << error;
  platform::DacLevels levels{};
  std::vector<std::uint8_t> picture(64000, 1);
  for (int r = 0; r < 40; ++r) {
    std::fill(picture.begin(), picture.end(), static_cast<std::uint8_t>(1 + r % 2));  // both entries black
    ASSERT_TRUE(recorder.Refresh(picture.data(), levels, error)) << error;
  }
  ASSERT_TRUE(recorder.Finish(error)) << error;
  const auto frames = ReadGif(path);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].delay, 57) << "40 refreshes";
}

// Records `pictures`, each shown for two refreshes (one recorded picture
// each), and reads the file back.
std::vector<GifFrame> RecordAndRead(const std::vector<std::vector<std::uint8_t>>& pictures,
                                    const std::vector<platform::DacLevels>& levels, const std::string& path) {
  platform::GifRecorder recorder;
  std::string error;
  EXPECT_TRUE(recorder.Open(path, error)) << error;
  for (std::size_t p = 0; p < pictures.size(); ++p) {
    for (int r = 0; r < 2; ++r) EXPECT_TRUE(recorder.Refresh(pictures[p].data(), levels[p], error)) << error;
  }
  EXPECT_TRUE(recorder.Finish(error)) << error;
  return ReadGif(path);
}

std::vector<Colour> ShownIn(const std::vector<std::uint8_t>& pixels, const platform::DacLevels& levels) {
  std::vector<Colour> shown(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int e = pixels[i];
    shown[i] = {EightBitLevel(levels[3 * e]), EightBitLevel(levels[3 * e + 1]), EightBitLevel(levels[3 * e + 2])};
  }
  return shown;
}

// Each way a picture is coded, on a recording that chooses it: the screen's
// table while it has room for the colours, whatever entries name them; a
// table of a picture's own once it has none. Either way the frames show
// exactly their pictures.
TEST(GifRecorder, EachTableIsChosenWhereItFits) {
  struct Case {
    const char* name;
    int pictures;
    // Picture p's palette entry e: its red, green and blue levels.
    std::function<std::array<int, 3>(int p, int e)> colour;
    std::vector<bool> ownTable;  // what each picture is coded in
  };
  const std::vector<Case> cases = {
      {"a palette that stays", 3, [](int, int e) { return std::array<int, 3>{e % 64, e / 64 * 20, 0}; },
       {false, false, false}},
      {"entries that trade places", 3, [](int p, int e) {
         const int k = (e + 7 * p) % 200;
         return std::array<int, 3>{k % 64, k / 64 * 20, 0};
       },
       {false, false, false}},
      // 200 colours, then 200 others: the second picture's cannot join the
      // first's in one table of 256; the third's are the first's again.
      {"colours past the screen's table", 3,
       [](int p, int e) { return std::array<int, 3>{e % 64, e / 64 * 20 + (p == 1) * 5, 1}; },
       {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<platform::DacLevels> levels;
    for (int p = 0; p < c.pictures; ++p) {
      platform::DacLevels l{};
      for (int e = 0; e < 256; ++e) {
        const auto rgb = c.colour(p, e);
        for (int k = 0; k < 3; ++k) l[3 * e + k] = static_cast<std::uint8_t>(rgb[k]);
      }
      levels.push_back(l);
      // 200 entries in stripes, every picture slightly moved, so that each
      // changes nearly everywhere.
      std::vector<std::uint8_t> picture(64000);
      for (int i = 0; i < 64000; ++i) picture[i] = static_cast<std::uint8_t>((i % 320 + i / 320 + p) % 200);
      pictures.push_back(picture);
    }
    const auto frames = RecordAndRead(pictures, levels, MakeTempDir() + "/r.gif");
    ASSERT_EQ(frames.size(), pictures.size());
    for (std::size_t p = 0; p < frames.size(); ++p) {
      EXPECT_EQ(frames[p].ownTable, c.ownTable[p]) << "picture " << p;
      EXPECT_GE(frames[p].tableSize, 200) << "picture " << p;
      EXPECT_TRUE(frames[p].shown == ShownIn(pictures[p], levels[p])) << "picture " << p;
    }
  }
}

// A picture still for longer than a delay holds (655.35 s) is shown again
// before that, so that the recording's time stays exact: 1000 seconds of one
// picture are 100000 hundredths.
TEST(GifRecorder, AStillPictureLongerThanADelayHoldsKeepsItsTime) {
  const std::string path = MakeTempDir() + "/r.gif";
  platform::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error)) << error;
  platform::DacLevels levels{};
  levels[3] = 63;
  std::vector<std::uint8_t> picture(64000, 0);
  picture[100] = 1;
  // 1000 seconds at 70.086 refreshes a second.
  const int refreshes = 70086;
  for (int r = 0; r < refreshes; ++r) ASSERT_TRUE(recorder.Refresh(picture.data(), levels, error)) << error;
  ASSERT_TRUE(recorder.Finish(error)) << error;
  const auto frames = ReadGif(path);
  ASSERT_EQ(frames.size(), 2u);
  int total = 0;
  for (const GifFrame& f : frames) {
    EXPECT_LE(f.delay, platform::GifRecorder::kLongestDelay);
    EXPECT_TRUE(f.shown == ShownIn(picture, levels));
    total += f.delay;
  }
  EXPECT_EQ(total, 100000);
}

// A recording past a megabyte in a small screen table: all of it moves up
// behind the table at the end, and every picture decodes.
TEST(GifRecorder, ARecordingPastAMegabyteKeepsEveryPicture) {
  const std::string path = MakeTempDir() + "/r.gif";
  platform::DacLevels l{};
  for (int e = 0; e < 16; ++e) l[3 * e] = static_cast<std::uint8_t>(4 * e);
  std::vector<std::vector<std::uint8_t>> pictures;
  std::uint32_t seed = 99;
  // Noise in 16 colours: about 40 KB a picture.
  for (int p = 0; p < 40; ++p) {
    std::vector<std::uint8_t> picture(64000);
    for (auto& v : picture) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<std::uint8_t>(seed >> 28);
    }
    pictures.push_back(picture);
  }
  const auto frames = RecordAndRead(pictures, std::vector<platform::DacLevels>(pictures.size(), l), path);
  EXPECT_GT(Slurp(path).size(), std::size_t{1} << 20) << "the fixture is too small";
  ASSERT_EQ(frames.size(), pictures.size());
  for (std::size_t p = 0; p < frames.size(); ++p) {
    EXPECT_EQ(frames[p].tableSize, 16);
    EXPECT_TRUE(frames[p].shown == ShownIn(pictures[p], l)) << "picture " << p;
  }
}

TEST(GifRecorder, AnAbandonedRecordingLeavesNothing) {
  const std::string dir = MakeTempDir(), path = dir + "/r.gif";
  {
    platform::GifRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(path, error)) << error;
    std::vector<std::uint8_t> picture(64000, 3);
    for (int r = 0; r < 10; ++r) ASSERT_TRUE(recorder.Refresh(picture.data(), platform::DacLevels{}, error));
  }
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{});
}

// Every program's pictures, headless in real time and at full speed (where
// no time passes between frames and each page copy counts as one refresh),
// each cropped to what changed, come back as its dumps, for the time they
// were shown; and the screen's table is no larger than the colours shown need.
TEST(GifRecording, EachProgramsFramesAreItsDumps) {
  for (const char* program : {"litcube", "paircube", "gridspin", "starvector", "wiresync"}) {
    for (const char* speed : {"", "max"}) {
      SCOPED_TRACE(std::string(program) + (*speed ? " at full speed" : " in real time"));
      const std::string dir = MakeTempDir();
      const std::vector<int> dumps = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39};
      // wiresync: a key for its lines, Esc held to end.
      const std::string script = std::string(program) == "wiresync" ? "1:x " + DumpEvents(dumps) + "40:esc-down"
                                                                     : DumpEvents(dumps) + "40:x";
      const RunResult run = RunProgram(ProgramPath(program), {{"MODE13_DISPLAY", "headless"},
                                                              {"MODE13_SPEED", speed},
                                                              {"MODE13_RECORD", "r.gif"},
                                                              {"MODE13_SCRIPT", script}},
                                       dir);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const auto frames = ReadGif(dir + "/r.gif");
      ASSERT_EQ(frames.size(), dumps.size()) << "40 refreshes, every second one recorded";
      std::vector<Colour> colours;
      int screenTable = 0, total = 0;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const PngPicture dump = ReadPng(dir + "/f" + std::to_string(dumps[i]) + ".png");
        const std::vector<Colour> shown = Shown(dump.pixels, dump.palette);
        EXPECT_EQ(frames[i].shown, shown) << "recorded frame " << i;
        colours.insert(colours.end(), shown.begin(), shown.end());
        if (!frames[i].ownTable) screenTable = frames[i].tableSize;
        total += frames[i].delay;
      }
      EXPECT_EQ(total, 57) << "40 refreshes at 70.086 a second";
      std::sort(colours.begin(), colours.end());
      const int distinct = static_cast<int>(std::unique(colours.begin(), colours.end()) - colours.begin());
      EXPECT_LE(screenTable, std::max(2, 2 * distinct - 1)) << distinct << " colours";
    }
  }
}

TEST(GifRecording, IsAGif89aFile) {
  const std::string dir = MakeTempDir();
  const RunResult run = RunProgram(ProgramPath("gridspin"),
                                   {{"MODE13_DISPLAY", "headless"}, {"MODE13_RECORD", "g.gif"}, {"MODE13_SCRIPT", "4:x"}},
                                   dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(dir + "/g.gif", std::ios::binary);
  char header[6] = {};
  in.read(header, 6);
  EXPECT_EQ(std::string(header, 6), "GIF89a") << "frame delays and the loop are GIF89a blocks";
}

TEST(GifRecording, PathsolidsCyclingShowsAsChangingColourTables) {
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(CopyPathsolidData(dir));
  const RunResult run = RunProgram(ProgramPath("pathsolid"), {{"MODE13_DISPLAY", "headless"},
                                                              {"MODE13_RECORD", "path.gif"},
                                                              {"MODE13_SCRIPT", DumpEvents({2, 3, 4, 5, 6, 7}) + "8:x"}},
                                   dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto frames = ReadGif(dir + "/path.gif");
  ASSERT_EQ(frames.size(), 4u);
  for (int i = 1; i < 4; ++i) {
    // A refresh comes at the frame's page copy, before that frame cycles the
    // palette: it shows the frame's pixels in the colours the frame before left.
    const PngPicture dump = ReadPng(dir + "/f" + std::to_string(2 * i + 1) + ".png");
    const PngPicture before = ReadPng(dir + "/f" + std::to_string(2 * i) + ".png");
    EXPECT_EQ(frames[i].shown, Shown(dump.pixels, before.palette)) << "recorded frame " << i;
    EXPECT_NE(frames[i].shown, frames[i - 1].shown);
    EXPECT_GT(frames[i].tableSize, 64) << "a cycling palette needs its many colours";
  }
}
