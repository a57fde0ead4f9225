// Talks to the page's script (web/play.js) through a few calls each way:
// at each of its animation frames the page takes the picture from
// mode13_picture, and it hands keys to mode13_key.
#include "platform/display/web/web_display.hpp"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/display/web/web_keys.hpp"
#include "platform/picture/colour.hpp"

namespace platform {
namespace {

// The page's settings from its address: the i-th "NAME=VALUE", or null past
// the last.
EM_JS(char*, PageSetting, (int i), {
  const all = (globalThis.mode13 && globalThis.mode13.environment) || [];
  if (i >= all.length) return 0;
  const text = all[i];
  const size = lengthBytesUTF8(text) + 1;
  const copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});

EM_JS(int, PagePace, (), { return (globalThis.mode13 && globalThis.mode13.pace === "virtual") ? 0 : 1; });
EM_JS(void, PageStarted, (), { globalThis.mode13.started(); });
EM_JS(void, PageRefreshed, (double refreshes), { globalThis.mode13.refreshes = refreshes; });
EM_JS(void, PageMode, (int graphics), { globalThis.mode13.mode(graphics !== 0); });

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

  // The page draws at its own animation frames, fewer than the monitor's
  // refreshes: a refresh only notes the picture, which is converted when the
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

  // The latest picture in the canvas's bytes (red, green, blue, opaque), or
  // null when it has not changed since the page last asked.
  const std::uint32_t* Draw() {
    if (!shown_.pixels || (drawn_ && shown_.pixelsVersion == drawnPixels_ && shown_.levelsVersion == drawnLevels_)) {
      return nullptr;
    }
    if (!drawn_ || shown_.levelsVersion != drawnLevels_) {
      colours_ = ColourTable<std::uint32_t>(*shown_.levels, [](Rgb c) {
        return 0xFF000000u | std::uint32_t{c.blue} << 16 | std::uint32_t{c.green} << 8 | c.red;
      });
    }
    for (int i = 0; i < kScreenPixels; ++i) rgba_[i] = colours_[shown_.pixels[i]];
    drawn_ = true;
    drawnPixels_ = shown_.pixelsVersion;
    drawnLevels_ = shown_.levelsVersion;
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
  const bool realTime_;
  Picture shown_;  // the monitor's latest: the machine's latched pixels and its DAC
  std::array<std::uint32_t, kScreenPixels> rgba_{};
  std::array<std::uint32_t, 256> colours_{};
  bool drawn_ = false;
  std::uint64_t drawnPixels_ = 0, drawnLevels_ = 0;
  std::uint64_t refreshes_ = 0;
  std::deque<KeyEvent> events_;
};

}  // namespace

void TakePageSettings() {
  for (int i = 0;; ++i) {
    char* text = PageSetting(i);
    if (!text) break;
    const std::string setting(text);
    std::free(text);
    const std::size_t equals = setting.find('=');
    if (equals != std::string::npos) setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
}

std::unique_ptr<Display> OpenWebDisplay(const std::string&, std::string&) {
  return std::make_unique<WebDisplay>(PagePace() != 0);
}

}  // namespace platform

// At each of the page's animation frames: the picture to draw, or null.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint32_t* mode13_picture() {
  return platform::g_display ? platform::g_display->Draw() : nullptr;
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
