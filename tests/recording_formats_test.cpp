// The WebP and MP4 recorders driven directly with made-up pictures: the WebP
// read back with libwebp's animation decoder, the MP4 through ffprobe and
// ffmpeg. Also writes the clip the browser test plays (MODE13_CLIP).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/capture/mp4_recorder.hpp"
#include "platform/capture/webp_recorder.hpp"
#include "platform/hardware/dac_levels.hpp"
#include "platform/picture/picture_scaler.hpp"
#include "png_picture.hpp"
#include "run_program.hpp"
#include "small_disk.hpp"

namespace {

using platform::DacLevels;

// One refresh of the monitor.
struct Shown {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000, 0);
  DacLevels levels{};
};

// 8 bits from a DAC level as docs/recordings.md says every picture has them.
std::uint8_t Expand(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// The colours a refresh shows, 320x200 RGB triples.
std::vector<std::uint8_t> Rgb(const Shown& s) {
  std::vector<std::uint8_t> rgb(64000 * 3);
  for (int i = 0; i < 64000; ++i) {
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = Expand(s.levels[3 * s.pixels[i] + c]);
  }
  return rgb;
}

// A background of stripes with a square on it: frames after the first
// change only a part, as a demo's do.
Shown Scene(int squareX, int squareY, const DacLevels& levels) {
  Shown s;
  s.levels = levels;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) s.pixels[y * 320 + x] = static_cast<std::uint8_t>(16 + (x / 8 + y / 5) % 24);
  }
  for (int y = squareY; y < std::min(200, squareY + 30); ++y) {
    for (int x = squareX; x < std::min(320, squareX + 30); ++x) {
      s.pixels[y * 320 + x] = static_cast<std::uint8_t>(1 + (x ^ y) % 3);
    }
  }
  return s;
}

// A palette of smooth ramps, another with colours 1 to 3 changed, and one
// where only colours no pixel uses changed.
DacLevels Ramps(int shift) {
  DacLevels levels{};
  for (int i = 0; i < 256; ++i) {
    levels[3 * i] = static_cast<std::uint8_t>((i * 5 + shift) % 64);
    levels[3 * i + 1] = static_cast<std::uint8_t>((i * 3) % 64);
    levels[3 * i + 2] = static_cast<std::uint8_t>((63 - i) % 64);
  }
  return levels;
}
DacLevels Changed(DacLevels levels, int first, int last) {
  for (int i = first; i <= last; ++i) levels[3 * i] = static_cast<std::uint8_t>(63 - levels[3 * i]);
  return levels;
}

// Refresh k begins at k * 359200 / 25175000 seconds: in milliseconds, to the
// nearest.
int StartMs(std::int64_t k) { return static_cast<int>(std::llround(k * 359200.0 * 1000.0 / 25175000.0)); }

std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// ---------------------------------------------------------------------------
// WebP

struct DecodedFrame {
  std::vector<std::uint8_t> rgb;  // 320x200, alpha dropped once checked
  int endMs = 0;
};

std::vector<DecodedFrame> ReadWebp(const std::string& path, bool& animated) {
  const std::string bytes = Slurp(path);
  std::vector<DecodedFrame> frames;
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  animated = demux && (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG);
  WebPDemuxDelete(demux);
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) {
    ADD_FAILURE() << "libwebp cannot read " << path;
    return frames;
  }
  WebPAnimInfo info;
  EXPECT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
  EXPECT_EQ(info.canvas_width, 320u);
  EXPECT_EQ(info.canvas_height, 200u);
  if (animated) {
    EXPECT_EQ(info.loop_count, 0u) << "plays for ever";
  }
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    DecodedFrame frame;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &frame.endMs)) {
      ADD_FAILURE() << "frame " << frames.size() << " cannot be decoded";
      break;
    }
    frame.rgb.resize(64000 * 3);
    int transparent = 0;
    for (int i = 0; i < 64000; ++i) {
      std::memcpy(&frame.rgb[3 * i], rgba + 4 * i, 3);
      transparent += rgba[4 * i + 3] != 255;
    }
    EXPECT_EQ(transparent, 0) << "frame " << frames.size() << " shows through to what is behind";
    frames.push_back(std::move(frame));
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

// Refreshes one after another showing the same scene.
struct Hold {
  Shown shown;
  int refreshes;
};

struct WebpCase {
  const char* name;
  std::function<std::vector<Hold>()> runs;
};

