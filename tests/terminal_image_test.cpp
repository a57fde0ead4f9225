// The picture as images: what kitty and a sixel terminal are sent, decoded
// here as they decode it, is the picture, placed where it belongs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "image_sequences.hpp"
#include "platform/display/terminal/terminal_image.hpp"
#include "platform/hardware/screen.hpp"
#include "platform/picture/colour.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace {

using platform::DacLevels;
using platform::PictureKind;
using platform::TerminalImage;

struct Frame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(platform::kScreenPixels);
  DacLevels levels{};
};

// Random pixels of the first 200 colours, each level random too.
Frame RandomFrame(unsigned seed) {
  std::mt19937 random(seed);
  Frame frame;
  for (auto& p : frame.pixels) p = static_cast<std::uint8_t>(random() % 200);
  for (auto& l : frame.levels) l = static_cast<std::uint8_t>(random() % 64);
  return frame;
}

// The frame as the window's sharp scaler draws it at 640x480, 0xRRGGBB.
std::vector<std::uint32_t> SharpAt640x480(const Frame& frame) {
  platform::PictureScaler scaler(platform::ScaleMode::kSharp);
  scaler.Fit(640, 480);
  scaler.SetColours(platform::ColourTable<std::uint32_t>(frame.levels, [](platform::Rgb c) {
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
  }));
  std::vector<std::uint32_t> want(640 * 480);
  scaler.Draw(frame.pixels.data(), true, want.data(), 640 * 4);
  return want;
}

TEST(TerminalImage, KittyIsThePictureScaledSharp) {
  // 81x24 cells of 10x20: a 640x480 picture at pixel 85 across, cell 8 and 5 pixels into it.
  TerminalImage image(PictureKind::kKitty);
  image.Resize(81, 24, 810, 480);
  ASSERT_TRUE(image.Fits());
  const Frame frame = RandomFrame(1);
  image.SetLevels(frame.levels);
  std::string out;
  image.Draw(frame.pixels.data(), out);
  EXPECT_EQ(out.rfind("\x1b[0;40m\x1b[2J\x1b[1;9H\x1b_G", 0), 0u) << "cleared, then at the picture's cell";
  const std::vector<KittyImage> images = ReadKitty(out);
  ASSERT_EQ(images.size(), 1u);
  const KittyImage& sent = images[0];
  EXPECT_GT(sent.chunks, 1u);
  EXPECT_TRUE(sent.chunksWhole);
  const std::map<std::string, std::string> keys = {{"a", "T"}, {"f", "24"}, {"o", "z"}, {"i", "1"},
                                                   {"p", "1"}, {"q", "2"}, {"C", "1"}, {"z", "-1"},
                                                   {"s", "640"}, {"v", "480"}, {"X", "5"}, {"Y", "0"},
                                                   {"m", "1"}};
  EXPECT_EQ(sent.keys, keys);
  ASSERT_TRUE(sent.image.ok);
  const std::vector<std::uint32_t> want = SharpAt640x480(frame);
  EXPECT_TRUE(sent.image.rgb == want) << "not the picture scaled sharp";

  // The next picture replaces the image in place, on the screen as it is.
  std::string next;
  image.Draw(RandomFrame(2).pixels.data(), next);
  EXPECT_EQ(next.find("\x1b[2J"), std::string::npos);
  const std::vector<KittyImage> again = ReadKitty(next);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].keys.at("i"), "1");
  EXPECT_EQ(again[0].keys.at("p"), "1");
}

