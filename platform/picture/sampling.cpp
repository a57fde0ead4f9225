#include "platform/picture/sampling.hpp"

#include <algorithm>
#include <cstring>

#include "platform/picture/vector_loops.hpp"

namespace platform {

std::vector<int> NearestMap(int destination, int source) {
  std::vector<int> map(destination > 0 ? static_cast<std::size_t>(destination) : 0);
  for (int d = 0; d < destination; ++d) {
    map[d] = static_cast<int>(((2LL * d + 1) * source - 1) / (2LL * destination));
  }
  return map;
}

// Integers throughout, so that every host rounds alike.
std::vector<BlendTap> SharpBilinearMap(int destination, int source) {
  std::vector<BlendTap> map(destination > 0 && source > 0 ? static_cast<std::size_t>(destination) : 0);
  if (map.empty()) return map;
  const long long k = destination / source > 1 ? destination / source : 1;
  const long long scaled = k * source;  // prescaled pixels
  const long long den = 2LL * destination;
  for (int d = 0; d < destination; ++d) {
    // The centre of sample d, in prescaled pixels, is (d + 1/2) * scaled /
    // destination; less a half it is num / den, whose whole part is the
    // prescaled pixel left of it and the rest the share of the one right.
    const long long num = (2LL * d + 1) * scaled - destination;
    long long left = num >= 0 ? num / den : -((-num + den - 1) / den);
    const long long rest = num - left * den;
    const long long right = left + 1 < scaled ? left + 1 : scaled - 1;
    if (left < 0) left = 0;
    const int a = static_cast<int>(left / k), b = static_cast<int>(right / k);
    const int weight = a == b ? 0 : static_cast<int>((512 * rest + den) / (2 * den));
    map[d] = weight == 256 ? BlendTap{b, 0} : BlendTap{a, weight};
  }
  return map;
}

std::vector<BoxSpan> BoxMap(int destination, int source) {
  std::vector<BoxSpan> map(destination > 0 && source > 0 ? static_cast<std::size_t>(destination) : 0);
  for (int d = 0; d < static_cast<int>(map.size()); ++d) {
    // In 1/destination of a pixel: the sample spans [low, high), pixel x
    // spans [x * destination, (x + 1) * destination).
    const long long low = 1LL * d * source, high = low + source;
    BoxSpan& span = map[d];
    span.first = static_cast<int>(low / destination);
    const int last = static_cast<int>((high - 1) / destination);
    for (int x = span.first; x <= last; ++x) {
      const long long from = std::max(low, 1LL * x * destination);
      const long long to = std::min(high, (x + 1LL) * destination);
      span.weights.push_back(static_cast<int>(to - from));
    }
  }
  return map;
}

// Blend's arithmetic byte by byte over whole rows, which the compiler turns
// into vector code.
MODE13_VECTOR_LOOP void BlendRow(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int w, int pixels) {
  auto* o = reinterpret_cast<std::uint8_t*>(out);
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  const unsigned wb = static_cast<unsigned>(w), wa = 256 - wb;
  const int bytes = pixels * 4;
  for (int i = 0; i < bytes; ++i) o[i] = static_cast<std::uint8_t>((pa[i] * wa + pb[i] * wb + 128) >> 8);
}

bool ChangedRows(const std::uint8_t* pixels, const std::uint8_t* drawn, bool everyRow,
                 std::array<bool, kScreenHeight>& changed) {
  bool any = false;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth;
    changed[y] = everyRow || std::memcmp(pixels + at, drawn + at, kScreenWidth) != 0;
    any = any || changed[y];
  }
  return any;
}

namespace {

// Whether the 8 pixels from `at` are the same in both.
bool SameEight(const std::uint8_t* p, const std::uint8_t* d, int at) {
  std::uint64_t a, b;
  std::memcpy(&a, p + at, 8);
  std::memcpy(&b, d + at, 8);
  return a == b;
}

}  // namespace

// Each row is looked at only outside the span the rows before it found, 8
// pixels at a time and then one by one.
ColumnSpan ChangedColumns(const std::uint8_t* pixels, const std::uint8_t* drawn,
                          const std::array<bool, kScreenHeight>& changed) {
  ColumnSpan span{kScreenWidth, -1};
  for (int y = 0; y < kScreenHeight; ++y) {
    if (!changed[y]) continue;
    const std::uint8_t* p = pixels + static_cast<std::size_t>(y) * kScreenWidth;
    const std::uint8_t* d = drawn + static_cast<std::size_t>(y) * kScreenWidth;
    int x = 0;
    while (x + 8 <= span.first && SameEight(p, d, x)) x += 8;
    while (x < span.first && p[x] == d[x]) ++x;
    span.first = x;
    x = kScreenWidth - 1;
    while (x - 8 >= span.last && SameEight(p, d, x - 7)) x -= 8;
    while (x > span.last && p[x] == d[x]) --x;
    span.last = x;
  }
  if (span.last < span.first) return {};
  return span;
}

}  // namespace platform
