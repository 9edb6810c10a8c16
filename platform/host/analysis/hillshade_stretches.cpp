#include "platform/host/analysis/hillshade_stretches.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/parallel.h"
#include "platform/host/analysis/hillshade_sweeps.h"
#include "platform/host/analysis/scratch_shelf.h"
#include "platform/host/analysis/shadow_band_kernel.h"

namespace velk::host::analysis::relief {

namespace {

// How many view rows a band of rows carries the horizons over before its own, so that nothing
// farther up the sweep can still shadow its cells: the grid's relief (from every 128th cell of
// every 128th row) over the horizon's drop in a row, with a margin. A guess only, which the bands
// check; large when the sun is on the horizon.
template <typename T>
long long WarmRows(const CellReader<T>& read, double z, double drop) {
  if (!(drop > 0)) return std::numeric_limits<long long>::max();
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (int r = 0; r < read.rows; r += 128) {
    for (int c = 0; c < read.columns; c += 128) {
      const T cell = *read.At(c, r);
      const float value = static_cast<float>(cell);
      if ((read.hasNoData && cell == read.noData) || !(value == value)) continue;
      lo = std::min(lo, value), hi = std::max(hi, value);
    }
  }
  if (!(lo <= hi)) return 1;
  const double rows = std::ceil(double(hi - lo) * z / drop) + 8;
  return rows < 1e9 ? static_cast<long long>(rows) : std::numeric_limits<long long>::max();
}

// A stretch of view rows (or bands of grid rows) that one thread sweeps, from `from` up to
// `end`. Its owner claims them a few at a time, so that a thread left without any can take the
// far half of what is still unclaimed and the threads that started late do less.
struct RowStretch {
  int from = 0;
  int end = 0;      // guarded by m
  int claimed = 0;  // the rows before it are the owner's; guarded by m
  int batch = 16;   // rows claimed at a time
  std::mutex m;
  // The horizons as the stretch's own rows begin and as they end, and a bound below its cells.
  Scratch<double> start, finish;
  float lowest = std::numeric_limits<float>::infinity();

