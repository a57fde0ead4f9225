// The off-screen page: whole-surface copies and fills, and its 64000-byte
// block from the emulated heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/display/headless_display.hpp"
#include "platform/dos.hpp"
#include "platform/machine/machine.hpp"
#include "vga/page.hpp"
#include "vga/screen.hpp"
#include "vga/surface.hpp"

namespace {

constexpr std::size_t kGuard = 1024;
constexpr std::uint8_t kGuardByte = 0xEE;

// A surface between guard bytes that no routine may touch.
struct Guarded {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSurfaceBytes + 2 * kGuard, kGuardByte);
  Surface surface() { return Surface(bytes.data() + kGuard, kSurfaceBytes); }
  bool GuardsIntact() const {
    return std::all_of(bytes.begin(), bytes.begin() + kGuard, [](auto b) { return b == kGuardByte; }) &&
           std::all_of(bytes.end() - kGuard, bytes.end(), [](auto b) { return b == kGuardByte; });
  }
};

// No two neighbouring bytes alike, and the last byte unlike the first, so a
// copy that is short, shifted or byte-swapped shows.
void FillPattern(Surface s) {
  for (std::size_t i = 0; i < kSurfaceBytes; ++i) s[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + 1);
}

bool AllBytesAre(Surface s, std::uint8_t value) {
  return std::all_of(s.begin(), s.end(), [value](auto b) { return b == value; });
}

TEST(ClearPage, SetsAll64000BytesAndNoMore) {
  Guarded page;
  FillPattern(page.surface());
  ClearPage(page.surface(), 7);
  EXPECT_TRUE(AllBytesAre(page.surface(), 7));
  EXPECT_TRUE(page.GuardsIntact());
}

class PageOnMachine : public ::testing::Test {
 protected:
  void Start(platform::Settings settings = {}) {
    platform::Boot("test", std::move(settings), std::make_unique<platform::HeadlessDisplay>());
  }
  void TearDown() override { platform::Shutdown(); }
};

// From one page to another between guards, and from a page of the heap to
// the screen: every byte through the last, the source left as it was, and
// nothing written around either.
TEST_F(PageOnMachine, ShowPageCopiesEveryByteAndLeavesTheSourceUnchanged) {
  Start();
  SetMode(0x13);
  Guarded source, destination;
  const Surface page = AllocPage();
  struct Case {
    const char* what;
    Surface from, to;
  };
  const Case cases[] = {{"a page to a page", source.surface(), destination.surface()},
                        {"a page of the heap to the screen", page, Screen}};
  for (const Case& c : cases) {
    FillPattern(c.from);
    for (std::size_t i = 0; i < kSurfaceBytes; ++i) c.to[i] = static_cast<std::uint8_t>(~c.from[i]);
    const std::vector<std::uint8_t> before(c.from.begin(), c.from.end());

    ShowPage(c.from, c.to);

    EXPECT_TRUE(std::equal(c.from.begin(), c.from.end(), c.to.begin())) << c.what;
    EXPECT_EQ(c.to[63999], c.from[63999]) << c.what;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), c.from.begin())) << c.what;
  }
  EXPECT_TRUE(source.GuardsIntact());
  EXPECT_TRUE(destination.GuardsIntact());
  FreePage(page);
}

using PageHeapDeathTest = PageOnMachine;

// A heap of exactly 64000 bytes holds one page, gets all of it back from
// FreePage, and has nothing to spare for a second.
TEST_F(PageHeapDeathTest, AHeapOf64000BytesHoldsOnePageAtATime) {
  platform::Settings settings;
  settings.heapBytes = kSurfaceBytes;
  Start(std::move(settings));
  EXPECT_EXIT(
      {
        FreePage(AllocPage());
        FreePage(AllocPage());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        AllocPage();
        AllocPage();
      },
      ::testing::ExitedWithCode(203), "run-time error 203");
}

TEST_F(PageHeapDeathTest, AllocPageFromTooSmallAHeapIsRunTimeError203) {
  platform::Settings settings;
  settings.heapBytes = 63999;
  Start(std::move(settings));
  EXPECT_EXIT(AllocPage(), ::testing::ExitedWithCode(203), "run-time error 203");
}

// The heap keeps each block's size: a block given back with another size, a
// second time, or one it never gave out is run-time error 204, never a quiet
// change to what the heap thinks is free.
TEST_F(PageHeapDeathTest, FreeMemOfAWrongBlockIsRunTimeError204) {
  Start();
  struct Case {
    const char* what;
    void (*run)();
  };
  const Case cases[] = {
      {"another size", [] { platform::FreeMem(platform::GetMem(100), 99); }},
      {"given back twice",
       [] {
         std::uint8_t* block = platform::GetMem(100);
         platform::FreeMem(block, 100);
         platform::FreeMem(block, 100);
       }},
      {"not the heap's", [] {
         static std::uint8_t mine[16];
         platform::FreeMem(mine, sizeof mine);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(204), "run-time error 204: invalid pointer operation") << c.what;
  }
  // The right size is taken back whole: the heap can give it out again.
  platform::Settings settings;
  settings.heapBytes = 100;
  Start(std::move(settings));
  EXPECT_EXIT(
      {
        platform::FreeMem(platform::GetMem(100), 100);
        platform::GetMem(100);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
