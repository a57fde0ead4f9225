#include "platform/picture/crt_look.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/picture/vector_loops.hpp"

namespace platform {
namespace {

// A pixel's channel c is its byte c in memory.
static_assert(std::endian::native == std::endian::little);

// Light in 1/32767, weights in 1/16384; a row's sum of their products comes
// to 1/2^29, and is taken to the levels' table in 1/8191 of light.
constexpr double kLightOne = 32767, kWeightOne = 16384;
constexpr int kSumShift = 16;
constexpr int kSumOne = 8191;

// A row's pixels, and one more at each end, the edge pixels again, for the
// mixes of the edge pixels with those past them.
constexpr int kMixRow = kScreenWidth + 2;
// A source row's light: the 960 values' light, then their squares, each
// with room for one value more.
constexpr int kValues = kScreenWidth * 3;
constexpr int kLightPlane = kValues + 8;
constexpr int kLightRow = 2 * kLightPlane;

// The most phases interleaved by a loop of their own: a 3840-column
// picture's, a 4K screen's, where a loop over each column's own taps would
// be most of a frame.
constexpr int kMostPhases = 12;

// The share of a spot of this sigma that lies above -infinity to x.
double SpotBelow(double x, double sigma) {
  const double reach = kSpotReach * sigma;
  if (x <= -reach) return 0;
  if (x >= reach) return 1;
  const double whole = std::erf(kSpotReach / std::sqrt(2.0));
  return (std::erf(x / (sigma * std::sqrt(2.0))) + whole) / (2 * whole);
}

// The integral up to t of a step from 0 to 1 ramped over [-ramp/2, ramp/2].
double RampedStepIntegral(double t, double ramp) {
  if (t <= -ramp / 2) return 0;
  if (t >= ramp / 2) return t;
  return (t + ramp / 2) * (t + ramp / 2) / (2 * ramp);
}

const std::array<std::uint8_t, kSumOne + 1>& LevelOfLight() {
  static const auto table = [] {
    std::array<std::uint8_t, kSumOne + 1> t{};
    for (int i = 0; i <= kSumOne; ++i) {
      t[i] = static_cast<std::uint8_t>(std::lround(255 * LightToLevel(static_cast<double>(i) / kSumOne)));
    }
    return t;
  }();
  return table;
}

// Column k * j + i of the row is pixel j of phase i's mix, for each phase
// pointed to by `phases`: with k fixed, the compiler makes vector code of it.
template <int K>
[[gnu::always_inline]] inline void Interleave(std::uint32_t* __restrict out, const std::uint32_t* const* phases, int pixels) {
  for (int j = 0; j < pixels; ++j) {
    for (int i = 0; i < K; ++i) out[K * j + i] = phases[i][j];
  }
}

template <int... K>
[[gnu::always_inline]] inline void InterleaveOf(int k, std::uint32_t* out, const std::uint32_t* const* phases, int pixels,
                                                std::integer_sequence<int, K...>) {
  ((k == K + 1 ? Interleave<K + 1>(out, phases, pixels) : void()), ...);
}

MODE13_VECTOR_LOOP void InterleavePhases(int k, std::uint32_t* out, const std::uint32_t* const* phases, int pixels) {
  InterleaveOf(k, out, phases, pixels, std::make_integer_sequence<int, kMostPhases>{});
}

// Each column its mix of two neighbouring pixels of `row`, from[x] and the
// next, by weight[x] / 256 of the latter.
MODE13_VECTOR_LOOP void BlendColumns(std::uint32_t* __restrict out, const std::uint32_t* row, const int* from,
                                     const std::uint32_t* weight, int columns) {
  for (int x = 0; x < columns; ++x) out[x] = Blend(row[from[x]], row[from[x] + 1], weight[x]);
}

// A row's taps, two at a time, over its values `begin` to `end`: each
// value's light times dark plus its square times growth (without lines the
// spot does not grow, and the squares are left out), added to `sum`, or,
// for the last two, to `from` (the rounding's half, or the sums of the taps
// before) and kept within 0 to 1 in 1/8191 of light: the index into
// LevelOfLight.
struct TapLight {
  const std::int16_t* light;
  std::int32_t dark, growth;
};

MODE13_VECTOR_LOOP void AddTaps(std::int32_t* sum, TapLight a, TapLight b, int begin, int end) {
  const std::int16_t *la = a.light, *qa = a.light + kLightPlane, *lb = b.light, *qb = b.light + kLightPlane;
  if (a.growth == 0 && b.growth == 0) {
    for (int i = begin; i < end; ++i) sum[i] += la[i] * a.dark + lb[i] * b.dark;
  } else {
    for (int i = begin; i < end; ++i) sum[i] += la[i] * a.dark + qa[i] * a.growth + lb[i] * b.dark + qb[i] * b.growth;
  }
}

MODE13_VECTOR_LOOP void LastTaps(std::uint16_t* __restrict index, const std::int32_t* from, TapLight a, TapLight b, int begin,
                                 int end) {
  const std::int16_t *la = a.light, *qa = a.light + kLightPlane, *lb = b.light, *qb = b.light + kLightPlane;
  if (a.growth == 0 && b.growth == 0) {
    for (int i = begin; i < end; ++i) {
      const std::int32_t sum = from[i] + la[i] * a.dark + lb[i] * b.dark;
      index[i] = static_cast<std::uint16_t>(std::clamp(sum >> kSumShift, 0, kSumOne));
    }
  } else {
    for (int i = begin; i < end; ++i) {
      const std::int32_t sum = from[i] + la[i] * a.dark + qa[i] * a.growth + lb[i] * b.dark + qb[i] * b.growth;
      index[i] = static_cast<std::uint16_t>(std::clamp(sum >> kSumShift, 0, kSumOne));
    }
  }
}

// The mix of two neighbouring pixels a column of `columns` (as
// CrtColumnWeights gives it) makes, with the row's edge pixels going on past
// its ends: the pixel before pixel 0 is pixel 0, the one after the last the
// last. Each pixel's share in 1/256, zero shares left out, left to right.
std::vector<std::pair<int, int>> Shares(int first, int weight) {
  const int a = std::clamp(first, 0, kScreenWidth - 1), b = std::clamp(first + 1, 0, kScreenWidth - 1);
  if (a == b || weight == 0) return {{a, 256}};
  return {{a, 256 - weight}, {b, weight}};
}

// The phases of columns that are a whole multiple of 320, where every
// column k * j + i makes the mix of phase i at pixel j; empty if there are
// none such.
std::vector<CrtPhase> PhasesOf(const std::vector<BlendTap>& columns) {
  const int w = static_cast<int>(columns.size());
  if (w == 0 || w % kScreenWidth != 0 || w / kScreenWidth > kMostPhases) return {};
  const int k = w / kScreenWidth;
  std::vector<CrtPhase> phases(static_cast<std::size_t>(k));
  const int middle = kScreenWidth / 2;
  for (int i = 0; i < k; ++i) {
    const BlendTap& c = columns[static_cast<std::size_t>(k * middle + i)];
    phases[i] = CrtPhase{c.index - middle, c.weight};
    // The row has one pixel more at each end, no further.
    if (phases[i].offset < -1 || phases[i].offset > 0) return {};
  }
  for (int x = 0; x < w; ++x) {
    const int j = x / k;
    const CrtPhase& p = phases[x % k];
    if (Shares(j + p.offset, p.weight) != Shares(columns[x].index, columns[x].weight)) return {};
  }
  return phases;
}

}  // namespace

double LevelToLight(double level) {
  return level <= 0.04045 ? level / 12.92 : std::pow((level + 0.055) / 1.055, 2.4);
}

double LightToLevel(double light) {
  return light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

std::vector<std::vector<CrtRowTap>> CrtRowWeights(int rows) {
  std::vector<std::vector<CrtRowTap>> weights(rows > 0 ? static_cast<std::size_t>(rows) : 0);
  const bool lined = rows >= kFewestLinedRows;
  const double dark = lined ? kDarkSpot : kSoftSpot, bright = lined ? kBrightSpot : kSoftSpot;
  const double reach = kSpotReach * std::max(dark, bright);
  for (int y = 0; y < rows; ++y) {
    // In line pitches, line k centred at k + 1/2.
    const double top = static_cast<double>(kCrtLines) * y / rows, bottom = static_cast<double>(kCrtLines) * (y + 1) / rows;
    const int firstLine = std::max(0, static_cast<int>(std::floor(top - reach - 0.5)));
    const int lastLine = std::min(kCrtLines - 1, static_cast<int>(std::ceil(bottom + reach)));
    for (int k = firstLine; k <= lastLine; ++k) {
      const double centre = k + 0.5;
      const auto mean = [&](double sigma) {
        return (SpotBelow(bottom - centre, sigma) - SpotBelow(top - centre, sigma)) / (bottom - top);
      };
      const double d = mean(dark), b = mean(bright);
      if (d == 0 && b == 0) continue;
      std::vector<CrtRowTap>& taps = weights[y];
      if (taps.empty() || taps.back().row != k / 2) taps.push_back(CrtRowTap{k / 2, 0, 0});
      taps.back().dark += d;
      taps.back().growth += b - d;
    }
  }
  return weights;
}

std::vector<BlendTap> CrtColumnWeights(int columns) {
  if (columns < kScreenWidth) return SharpBilinearMap(columns, kScreenWidth);
  std::vector<BlendTap> taps(static_cast<std::size_t>(columns));
  const double width = static_cast<double>(kScreenWidth) / columns;  // of a column, in pixels
  const double ramp = std::min(kEdgeRamp, 1 - width);
  for (int x = 0; x < columns; ++x) {
    const double left = width * x, right = width * (x + 1);
    // Pixel j's share at u is the step up at j less the step up at j + 1;
    // its mean over the column is that of their integrals.
    const auto share = [&](int j) {
      const auto step = [&](double at) {
        return RampedStepIntegral(right - at, ramp) - RampedStepIntegral(left - at, ramp);
      };
      // Past the picture's edges the edge pixels go on.
      const double up = j == 0 ? right - left : step(j);
      const double down = j == kScreenWidth - 1 ? 0 : step(j + 1);
      return (up - down) / (right - left);
    };
    // The pixel at the column's centre, and the neighbour on the nearer side.
    const int centre = std::min(kScreenWidth - 1, static_cast<int>((left + right) / 2));
    const int first = (left + right) / 2 - centre < 0.5 ? std::max(0, centre - 1) : centre;
    const int second = std::min(kScreenWidth - 1, first + 1);
    const int weight = second == first ? 0 : static_cast<int>(std::lround(256 * share(second)));
    taps[x] = weight >= 256 ? BlendTap{second, 0} : BlendTap{first, std::max(weight, 0)};
  }
  return taps;
}

void CrtLook::Fit(int w, int h) {
  w_ = std::max(w, 0);
  h_ = std::max(h, 0);
  const auto rows = CrtRowWeights(h_);
  first_.assign(1, 0);
  tapRows_.clear();
  dark_.clear();
  growth_.clear();
  for (const auto& taps : rows) {
    for (const CrtRowTap& t : taps) {
      tapRows_.push_back(t.row);
      dark_.push_back(static_cast<std::int16_t>(std::lround(t.dark * kWeightOne)));
      growth_.push_back(static_cast<std::int16_t>(std::lround(t.growth * kWeightOne)));
    }
    first_.push_back(static_cast<int>(tapRows_.size()));
  }
  const std::vector<BlendTap> columns = CrtColumnWeights(w_);
  phases_ = PhasesOf(columns);
  weights_.clear();
  for (const CrtPhase& p : phases_) {
    if (p.weight != 0 && std::find(weights_.begin(), weights_.end(), p.weight) == weights_.end()) weights_.push_back(p.weight);
  }
  // Mix m + 1's pixel t (-1 to 319) is at (m + 1) * kMixRow + 1 + t; mix 0
  // is the row itself.
  phaseFrom_.clear();
  for (const CrtPhase& p : phases_) {
    const auto mix = p.weight == 0 ? 0 : std::find(weights_.begin(), weights_.end(), p.weight) - weights_.begin() + 1;
    phaseFrom_.push_back(static_cast<int>(mix) * kMixRow + 1 + p.offset);
  }
  columnFrom_.clear();
  columnWeight_.clear();
  firstColumn_.assign(kScreenWidth + 1, w_);
  for (int x = w_ - 1; x >= 0 && phases_.empty(); --x) firstColumn_[columns[x].index] = x;
  for (int j = kScreenWidth - 1; j >= 0; --j) firstColumn_[j] = std::min(firstColumn_[j], firstColumn_[j + 1]);
  for (int x = 0; x < w_ && phases_.empty(); ++x) {
    columnFrom_.push_back(1 + columns[x].index);
    columnWeight_.push_back(static_cast<std::uint32_t>(columns[x].weight));
  }
  mixes_.assign((weights_.size() + 1) * kMixRow, top_);
  // Enough slots for the source rows of any one output row, a power of two.
  int span = 1;
  for (int y = 0; y < h_; ++y) {
    if (first_[y + 1] > first_[y]) span = std::max(span, tapRows_[first_[y + 1] - 1] - tapRows_[first_[y]] + 1);
  }

  slots_ = 8;
  while (slots_ < span) slots_ *= 2;
  light_.assign(static_cast<std::size_t>(slots_) * kLightRow, 0);
  sums_.assign(kValues, 0);
  stale_ = true;
}

void CrtLook::SetColours(const std::array<std::uint32_t, 256>& colours) {
  // Each 8-bit level's light and its square, worked out once.
  struct Lights {
    std::array<std::int16_t, 256> light, square;
  };
  static const Lights of = [] {
    Lights t{};
    for (int level = 0; level < 256; ++level) {
      const double light = LevelToLight(level / 255.0);
      t.light[level] = static_cast<std::int16_t>(std::lround(light * kLightOne));
      t.square[level] = static_cast<std::int16_t>(std::lround(light * light * kLightOne));
    }
    return t;
  }();
  top_ = colours[0] & 0xFF000000u;
  for (std::uint32_t& p : mixes_) p = (p & 0xFFFFFFu) | top_;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t level = (colours[i] >> (8 * c)) & 0xFFu;
      colourLight_[i][c] = of.light[level];
      colourSquare_[i][c] = of.square[level];
    }
  }
  stale_ = true;
}