const std::vector<WebpCase>& WebpCases() {
  static const std::vector<WebpCase> cases = {
      {"a new picture every refresh",
       [] {
         std::vector<Hold> runs;
         for (int i = 0; i < 12; ++i) runs.push_back({Scene(10 + 7 * i, 20 + 3 * i, Ramps(0)), 1});
         return runs;
       }},
      {"pictures held for a while, one shown again, the square leaving the screen",
       [] {
         return std::vector<Hold>{{Scene(0, 0, Ramps(0)), 5},    {Scene(100, 50, Ramps(0)), 1},
                                 {Scene(0, 0, Ramps(0)), 3},    {Scene(300, 180, Ramps(0)), 40},
                                 {Scene(319, 199, Ramps(0)), 2}};
       }},
      {"the palette changing under the same pixels, and changing where no pixel looks",
       [] {
         const DacLevels a = Ramps(0), b = Changed(a, 1, 3);
         return std::vector<Hold>{{Scene(50, 50, a), 4},
                                 {Scene(50, 50, b), 4},
                                 // Colours 200 to 255 are on no pixel: nothing shows the change.
                                 {Scene(50, 50, Changed(b, 200, 255)), 3},
                                 {Scene(50, 50, Ramps(9)), 2},
                                 {Scene(50, 50, a), 1}};
       }},
      {"one picture for a second", [] { return std::vector<Hold>{{Scene(10, 10, Ramps(0)), 70}}; }},
      {"one refresh", [] { return std::vector<Hold>{{Scene(10, 10, Ramps(0)), 1}}; }},
      {"long holds, where rounding each frame on its own would drift",
       [] {
         std::vector<Hold> runs;
         for (int i = 0; i < 30; ++i) runs.push_back({Scene(i * 9, i * 5, Ramps(i % 2)), 1 + (i * 37) % 61});
         return runs;
       }},
  };
  return cases;
}

TEST(WebpRecorder, EveryFrameIsThePictureShownInItsColoursForItsRefreshes) {
  for (const WebpCase& c : WebpCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Hold> runs = c.runs();
    const std::string dir = MakeTempDir(), path = dir + "/r.webp";
    platform::WebpRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(path, error)) << error;
    // What should come out: refreshes that look alike, one after another, are one frame.
    struct Expected {
      std::vector<std::uint8_t> rgb;
      std::int64_t end = 0;  // the refresh after its last
    };
    std::vector<Expected> expected;
    std::int64_t refreshes = 0;
    for (const Hold& run : runs) {
      std::vector<std::uint8_t> rgb = Rgb(run.shown);
      if (expected.empty() || expected.back().rgb != rgb) expected.push_back({std::move(rgb), 0});
      for (int r = 0; r < run.refreshes; ++r) {
        ASSERT_TRUE(recorder.Refresh(run.shown.pixels.data(), run.shown.levels, error)) << error;
      }
      refreshes += run.refreshes;
      expected.back().end = refreshes;
    }
    ASSERT_TRUE(recorder.Finish(error)) << error;
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"r.webp"}) << "no temporary is left";
    bool animated = false;
    const auto frames = ReadWebp(path, animated);
    // One picture is a still, which has no time.
    EXPECT_EQ(animated, expected.size() > 1);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(frames[i].rgb == expected[i].rgb) << "frame " << i << " is not the picture shown";
      if (animated) {
        EXPECT_EQ(frames[i].endMs, StartMs(expected[i].end)) << "frame " << i << " ends at refresh " << expected[i].end;
      }
    }
  }
}

// A picture still for longer than a frame's length can hold is shown again,
// each frame no longer than that, so that the time stays exact. The limit is
// made small here: the format's 4.66 hours are a million refreshes.
TEST(WebpRecorder, AStillLongerThanAFrameCanLastKeepsItsTime) {
  struct Case {
    int longestFrame;  // ms
    int refreshes;
  };
  // 15 ms holds a refresh of 14 ms or 15 ms, never two; 1000 ms is 70 of them
  // and a part, the 71st always one too many.
  for (const Case c : {Case{15, 50}, Case{100, 701}, Case{1000, 1402}}) {
    SCOPED_TRACE(std::to_string(c.refreshes) + " refreshes, frames of at most " + std::to_string(c.longestFrame) + " ms");
    const std::string path = MakeTempDir() + "/r.webp";
    platform::WebpRecorder recorder({.longestFrame = c.longestFrame});
    std::string error;
    ASSERT_TRUE(recorder.Open(path, error)) << error;
    const Shown still = Scene(40, 40, Ramps(0));
    for (int r = 0; r < c.refreshes; ++r) ASSERT_TRUE(recorder.Refresh(still.pixels.data(), still.levels, error)) << error;
    ASSERT_TRUE(recorder.Finish(error)) << error;
    bool animated = false;
    const auto frames = ReadWebp(path, animated);
    ASSERT_TRUE(animated);
    ASSERT_GE(frames.size(), static_cast<std::size_t>(StartMs(c.refreshes) / c.longestFrame));
    int before = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(frames[i].rgb == Rgb(still)) << "frame " << i;
      EXPECT_LE(frames[i].endMs - before, c.longestFrame) << "frame " << i;
      EXPECT_GT(frames[i].endMs, before) << "frame " << i;
      before = frames[i].endMs;
    }
    EXPECT_EQ(frames.back().endMs, StartMs(c.refreshes));
  }
}

