#include "platform/picture/crt_look.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// Light in 1/32767, weights in 1/16384; a row's sum of their products comes
// to 1/2^29, and is taken to the levels' table in 1/8191 of light.
constexpr double kLightOne = 32767, kWeightOne = 16384;
constexpr int kSumShift = 16;
constexpr int kSumOne = 8191;

// A row's pixels, and one more: the last again, for the mixes of the last
// pixel with the next.
constexpr int kMixPixels = kScreenWidth + 1;
constexpr std::size_t kMostMixes = 8;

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
  columns_ = CrtColumnWeights(w_);
  blended_.clear();
  weights_.clear();
  for (int x = 0; x < w_; ++x) {
    const int weight = columns_[x].weight;
    if (weight == 0) continue;
    blended_.push_back(x);
    if (std::find(weights_.begin(), weights_.end(), weight) == weights_.end()) weights_.push_back(weight);
  }
  fromMix_.clear();
  if (weights_.size() <= kMostMixes) {
    for (int x = 0; x < w_; ++x) {
      const BlendTap& c = columns_[x];
      const auto mix = c.weight == 0 ? 0 : std::find(weights_.begin(), weights_.end(), c.weight) - weights_.begin() + 1;
      fromMix_.push_back(static_cast<int>(mix) * kMixPixels + c.index);
    }
  } else {
    weights_.clear();
  }
  mixes_.assign((weights_.size() + 1) * kMixPixels, 0);
  light_.assign(static_cast<std::size_t>(kScreenHeight) * kScreenWidth * 6, 0);
  stale_ = true;
}

void CrtLook::SetColours(const std::array<std::uint32_t, 256>& colours) {
  top_ = colours[0] & 0xFF000000u;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double light = LevelToLight(((colours[i] >> (8 * c)) & 0xFFu) / 255.0);
      colourLight_[i][c] = static_cast<std::int16_t>(std::lround(light * kLightOne));
      colourSquare_[i][c] = static_cast<std::int16_t>(std::lround(light * light * kLightOne));
    }
  }
  stale_ = true;
}

// A source row's light and its square side by side, a channel at a time, so
// that a row's sum is a multiply-add of pairs.
void CrtLook::Light(int sourceRow, const std::uint8_t* pixels) {
  std::int16_t* out = light_.data() + static_cast<std::size_t>(sourceRow) * kScreenWidth * 6;
  const std::uint8_t* row = pixels + sourceRow * kScreenWidth;
  for (int x = 0; x < kScreenWidth; ++x, out += 6) {
    const auto& light = colourLight_[row[x]];
    const auto& square = colourSquare_[row[x]];
    for (int c = 0; c < 3; ++c) {
      out[2 * c] = light[c];
      out[2 * c + 1] = square[c];
    }
  }
}

// The light of each of a row's 960 values from its taps' pairs, rounded to
// 1/8191 and kept within 0 to 1: the index into LevelOfLight.
void CrtLook::SumRow(int y, std::int16_t* index) const {
  constexpr int kValues = kScreenWidth * 3;
#if defined(__SSE2__)
  // A pair's light times dark plus its square times growth is one multiply-add.
  static_assert(kValues % 8 == 0);
  for (int i = 0; i < kValues; i += 8) {
    __m128i low = _mm_set1_epi32(1 << (kSumShift - 1)), high = low;
    for (int t = first_[y]; t < first_[y + 1]; ++t) {
      const std::int16_t* pair = light_.data() + static_cast<std::size_t>(tapRows_[t]) * kValues * 2 + 2 * i;
      const __m128i weights = _mm_set1_epi32(static_cast<std::int32_t>(
          static_cast<std::uint16_t>(dark_[t]) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(growth_[t])) << 16));
      low = _mm_add_epi32(low, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair)), weights));
      high = _mm_add_epi32(high, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + 8)), weights));
    }
    __m128i v = _mm_packs_epi32(_mm_srai_epi32(low, kSumShift), _mm_srai_epi32(high, kSumShift));
    v = _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(kSumOne));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index + i), v);
  }
#else
  std::int32_t sum[kValues];
  std::fill_n(sum, kValues, 1 << (kSumShift - 1));  // rounds to nearest
  for (int t = first_[y]; t < first_[y + 1]; ++t) {
    const std::int16_t* pair = light_.data() + static_cast<std::size_t>(tapRows_[t]) * kValues * 2;
    const std::int32_t d = dark_[t], g = growth_[t];
    // Without lines the spot does not grow: half the work.
    if (g == 0) {
      for (int i = 0; i < kValues; ++i) sum[i] += pair[2 * i] * d;
    } else {
      for (int i = 0; i < kValues; ++i) sum[i] += pair[2 * i] * d + pair[2 * i + 1] * g;
    }
  }
  for (int i = 0; i < kValues; ++i) index[i] = static_cast<std::int16_t>(std::clamp(sum[i] >> kSumShift, 0, kSumOne));
#endif
}

void CrtLook::DrawRow(int y, std::uint32_t* out) {
  std::int16_t index[kScreenWidth * 3];
  SumRow(y, index);
  const auto& level = LevelOfLight();
  std::uint32_t* across = mixes_.data();
  for (int x = 0; x < kScreenWidth; ++x) {
    const std::int16_t* v = index + 3 * x;
    across[x] = top_ | level[v[0]] | std::uint32_t{level[v[1]]} << 8 | std::uint32_t{level[v[2]]} << 16;
  }
  across[kScreenWidth] = across[kScreenWidth - 1];
  if (!fromMix_.empty()) {
    for (std::size_t m = 0; m < weights_.size(); ++m) {
      BlendRow(across + (m + 1) * kMixPixels, across, across + 1, weights_[m], kScreenWidth);
    }
    for (int x = 0; x < w_; ++x) out[x] = across[fromMix_[x]];
    return;
  }
  for (int x = 0; x < w_; ++x) out[x] = across[columns_[x].index];
  for (int x : blended_) {
    const BlendTap& c = columns_[x];
    out[x] = Blend(across[c.index], across[c.index + 1], static_cast<std::uint32_t>(c.weight));
  }
}

CrtLook::Band CrtLook::Draw(const std::uint8_t* pixels, bool everyRow, std::uint32_t* target, std::ptrdiff_t pitch) {
  everyRow = everyRow || stale_;
  std::array<bool, kScreenHeight> changed{};
  const bool any = ChangedRows(pixels, drawn_.data(), everyRow, changed);
  for (int y = 0; y < kScreenHeight; ++y) {
    if (changed[y]) Light(y, pixels);
  }
  Band band;
  if (!any || w_ == 0) return band;
  std::memcpy(drawn_.data(), pixels, drawn_.size());
  stale_ = false;
  auto* base = reinterpret_cast<std::uint8_t*>(target);
  int last = -1;
  for (int y = 0; y < h_; ++y) {
    bool lit = false;
    for (int t = first_[y]; t < first_[y + 1] && !lit; ++t) lit = changed[tapRows_[t]];
    if (!lit) continue;
    DrawRow(y, reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * pitch));
    if (last < 0) band.first = y;
    last = y;
  }
  if (last >= 0) band.count = last - band.first + 1;
  return band;
}

}  // namespace platform