TEST(TerminalImage, SixelIsThePictureAtWholeMultiples) {
  // 80x24 cells of 10x20: 640x400 fits above the bottom row, at cell 8 of row 1.
  TerminalImage image(PictureKind::kSixel);
  image.Resize(80, 24, 800, 480);
  ASSERT_TRUE(image.Fits());
  EXPECT_EQ(image.Factors().x, 2);
  EXPECT_EQ(image.Factors().y, 2);
  EXPECT_LE(image.Area().y + image.Area().h, 23 * 20) << "reaches the bottom row, which would scroll";
  Frame frame = RandomFrame(3);
  // Long runs of one colour too, where "!" repeats.
  std::fill(frame.pixels.begin(), frame.pixels.begin() + 3 * platform::kScreenWidth + 17, 7);
  image.SetLevels(frame.levels);
  std::string out;
  image.Draw(frame.pixels.data(), out);
  EXPECT_EQ(out.rfind("\x1b[0;40m\x1b[2J\x1b[2;9H\x1bP", 0), 0u) << "cleared, then at the picture's cell";
  EXPECT_NE(out.find("!34"), std::string::npos) << "no runs";
  const std::vector<SixelImage> images = ReadSixel(out);
  ASSERT_EQ(images.size(), 1u);
  const SixelImage& sent = images[0];
  ASSERT_TRUE(sent.image.ok);
  ASSERT_EQ(sent.image.width, 640);
  ASSERT_EQ(sent.image.height, 400);
  int wrong = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      wrong += sent.registerOf[static_cast<std::size_t>(y) * 640 + x] != frame.pixels[(y / 2) * 320 + x / 2];
    }
  }
  EXPECT_EQ(wrong, 0);
  // Only the colours in the picture, each in percent, rounded.
  EXPECT_EQ(sent.registers.size(), 200u);
  for (const auto& [index, percent] : sent.registers) {
    const platform::Rgb c = platform::HostColour(frame.levels, index);
    const int rgb[3] = {c.red, c.green, c.blue};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(percent[k], (rgb[k] * 100 + 127) / 255) << "register " << index;
  }
}

// While the colours stay, only the rectangle that changed is written into
// the image; the scaler says which (its own tests say it right).
TEST(TerminalImage, KittyWritesTheChangedPartIntoTheImage) {
  TerminalImage image(PictureKind::kKitty);
  image.Resize(80, 24, 800, 480);  // 640x480
  Frame frame = RandomFrame(6);
  image.SetLevels(frame.levels);
  std::string first;
  image.Draw(frame.pixels.data(), first);
  frame.pixels[100 * 320 + 160] = static_cast<std::uint8_t>(frame.pixels[100 * 320 + 160] ^ 1);
  std::string next;
  image.Draw(frame.pixels.data(), next);
  const std::vector<KittyImage> parts = ReadKitty(next);
  ASSERT_EQ(parts.size(), 1u);
  const KittyImage& part = parts[0];
  ASSERT_TRUE(part.image.ok);
  EXPECT_EQ(part.keys.at("a"), "f");
  EXPECT_EQ(part.keys.at("r"), "1");
  EXPECT_EQ(part.keys.at("i"), "1");
  EXPECT_EQ(next.find("\x1b["), std::string::npos) << "the cursor moved, or the screen cleared";
  const int x = std::atoi(part.keys.at("x").c_str()), y = std::atoi(part.keys.at("y").c_str());
  // Pixel 160, 100 is image pixels 320-321 across and 240-242 down, blended at the edges.
  EXPECT_LE(x, 320);
  EXPECT_GE(x + part.image.width, 322);
  EXPECT_LE(y, 240);
  EXPECT_GE(y + part.image.height, 242);
  EXPECT_LT(part.image.width * part.image.height, 640 * 480 / 100) << "more than the change";
  const std::vector<std::uint32_t> want = SharpAt640x480(frame);
  int wrong = 0;
  for (int r = 0; r < part.image.height; ++r) {
    for (int c = 0; c < part.image.width; ++c) {
      wrong += part.image.rgb[static_cast<std::size_t>(r) * part.image.width + c] !=
               want[static_cast<std::size_t>(y + r) * 640 + x + c];
    }
  }
  EXPECT_EQ(wrong, 0);

  // A change that takes more than one escape code: the whole image again,
  // which every kitty takes in pieces.
  std::mt19937 random(7);
  for (int r = 0; r < 60; ++r) {
    for (int c = 0; c < 100; ++c) frame.pixels[r * 320 + c] = static_cast<std::uint8_t>(random() % 200);
  }
  std::string large;
  image.Draw(frame.pixels.data(), large);
  const std::vector<KittyImage> whole = ReadKitty(large);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].keys.at("a"), "T");
  EXPECT_GT(whole[0].chunks, 1u);
}

