// The timing of the VGA in mode 0x13: a 25.175 MHz dot clock, 800 dots a line,
// 449 lines a frame (70.086 frames a second), the vertical retrace pulse on
// lines 412 and 413. Emulated time is counted in dots from the machine's start.
#pragma once

#include <cstdint>

namespace platform {

using Dots = std::int64_t;

inline constexpr Dots kDotsPerSecond = 25'175'000;
inline constexpr Dots kDotsPerLine = 800;
inline constexpr Dots kLinesPerFrame = 449;
inline constexpr Dots kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
inline constexpr Dots kRetraceStart = 412 * kDotsPerLine;  // within a frame
inline constexpr Dots kRetraceEnd = 414 * kDotsPerLine;

inline constexpr Dots FloorDiv(Dots a, Dots b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

inline constexpr bool InRetrace(Dots t) {
  const Dots inFrame = t - FloorDiv(t, kDotsPerFrame) * kDotsPerFrame;
  return inFrame >= kRetraceStart && inFrame < kRetraceEnd;
}

// The first moment after t at which the retrace bit changes.
inline constexpr Dots NextRetraceEdgeAfter(Dots t) {
  const Dots frameStart = FloorDiv(t, kDotsPerFrame) * kDotsPerFrame;
  const Dots inFrame = t - frameStart;
  if (inFrame < kRetraceStart) return frameStart + kRetraceStart;
  if (inFrame < kRetraceEnd) return frameStart + kRetraceEnd;
  return frameStart + kDotsPerFrame + kRetraceStart;
}

// The monitor shows a new picture at the end of each retrace: refresh k.
inline constexpr Dots RefreshTime(std::int64_t k) { return k * kDotsPerFrame + kRetraceEnd; }

// The number of the last refresh at or before t (-1 before the first).
inline constexpr std::int64_t LastRefreshAt(Dots t) { return FloorDiv(t - kRetraceEnd, kDotsPerFrame); }

inline constexpr Dots MillisecondsToDots(std::int64_t ms) { return ms * (kDotsPerSecond / 1000); }

}  // namespace platform