  // True when row vr is the owner's to sweep. Only the owner calls it, and only it changes
  // `claimed`, so the owner reads it unlocked.
  bool Claim(int vr) {
    if (vr < claimed) return true;
    std::lock_guard<std::mutex> lock(m);
    if (claimed >= end) return false;
    claimed = std::min(end, claimed + batch);
    return true;
  }
  // The far half of the unclaimed rows, when it has at least `least` rows; the stretch ends
  // before it. Empty when not.
  std::pair<int, int> Split(int least) {
    std::lock_guard<std::mutex> lock(m);
    const int left = end - claimed;
    if (left < 2 * least) return {0, 0};
    const int cut = end - left / 2;
    return {cut, std::exchange(end, cut)};
  }
  int Unclaimed() {
    std::lock_guard<std::mutex> lock(m);
    return end - claimed;
  }
};

// How stretches of rows are shared out: `units` rows (or bands) in all, `warm` of them carried
// before a stretch's own, `count` horizons a sweep, `cells` a row, progress told every `report`
// rows.
struct StretchPlan {
  int units, threads, batch;
  long long warm;
  std::size_t count;
  double cells;
  int report;
};

// Sweeps the rows in stretches on the threads: each thread takes a stretch of whole rows, first
// carrying the horizons over the rows just before it (warm rows), and a thread that runs out
// takes the far half of the stretch with the most rows left. A worker made for each thread runs
// a stretch as run(stretch, warmFrom, rowDone). The stretches come back in row order, their
// horizons at start and finish and a bound below their cells filled in.
template <typename MakeWorker>
std::vector<RowStretch*> SweepStretches(std::deque<RowStretch>& stretches, const StretchPlan& plan,
                                        SharedProgress& progress, MakeWorker&& makeWorker) {
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  const int threads = plan.threads;
  // A stretch is split while its far half holds a third as many rows as it carries warm: a warm
  // row is carried, not shaded, at about a third of a shaded row's cost, so the thread taking
  // the half still finishes before the owner would have.
  const int least = static_cast<int>(std::max<long long>(plan.warm / 3, plan.batch));
  stretches.resize(static_cast<std::size_t>(threads));
  // The first stretches, one a band, reached without the list, which grows as they are split.
  std::vector<RowStretch*> bands;
  for (int b = 0; b < threads; ++b) {
    RowStretch& s = stretches[static_cast<std::size_t>(b)];
    s.from = s.claimed = static_cast<int>(static_cast<long long>(plan.units) * b / threads);
    s.end = static_cast<int>(static_cast<long long>(plan.units) * (b + 1) / threads);
    s.batch = plan.batch;
    bands.push_back(&s);
  }
  std::mutex grow;  // over the list of stretches
  std::atomic<int> nextBand{0};
  // The next stretch for a thread: a band of its own, then the far half of another's.
  auto take = [&]() -> RowStretch* {
    if (const int b = nextBand++; b < threads) return bands[static_cast<std::size_t>(b)];
    std::lock_guard<std::mutex> lock(grow);
    RowStretch* most = nullptr;
    int left = 0;
    for (RowStretch& s : stretches)
      if (const int n = s.Unclaimed(); n > left) most = &s, left = n;
    if (!most) return nullptr;
    const auto [from, end] = most->Split(least);
    if (from >= end) return nullptr;
    RowStretch& s = stretches.emplace_back();
    s.from = s.claimed = from, s.end = end, s.batch = plan.batch;
    return &s;
  };
  // Progress is told every `report` rows done in all, so a run tells it as often however the
  // stretches were split.
  std::atomic<long long> done{0};
  ForEachRowBand(threads, threads, [&](int, int) {
    auto run = makeWorker();
    for (RowStretch* s = take(); s && !progress.Stopped(); s = take()) {
      s->finish->assign(plan.count, kNone);
      if (s->from > 0) s->start->resize(plan.count);
      if (!s->Claim(s->from)) continue;
      const auto rowDone = [&](int vr) {
        if (++done % plan.report == 0 && !progress.Add(plan.cells * plan.report)) return false;
        return s->Claim(vr + 1);
      };
      run(*s, static_cast<int>(std::max<long long>(0, s->from - plan.warm)), rowDone);
    }
  });
  if (done % plan.report != 0) progress.Add(plan.cells * double(done % plan.report));
  std::vector<RowStretch*> order;
  for (RowStretch& s : stretches) order.push_back(&s);
  std::sort(order.begin(), order.end(),
            [](const RowStretch* a, const RowStretch* c) { return a->from < c->from; });
  return order;
}

// Below every cell from stretch b on (times z), a horizon shadows nothing more and gives way to
// the first cell that is no void: two horizons shadow alike where they are equal or both lie
// there. Not so where the sun's rays cross between cells, whose cells are judged by two rays
// at once (a high ray beside a low one can shadow): there only equal horizons are alike.
std::vector<double> BelowStretches(const std::vector<RowStretch*>& order, double z,
                                   const SweepView& v) {
  const std::size_t n = order.size();
  std::vector<double> below(n + 1, std::numeric_limits<double>::infinity());
  if (v.shift != std::round(v.shift)) {
    std::fill(below.begin(), below.end(), -std::numeric_limits<double>::infinity());
    return below;
  }
  for (std::size_t b = n; b-- > 0;) below[b] = std::min(below[b + 1], double(order[b]->lowest) * z);
  return below;
}

// The stretches after the sweep, each checked against the one before: the horizons a stretch
// started from are the sweep's own where they equal those the stretch before ended with (or
// differ only where nothing is left to shadow); the sweep's horizons are the largest of what
// each cell above leaves, so a stretch that started lower is carried again from the right ones
// by redo(row, right, used), adding the shadows it missed, until alike(right, used, next row)
// holds. False when stopped.
template <typename Alike, typename Redo>
bool MendStretches(const std::vector<RowStretch*>& order, SharedProgress& progress, Alike&& alike,
                   Redo&& redo) {
  for (std::size_t b = 1; b < order.size(); ++b) {
    RowStretch& s = *order[b];
    if (alike(*s.start, *order[b - 1]->finish, s.from, b)) continue;
    std::vector<double> right = *order[b - 1]->finish, used = std::move(*s.start);
    bool agree = false;
    for (int vr = s.from; vr < s.end && !agree; ++vr) {
      if ((vr - s.from) % kRowsPerReport == 0 && !progress.Add(0.0)) return false;
      if (redo(vr, right, used)) agree = alike(right, used, vr + 1, b);
    }
    if (!agree) *s.finish = std::move(right);
  }
  return true;
}

// The sweep along grid rows on several threads, where the shadows are short beside a band of
// rows: stretches of view rows shared out and mended as above. False, having done nothing, when
// the shadows are too long for the bands.
template <typename T>
bool SweepRowBands(const CellReader<T>& read, const SweepView& v, double drop, double z,
                   const Shading* shading, std::uint8_t* out, std::uint8_t mark, int threads,
                   SharedProgress& progress) {
  const long long warm = WarmRows(read, z, drop);
  if (warm > v.rows / threads) return false;
  const SweepLines lines{v};
  const long long first = lines.First(), last = lines.Last();
  // The sweep's horizons, and one line beyond them on either side, whose cells lie beyond the
  // grid: index i holds line first - 1 + i.
  const std::size_t count = static_cast<std::size_t>(last - first) + 2;
  std::deque<RowStretch> stretches;
  const StretchPlan plan{v.rows, threads, 16, warm, count, double(v.cols), kRowsPerReport};
  const auto order = SweepStretches(stretches, plan, progress, [&] {
    return [&, sweep = RowSweep<T>(read, v, shading)](RowStretch& s, int warmFrom,
                                                      const auto& rowDone) mutable {
      sweep.Run(lines, first, last, {warmFrom, s.from, v.rows}, s.finish->data() + 1, drop, z, out,
                mark, rowDone, s.from > 0 ? s.start->data() : nullptr, &s.lowest);
    };
  });
  if (progress.Stopped()) return true;
  const std::vector<double> below = BelowStretches(order, z, v);
  // Only the lines that still cross a row from vr on, or lie beside it, count: those that have
  // left the grid keep whatever horizon they left with.
  auto alike = [&](const std::vector<double>& a, const std::vector<double>& c, int vr,
                   std::size_t b) {
    const long long o0 = lines.Offset(std::min(vr, v.rows - 1)), o1 = lines.Offset(v.rows - 1);
    const long long k0 = std::max(0LL, std::min(-o0, -o1) - first);
    const long long k1 = std::min<long long>(count, std::max(v.cols - o0, v.cols - o1) - first + 2);
    for (long long i = k0; i < k1; ++i)
      if (a[i] != c[i] && !(a[i] < below[b] && c[i] < below[b])) return false;
    return true;
  };
  // A row's cells with two voids either side, as the sweep reads them.
  std::vector<float> cells(static_cast<std::size_t>(read.columns) + 4,
                           std::numeric_limits<float>::quiet_NaN());
  float* const row = cells.data() + 2;
  const std::size_t stride = static_cast<std::size_t>(read.columns);
  MendStretches(
      order, progress, alike, [&](int vr, std::vector<double>& right, std::vector<double>& used) {
        const long long off = lines.Offset(vr);
        const int c0 = static_cast<int>(std::clamp<long long>(first + off, 0, v.cols));
        const int c1 = static_cast<int>(std::clamp<long long>(last + off, 0, v.cols));
        if (c0 >= c1) return false;
        const int g = v.GridLine(vr);
        read.Span(g, c0, c1, row);
        CarryViewRow(row, lines, vr, first, last, right.data() + 1, drop, z,
                     out + static_cast<std::size_t>(g) * stride, mark);
        CarryViewRow(row, lines, vr, first, last, used.data() + 1, drop, z, nullptr, mark);
        return (vr + 1) % 16 == 0;
      });
  return true;
}

// Columns of a band done at a time when the bands go in step, one behind the other.
constexpr int kStepColumns = 512;

// The sweep in bands of rows when the sun is nearer east or west: on several threads in
// stretches of bands shared out and mended as above (no band needs another's horizons when the
// lines run along the rows), or where the shadows are long, with the threads taking the bands
// in turn, each a chunk of columns behind the one before (on one thread, the bands in order).
template <typename T>
void SweepBands(const CellReader<T>& read, const SweepView& v, double drop, double z,
                const Shading* shading, std::uint8_t* out, std::uint8_t mark, int threads,
                SharedProgress& progress) {
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  const BandLayout layout(v);
  const double cells = double(kShadowLanes) * read.columns;
  constexpr int kBandsPerReport = kRowsPerReport / kShadowLanes;
  // The bands a shadow crosses: the view rows it runs over (with their margin) times the rows a
  // line drifts by in one.
  long long warm = 0;
  if (layout.moved > 0) {
    const double rows = double(WarmRows(read, z, drop)) * std::fabs(v.shift);
    warm = rows < 1e9 ? static_cast<long long>(std::ceil(rows / kShadowLanes))
                      : std::numeric_limits<long long>::max();
  }
  // Each stretch carries its warm bands at about a quarter of the cost of its own, and split
  // stretches carry them again; past an eighth of a thread's share of the bands, the bands in
  // step (below) do better.
  if (threads > 1 && warm <= layout.bands / threads / 8) {
    std::deque<RowStretch> stretches;
    const StretchPlan plan{layout.bands, threads, 1, warm, layout.count, cells, kBandsPerReport};
    const auto order = SweepStretches(stretches, plan, progress, [&] {
      return [&, sweep = BandSweep<T>(read, layout, v.flipped, shading)](
                 RowStretch& s, int warmFrom, const auto& bandDone) mutable {
        sweep.Run({warmFrom, s.from, layout.bands}, s.finish->data(), drop, z, out, mark, bandDone,
                  s.from > 0 ? s.start->data() : nullptr, &s.lowest);
      };
    });
    if (progress.Stopped()) return;
    const std::vector<double> below = BelowStretches(order, z, v);
    // The lines coming in beside band u from the band before.
    auto alike = [&](const std::vector<double>& a, const std::vector<double>& c, int u,
                     std::size_t b) {
      if (u >= layout.bands) return true;
      const std::ptrdiff_t k1 = layout.Base(u) - 1;
      const std::ptrdiff_t k0 = std::max<std::ptrdiff_t>(0, k1 - layout.moved);
      for (std::ptrdiff_t i = k0; i < k1; ++i)
        if (a[i] != c[i] && !(a[i] < below[b] && c[i] < below[b])) return false;
      return true;
    };
    BandSweep<T> sweep(read, layout, v.flipped, nullptr);
    MendStretches(order, progress, alike,
                  [&](int u, std::vector<double>& right, std::vector<double>& used) {
                    sweep.Band(u, right.data(), drop, z, false, out, mark, nullptr);
                    sweep.Band(u, used.data(), drop, z, false, nullptr, mark, nullptr);
                    return true;
                  });
    return;
  }
  // Shadows too long for stretches (a sun low in the sky): the bands in turn on the threads,
  // each a chunk of columns behind the band before, whose lines come into it there.
  Scratch<double> horizon;
  horizon->assign(layout.count, kNone);
  const int chunk = threads > 1 ? kStepColumns : read.columns;
  std::vector<std::atomic<int>> chunksDone(static_cast<std::size_t>(layout.bands));
  std::atomic<int> nextBand{0};
  std::atomic<bool> stopped{false};
  std::atomic<int> done{0};
  ForEachRowBand(threads, threads, [&](int, int) {
    BandSweep<T> sweep(read, layout, v.flipped, shading);
    for (int u = nextBand++; u < layout.bands && !stopped; u = nextBand++) {
      // Chunk c waits for the band before to have done its chunk c; the band before was taken
      // first, by a thread that is working through it.
      const auto before = [&](int c) {
        while (u > 0 && chunksDone[u - 1].load(std::memory_order_acquire) <= c) {
          if (stopped.load(std::memory_order_relaxed)) return false;
          std::this_thread::yield();
        }
        return !stopped.load(std::memory_order_relaxed);
      };
      const auto after = [&](int c) { chunksDone[u].store(c + 1, std::memory_order_release); };
      if (!sweep.Band(u, horizon->data(), drop, z, shading != nullptr, out, mark, nullptr, chunk,
                      before, after))
        return;
      if (++done % kBandsPerReport == 0 && !progress.Add(cells * kBandsPerReport)) stopped = true;
    }
  });
  if (!stopped) progress.Add(cells * (done % kBandsPerReport));
}

}  // namespace

template <typename T>
void Sweep(const CellReader<T>& read, double cellX, double cellY, const HillshadeOptions& o,
           const Shading* shading, std::uint8_t* out, std::uint8_t mark, SharedProgress& progress) {
  const SweepView v = MakeSweepView(read.columns, read.rows, cellX, cellY, o.azimuth);
  const SweepLines lines{v};
  const double drop = std::tan(o.altitude * kDegToRad) * v.step;
  const double z = o.zFactor;
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  const int threads = ThreadCount(o.threads, v.cols, shading ? 32 : 256);
  if (!v.alongRows) {
    SweepBands(read, v, drop, z, shading, out, mark, threads, progress);
    return;
  }
  if (threads > 1 && SweepRowBands(read, v, drop, z, shading, out, mark, threads, progress)) return;
  const std::vector<long long> bands = lines.Bands(threads);
  const int bandCount = static_cast<int>(bands.size()) - 1;
  // Progress in cells: the lines cover more ground than the grid where they run aslant.
  const double cellsPerLineRow = double(v.cols) / double(lines.Last() - lines.First());
  // A band's lines go down the grid together.
  auto sweepRows = [&](long long k0, long long k1, std::vector<double>& horizon,
                       RowSweep<T>& rowSweep) {
    // The running horizon of each line: the height a sun ray grazing every cell so far has
    // where it crosses the current view row; minus infinity until the line enters the grid.
    // With the lines beside the band, which its cells are judged by too: carried here as by
    // their own bands.
    horizon.assign(static_cast<size_t>(k1 - k0) + 2, kNone);
    const double perRow = cellsPerLineRow * double(k1 - k0);
    const auto rowsDone = [&](int vr) {
      const int done = vr + 1;
      if (done % kRowsPerReport == 0) return progress.Add(perRow * kRowsPerReport);
      if (done == v.rows) return progress.Add(perRow * (done % kRowsPerReport));
      return true;
    };
    return rowSweep.Run(lines, k0, k1, {0, 0, v.rows}, horizon.data() + 1, drop, z, out, mark,
                        rowsDone);
  };
  std::atomic<int> next{0};
  ForEachRowBand(threads, threads, [&](int, int) {
    std::vector<double> horizon;
    RowSweep<T> rowSweep(read, v, shading);
    for (int b = next++; b < bandCount; b = next++)
      if (bands[b] < bands[b + 1] && !sweepRows(bands[b], bands[b + 1], horizon, rowSweep)) return;
  });
}

template void Sweep(const CellReader<float>&, double, double, const HillshadeOptions&,
                    const Shading*, std::uint8_t*, std::uint8_t, SharedProgress&);
template void Sweep(const CellReader<std::int16_t>&, double, double, const HillshadeOptions&,
                    const Shading*, std::uint8_t*, std::uint8_t, SharedProgress&);

}  // namespace velk::host::analysis::relief