// A source row's light, kept in a slot of its own for the output rows near
// it. Each pixel's four values (three channels and a pad) are copied whole,
// the pad overwritten by the next pixel's.
const std::int16_t* CrtLook::LightOf(int sourceRow, const std::uint8_t* pixels) {
  const int slot = sourceRow & (slots_ - 1);
  std::int16_t* light = light_.data() + static_cast<std::size_t>(slot) * kLightRow;
  if (slotRows_[slot] == sourceRow) return light;
  slotRows_[slot] = sourceRow;
  std::int16_t* square = light + kLightPlane;
  const std::uint8_t* row = pixels + sourceRow * kScreenWidth;
  for (int x = 0; x < kScreenWidth; ++x) {
    std::memcpy(light + 3 * x, colourLight_[row[x]].data(), sizeof colourLight_[0]);
    std::memcpy(square + 3 * x, colourSquare_[row[x]].data(), sizeof colourSquare_[0]);
  }
  return light;
}

// The light of a row's values `begin` to `end` (of 960) from its taps,
// rounded to 1/8191 and kept within 0 to 1: the index into LevelOfLight.
void CrtLook::SumRow(int y, const std::uint8_t* pixels, int begin, int end, std::uint16_t* index) {
  static const auto half = [] {
    std::array<std::int32_t, kValues> h;
    h.fill(1 << (kSumShift - 1));  // rounds to nearest
    return h;
  }();
  const int first = first_[y], taps = first_[y + 1] - first;
  if (taps == 0) {
    std::fill(index + begin, index + end, 0);
    return;
  }
  const auto tap = [&](int t) {
    // An odd tap out pairs with its neighbour at no weight.
    if (t >= taps) return TapLight{LightOf(tapRows_[first], pixels), 0, 0};
    return TapLight{LightOf(tapRows_[first + t], pixels), dark_[first + t], growth_[first + t]};
  };
  if (taps <= 2) {
    LastTaps(index, half.data(), tap(0), tap(1), begin, end);
    return;
  }
  std::copy(half.begin() + begin, half.begin() + end, sums_.begin() + begin);
  int t = 0;
  for (; t + 2 < taps; t += 2) AddTaps(sums_.data(), tap(t), tap(t + 1), begin, end);
  LastTaps(index, sums_.data(), tap(t), tap(t + 1), begin, end);
}

