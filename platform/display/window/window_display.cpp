// The window draws straight into SDL's window surface with a scaler of its
// own and no SDL_Renderer: without a GPU (Xvfb, X over SSH, software GL) a
// renderer costs a whole core, the surface a few per cent.
#include "platform/display/window/window_display.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine/pc_keys.hpp"
#include "platform/capture/screenshot.hpp"
#include "platform/picture/colour.hpp"
#include "platform/picture/sampling.hpp"

namespace platform {
namespace {

constexpr Uint64 kNoteMs = 2000;  // how long the title tells of a saved picture

std::uint8_t CodeOf(char c) {
  const std::optional<PcKey> key = KeyForCharacter(c);
  return key ? key->scanCode : 0;
}

std::uint8_t CodeOf(std::string_view name) {
  const std::optional<PcKey> key = KeyNamed(name);
  return key ? key->scanCode : 0;
}

// Set-1 make codes by the key's place on the keyboard, so that a program
// reading port 0x60 sees the same codes under any layout. SDL names its scan
// codes after the keys of the US layout, which pc_keys already places.
std::array<std::uint8_t, SDL_NUM_SCANCODES> SetOneCodes() {
  std::array<std::uint8_t, SDL_NUM_SCANCODES> codes{};
  for (int i = 0; i < 26; ++i) codes[SDL_SCANCODE_A + i] = CodeOf(static_cast<char>('a' + i));
  const char* digits = "1234567890";  // SDL's order too
  for (int i = 0; i < 10; ++i) codes[SDL_SCANCODE_1 + i] = CodeOf(digits[i]);
  const std::pair<SDL_Scancode, char> punctuation[] = {
      {SDL_SCANCODE_MINUS, '-'},      {SDL_SCANCODE_EQUALS, '='},     {SDL_SCANCODE_LEFTBRACKET, '['},
      {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_SEMICOLON, ';'}, {SDL_SCANCODE_APOSTROPHE, '\''},
      {SDL_SCANCODE_GRAVE, '`'},      {SDL_SCANCODE_BACKSLASH, '\\'}, {SDL_SCANCODE_COMMA, ','},
      {SDL_SCANCODE_PERIOD, '.'},     {SDL_SCANCODE_SLASH, '/'},      {SDL_SCANCODE_SPACE, ' '},
  };
  for (const auto& [scancode, c] : punctuation) codes[scancode] = CodeOf(c);
  const std::pair<SDL_Scancode, const char*> named[] = {
      {SDL_SCANCODE_ESCAPE, "esc"}, {SDL_SCANCODE_BACKSPACE, "backspace"}, {SDL_SCANCODE_TAB, "tab"},
      {SDL_SCANCODE_RETURN, "enter"},
      // The keypad's Enter and the cursor keys send E0 first; the port keeps
      // the code after it, which is that of the main Enter or the keypad arrow.
      {SDL_SCANCODE_KP_ENTER, "enter"},
      {SDL_SCANCODE_UP, "up"}, {SDL_SCANCODE_DOWN, "down"}, {SDL_SCANCODE_LEFT, "left"},
      {SDL_SCANCODE_RIGHT, "right"},
  };
  for (const auto& [scancode, name] : named) codes[scancode] = CodeOf(name);
  for (int i = 0; i < 10; ++i) codes[SDL_SCANCODE_F1 + i] = static_cast<std::uint8_t>(0x3B + i);
  codes[SDL_SCANCODE_F11] = 0x57;  // added with the 101-key keyboard, hence apart; F12 is the window's
  codes[SDL_SCANCODE_LCTRL] = 0x1D;
  codes[SDL_SCANCODE_LSHIFT] = 0x2A;
  codes[SDL_SCANCODE_RSHIFT] = 0x36;
  codes[SDL_SCANCODE_LALT] = 0x38;
  codes[SDL_SCANCODE_CAPSLOCK] = 0x3A;
  return codes;
}

// Keys that type no text but put characters into the BIOS buffer.
const char* BiosKeyName(SDL_Keycode sym) {
  static const char* const kFunctionKeys[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"};
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return kFunctionKeys[sym - SDLK_F1];
  switch (sym) {
    case SDLK_ESCAPE: return "esc";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "enter";
    case SDLK_TAB: return "tab";
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    default: return nullptr;  // F11 and F12 are the window's
  }
}


// The largest 4:3 rectangle in w x h, centred. The monitor of the time showed
// 320x200 on a 4:3 tube, so each pixel is 1.2 times as tall as wide.
SDL_Rect PictureArea(int w, int h) {
  int pw, ph;
  if (w * 3 <= h * 4) {
    pw = w;
    ph = (w * 3 + 2) / 4;
  } else {
    ph = h;
    pw = (h * 4 + 1) / 3;
  }
  return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

class WindowDisplay final : public Display {
 public:
  WindowDisplay(SDL_Window* window, std::string title)
      : window_(window), title_(std::move(title)), setOne_(SetOneCodes()) {
    SDL_StartTextInput();
  }

  ~WindowDisplay() override {
    SDL_StopTextInput();
    if (shadow_) SDL_FreeSurface(shadow_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }

  bool RealTime() const override { return true; }
  bool WantsPictures() const override { return true; }

  void Refresh(const Picture& picture) override {
    screenshot_.Keep(picture);
    // Asked for at every refresh: a resize frees the old surface, and SDL
    // hands back the same one cheaply while it stays valid.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;  // tried again at the next refresh
    bool whole = exposed_;
    if (surfaceStale_ || surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_ ||
        surface->format->format != surfaceFormat_) {
      if (!Adopt(surface)) return;
      whole = true;
    }
    SDL_Surface* target = shadow_ ? shadow_ : surface;

    const bool graphics = picture.graphics && picture.pixels && picture.levels;
    const bool redraw = !drawn_ || graphics != drawnGraphics_ ||
                        (graphics && (picture.pixelsVersion != drawnPixels_ || picture.levelsVersion != drawnLevels_));
    SDL_Rect band{area_.x, area_.y, area_.w, 0};  // the rows drawn anew
    if (redraw) {
      if (graphics) {
        bool everyRow = !drawn_ || !drawnGraphics_;
        if (target->format->format != coloursFormat_ || picture.levelsVersion != coloursVersion_) {
          BuildColours(*picture.levels, picture.levelsVersion, target->format);
          everyRow = true;
        }
        band = DrawPicture(target, picture.pixels, everyRow);
      } else {
        SDL_FillRect(target, &area_, SDL_MapRGB(target->format, 0, 0, 0));
        band = area_;
      }
      drawn_ = true;
      drawnGraphics_ = graphics;
      drawnPixels_ = picture.pixelsVersion;
      drawnLevels_ = picture.levelsVersion;
    }
    if (band.h == 0 && !whole) return;

    SDL_Rect shown = whole ? SDL_Rect{0, 0, surface->w, surface->h} : band;
    if (shadow_) {
      SDL_Rect to = shown;  // SDL_BlitSurface clips it in place
      SDL_BlitSurface(shadow_, &shown, surface, &to);
    }
    const int result = whole ? SDL_UpdateWindowSurface(window_) : SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
    if (result != 0) {
      // Resized since we asked: the next refresh takes the new surface.
      surfaceStale_ = true;
      return;
    }
    exposed_ = false;
  }

  void Poll(KeyBuffer& keys) override {
    // Closing the last window sends both a window event and SDL_QUIT: one Esc.
    bool closing = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          closing = true;
          break;
        case SDL_WINDOWEVENT:
          switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: closing = true; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: surfaceStale_ = true; break;
            case SDL_WINDOWEVENT_EXPOSED: exposed_ = true; break;
            default: break;
          }
          break;
        case SDL_KEYDOWN:
          KeyDown(event.key, keys);
          break;
        case SDL_KEYUP:
          KeyUp(event.key, keys);
          break;
        case SDL_TEXTINPUT:
          // UTF-8: every byte of a non-ASCII character has the top bit set.
          for (const char* p = event.text.text; *p; ++p) {
            const auto ch = static_cast<unsigned char>(*p);
            if (ch >= 0x20 && ch < 0x7F) keys.Put(ch);
          }
          break;
        default:
          break;
      }
    }
    if (noteEnd_ != 0 && SDL_GetTicks64() >= noteEnd_) {
      noteEnd_ = 0;
      SDL_SetWindowTitle(window_, title_.c_str());
    }
    if (closing) {
      // As Esc pressed and never released: whether the program reads
      // characters or watches port 0x60, it sees the way out it knows.
      closed_ = true;
      keys.Put(27);
      keys.SetPort(kEscScanCode);
    }
  }

 private:
  // Takes a new or resized surface: new scaling maps, black borders.
  bool Adopt(SDL_Surface* surface) {
    surface_ = surface;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    surfaceFormat_ = surface->format->format;
    surfaceStale_ = true;
    if (shadow_) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
    // The scaler writes 32-bit pixels; a shallower screen gets them by a blit.
    if (surface->format->BytesPerPixel != 4) {
      shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (!shadow_) return false;
    }
    SDL_Surface* target = shadow_ ? shadow_ : surface;
    area_ = PictureArea(surface->w, surface->h);
    columns_ = NearestMap(area_.w, kPictureWidth);
    rows_ = NearestMap(area_.h, kPictureHeight);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    drawn_ = false;
    surfaceStale_ = false;
    return true;
  }

  void BuildColours(const DacLevels& levels, std::uint64_t version, const SDL_PixelFormat* format) {
    colours_ = ColourTable<std::uint32_t>(levels, [format](Rgb c) { return SDL_MapRGB(format, c.red, c.green, c.blue); });
    coloursFormat_ = format->format;
    coloursVersion_ = version;
  }

  // Draws the source rows that differ from those on the surface (all of them
  // when `everyRow`): a demo's frame often changes only a band of the screen,
  // and rows not drawn need not go to the X server either. Each row is
  // converted once, into the first of its destination rows; the rows that
  // repeat it are copies of that one. Returns the destination rows drawn.
  SDL_Rect DrawPicture(SDL_Surface* target, const std::uint8_t* pixels, bool everyRow) {
    std::array<bool, kPictureHeight> changed{};
    bool any = false;
    for (int y = 0; y < kPictureHeight; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * kPictureWidth;
      changed[y] = everyRow || std::memcmp(pixels + at, onSurface_.data() + at, kPictureWidth) != 0;
      any = any || changed[y];
    }
    SDL_Rect band{area_.x, area_.y, area_.w, 0};
    if (!any) return band;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return band;
    std::memcpy(onSurface_.data(), pixels, onSurface_.size());
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(area_.w) * 4;
    const std::uint32_t* previous = nullptr;
    int first = -1, last = -1;
    for (int y = 0; y < area_.h; ++y) {
      if (!changed[rows_[y]]) continue;
      auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area_.y + y) * target->pitch) + area_.x;
      if (y > 0 && rows_[y] == rows_[y - 1]) {
        std::memcpy(row, previous, rowBytes);
      } else {
        const std::uint8_t* source = pixels + rows_[y] * kPictureWidth;
        for (int x = 0; x < area_.w; ++x) row[x] = colours_[source[columns_[x]]];
      }
      previous = row;
      if (first < 0) first = y;
      last = y;
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (first >= 0) {
      band.y = area_.y + first;
      band.h = last - first + 1;
    }
    return band;
  }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    surfaceStale_ = true;
  }

