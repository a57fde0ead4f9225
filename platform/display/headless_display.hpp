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

}  // namespace platform