// A file can hold at most so much: a recording that would grow past it ends
// at the picture that did not fit, with the reason, and leaves nothing; one
// that just fits is whole. (The format's limit, 4 GiB, is made small here.)
TEST(WebpRecorder, ARecordingPastTheLargestFileEndsWithTheReason) {
  std::vector<Shown> pictures;
  for (int i = 0; i < 10; ++i) pictures.push_back(Scene(10 + 25 * i, 15 * i, Ramps(i)));
  const auto record = [&pictures](const std::string& path, platform::WebpLimits limits, std::string& error) {
    platform::WebpRecorder recorder(limits);
    if (!recorder.Open(path, error)) return -1;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
      if (!recorder.Refresh(pictures[p].pixels.data(), pictures[p].levels, error)) return static_cast<int>(p);
    }
    return recorder.Finish(error) ? static_cast<int>(pictures.size()) : -2;
  };
  const std::string dir = MakeTempDir();
  std::string error;
  ASSERT_EQ(record(dir + "/whole.webp", {}, error), 10) << error;
  const std::string whole = Slurp(dir + "/whole.webp");
  ASSERT_EQ(record(dir + "/fits.webp", {.largestFile = static_cast<std::int64_t>(whole.size())}, error), 10) << error;
  EXPECT_TRUE(Slurp(dir + "/fits.webp") == whole);
  const std::string under = MakeTempDir();
  EXPECT_EQ(record(under + "/r.webp", {.largestFile = static_cast<std::int64_t>(whole.size()) - 1}, error), 9)
      << "the last picture is the one that does not fit";
  EXPECT_EQ(error, "a WebP holds at most 4 GiB");
  EXPECT_EQ(FilesIn(under), std::vector<std::string>{});
}

// An hour of one refresh every 4096 is too slow to make; the times of frames
// far in are checked where they are made.
TEST(WebpRecorder, FrameTimesStayExactFarIntoARun) {
  for (const std::int64_t k : {0LL, 1LL, 2LL, 35LL, 70LL, 701LL, 252311LL, 70086LL * 3600, 70086LL * 3600 * 24}) {
    const double exact = k * 359200.0 * 1000.0 / 25175000.0;
    EXPECT_EQ(platform::WebpRefreshMilliseconds(k), std::llround(exact)) << "refresh " << k;
  }
}

// ---------------------------------------------------------------------------
// MP4

struct Probe {
  bool ok = false;
  int frames = -1, width = 0, height = 0;
  double duration = -1;
  std::string colourSpace, colourRange, codec, pixelFormat;
};

Probe ProbeMp4(const std::string& path) {
  Probe probe;
  const RunResult run = RunCommand({Which("ffprobe"), "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries",
                                    "stream=nb_read_frames,duration,width,height,codec_name,pix_fmt,color_space,color_range",
                                    "-of", "default=noprint_wrappers=1", path});
  if (run.exitCode != 0) {
    ADD_FAILURE() << "ffprobe cannot read " << path << ": " << run.err;
    return probe;
  }
  std::stringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "nb_read_frames") probe.frames = std::atoi(value.c_str());
    if (key == "duration") probe.duration = std::atof(value.c_str());
    if (key == "width") probe.width = std::atoi(value.c_str());
    if (key == "height") probe.height = std::atoi(value.c_str());
    if (key == "codec_name") probe.codec = value;
    if (key == "pix_fmt") probe.pixelFormat = value;
    if (key == "color_space") probe.colourSpace = value;
    if (key == "color_range") probe.colourRange = value;
  }
  probe.ok = true;
  return probe;
}

