// The picture as an image in the terminal, where it can show one, pixel for
// pixel: kitty's graphics protocol (24-bit colour, compressed, scaled by the
// sharp rule so that the terminal draws it one to one, one image replaced or
// written into in place each time) or sixel (the DAC's 256 colours as the
// colour registers, scaled by whole multiples). After the first picture only
// the part that changed is sent where the protocol allows it. Pure: it makes
// bytes, the display sends them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hardware/dac_levels.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace platform {

enum class PictureKind { kAuto, kKitty, kSixel, kBlocks };

// MODE13_TERMINAL_PICTURE's words.
struct PictureSetting {
  std::string_view name;
  PictureKind kind;
};
inline constexpr PictureSetting kPictureSettings[] = {
    {"auto", PictureKind::kAuto}, {"kitty", PictureKind::kKitty}, {"sixel", PictureKind::kSixel},
    {"blocks", PictureKind::kBlocks}};

// The choice for MODE13_TERMINAL_PICTURE's `setting` (null for unset) and the
// rest of the environment: kAuto (ask the terminal) but inside tmux or GNU
// screen and on the Linux console, which show no images: kBlocks there.
PictureKind TerminalPictureKind(const PictureSetting* setting);

// Deletes the image and frees its data; written whenever the terminal is given back.
inline constexpr std::string_view kKittyDeleteImage = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

class TerminalImage {
 public:
  // kKitty or kSixel.
  explicit TerminalImage(PictureKind kind);

  // A new terminal size, in cells and in pixels (0 where the terminal does
  // not tell); the next Draw clears the screen and draws it all.
  void Resize(int columns, int rows, int xPixels, int yPixels);
  // Whether the picture can be drawn at this size: the terminal gave its size
  // in pixels, and (sixel) 320x200 fits.
  bool Fits() const { return area_.w > 0; }
  // The screen no longer shows what was drawn: the next Draw starts afresh.
  void Forget() { cleared_ = false; }
  void SetLevels(const DacLevels& levels);
  // Appends to `out` what shows `pixels` (a whole picture).
  void Draw(const std::uint8_t* pixels, std::string& out);

  // Where the picture is in the terminal's pixels, and (sixel) its factors.
  const ScalerRect& Area() const { return area_; }
  const WholeFactors& Factors() const { return factors_; }

 private:
  // `whole`: the screen was cleared, and the image must be placed again.
  void DrawKitty(const std::uint8_t* pixels, bool whole, std::string& out);
  // Appends `part` of the scaled picture: the whole image (`all`), or an edit of it.
  void AppendKitty(const ScalerRect& part, bool all, std::string& out);
  // The edit, where it takes one escape code.
  bool EditKitty(const ScalerRect& part, std::string& out);
  void DrawSixel(const std::uint8_t* pixels, std::string& out);
  // Image pixels [x0, x1) x [y0, y1) as a sixel image at the cell of its top left corner.
  void SixelPart(const std::uint8_t* pixels, int x0, int x1, int y0, int y1, std::string& out);

  PictureKind kind_;
  int cellWidth_ = 0, cellHeight_ = 0;
  int column_ = 0, row_ = 0;  // the top left cell
  ScalerRect area_;           // in the terminal's pixels
  WholeFactors factors_;      // sixel
  bool cleared_ = false;

  // kitty
  PictureScaler scaler_{ScaleMode::kSharp};
  std::vector<std::uint32_t> scaled_;
  std::vector<std::uint8_t> rgb_, packed_;

  // sixel: the six-row band being made, one bit row a colour
  std::array<std::uint8_t, 768> percent_{};  // the registers' levels, in percent
  bool newLevels_ = true;                    // since the last picture
  std::vector<std::uint8_t> shown_;          // the pixels of the last picture
  std::vector<std::uint8_t> bits_;           // 256 x 320
  std::array<std::int16_t, 256> last_{};     // the last column of each colour in the band; -1 unused
};

}  // namespace platform