  void KeyDown(const SDL_KeyboardEvent& key, KeyBuffer& keys) {
    const SDL_Scancode scancode = key.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    const SDL_Keycode sym = key.keysym.sym;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // The fullscreen keys and F12 are the window's: the program sees neither
    // their press, nor their repeats, nor their release.
    if (swallowed_[scancode] && key.repeat) return;
    if (sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) {
      swallowed_[scancode] = true;
      if (!key.repeat) ToggleFullscreen();
      return;
    }
    if (sym == SDLK_F12) {
      swallowed_[scancode] = true;
      if (!key.repeat) SavePicture();
      return;
    }
    if (!closed_ && setOne_[scancode]) keys.SetPort(setOne_[scancode]);
    // A held key repeats its characters, as the BIOS does with typematic codes.
    if (const char* name = BiosKeyName(sym)) {
      keys.Type(*KeyNamed(name));
      return;
    }
    // Control characters type no text; the BIOS gives Ctrl+A..Z as 1..26.
    if ((key.keysym.mod & KMOD_CTRL) && !alt && sym >= SDLK_a && sym <= SDLK_z) {
      keys.Put(static_cast<std::uint8_t>(sym - SDLK_a + 1));
    }
  }

  void KeyUp(const SDL_KeyboardEvent& key, KeyBuffer& keys) {
    const SDL_Scancode scancode = key.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    if (swallowed_[scancode]) {
      swallowed_[scancode] = false;
      return;
    }
    // After a close the port holds Esc down, for a program that waits for it.
    if (!closed_ && setOne_[scancode]) keys.SetPort(setOne_[scancode] | kReleaseBit);
  }