// Output row y where source columns `changed` changed: the row's levels
// from two pixels before them to two after, which is all that the mixes of
// the columns they reach into take.
CrtLook::OutputColumns CrtLook::OutputColumnsOf(ColumnSpan changed) const {
  const int from = std::max(0, changed.first - 1), to = std::min(kScreenWidth - 1, changed.last + 1);
  if (!phases_.empty()) {
    const int k = static_cast<int>(phases_.size());
    return {k * from, k * (to + 1)};
  }
  return {firstColumn_[from], firstColumn_[changed.last + 1]};
}

void CrtLook::DrawRow(int y, const std::uint8_t* pixels, ColumnSpan changed, std::uint32_t* out) {
  const int first = std::max(0, changed.first - 2), last = std::min(kScreenWidth - 1, changed.last + 2);
  std::uint16_t index[kValues];
  SumRow(y, pixels, 3 * first, 3 * last + 3, index);
  // Each pixel's three levels into its low three bytes; the top byte is
  // the colours' own, set with them.
  const auto& level = LevelOfLight();
  std::uint32_t* across = mixes_.data() + 1;
  auto* bytes = reinterpret_cast<std::uint8_t*>(across);
  for (int x = first; x <= last; ++x) {
    const std::uint16_t* v = index + 3 * x;
    bytes[4 * x] = level[v[0]];
    bytes[4 * x + 1] = level[v[1]];
    bytes[4 * x + 2] = level[v[2]];
  }
  // Past the row's ends its edge pixels go on.
  if (first == 0) across[-1] = across[0];
  if (last == kScreenWidth - 1) across[kScreenWidth] = across[kScreenWidth - 1];
  // Mixes of pixels t and t + 1, where both are there.
  const int mixFirst = first == 0 ? -1 : first, mixLast = last == kScreenWidth - 1 ? last : last - 1;
  for (std::size_t m = 0; m < weights_.size(); ++m) {
    BlendRow(mixes_.data() + (m + 1) * kMixRow + 1 + mixFirst, across + mixFirst, across + mixFirst + 1, weights_[m],
             mixLast - mixFirst + 1);
  }
  const OutputColumns drawn = OutputColumnsOf(changed);
  if (!phases_.empty()) {
    const int k = static_cast<int>(phases_.size()), from = drawn.first / k;
    const std::uint32_t* phase[kMostPhases];
    for (std::size_t i = 0; i < phases_.size(); ++i) phase[i] = mixes_.data() + phaseFrom_[i] + from;
    InterleavePhases(k, out + drawn.first, phase, (drawn.end - drawn.first) / k);
  } else {
    BlendColumns(out + drawn.first, mixes_.data(), columnFrom_.data() + drawn.first, columnWeight_.data() + drawn.first,
                 drawn.end - drawn.first);
  }
}

