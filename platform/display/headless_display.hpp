// No window and no drawing: virtual time, for tests and recordings.
#pragma once

#include "platform/display/display.hpp"

namespace platform {

class HeadlessDisplay final : public Display {
 public:
  bool RealTime() const override { return false; }
  bool WantsPictures() const override { return false; }
  void Refresh(const Picture&) override {}
  void Poll(KeyBuffer&) override {}
};

inline std::unique_ptr<Display> OpenHeadlessDisplay(const std::string&, std::string&) {
  return std::make_unique<HeadlessDisplay>();
}

}  // namespace platform