  // Says how it went in the title for a moment. In ASCII: in the C locale,
  // which the programs keep, SDL 2 cannot set a title with other characters.
  void SavePicture() {
    const std::string note = screenshot_.Save(title_);
    SDL_SetWindowTitle(window_, (title_ + " - " + note).c_str());
    noteEnd_ = SDL_GetTicks64() + kNoteMs;
  }

  SDL_Window* window_;
  const std::string title_;  // the program's name
  const std::array<std::uint8_t, SDL_NUM_SCANCODES> setOne_;

  // The surface last drawn on, only to notice a new one: SDL owns it.
  const SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  Uint32 surfaceFormat_ = 0;
  bool surfaceStale_ = true;
  bool exposed_ = false;
  SDL_Surface* shadow_ = nullptr;  // ours: 32-bit pixels for a shallower screen
  SDL_Rect area_{};                // where the picture goes, letterboxed
  std::vector<int> columns_;       // the source column of each column of area_
  std::vector<int> rows_;          // the source row of each row of area_

  std::array<std::uint8_t, kPictureWidth * kPictureHeight> onSurface_{};  // the pixels drawn last
  std::array<std::uint32_t, 256> colours_{};
  Uint32 coloursFormat_ = SDL_PIXELFORMAT_UNKNOWN;  // what colours_ are pixels of
  std::uint64_t coloursVersion_ = 0;

