// In the browser a dumped picture is kept for the page, as the palette
// indices and the DAC's 6-bit levels, under the name the script gave.
#include <emscripten.h>

#include "platform/capture/png_file.hpp"
#include "platform/hardware/screen.hpp"

namespace platform {
namespace {

EM_JS(void, KeepForPage, (const char* name, const std::uint8_t* pixels, int count, const std::uint8_t* levels), {
  const page = (globalThis.mode13 = globalThis.mode13 || {});
  page.dumps = page.dumps || {};
  page.dumps[UTF8ToString(name)] = {
    pixels: HEAPU8.slice(pixels, pixels + count),
    levels: HEAPU8.slice(levels, levels + 768),
  };
});

}  // namespace

bool WriteIndexedPng(const std::string& path, const std::uint8_t* pixels, const DacLevels& levels, std::string&) {
  KeepForPage(path.c_str(), pixels, kScreenPixels, levels.data());
  return true;
}

}  // namespace platform
