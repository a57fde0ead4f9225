// Talks to the page's script (site/play.js) through a few calls each way:
// the page reads the picture from the module's memory at each of its own
// animation frames and hands keys to mode13_key.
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

// The page's settings from its address, taken into the environment before
// main() reads it: the i-th "NAME=VALUE", or null past the last.
EM_JS(char*, PageSetting, (int i), {
  const all = (globalThis.mode13 && globalThis.mode13.environment) || [];
  if (i >= all.length) return 0;
  const text = all[i];
  const size = lengthBytesUTF8(text) + 1;
  const copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});

[[maybe_unused]] const bool g_settingsTaken = [] {
  for (int i = 0;; ++i) {
    char* text = PageSetting(i);
    if (!text) break;
    const std::string setting(text);
    std::free(text);
    const std::size_t equals = setting.find('=');
    if (equals != std::string::npos) setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
  return true;
}();

EM_JS(int, PagePace, (), { return (globalThis.mode13 && globalThis.mode13.pace === "virtual") ? 0 : 1; });
EM_JS(void, PageStarted, (), { globalThis.mode13.started(); });
// The picture's bytes, red, green, blue and alpha a pixel, for the page to copy.
EM_JS(void, PagePicture, (const std::uint32_t* rgba, double refreshes), {
  globalThis.mode13.picture(HEAPU8.subarray(rgba, rgba + 256000), refreshes);
});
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
  bool WantsPictures() const override { return true; }

  void Refresh(const Picture& picture) override {
    ++refreshes_;
    if (picture.graphics && picture.pixels && picture.levels &&
        (!drawn_ || picture.pixelsVersion != drawnPixels_ || picture.levelsVersion != drawnLevels_)) {
      if (!drawn_ || picture.levelsVersion != drawnLevels_) {
        // The canvas's bytes are red, green, blue, opaque, in that order.
        colours_ = ColourTable<std::uint32_t>(*picture.levels, [](Rgb c) {
          return 0xFF000000u | std::uint32_t{c.blue} << 16 | std::uint32_t{c.green} << 8 | c.red;
        });
      }
      for (int i = 0; i < kPicturePixels; ++i) rgba_[i] = colours_[picture.pixels[i]];
      drawn_ = true;
      drawnPixels_ = picture.pixelsVersion;
      drawnLevels_ = picture.levelsVersion;
      PagePicture(rgba_.data(), static_cast<double>(refreshes_));
    } else {
      PageRefreshed(static_cast<double>(refreshes_));
    }
    // Without waits of its own a virtual run would hold the page until it
    // ends: it lets the page draw a few times a second.
    if (!realTime_ && emscripten_get_now() - lastYield_ > 100) {
      emscripten_sleep(0);
      lastYield_ = emscripten_get_now();
    }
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

  void ModeChanged(bool graphics) override { PageMode(graphics ? 1 : 0); }

  void Key(const PcKey& key, bool down) {
    if (events_.size() < 256) events_.push_back({key, down});
  }

 private:
  const bool realTime_;
  std::array<std::uint32_t, kPicturePixels> rgba_{};
  std::array<std::uint32_t, 256> colours_{};
  bool drawn_ = false;
  std::uint64_t drawnPixels_ = 0, drawnLevels_ = 0;
  std::uint64_t refreshes_ = 0;
  double lastYield_ = 0;  // when a virtual run last let the page draw, in ms
  std::deque<KeyEvent> events_;
};

}  // namespace

std::unique_ptr<Display> OpenWebDisplay(const std::string&, std::string&) {
  return std::make_unique<WebDisplay>(PagePace() != 0);
}

}  // namespace platform

// A key went down (or up) on the page; `key` is KeyboardEvent.key. Returns
// whether the program takes that key, so that the page leaves others alone.
extern "C" EMSCRIPTEN_KEEPALIVE int mode13_key(int down, const char* key) {
  const std::optional<platform::PcKey> pc = platform::KeyForWebKey(key);
  if (!pc) return 0;
  if (platform::g_display) platform::g_display->Key(*pc, down != 0);
  return 1;
}