  bool drawn_ = false;
  bool drawnGraphics_ = false;
  std::uint64_t drawnPixels_ = 0;
  std::uint64_t drawnLevels_ = 0;

  std::bitset<SDL_NUM_SCANCODES> swallowed_;
  bool closed_ = false;

  Screenshot screenshot_;  // what F12 saves
  Uint64 noteEnd_ = 0;  // when the title goes back to the name; 0 while it shows it
};

// The default size: 4:3 and a whole multiple of 320 wide where it fits, so that
// columns are all equally wide.
void DefaultSize(int& w, int& h) {
  static constexpr int kSizes[][2] = {{1280, 960}, {960, 720}};
  w = 640;
  h = 480;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  for (const auto& size : kSizes) {
    if (size[0] <= usable.w && size[1] <= usable.h) {
      w = size[0];
      h = size[1];
      return;
    }
  }
}

// Unless SDL_VIDEODRIVER chooses, X11 alone. Where no X display answers, SDL 2
// would go on to its offscreen driver (a window nobody sees) and to Wayland,
// whose library prints to stderr on the way and whose SDL 2 driver has window
// surfaces only through a GPU renderer; KMSDRM likewise.
bool InitVideo(std::string& error) {
  if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  error = SDL_GetError();
  SDL_Quit();
  return false;
}

}  // namespace

std::unique_ptr<Display> OpenWindowDisplay(const std::string& title, std::string& error) {
  // Ctrl+C and kill end the run as they do a headless one; SDL would turn
  // them into a quit event that a program ignoring keys never sees.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!InitVideo(error)) return nullptr;
  int w, h;
  DefaultSize(w, h);
  // Otherwise SDL backs the window surface with an OpenGL renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                        SDL_WINDOW_RESIZABLE);
  // A window that cannot be drawn on is no window: better said now than shown blank.
  if (!window || !SDL_GetWindowSurface(window)) {
    error = SDL_GetError();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<WindowDisplay>(window, title);
}

}  // namespace platform
