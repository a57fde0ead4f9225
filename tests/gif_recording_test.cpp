// Recordings: the GIF that MODE13_RECORD writes, read back with giflib.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <array>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/capture/gif_recorder.hpp"
#include "png_picture.hpp"
#include "run_program.hpp"

namespace {

struct GifFrame {
  std::vector<std::uint8_t> pixels;
  std::vector<std::array<std::uint8_t, 3>> colours;  // the table in force
  bool localTable = false;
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
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      EXPECT_EQ(image.ImageDesc.Width, 320);
      EXPECT_EQ(image.ImageDesc.Height, 200);
      GifFrame frame;
      frame.pixels.assign(image.RasterBits, image.RasterBits + 64000);
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      frame.localTable = image.ImageDesc.ColorMap != nullptr;
      for (int c = 0; map && c < map->ColorCount; ++c) {
        frame.colours.push_back({map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
      }
      GraphicsControlBlock control{};
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) frame.delay = control.DelayTime;
      frames.push_back(std::move(frame));
    }
  }
  DGifCloseFile(gif, &error);
  return frames;
}


}  // namespace

TEST(GifRecorder, EverySecondRefreshWithExactTimeAndRepeatsMerged) {
  const std::string dir = MakeTempDir(), path = dir + "/r.gif";
  platform::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error)) << error;
  EXPECT_TRUE(Exists(recorder.TemporaryPath()));
  EXPECT_FALSE(Exists(path)) << "named only when finished";
  platform::DacLevels levels{};
  std::vector<std::uint8_t> picture(64000, 0);
  // 700 refreshes, ten seconds: the picture changes every 20 refreshes.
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
    EXPECT_EQ(frames[i].pixels[0], i);
    EXPECT_GE(frames[i].delay, 28);  // 20 refreshes are 28.5 hundredths
    EXPECT_LE(frames[i].delay, 29);
    EXPECT_EQ(frames[i].localTable, false) << "the palette never changed";
    total += frames[i].delay;
  }
  EXPECT_EQ(total, 999) << "700 refreshes at 70.086 a second are 9.99 seconds";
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

// Headless, and at full speed, where no time passes between frames and each
// page copy counts as one refresh of the recording.
TEST(GifRecording, LitcubeFramesAreItsDumps) {
  for (const char* speed : {"", "max"}) {
    const std::string dir = MakeTempDir();
    const RunResult run = RunProgram(ProgramPath("litcube"), {{"MODE13_DISPLAY", "headless"},
                                                              {"MODE13_SPEED", speed},
                                                              {"MODE13_RECORD", "cube.gif"},
                                                              {"MODE13_SCRIPT", DumpEvents({1, 3, 5, 7, 9}) + "10:x"}},
                                     dir);
    ASSERT_EQ(run.exitCode, 0) << speed << ": " << run.err;
    const auto frames = ReadGif(dir + "/cube.gif");
    ASSERT_EQ(frames.size(), 5u) << speed << ": 10 refreshes, every second one recorded";
    int total = 0;
    for (int i = 0; i < 5; ++i) {
      const PngPicture dump = ReadPng(dir + "/f" + std::to_string(2 * i + 1) + ".png");
      EXPECT_EQ(frames[i].pixels, dump.pixels) << speed << ": recorded frame " << i;
      EXPECT_EQ(frames[i].colours, dump.palette) << speed << ": recorded frame " << i;
      total += frames[i].delay;
    }
    EXPECT_EQ(total, 14) << speed << ": 10 refreshes at 70.086 a second";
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
  const std::string data = std::string(MODE13_BUILD_DIR) + "/pathsolid-data";
  ASSERT_EQ(std::system(("cp " + data + "/vectbkgn.pcx " + data + "/route.dat " + dir).c_str()), 0);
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
    EXPECT_EQ(frames[i].pixels, dump.pixels) << "recorded frame " << i;
    EXPECT_EQ(frames[i].colours, before.palette) << "recorded frame " << i;
    EXPECT_TRUE(frames[i].localTable) << "recorded frame " << i;
    EXPECT_NE(frames[i].colours, frames[i - 1].colours);
  }
}