// Frame `index` of the video, decoded by ffmpeg into RGB.
std::vector<std::uint8_t> DecodeFrame(const std::string& path, int index, int width, int height) {
  const std::string ppm = path + "." + std::to_string(index) + ".ppm";
  const RunResult run = RunCommand({Which("ffmpeg"), "-v", "error", "-y", "-i", path, "-vf",
                                    "select=eq(n\\," + std::to_string(index) + ")", "-vsync", "0", "-frames:v", "1",
                                    "-pix_fmt", "rgb24", ppm});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string data = Slurp(ppm);
  std::remove(ppm.c_str());
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (data.compare(0, header.size(), header) != 0 || data.size() != header.size() + std::size_t(3) * width * height) {
    ADD_FAILURE() << "frame " << index << " is no " << width << "x" << height << " picture";
    return {};
  }
  return std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(header.size()), data.end());
}

// 0xRRGGBB pixels as RGB triples.
std::vector<std::uint8_t> Triples(const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> out(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    out[3 * i] = pixels[i] >> 16 & 255;
    out[3 * i + 1] = pixels[i] >> 8 & 255;
    out[3 * i + 2] = pixels[i] & 255;
  }
  return out;
}

// What the video should show: the refresh's colours scaled as the window
// scales them, sharply, as RGB triples.
std::vector<std::uint8_t> ScaledRgb(const Shown& s, int width, int height) {
  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(width) * height);
  std::array<std::uint32_t, 256> colours{};
  for (int e = 0; e < 256; ++e) {
    colours[e] = std::uint32_t{Expand(s.levels[3 * e])} << 16 | Expand(s.levels[3 * e + 1]) << 8 | Expand(s.levels[3 * e + 2]);
  }
  platform::PictureScaler window(platform::ScaleMode::kSharp);
  window.Fit(width, height);
  window.SetColours(colours);
  window.Draw(s.pixels.data(), true, scaled.data(), static_cast<std::ptrdiff_t>(width) * 4);
  return Triples(scaled);
}

struct Difference {
  double mean = 0;  // over every channel of every pixel
  int worstFlat = 0;  // the largest, among pixels whose 9x9 neighbourhood is one colour
};

Difference Compare(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, int width, int height) {
  Difference d;
  if (got.size() != want.size()) return {1e9, 255};
  double sum = 0;
  for (std::size_t i = 0; i < got.size(); ++i) sum += std::abs(got[i] - want[i]);
  d.mean = sum / static_cast<double>(got.size());
  auto at = [&](int x, int y) { return (static_cast<std::size_t>(y) * width + x) * 3; };
  for (int y = 4; y < height - 4; ++y) {
    for (int x = 4; x < width - 4; ++x) {
      bool flat = true;
      for (int dy = -4; flat && dy <= 4; ++dy) {
        for (int dx = -4; flat && dx <= 4; ++dx) flat = std::memcmp(&want[at(x + dx, y + dy)], &want[at(x, y)], 3) == 0;
      }
      if (!flat) continue;
      for (int c = 0; c < 3; ++c) d.worstFlat = std::max(d.worstFlat, std::abs(got[at(x, y) + c] - want[at(x, y) + c]));
    }
  }
  return d;
}

// Saturated bars, greys, single-pixel checks and a ramp through the default
// palette: every kind of edge and every corner of the colour cube.
Shown TestCard(const DacLevels& levels) {
  Shown s;
  s.levels = levels;
  static const std::uint8_t kBars[8] = {15, 14, 11, 10, 13, 12, 9, 0};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      std::uint8_t v;
      if (y < 100) {
        v = kBars[x / 40];
      } else if (y < 150) {
        v = static_cast<std::uint8_t>(x < 160 ? 16 + x / 10 : ((x + y) % 2 ? 15 : 1));
      } else {
        v = static_cast<std::uint8_t>(32 + (x * 216) / 320);
      }
      s.pixels[y * 320 + x] = v;
    }
  }
  return s;
}

class Mp4Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Which("ffprobe").empty() || Which("ffmpeg").empty()) GTEST_SKIP() << "no ffprobe or ffmpeg to read the video";
  }
};

struct LengthCase {
  int width, height;
  std::vector<int> holds;  // how many refreshes each picture is held
};

