#include "platform/picture/picture_scaler.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

ScalerRect PictureArea(int w, int h) {
  int pw, ph;
  if (w * 3 <= h * 4) {
    pw = w;
    ph = (w * 3 + 2) / 4;
  } else {
    ph = h;
    pw = (h * 4 + 1) / 3;
  }
  return ScalerRect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

WholeFactors IntegerFactors(int w, int h) {
  const int mostX = w / kScreenWidth, mostY = h / kScreenHeight;
  WholeFactors best;
  const auto consider = [&](int x, int y) {
    if (x < 1 || y < 1 || x > mostX || y > mostY) return;
    const int size = x * y, bestSize = best.x * best.y;
    // y / x is |5y - 6x| / 5x from 1.2.
    const bool nearer = std::abs(5 * y - 6 * x) * best.x < std::abs(5 * best.y - 6 * best.x) * x;
    if (size > bestSize || (size == bestSize && nearer)) best = {x, y};
  };
  for (int x = 1; x <= mostX; ++x) consider(x, (12 * x + 5) / 10);
  for (int y = 1; y <= mostY; ++y) consider((10 * y + 6) / 12, y);
  return best;
}

namespace {

std::vector<BlendTap> Unblended(const std::vector<int>& indices) {
  std::vector<BlendTap> taps(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) taps[i] = BlendTap{indices[i], 0};
  return taps;
}

std::vector<BlendTap> Multiples(int destination, int factor) {
  std::vector<BlendTap> taps(static_cast<std::size_t>(destination));
  for (int d = 0; d < destination; ++d) taps[d] = BlendTap{d / factor, 0};
  return taps;
}

}  // namespace

void PictureScaler::Fit(int w, int h) {
  area_ = PictureArea(w, h);
  if (mode_ == ScaleMode::kCrt) {
    crt_.Fit(area_.w, area_.h);
    return;
  }
  const WholeFactors whole = mode_ == ScaleMode::kInteger ? IntegerFactors(w, h) : WholeFactors{};
  if (mode_ == ScaleMode::kNearest) {
    columns_ = Unblended(NearestMap(area_.w, kScreenWidth));
    rows_ = Unblended(NearestMap(area_.h, kScreenHeight));
  } else if (whole.x > 0) {
    const int pw = kScreenWidth * whole.x, ph = kScreenHeight * whole.y;
    area_ = ScalerRect{(w - pw) / 2, (h - ph) / 2, pw, ph};
    columns_ = Multiples(pw, whole.x);
    rows_ = Multiples(ph, whole.y);
  } else {
    columns_ = SharpBilinearMap(area_.w, kScreenWidth);
    rows_ = SharpBilinearMap(area_.h, kScreenHeight);
  }
  runs_.clear();
  blendedColumns_.clear();
  for (int x = 0; x < area_.w; ++x) {
    const BlendTap& c = columns_[x];
    if (c.weight != 0) {
      blendedColumns_.push_back(BlendedColumn{x, c.index, static_cast<std::uint32_t>(c.weight)});
    } else if (!runs_.empty() && runs_.back().source == c.index && runs_.back().first + runs_.back().count == x) {
      ++runs_.back().count;
    } else {
      runs_.push_back(ColumnRun{x, 1, c.index});
    }
  }
  lineOf_.assign(kScreenHeight, -1);
  int lines = 0;
  for (const BlendTap& row : rows_) {
    if (row.weight == 0) continue;
    if (lineOf_[row.index] < 0) lineOf_[row.index] = lines++;
    if (lineOf_[row.index + 1] < 0) lineOf_[row.index + 1] = lines++;
  }
  lines_.assign(static_cast<std::size_t>(lines) * area_.w, 0);
  stale_ = true;
}

void PictureScaler::SetColours(const std::array<std::uint32_t, 256>& colours) {
  if (mode_ == ScaleMode::kCrt) crt_.SetColours(colours);
  colours_ = colours;
  stale_ = true;
}

// Columns `first` to `last`: each source pixel's colour once, over its run
// of columns, then the columns on an edge, blended.
void PictureScaler::ScaleRow(const std::uint8_t* source, std::uint32_t* line, int first, int last) const {
  const std::uint32_t* colours = colours_.data();
  auto run = std::partition_point(runs_.begin(), runs_.end(),
                                  [first](const ColumnRun& r) { return r.first + r.count <= first; });
  for (; run != runs_.end() && run->first <= last; ++run) {
    const std::uint32_t c = colours[source[run->source]];
    if (run->count <= 4 && run->first >= first && run->first + 4 <= last + 1) {
      // Four pixels in one store: what it draws past the run, a later run
      // or blended column draws over.
      const std::uint32_t quad[4] = {c, c, c, c};
      std::memcpy(line + run->first, quad, sizeof quad);
    } else {
      const int from = std::max(run->first, first), to = std::min(run->first + run->count - 1, last);
      std::fill_n(line + from, to - from + 1, c);
    }
  }
  for (auto c = std::partition_point(blendedColumns_.begin(), blendedColumns_.end(),
                                     [first](const BlendedColumn& b) { return b.x < first; });
       c != blendedColumns_.end() && c->x <= last; ++c) {
    line[c->x] = Blend(colours[source[c->source]], colours[source[c->source + 1]], c->weight);
  }
}

// A demo's frame often changes only a part of the screen, and what is not
// drawn need not go to the X server either: only the target columns on the
// source columns that changed are drawn, in the target rows on the rows that
// changed. Each changed source row is scaled across once: into a line of its
// own where a blended target row needs it, else into the first target row on
// it. The other target rows on it are copies, those on the edge between two
// rows blends of both lines. A line keeps what it was scaled to outside the
// columns drawn, which is what its row still holds there.
ScalerRect PictureScaler::Draw(const std::uint8_t* pixels, bool everyRow, std::uint32_t* target, std::ptrdiff_t pitch) {
  if (mode_ == ScaleMode::kCrt) {
    auto* corner = reinterpret_cast<std::uint8_t*>(target) + static_cast<std::ptrdiff_t>(area_.y) * pitch;
    const CrtLook::Band band =
        crt_.Draw(pixels, everyRow, reinterpret_cast<std::uint32_t*>(corner) + area_.x, pitch);
    return ScalerRect{area_.x + band.left, area_.y + band.first, band.columns, band.count};
  }
  everyRow = everyRow || stale_;
  std::array<bool, kScreenHeight> changed{};
  const bool any = ChangedRows(pixels, drawn_.data(), everyRow, changed);
  ScalerRect band{area_.x, area_.y, area_.w, 0};
  if (!any) return band;
  const ColumnSpan span = everyRow ? ColumnSpan{0, kScreenWidth - 1} : ChangedColumns(pixels, drawn_.data(), changed);
  std::memcpy(drawn_.data(), pixels, drawn_.size());
  stale_ = false;
  // The target columns that sample the span, from the first whose right tap
  // reaches it to the last whose left tap does: the taps only grow.
  const int left = static_cast<int>(
      std::partition_point(columns_.begin(), columns_.end(),
                           [&](const BlendTap& c) { return c.index + (c.weight != 0) < span.first; }) -
      columns_.begin());
  const int right = static_cast<int>(
      std::partition_point(columns_.begin(), columns_.end(), [&](const BlendTap& c) { return c.index <= span.last; }) -
      columns_.begin()) - 1;
  band.x += left;
  band.w = right - left + 1;
  if (band.w <= 0) return ScalerRect{area_.x, area_.y, area_.w, 0};
  const auto line = [this](int sourceRow) {
    return lines_.data() + static_cast<std::size_t>(lineOf_[sourceRow]) * area_.w;
  };
  for (int y = 0; y < kScreenHeight; ++y) {
    if (changed[y] && lineOf_[y] >= 0) ScaleRow(pixels + y * kScreenWidth, line(y), left, right);
  }
  auto* base = reinterpret_cast<std::uint8_t*>(target);
  const std::size_t rowBytes = static_cast<std::size_t>(band.w) * 4;
  int first = -1, last = -1;
  const std::uint32_t* previous = nullptr;  // target row `last`
  for (int y = 0; y < area_.h; ++y) {
    const BlendTap& r = rows_[y];
    if (!changed[r.index] && !(r.weight != 0 && changed[r.index + 1])) continue;
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(area_.y + y) * pitch) + area_.x;
    if (r.weight == 0 && lineOf_[r.index] >= 0) {
      std::memcpy(row + left, line(r.index) + left, rowBytes);
    } else if (r.weight == 0) {
      if (last == y - 1 && last >= 0 && rows_[last].index == r.index && rows_[last].weight == 0) {
        std::memcpy(row + left, previous + left, rowBytes);
      } else {
        ScaleRow(pixels + r.index * kScreenWidth, row, left, right);
      }
    } else {
      BlendRow(row + left, line(r.index) + left, line(r.index + 1) + left, r.weight, band.w);
    }
    previous = row;
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0) {
    band.y = area_.y + first;
    band.h = last - first + 1;
  }
  return band;
}

}  // namespace platform
