// Records what the monitor shows as an animated GIF89a: every second refresh,
// 35 pictures a second, with delays of 2 and 3 hundredths carried so that the
// total time stays exact; a picture that looks like the one before lengthens
// it instead of repeating it. Each picture is only the rectangle that changed,
// its unchanged pixels transparent where that pays, with a colour table only
// as large as the colours it uses.
#pragma once

#include <sys/types.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture/recorder.hpp"

struct GifFileType;

namespace platform {

class GifRecorder final : public Recorder {
 public:
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };

  ~GifRecorder() override { Abandon(); }
  bool Open(const std::string& path, std::string& error) override;
  bool Refresh(const std::uint8_t* pixels, const DacLevels& levels, std::string& error) override;
  bool Settle(std::string& error) override;
  bool Finish(std::string& error) override;
  void Abandon() override;
  const std::string& TemporaryPath() const override { return file_.TemporaryPath(); }

 private:
  bool Flush(std::int64_t end);
  bool WriteImage(int delay);
  // A table a picture may be coded in, and each palette entry's place in it.
  struct Table {
    bool own = false;  // of the picture's own colours, not the screen's
    int bits = 0, transparentIndex = -1, highest = 0;
    std::vector<std::uint32_t> colours;  // a table of its own (0xRRGGBB), or none
    std::array<std::uint8_t, 256> place{};
    // Which palette entries' colours it holds: a table of the changed
    // pixels' colours alone may lack an unchanged pixel's, which must then
    // go transparent.
    std::array<bool, 256> holds{};
  };
  // How a coding treats the unchanged pixels: never transparent; always;
  // transparent unless they go on with their colour's run; whichever of the
  // two the coder's table already holds a string for; transparent through
  // each unbroken stretch of them that holds two colours or more; or that,
  // and each one-colour stretch that a changed pixel ends, too.
  enum class Clear { kNone, kAll, kRuns, kMatches, kMixedStretches, kEndedStretches };
  // One way of coding a picture: its table, its indices, its length.
  struct Coding {
    Table table;
    std::vector<std::uint8_t> indices;
    std::size_t bytes = 0;  // its codes and its own table; 0 where it was not weighed
  };
  // False where the table cannot hold the picture's `named` entries and a
  // transparent one.
  bool MakeTable(bool own, bool transparent, const std::array<bool, 256>& named, Table& table) const;
  void Code(const Rect& rect, const Table& table, Clear clear, bool weigh, Coding& coding);
  bool Put(const Rect& rect, const Coding& coding, int delay);
  bool PutScreen();
  bool Reorder();
  bool Recode(const std::array<std::uint8_t, 256>& order, off_t end, int& highest);
  bool WriteScreenTable();
  bool MoveTail(off_t from, off_t to);
  static int Read(GifFileType* gif, unsigned char* data, int size);
  bool Failed(std::string& error);
  static int Write(GifFileType* gif, const unsigned char* data, int size);
  bool Drain();

  GifFileType* gif_ = nullptr;
  NewFile file_;
  int fd_ = -1;
  std::vector<unsigned char> buffer_;  // what giflib wrote, sent at the end of each picture
  int writeErrno_ = 0;                 // the first failed write's
  std::int64_t refreshes_ = 0;
  std::int64_t writtenCentiseconds_ = 0;  // the delays given so far
  bool pending_ = false;                  // a picture waits for its delay to be known
  std::vector<std::uint32_t> pendingRgb_;  // its colours, a pixel each
  std::vector<std::uint8_t> pendingIndices_;  // its palette entries, a pixel each
  std::array<std::uint32_t, 256> pendingColours_{};  // and the palette's colours
  std::vector<std::uint32_t> canvasRgb_;   // what a player shows after the pictures written
  std::vector<std::uint32_t> screen_;  // the screen's table: each colour of the recording, as it first came
  int screenHighest_ = 1;  // the highest entry of it that a picture names, its transparent one included
  Table table_;          // the table being tried
  Coding best_, trial_;  // the shortest coding of the picture so far, and the one being weighed
  bool wroteAny_ = false;
  // What each picture in the screen's table needs of it, for ordering it
  // once the recording is over: the entries its changed pixels name, the
  // entries its indices name (its transparent one aside), its bits and its
  // length as written.
  struct ScreenUse {
    std::bitset<256> required, named;
    bool transparent = false;
    int bits = 0;
    std::size_t bytes = 0;
  };
  std::vector<ScreenUse> screenUses_;
  off_t readAt_ = 0, readEnd_ = 0;  // where re-reading the recording stands, and where it stops
};

}  // namespace platform