TEST_F(Mp4Test, OneFramePerRefreshAndTheExactDuration) {
  const std::vector<LengthCase> cases = {
      {1280, 960, {1}},
      {1280, 960, {70}},
      {640, 480, {1, 1, 1, 30, 2, 100, 77}},
      {320, 240, std::vector<int>(211, 1)},
  };
  for (const LengthCase& c : cases) {
    int total = 0;
    for (int h : c.holds) total += h;
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(total) + " refreshes");
    const std::string dir = MakeTempDir(), path = dir + "/r.mp4";
    platform::Mp4Recorder recorder(c.width, c.height);
    std::string error;
    ASSERT_TRUE(recorder.Open(path, error)) << error;
    EXPECT_FALSE(Exists(path)) << "named only when finished";
    for (std::size_t i = 0; i < c.holds.size(); ++i) {
      const Shown shown = Scene(static_cast<int>(i * 13 % 290), static_cast<int>(i * 7 % 170), Ramps(0));
      for (int r = 0; r < c.holds[i]; ++r) ASSERT_TRUE(recorder.Refresh(shown.pixels.data(), shown.levels, error)) << error;
    }
    ASSERT_TRUE(recorder.Finish(error)) << error;
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"r.mp4"});
    const Probe probe = ProbeMp4(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.pixelFormat, "yuv420p");
    EXPECT_EQ(probe.width, c.width);
    EXPECT_EQ(probe.height, c.height);
    EXPECT_EQ(probe.colourSpace, "smpte170m") << "the matrix the colours were made with";
    EXPECT_EQ(probe.colourRange, "tv");
    EXPECT_EQ(probe.frames, total);
    EXPECT_NEAR(probe.duration, total * 1796.0 / 125875.0, 1e-6) << "each refresh 1796/125875 s";
    // The index is at the front, before the pictures, for a browser to play it as it arrives.
    const std::string head = Slurp(path).substr(0, 4096);
    EXPECT_LT(head.find("moov"), head.find("mdat"));
  }
}

TEST_F(Mp4Test, FramesShowThePicturesScaledInTheirColours) {
  const std::string dir = MakeTempDir(), path = dir + "/r.mp4";
  platform::Mp4Recorder recorder;  // 1280x960
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error)) << error;
  const Shown first = TestCard(platform::DefaultVgaPalette());
  // The same pixels later in other colours: a palette change alone is a new picture.
  DacLevels cycled = platform::DefaultVgaPalette();
  std::rotate(cycled.begin() + 3 * 32, cycled.begin() + 3 * 40, cycled.begin() + 3 * 248);
  std::swap_ranges(cycled.begin() + 3 * 9, cycled.begin() + 3 * 16, cycled.begin() + 3 * 1);
  const Shown later = [&] {
    Shown s = first;
    s.levels = cycled;
    return s;
  }();
  for (int r = 0; r < 20; ++r) ASSERT_TRUE(recorder.Refresh(first.pixels.data(), first.levels, error)) << error;
  for (int r = 0; r < 20; ++r) ASSERT_TRUE(recorder.Refresh(later.pixels.data(), later.levels, error)) << error;
  ASSERT_TRUE(recorder.Finish(error)) << error;
  for (const auto& [index, shown] : std::vector<std::pair<int, const Shown*>>{{0, &first}, {19, &first}, {39, &later}}) {
    const auto got = DecodeFrame(path, index, 1280, 960);
    const auto want = ScaledRgb(*shown, 1280, 960);
    const Difference d = Compare(got, want, 1280, 960);
    // 4:2:0 colour blurs only the edges between colours; away from them
    // each pixel is its colour within the rounding of two conversions.
    EXPECT_LT(d.mean, 2.0) << "frame " << index;
    EXPECT_LE(d.worstFlat, 5) << "frame " << index;
    EXPECT_GT(Compare(got, ScaledRgb(shown == &first ? later : first, 1280, 960), 1280, 960).mean, 10.0)
        << "frame " << index << " could be either picture";
  }
}

