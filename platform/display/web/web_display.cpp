// Talks to the page's script (web/play.js) through a few calls each way: the
// page gives the canvas's size in device pixels to mode13_fit, at each of its
// animation frames has what changed drawn by mode13_draw, scaled as the
// window scales, and hands keys to mode13_key.
#include "platform/display/web/web_display.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/display/web/web_keys.hpp"
#include "platform/host/environment.hpp"
#include "platform/host/run_end.hpp"
#include "platform/picture/colour.hpp"
#include "platform/picture/crt_look.hpp"
#include "platform/picture/picture_scaler.hpp"

namespace platform {
namespace {

// The page's settings from its address: the i-th "NAME=VALUE", or null past
// the last. Its length in bytes goes to `length`: an address may hold a NUL.
EM_JS(char*, PageSetting, (int i, int* length), {
  const all = (globalThis.mode13 && globalThis.mode13.environment) || [];
  if (i >= all.length) return 0;
  const text = all[i];
  const size = lengthBytesUTF8(text) + 1;
  const copy = _malloc(size);
  stringToUTF8(text, copy, size);
  HEAP32[length >> 2] = size - 1;
  return copy;
});

EM_JS(int, PagePace, (), { return (globalThis.mode13 && globalThis.mode13.pace === "virtual") ? 0 : 1; });
EM_JS(void, PageStarted, (), { globalThis.mode13.started(); });
EM_JS(void, PageRefreshed, (double refreshes), { globalThis.mode13.refreshes = refreshes; });
EM_JS(void, PageMode, (int graphics), { globalThis.mode13.mode(graphics !== 0); });
EM_JS(void, PagePaused, (int paused), { globalThis.mode13.paused(paused !== 0); });

struct KeyEvent {
  PcKey key;
  bool down;
};

class WebDisplay;
WebDisplay* g_display = nullptr;

class WebDisplay final : public Display {
 public:
  explicit WebDisplay(bool realTime) : realTime_(realTime) {
    g_display = this;
    PageStarted();
  }
  ~WebDisplay() override { g_display = nullptr; }

  bool RealTime() const override { return realTime_; }
  // A virtual run is the headless pace, for tests: it shows nothing, and
  // latches only what a dump asks for.
  bool WantsPictures() const override { return realTime_; }

  // The page's Pause, and a script's: held until the page resumes. Headless
  // there is nobody to resume, and the machine holds a script's pause itself.
  bool Paused() override { return paused_; }
  bool Pause() override {
    if (realTime_) SetPaused(true);
    return realTime_;
  }
  void Resume() override { SetPaused(false); }
  void SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    PagePaused(paused ? 1 : 0);
  }

  // The page draws at its own animation frames, fewer than the monitor's
  // refreshes: a refresh only notes the picture, which is scaled when the
  // page asks for it.
  void Refresh(const Picture& picture) override {
    ++refreshes_;
    if (realTime_) {
      if (picture.graphics && picture.pixels && picture.levels) shown_ = picture;
      PageRefreshed(static_cast<double>(refreshes_));
    } else if (refreshes_ % 64 == 0) {
      PageRefreshed(static_cast<double>(refreshes_));
    }
  }

  // The canvas is w x h device pixels: its pixels from now on, all black
  // outside the picture's 4:3. Null when they cannot be had.
  std::uint32_t* Fit(int w, int h) {
    if (w < 1 || h < 1 || w > kMostSide || h > kMostSide) return nullptr;
    canvas_.assign(static_cast<std::size_t>(w) * h, kOpaqueBlack);
    width_ = w;
    scaler_.Fit(w, h);
    drawn_ = false;
    return canvas_.data();
  }

  // The page's CRT switch: the picture drawn anew in the CRT look or sharply.
  void SetCrt(bool crt) {
    if (crt == (scale_ == ScaleMode::kCrt)) return;
    scale_ = crt ? ScaleMode::kCrt : ScaleMode::kSharp;
    scaler_ = PictureScaler(scale_);
    if (width_ > 0) scaler_.Fit(width_, static_cast<int>(canvas_.size() / width_));
    drawn_ = false;
  }

  // The rows of the canvas the picture fills.
  int PictureRows() const { return scaler_.Area().h; }

  // Draws into the canvas's pixels what changed of the monitor's latest
  // picture since the last call: the band of rows drawn, or null if none.
  const ScalerRect* Draw() {
    if (!shown_.pixels || canvas_.empty()) return nullptr;
    const bool newPixels = !drawn_ || shown_.pixelsVersion != drawnPixels_;
    const bool newLevels = !drawn_ || shown_.levelsVersion != drawnLevels_;
    if (!newPixels && !newLevels) return nullptr;
    if (newLevels) {
      scaler_.SetColours(ColourTable<std::uint32_t>(*shown_.levels, CanvasColour));
      std::copy(shown_.levels->begin(), shown_.levels->end(), onCanvas_.levels.begin());
    }
    std::copy(shown_.pixels, shown_.pixels + kScreenPixels, onCanvas_.pixels.begin());
    drawn_ = true;
    drawnPixels_ = shown_.pixelsVersion;
    drawnLevels_ = shown_.levelsVersion;
    band_ = scaler_.Draw(shown_.pixels, false, canvas_.data(), static_cast<std::ptrdiff_t>(width_) * 4);
    return band_.h > 0 ? &band_ : nullptr;
  }

  // The picture the canvas shows, as the machine had it: for saving it.
  struct Shown {
    std::array<std::uint8_t, kScreenPixels> pixels{};
    DacLevels levels{};
  };
  static_assert(sizeof(Shown) == kScreenPixels + 768, "the page reads the two one after the other");
  const Shown& OnCanvas() const { return onCanvas_; }

