// The window draws straight into SDL's window surface with a scaler of its
// own and no SDL_Renderer: without a GPU (Xvfb, X over SSH, software GL) a
// renderer costs a whole core, the surface a few per cent.
#include "platform/display/window/window_display.hpp"

#include <SDL.h>

#include <bitset>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/capture/screenshot.hpp"
#include "platform/display/window/window_keys.hpp"
#include "platform/display/window/x_watch.hpp"
#include "platform/hardware/pc_keys.hpp"
#include "platform/host/environment.hpp"
#include "platform/picture/colour.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace platform {
namespace {

constexpr Uint64 kNoteMs = 2000;  // how long the title tells of a saved picture
// A window pixel a column, at 4:3.
constexpr int kMinimumWidth = kScreenWidth, kMinimumHeight = kScreenWidth * 3 / 4;
// The most pixels a window surface may have: 256 MB, an 8K screen and more.
// SDL's X11 surface of a window of 34464x34464, the most X allows, overflows
// its size and crashes; one of 20000x20000 takes 1.6 GB.
// Hidden, the window reads its events at every 7th refresh, 10 times a
// second: SDL's reading of X's events costs as much as the program's frames.
constexpr int kHiddenPollEvery = 7;
constexpr long kMostSurfacePixels = 8192L * 8192L;

SDL_Rect ToSdl(const ScalerRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

// 8 bits a channel, each channel a whole byte, in 4 bytes.
bool BytesOfEight(const SDL_PixelFormat* format) {
  const auto byte = [](Uint32 mask) {
    return mask == 0 || mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
  };
  return format->BytesPerPixel == 4 && byte(format->Rmask) && byte(format->Gmask) && byte(format->Bmask) &&
         byte(format->Amask);
}

class WindowDisplay final : public Display {
 public:
  WindowDisplay(SDL_Window* window, std::string title, ScaleMode scale)
      : window_(window), title_(std::move(title)), setOne_(SetOneCodes()), scale_(scale), scaler_(scale) {
    SDL_StartTextInput();
  }

  ~WindowDisplay() override { Close(); }

  void Close() override {
    paused_ = false;
    if (!window_) return;
    if (shadow_) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
    // SDL's teardown would wait on a dead connection, or for a gone window to
    // unmap; the process's exit leaves the rest to the X server.
    if (XWindowGone()) {
      window_ = nullptr;
      StopWatchingXConnection();
      return;
    }
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    StopWatchingXConnection();
  }

  bool RealTime() const override { return true; }
  bool WantsPictures() const override { return true; }
  bool Paused() override { return paused_; }
  // A closed window holds no pause: the run goes on to take the close.
  bool Pause() override {
    if (window_ && !closed_ && !paused_) SetPaused(true);
    return true;
  }
  void Resume() override {
    if (paused_) SetPaused(false);
  }

  void Refresh(const Picture& picture) override {
    if (!window_ || XWindowGone()) return;
    // Minimised or unmapped, nothing is kept, scaled or sent (no key comes
    // meanwhile); shown again, the window's expose has it drawn whole.
    if (Hidden()) return;
    screenshot_.Keep(picture);
    // Too large a window gets no picture until it is smaller again.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (static_cast<long>(w) * h > kMostSurfacePixels) {
      surfaceStale_ = true;
      return;
    }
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
    const SDL_Rect area = ToSdl(scaler_.Area());
    SDL_Rect band{area.x, area.y, area.w, 0};  // the rows drawn anew
    if (redraw) {
      if (graphics) {
        bool everyRow = !drawn_ || !drawnGraphics_;
        if (target->format->format != coloursFormat_ || picture.levelsVersion != coloursVersion_) {
          BuildColours(*picture.levels, picture.levelsVersion, target->format);
          everyRow = true;
        }
        band = DrawPicture(target, picture.pixels, everyRow);
      } else {
        SDL_FillRect(target, &area, SDL_MapRGB(target->format, 0, 0, 0));
        band = area;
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
    if (!window_) return;
    if (Hidden() && ++hiddenRefreshes_ % kHiddenPollEvery != 0) return;
    // Closing the last window sends both a window event and SDL_QUIT: one Esc.
    bool closing = false;
    SDL_Event event;
    while (!XWindowGone() && SDL_PollEvent(&event)) {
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
          if (paused_ || swallowText_) break;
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
    // A window destroyed under us is closed, once; nothing more comes from it.
    if (XWindowGone() && !closed_) closing = true;
    if (!XWindowGone() && noteEnd_ != 0 && SDL_GetTicks64() >= noteEnd_) {
      noteEnd_ = 0;
      note_.clear();
      ShowTitle();
    }
    if (closing) {
      // As Esc pressed and never released: whether the program reads
      // characters or watches port 0x60, it sees the way out it knows. A
      // paused run resumes to take it.
      paused_ = false;
      closed_ = true;
      keys.Put(27);
      keys.SetPort(kEscScanCode);
    }
  }

 private:
  // SDL's flags follow the events read: so hidden, it is seen shown again at
  // most a tenth of a second late.
  bool Hidden() const { return SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED); }

  // Takes a new or resized surface: new scaling maps, black borders.
  bool Adopt(SDL_Surface* surface) {
    surface_ = surface;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    surfaceFormat_ = surface->format->format;
    surfaceStale_ = true;
    if (shadow_) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
    // The scaler blends 32-bit pixels byte by byte, and the CRT look wants
    // the light in the low three; another screen gets them by a blit.
    const SDL_PixelFormat* format = surface->format;
    const bool lightLow = (format->Rmask | format->Gmask | format->Bmask) == 0x00FFFFFFu;
    if (!BytesOfEight(format) || (scale_ == ScaleMode::kCrt && !lightLow)) {
      shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (!shadow_) return false;
    }
    SDL_Surface* target = shadow_ ? shadow_ : surface;
    scaler_.Fit(surface->w, surface->h);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    drawn_ = false;
    surfaceStale_ = false;
    return true;
  }

  void BuildColours(const DacLevels& levels, std::uint64_t version, const SDL_PixelFormat* format) {
    scaler_.SetColours(
        ColourTable<std::uint32_t>(levels, [format](Rgb c) { return SDL_MapRGB(format, c.red, c.green, c.blue); }));
    coloursFormat_ = format->format;
    coloursVersion_ = version;
  }

  // The scaler writes straight into the surface's pixels, which a surface
  // that must be locked has only while it is.
  SDL_Rect DrawPicture(SDL_Surface* target, const std::uint8_t* pixels, bool everyRow) {
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
      const SDL_Rect area = ToSdl(scaler_.Area());
      return SDL_Rect{area.x, area.y, area.w, 0};
    }
    const ScalerRect band = scaler_.Draw(pixels, everyRow, static_cast<std::uint32_t*>(target->pixels), target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return ToSdl(band);
  }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    surfaceStale_ = true;
  }

  void KeyDown(const SDL_KeyboardEvent& key, KeyBuffer& keys) {
    swallowText_ = false;
    const SDL_Scancode scancode = key.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    // SDL delivers a key's text just after it: a key kept from the program,
    // or a repeat of one, keeps its text too.
    swallowText_ = true;
    const SDL_Keycode sym = key.keysym.sym;
    // The fullscreen keys, F12 and Pause are the window's: the program sees
    // neither their press, nor their repeats, nor their release.
    if (swallowed_[scancode] && key.repeat) return;
    const WindowKey own = WindowKeyOf(sym, key.keysym.mod);
    if (own == WindowKey::kFullscreen || own == WindowKey::kSavePicture) {
      swallowed_[scancode] = true;
      if (key.repeat) return;
      if (own == WindowKey::kFullscreen) ToggleFullscreen();
      else SavePicture();
      return;
    }
    // The key that resumes goes no further, and nor do the modifiers pressed
    // meanwhile. The repeats of a key held from before keep its release due.
    if (paused_) {
      if (key.repeat) return;
      swallowed_[scancode] = true;
      if (!IsModifierKey(scancode)) SetPaused(false);
      return;
    }
    if (own == WindowKey::kPause) {
      swallowed_[scancode] = true;
      if (!key.repeat) SetPaused(true);
      return;
    }
    swallowText_ = false;
    if (!closed_ && setOne_[scancode]) keys.SetPort(setOne_[scancode]);
    // A held key repeats its characters, as the BIOS does with typematic codes.
    if (const char* name = BiosKeyName(sym)) {
      keys.Type(*KeyNamed(name));
      return;
    }
    // Control characters type no text.
    if (const std::uint8_t control = ControlCharacter(sym, key.keysym.mod)) keys.Put(control);
  }

  void KeyUp(const SDL_KeyboardEvent& key, KeyBuffer& keys) {
    swallowText_ = false;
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
    note_ = screenshot_.Save(title_);
    noteEnd_ = SDL_GetTicks64() + kNoteMs;
    ShowTitle();
  }

  void SetPaused(bool paused) {
    paused_ = paused;
    ShowTitle();
  }

  void ShowTitle() {
    std::string title = title_;
    if (paused_) title += " - paused";
    if (!note_.empty()) title += " - " + note_;
    SDL_SetWindowTitle(window_, title.c_str());
  }

  SDL_Window* window_;
  const std::string title_;  // the program's name
  const SetOneTable setOne_;

  // The surface last drawn on, only to notice a new one: SDL owns it.
  const SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  Uint32 surfaceFormat_ = 0;
  bool surfaceStale_ = true;
  bool exposed_ = false;
  unsigned hiddenRefreshes_ = 0;
  SDL_Surface* shadow_ = nullptr;  // ours: 32-bit pixels for a shallower screen
  const ScaleMode scale_;
  PictureScaler scaler_;           // knows where the picture goes, letterboxed
  Uint32 coloursFormat_ = SDL_PIXELFORMAT_UNKNOWN;  // what the scaler's colours are pixels of
  std::uint64_t coloursVersion_ = 0;

  bool drawn_ = false;
  bool drawnGraphics_ = false;
  std::uint64_t drawnPixels_ = 0;
  std::uint64_t drawnLevels_ = 0;

  std::bitset<SDL_NUM_SCANCODES> swallowed_;
  bool closed_ = false;
  bool paused_ = false;
  bool swallowText_ = false;  // until the next key event, after a key kept from the program

  Screenshot screenshot_;  // what F12 saves
  std::string note_;    // how the last save went, while the title tells
  Uint64 noteEnd_ = 0;  // when the title stops telling; 0 while it does not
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

std::unique_ptr<Display> OpenSdlWindow(const std::string& title, ScaleMode scale, EndRunFunction endRun,
                                       std::string& error) {
  // Ctrl+C and kill end the run as they do a headless one; SDL would turn
  // them into a quit event that a program ignoring keys never sees.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  WatchXConnection(endRun);
  if (!InitVideo(error)) {
    StopWatchingXConnection();
    return nullptr;
  }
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
    StopWatchingXConnection();
    return nullptr;
  }
  // Not to nothing: a drag of the frame would otherwise take the picture
  // down to a few pixels.
  SDL_SetWindowMinimumSize(window, kMinimumWidth, kMinimumHeight);
  WatchXWindow(window);
  return std::make_unique<WindowDisplay>(window, title, scale);
}

}  // namespace platform