// MODE13_SCALE=crt records the CRT look, through the real program: each
// frame is the dump of its refresh drawn by the scaler's CRT mode, and plainly
// not the sharp one.
TEST_F(Mp4Test, CrtScaleRecordsTheCrtLook) {
  const std::string dir = MakeTempDir();
  ASSERT_TRUE(CopyPathsolidData(dir));
  const RunResult run = RunProgram(ProgramPath("pathsolid"), {{"MODE13_DISPLAY", "headless"},
                                                            {"MODE13_SCALE", "crt"},
                                                            {"MODE13_RECORD", "r.mp4"},
                                                            {"MODE13_SCRIPT", "29:dump=e.png 30:dump=f.png 31:x"}},
                                   dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const PngPicture dump = ReadPng(dir + "/f.png");
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < dump.palette.size(); ++i) {
    colours[i] = std::uint32_t{dump.palette[i][0]} << 16 | dump.palette[i][1] << 8 | dump.palette[i][2];
  }
  // pathsolid cycles its colours after the page copy: the refresh showed the
  // dump's pixels in the colours of the dump before.
  const PngPicture before = ReadPng(dir + "/e.png");
  for (std::size_t i = 0; i < before.palette.size(); ++i) {
    colours[i] = std::uint32_t{before.palette[i][0]} << 16 | before.palette[i][1] << 8 | before.palette[i][2];
  }
  const auto drawn = [&](platform::ScaleMode mode) {
    platform::PictureScaler scaler(mode);
    scaler.Fit(1280, 960);
    scaler.SetColours(colours);
    std::vector<std::uint32_t> out(1280 * 960);
    scaler.Draw(dump.pixels.data(), true, out.data(), 1280 * 4);
    return Triples(out);
  };
  // The dump at frame 30 is the picture of the recording's 30th refresh.
  const auto got = DecodeFrame(dir + "/r.mp4", 29, 1280, 960);
  const auto crt = drawn(platform::ScaleMode::kCrt), sharp = drawn(platform::ScaleMode::kSharp);
  const double toCrt = Compare(got, crt, 1280, 960).mean, toSharp = Compare(got, sharp, 1280, 960).mean;
  // The coder keeps most of the lines' contrast, not all of it.
  EXPECT_LT(toCrt, 5.0) << "and to sharp " << toSharp;
  EXPECT_GT(toSharp, 2 * toCrt) << "the CRT look against the sharp one: " << toCrt << " and " << toSharp;
}

// The video is scaled as the window is: the same picture, drawn by the
// picture's scaler into a window of the video's size, gives the same pixels.
TEST(Mp4Recorder, RefusesASizeThatIsNotEven) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1279, 960}, {1280, 959}, {0, 960}, {-2, 4}}) {
    const std::string dir = MakeTempDir();
    platform::Mp4Recorder recorder(w, h);
    std::string error;
    EXPECT_FALSE(recorder.Open(dir + "/r.mp4", error)) << w << "x" << h;
    EXPECT_NE(error, "");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// Both

struct Format {
  const char* name;
  const char* ending;
  std::function<std::unique_ptr<platform::Recorder>()> make;
};

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"WebP", ".webp", [] { return std::make_unique<platform::WebpRecorder>(); }},
      {"MP4", ".mp4", [] { return std::make_unique<platform::Mp4Recorder>(); }},
  };
  return formats;
}

TEST(RecordingFormats, AnUnfinishedRecordingLeavesNothing) {
  enum class End { kAbandon, kDestroy, kNothingShown };
  for (const Format& f : Formats()) {
    for (const End end : {End::kAbandon, End::kDestroy, End::kNothingShown}) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(static_cast<int>(end)));
      const std::string dir = MakeTempDir(), path = dir + "/r" + f.ending;
      std::string temporary;
      {
        auto recorder = f.make();
        std::string error;
        ASSERT_TRUE(recorder->Open(path, error)) << error;
        // Nameless, or where the file system cannot, under a temporary name.
        temporary = recorder->TemporaryPath();
        EXPECT_EQ(FilesIn(dir), temporary.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{temporary.substr(dir.size() + 1)});
        if (end != End::kNothingShown) {
          for (int r = 0; r < 30; ++r) {
            const Shown s = Scene(r * 5, r * 3, Ramps(r % 3));
            ASSERT_TRUE(recorder->Refresh(s.pixels.data(), s.levels, error)) << error;
          }
        }
        if (end == End::kAbandon) {
          recorder->Abandon();
          EXPECT_EQ(FilesIn(dir), std::vector<std::string>{});
          EXPECT_FALSE(recorder->Refresh(Scene(0, 0, Ramps(0)).pixels.data(), Ramps(0), error)) << "nothing more is recorded";
          EXPECT_FALSE(recorder->Finish(error));
        }
        if (end == End::kNothingShown) {
          EXPECT_FALSE(recorder->Finish(error));
          EXPECT_EQ(error, "nothing was shown to record");
        }
      }
      EXPECT_FALSE(Exists(temporary));
      EXPECT_EQ(FilesIn(dir), std::vector<std::string>{});
    }
  }
}