CrtLook::Band CrtLook::Draw(const std::uint8_t* pixels, bool everyRow, std::uint32_t* target, std::ptrdiff_t pitch) {
  everyRow = everyRow || stale_;
  std::array<bool, kScreenHeight> changed{};
  const bool any = ChangedRows(pixels, drawn_.data(), everyRow, changed);
  Band band;
  if (!any || w_ == 0) return band;
  // The columns that changed in any row: a moving object often spans few.
  const ColumnSpan columns = everyRow ? ColumnSpan{0, kScreenWidth - 1} : ChangedColumns(pixels, drawn_.data(), changed);
  std::memcpy(drawn_.data(), pixels, drawn_.size());
  stale_ = false;
  slotRows_.assign(static_cast<std::size_t>(slots_), -1);
  auto* base = reinterpret_cast<std::uint8_t*>(target);
  int last = -1;
  for (int y = 0; y < h_; ++y) {
    bool lit = false;
    for (int t = first_[y]; t < first_[y + 1] && !lit; ++t) lit = changed[tapRows_[t]];
    if (!lit) continue;
    DrawRow(y, pixels, columns, reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * pitch));
    if (last < 0) band.first = y;
    last = y;
  }
  if (last < 0) return band;
  band.count = last - band.first + 1;
  const OutputColumns drawn = OutputColumnsOf(columns);
  band.left = drawn.first;
  band.columns = drawn.end - drawn.first;
  return band;
}

}  // namespace platform