// While the colours stay, only the cells over the pixels that changed, drawn
// over the last picture; new colours send it all.
TEST(TerminalImage, SixelSendsTheChangedCells) {
  TerminalImage image(PictureKind::kSixel);
  image.Resize(80, 24, 800, 480);  // 640x400 at cell 8 of row 1, pixel 80, 20
  Frame frame = RandomFrame(4);
  image.SetLevels(frame.levels);
  std::string first;
  image.Draw(frame.pixels.data(), first);
  // Pixels 101 to 110 across and 50 to 54 down: image pixels 202-221 x 100-109,
  // in cells 20 to 22 across (pixels 200-229) and 5 down (100-119).
  for (int y = 50; y < 55; ++y) {
    for (int x = 101; x < 111; ++x) frame.pixels[y * 320 + x] = static_cast<std::uint8_t>(frame.pixels[y * 320 + x] ^ 1);
  }
  std::string next;
  image.Draw(frame.pixels.data(), next);
  const std::vector<SixelImage> parts = ReadSixel(next);
  ASSERT_EQ(parts.size(), 1u);
  const SixelImage& part = parts[0];
  ASSERT_TRUE(part.image.ok);
  EXPECT_EQ(part.column, 8 + 20);
  EXPECT_EQ(part.row, 1 + 5);
  ASSERT_EQ(part.image.width, 30);
  ASSERT_EQ(part.image.height, 20);
  int wrong = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      wrong += part.registerOf[static_cast<std::size_t>(y) * 30 + x] != frame.pixels[(100 + y) / 2 * 320 + (200 + x) / 2];
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(next.find("\x1b[2J"), std::string::npos);

  std::string same;
  image.Draw(frame.pixels.data(), same);
  EXPECT_EQ(same, "") << "nothing changed";
  image.SetLevels(RandomFrame(5).levels);
  std::string recoloured;
  image.Draw(frame.pixels.data(), recoloured);
  const std::vector<SixelImage> whole = ReadSixel(recoloured);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].image.width, 640);
  EXPECT_EQ(whole[0].image.height, 400);
}

TEST(TerminalImage, FitsOnlyWithPixelsAndRoom) {
  const struct {
    PictureKind kind;
    int columns, rows, xPixels, yPixels;
    bool fits;
  } kCases[] = {
      {PictureKind::kKitty, 80, 24, 0, 0, false},     {PictureKind::kSixel, 80, 24, 0, 0, false},
      {PictureKind::kKitty, 80, 24, 800, 480, true},  {PictureKind::kKitty, 20, 6, 160, 96, true},
      {PictureKind::kSixel, 40, 12, 400, 240, true},  {PictureKind::kSixel, 40, 11, 400, 209, false},
      {PictureKind::kSixel, 31, 24, 310, 480, false},
  };
  for (const auto& c : kCases) {
    TerminalImage image(c.kind);
    image.Resize(c.columns, c.rows, c.xPixels, c.yPixels);
    EXPECT_EQ(image.Fits(), c.fits) << (c.kind == PictureKind::kKitty ? "kitty " : "sixel ") << c.columns << "x"
                                    << c.rows << " cells, " << c.xPixels << "x" << c.yPixels << " pixels";
  }
}

// Inside tmux or screen, and on the Linux console, the half blocks unless told.
TEST(TerminalImage, KindByTheSettingAndWhereItRuns) {
  const struct {
    const char* term;
    const char* tmux;
    const char* sty;
    const char* setting;  // null for unset
    PictureKind kind;
  } kCases[] = {
      {"xterm-256color", "", "", nullptr, PictureKind::kAuto},
      {"xterm-kitty", "/tmp/tmux-0/default,1,0", "", nullptr, PictureKind::kBlocks},
      {"xterm-256color", "", "1234.pts-0.host", nullptr, PictureKind::kBlocks},
      {"tmux-256color", "", "", nullptr, PictureKind::kBlocks},
      {"screen.xterm-256color", "", "", nullptr, PictureKind::kBlocks},
      {"linux", "", "", nullptr, PictureKind::kBlocks},
      {"tmux-256color", "/tmp/tmux-0/default,1,0", "", "kitty", PictureKind::kKitty},
      {"xterm-kitty", "", "", "blocks", PictureKind::kBlocks},
      {"xterm", "", "", "sixel", PictureKind::kSixel},
  };
  const char* saved[3] = {std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY")};
  const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  for (const auto& c : kCases) {
    setenv("TERM", c.term, 1);
    setenv("TMUX", c.tmux, 1);
    setenv("STY", c.sty, 1);
    const platform::PictureSetting* setting = nullptr;
    for (const auto& s : platform::kPictureSettings) {
      if (c.setting && s.name == c.setting) setting = &s;
    }
    EXPECT_EQ(platform::TerminalPictureKind(setting), c.kind)
        << "TERM=" << c.term << " TMUX=" << c.tmux << " STY=" << c.sty << " setting " << (c.setting ? c.setting : "unset");
  }
  const char* names[3] = {"TERM", "TMUX", "STY"};
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(names[i], keep[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