TEST(RecordingFormats, RefusesAPathThatIsAFolder) {
  for (const Format& f : Formats()) {
    const std::string dir = MakeTempDir(), path = dir + "/r" + f.ending;
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    auto recorder = f.make();
    std::string error;
    EXPECT_FALSE(recorder->Open(path, error)) << f.name;
    EXPECT_EQ(error, std::strerror(EISDIR)) << f.name;
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"r" + std::string(f.ending)}) << f.name;
  }
}

// A disk that fills: the recording ends with the system's reason at the
// picture that did not fit, as each is written when it comes, and leaves
// nothing behind.
TEST(RecordingFormats, AFullDiskIsReportedWithTheSystemsReason) {
  const SmallDisk disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Why();
  const std::string& dir = disk.Dir();
  for (const Format& f : Formats()) {
    SCOPED_TRACE(f.name);
    const std::string path = dir + "/r" + f.ending;
    auto recorder = f.make();
    std::string error;
    ASSERT_TRUE(recorder->Open(path, error)) << error;
    // Noise compresses to nothing smaller than itself.
    std::uint32_t seed = 12345;
    bool failed = false;
    for (int r = 0; r < 40 && !failed; ++r) {
      Shown s;
      s.levels = platform::DefaultVgaPalette();
      for (auto& p : s.pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = static_cast<std::uint8_t>(seed >> 24);
      }
      failed = !recorder->Refresh(s.pixels.data(), s.levels, error);
    }
    EXPECT_TRUE(failed) << "64 KiB held 40 pictures of noise, or they were held back";
    EXPECT_EQ(error, std::strerror(ENOSPC));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{}) << "the unfinished file is removed";
  }
}

// The threads in this process, as the kernel counts them.
int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  }
  return -1;
}

// However a recording ends, its encoder is closed and its threads with it.
// LeakSanitizer cannot tell: an encoder left open stays reachable from its
// own threads.
TEST(Mp4Recorder, TheEncoderIsClosedHoweverTheRecordingEnds) {
  using End = std::function<void(platform::Mp4Recorder&, const std::string& dir, int running)>;
  const Shown shown = Scene(40, 30, Ramps(0));
  const auto show = [&](platform::Mp4Recorder& recorder, int refreshes) {
    std::string error;
    for (int i = 0; i < refreshes; ++i) ASSERT_TRUE(recorder.Refresh(shown.pixels.data(), shown.levels, error)) << error;
  };
  const std::vector<std::pair<const char*, End>> ends = {
      {"finished", [](platform::Mp4Recorder& r, const std::string&, int) {
         std::string error;
         EXPECT_TRUE(r.Finish(error)) << error;
       }},
      {"abandoned with frames still in the encoder", [](platform::Mp4Recorder& r, const std::string&, int) { r.Abandon(); }},
      {"opened again before it was finished",
       [&](platform::Mp4Recorder& r, const std::string& dir, int running) {
         std::string error;
         ASSERT_TRUE(r.Open(dir + "/again.mp4", error)) << error;
         EXPECT_EQ(Threads(), running) << "the first encoder's threads still run";
         show(r, 3);
         EXPECT_TRUE(r.Finish(error)) << error;
       }},
      {"destroyed unfinished", nullptr},
  };
  const int before = Threads();
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    const std::string dir = MakeTempDir();
    {
      platform::Mp4Recorder recorder(640, 480);
      std::string error;
      ASSERT_TRUE(recorder.Open(dir + "/r.mp4", error)) << error;
      show(recorder, 10);
      const int running = Threads();
      ASSERT_GT(running, before) << "the encoder runs threads of its own";
      if (end) {
        end(recorder, dir, running);
        EXPECT_EQ(Threads(), before);
      }
    }
    EXPECT_EQ(Threads(), before);
  }
  // Nothing shown: an error, and the encoder closed all the same.
  platform::Mp4Recorder recorder(640, 480);
  std::string error;
  ASSERT_TRUE(recorder.Open(MakeTempDir() + "/r.mp4", error)) << error;
  EXPECT_FALSE(recorder.Finish(error));
  EXPECT_EQ(error, "nothing was shown to record");
  EXPECT_EQ(Threads(), before);
}