  // The same in the canvas's bytes, 320 x 200 of them.
  const std::uint32_t* OnCanvasRgba() {
    const auto colours = ColourTable<std::uint32_t>(onCanvas_.levels, CanvasColour);
    for (int i = 0; i < kScreenPixels; ++i) rgba_[i] = colours[onCanvas_.pixels[i]];
    return rgba_.data();
  }

  void Poll(KeyBuffer& keys) override {
    while (!events_.empty()) {
      const KeyEvent e = events_.front();
      events_.pop_front();
      if (e.down) {
        keys.Type(e.key);
        keys.SetPort(e.key.scanCode);
      } else {
        keys.SetPort(e.key.scanCode | kReleaseBit);
      }
    }
  }

  void ModeChanged(bool graphics) override {
    PageRefreshed(static_cast<double>(refreshes_));
    PageMode(graphics ? 1 : 0);
  }

  void Key(const PcKey& key, bool down) {
    if (events_.size() < 256) events_.push_back({key, down});
  }

 private:
  static constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
  // The canvas's bytes are red, green, blue, alpha.
  static std::uint32_t CanvasColour(Rgb c) {
    return kOpaqueBlack | std::uint32_t{c.blue} << 16 | std::uint32_t{c.green} << 8 | c.red;
  }
  static constexpr int kMostSide = 8192;  // a larger canvas is refused

  const bool realTime_;
  Picture shown_;  // the monitor's latest: the machine's latched pixels and its DAC
  ScaleMode scale_ = ScaleMode::kSharp;
  PictureScaler scaler_{scale_};
  std::vector<std::uint32_t> canvas_;
  int width_ = 0;
  ScalerRect band_;
  Shown onCanvas_;
  std::array<std::uint32_t, kScreenPixels> rgba_{};
  bool drawn_ = false;
  bool paused_ = false;
  std::uint64_t drawnPixels_ = 0, drawnLevels_ = 0;
  std::uint64_t refreshes_ = 0;
  std::deque<KeyEvent> events_;
};

}  // namespace

void TakePageSettings() {
  for (int i = 0;; ++i) {
    int length = 0;
    char* text = PageSetting(i, &length);
    if (!text) break;
    const std::string setting(text, static_cast<std::size_t>(length));
    std::free(text);
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = setting.substr(0, equals), value = setting.substr(equals + 1);
    // The environment cannot hold a NUL: cut there, the value would quietly be another.
    if (value.find('\0') != std::string::npos) {
      EndRun(1, name + " is " + Quoted(value) + ": a setting cannot hold a NUL character");
    }
    setenv(name.c_str(), value.c_str(), 1);
  }
}

std::unique_ptr<Display> OpenWebDisplay(const std::string&, std::string&) {
  return std::make_unique<WebDisplay>(PagePace() != 0);
}

}  // namespace platform

// The canvas is w x h device pixels: where its pixels are, w * h of them in
// its own bytes, or null. A new size draws the whole picture next time.
extern "C" EMSCRIPTEN_KEEPALIVE std::uint32_t* mode13_fit(int w, int h) {
  return platform::g_display ? platform::g_display->Fit(w, h) : nullptr;
}

// The page's CRT switch: 1 for the CRT look, 0 for sharp.
extern "C" EMSCRIPTEN_KEEPALIVE void mode13_crt(int on) {
  if (platform::g_display) platform::g_display->SetCrt(on != 0);
}

// The rows the picture fills at the canvas's size, and the fewest at which
// the CRT look draws its lines: below them it only softens the picture.
extern "C" EMSCRIPTEN_KEEPALIVE int mode13_picture_rows() {
  return platform::g_display ? platform::g_display->PictureRows() : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE int mode13_lined_rows() { return platform::kFewestLinedRows; }

// The page's Pause: 1 holds the machine and its picture, 0 goes on.
extern "C" EMSCRIPTEN_KEEPALIVE void mode13_pause(int on) {
  if (platform::g_display) platform::g_display->SetPaused(on != 0);
}

// At each of the page's animation frames: the band of the canvas drawn
// (x, y, width, height), or null when nothing changed.
extern "C" EMSCRIPTEN_KEEPALIVE const platform::ScalerRect* mode13_draw() {
  return platform::g_display ? platform::g_display->Draw() : nullptr;
}

// The picture the canvas shows: 64000 palette indices, then the DAC's 768
// six-bit levels.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* mode13_shown() {
  return platform::g_display ? platform::g_display->OnCanvas().pixels.data() : nullptr;
}

// The same as 320 x 200 pixels in the canvas's bytes, to save it.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint32_t* mode13_shown_rgba() {
  return platform::g_display ? platform::g_display->OnCanvasRgba() : nullptr;
}

// Where the page writes a key's name (KeyboardEvent.key, UTF-8, ended by a
// zero) before it calls mode13_key: a plain call, which is safe while the
// program waits, where a call that converts strings on the way is not.
extern "C" EMSCRIPTEN_KEEPALIVE char* mode13_key_name() {
  static char name[64];
  return name;
}

// A key went down (or up) on the page. Returns whether the program takes
// that key, so that the page leaves others alone.
extern "C" EMSCRIPTEN_KEEPALIVE int mode13_key(int down) {
  char* name = mode13_key_name();
  name[63] = '\0';
  const std::optional<platform::PcKey> pc = platform::KeyForWebKey(name);
  if (!pc) return 0;
  if (platform::g_display) platform::g_display->Key(*pc, down != 0);
  return 1;
}