// libwebp's own checker finds nothing wrong or doubtful (-diag) with a
// recording the program makes, still or animated, and the file says it has
// alpha where a frame has (litcube's, gridspin's changed rectangles), and
// only there.
TEST(WebpRecording, WebpinfoFindsNoErrorAndAlphaOnlyWhereAFrameHasIt) {
  if (Which("webpinfo").empty()) GTEST_SKIP() << "no webpinfo";
  struct Case {
    const char* program;
    const char* script;
    bool alpha;  // whether a frame has transparent pixels
  };
  const Case cases[] = {{"starvector", "1:x", false},     {"starvector", "40:x", false}, {"wiresync", "40:esc-down", false},
                        {"pathsolid", "40:x", false},     {"litcube", "40:x", true},     {"gridspin", "200:x", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.script);
    const std::string dir = MakeTempDir();
    if (std::string(c.program) == "pathsolid") {
      ASSERT_TRUE(CopyPathsolidData(dir));
    }
    const RunResult run = RunProgram(ProgramPath(c.program), {{"MODE13_DISPLAY", "headless"},
                                                              {"MODE13_SEED", "1"},
                                                              {"MODE13_RECORD", "r.webp"},
                                                              {"MODE13_SCRIPT", c.script}},
                                     dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RunResult info = RunCommand({Which("webpinfo"), "-diag", dir + "/r.webp"});
    EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
    EXPECT_NE(info.out.find("No error detected."), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("Warning"), std::string::npos) << info.out;
    // The first "Alpha:" is the file's flag, the others the frames'.
    const std::size_t flag = info.out.find("Alpha: ");
    ASSERT_NE(flag, std::string::npos) << info.out;
    const bool frameAlpha = info.out.find("Alpha: 1", flag + 1) != std::string::npos;
    EXPECT_EQ(frameAlpha, c.alpha);
    if (std::string(c.script) != "1:x") {
      EXPECT_EQ(info.out.compare(flag, 8, "Alpha: 1") == 0, c.alpha) << "the file's alpha flag";
    }
  }
}

// The index is the last of an MP4 to be written: a disk that fills then is
// said when no more pictures come (the screen going back to text), before
// the program's closing lines, and nothing is left.
TEST_F(Mp4Test, AFullDiskAtTheIndexIsSaidWhenNoMorePicturesCome) {
  // Many frames of one still picture: little video and a long index.
  const auto record = [](const std::string& path, std::string& error, bool& pictures, bool& noMore) {
    platform::Mp4Recorder recorder(320, 240);
    pictures = noMore = false;
    if (!recorder.Open(path, error)) return false;
    const Shown s = Scene(40, 40, Ramps(0));
    for (int r = 0; r < 3000; ++r) {
      if (!recorder.Refresh(s.pixels.data(), s.levels, error)) return false;
    }
    pictures = true;
    if (!recorder.NoMorePictures(error)) return false;
    noMore = true;
    return recorder.Finish(error);
  };
  const std::string roomy = MakeTempDir();
  std::string error;
  bool pictures = false, noMore = false;
  ASSERT_TRUE(record(roomy + "/r.mp4", error, pictures, noMore)) << error;
  const std::size_t size = Slurp(roomy + "/r.mp4").size();
  ASSERT_GT(size, std::size_t{40} << 10) << "the fixture's index is too short to miss its room";

  // Room for all but the last 16 KiB or so, whole pages.
  const SmallDisk disk("size=" + std::to_string((size - (16 << 10)) / 4096 * 4) + "k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Why();
  const std::string& dir = disk.Dir();
  EXPECT_FALSE(record(dir + "/r.mp4", error, pictures, noMore));
  EXPECT_TRUE(pictures) << "the pictures themselves did not fit: " << error;
  EXPECT_FALSE(noMore) << "the full disk was only found at the end";
  EXPECT_EQ(error, std::strerror(ENOSPC));
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{});
}

// The clip the browser test plays: a second of red over blue with a white
// bar crossing it. Written to MODE13_CLIP when that is set.
TEST_F(Mp4Test, WritesTheBrowsersClip) {
  const char* wanted = std::getenv("MODE13_CLIP");
  const std::string path = wanted && *wanted ? wanted : MakeTempDir() + "/clip.mp4";
  platform::Mp4Recorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, error)) << error;
  for (int r = 0; r < 70; ++r) {
    Shown s;
    s.levels = platform::DefaultVgaPalette();
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) s.pixels[y * 320 + x] = y < 100 ? 4 : 1;  // red, blue
    }
    for (int y = 90; y < 110; ++y) {
      for (int x = r * 4; x < r * 4 + 20 && x < 320; ++x) s.pixels[y * 320 + x] = 15;  // white
    }
    ASSERT_TRUE(recorder.Refresh(s.pixels.data(), s.levels, error)) << error;
  }
  ASSERT_TRUE(recorder.Finish(error)) << error;
  const Probe probe = ProbeMp4(path);
  EXPECT_EQ(probe.frames, 70);
}

}  // namespace
