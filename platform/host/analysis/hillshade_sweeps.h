// Cast shadows by sweeps along the sun's rays, away from the sun. Ray k crosses view row vr at
// view column k + shift * vr; its line, the digital line nearest it (SweepLines), holds one cell
// of every row, so each cell lies on exactly one line and a line moves at most one column per
// row. Each ray carries a running horizon, the height a sun ray grazing the ground so far has
// where it crosses the current row, falling by the sun's drop from row to row; where it crosses
// a row it takes the ground there, between the two cells beside the crossing (a void among them
// casts nothing). A cell lies in cast shadow when the horizon of its own ray, between the two
// rays passing either side of it (weighted by nearness), stands above it by more than rounding:
// each cell is judged by its own ray, not by a line that may pass up to half a cell aside.
// With a sun on an axis or a diagonal every ray crosses on its line's cells, and the two are one.
//
// With shading, the shading is part of the sweep, so each cell is read once, shaded and its
// horizons carried while in cache:
// - A sun nearer north or south (or on a diagonal, as the default one, whose lines are the same
//   either way): the lines go down the grid row by row (RowSweep), each row read once.
// - A sun nearer east or west: the lines run along the rows, and the grid is walked in bands of
//   kShadowLanes (32) rows, column by column away from the sun (BandSweep). The band's rows are
//   shaded as the plain shading shades them, then 32 lanes, one a row, carry the horizon of the
//   ray whose line crosses their row (shadow_band_kernel.h: four vectors of eight doubles, eight
//   columns turned into columns in registers, each lane's shadowed cells written back as a mask;
//   built for AVX-512 and chosen as the library loads, with a plain step that gives the same
//   bits). As the lines drift across the rows the lanes move on by one: the last lane's line goes
//   on to the band beyond, the first takes the line coming in from the band before. The rays
//   just outside the band, whose horizons its edge cells are judged by, are carried beside it.
// How the sweeps are shared out over threads is in hillshade_stretches.h. Row buffers and
// horizons are borrowed from the scratch shelf: faulting their pages in afresh cost about 2 ms
// of a 16 ms run on a virtual machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/host/analysis/hillshade_row_kernel.h"
#include "platform/host/analysis/scratch_shelf.h"
#include "platform/host/analysis/shadow_band_kernel.h"

namespace velk::host::analysis::relief {

// The grid seen in the order of the sweep: view row 0 is nearest the sun, and the sun's rays
// move `shift` view columns per view row while covering `step` horizontal units. View rows are
// grid rows (alongRows) or grid columns, counted from the grid's far side when flipped.
struct SweepView {
  bool alongRows = true;
  bool flipped = false;
  int rows = 0;
  int cols = 0;
  int gridColumns = 0;
  int gridRows = 0;
  double shift = 0.0;
  double step = 0.0;

  // The grid row (alongRows) or column that view row vr is.
  int GridLine(int vr) const {
    return flipped ? (alongRows ? gridRows : gridColumns) - 1 - vr : vr;
  }
};

// The view of a grid of columns x rows cells, cellX x cellY, for a sun at azimuthDeg.
SweepView MakeSweepView(int columns, int rows, double cellX, double cellY, double azimuthDeg);

// Where a sun's ray crosses a view row, beside its line's cell: `weight` of a cell (below 1/2)
// towards `side` (+1 or -1). Weight 0 on every row when the sun is on an axis or a diagonal.
struct RayCrossing {
  double weight = 0.0;
  int side = 1;
};

// The sun's rays over the view: ray k crosses view row vr at view column k + shift * vr, and
// its line, the digital line nearest it, holds view column k + Offset(vr) of every view row, so
// each cell lies on exactly one line and no line strays more than half a cell from its ray.
// |shift| <= 1, so a line moves at most one column per row and crosses the grid once.
struct SweepLines {
  const SweepView& v;
  long long Offset(int vr) const { return std::llround(v.shift * vr); }
  RayCrossing Crossing(int vr) const {
    const double d = v.shift * vr - double(Offset(vr));
    // Rounding of a sun on a diagonal leaves no weight worth a bit of a horizon.
    if (!(std::fabs(d) > 1e-9)) return {};
    return {std::fabs(d), d > 0 ? 1 : -1};
  }
  long long First() const { return std::min<long long>(0, -Offset(v.rows - 1)); }
  long long Last() const { return std::max<long long>(v.cols, v.cols - Offset(v.rows - 1)); }
  // Bands of lines [bounds[i], bounds[i + 1]) for threads taking them in turn: two a thread,
  // with about as many cells each. Every band costs a pass down all the grid's rows (a row's
  // stretch starts at a new place in memory), so more, narrower bands cost more than they
  // balance. One band for one thread.
  std::vector<long long> Bands(int threads) const {
    if (threads <= 1) return {First(), Last()};
    const long long first = First(), lines = Last() - first;
    std::vector<long long> cells(lines + 1, 0);  // cells per line, as a difference array
    for (int vr = 0; vr < v.rows; ++vr) {
      const long long o = Offset(vr);
      cells[-o - first] += 1;
      cells[v.cols - o - first] -= 1;
    }
    const double share = double(v.rows) * v.cols / (2.0 * threads);
    std::vector<long long> bounds{first};
    double target = share;
    long long running = 0, total = 0;
    for (long long k = 0; k + 1 < lines; ++k) {
      running += cells[k];
      total += running;
      if (double(total) >= target) {
        bounds.push_back(first + k + 1);
        target += share;
      }
    }
    bounds.push_back(Last());
    return bounds;
  }
};

// A ray's horizon after a view row: what came in (the horizon before, less the drop of a step),
// or the ground where the ray crosses the row where it stands higher; a void (NaN) casts
// nothing. The sweeps in bands rely on every carry taking this one form.
inline double Carried(double in, double h) { return h > in ? h : in; }

// View row vr of the sweep carried for the rays of lines k0 .. k1 - 1 and marked. hz[i] is the
// horizon of ray k0 + i, and hz[-1] and hz[k1 - k0] those of the rays beside, which are carried
// too (a cell is judged by the two rays beside it). row holds the view row's elevations by view
// column, readable from column -2 to cols + 1 (NaN outside the grid and for voids). Each ray
// takes the ground where it crosses the row, between the two cells beside it; each cell of the
// lines lies in cast shadow when the horizon of its own ray, between the two rays beside it,
// stands above it by more than rounding, and is then set to mark in outRow (null: nothing
// marked). True when a cell was marked.
bool CarryViewRow(const float* row, const SweepLines& lines, int vr, long long k0, long long k1,
                  double* hz, double drop, double z, std::uint8_t* outRow, std::uint8_t mark);

// Sets to mark the n cells of out whose bit `lane` is set in bits.
void MarkLane(const std::uint32_t* __restrict bits, int lane, int n, std::uint8_t* __restrict out,
              std::uint8_t mark);

// The view rows (or bands of rows) a sweep's run goes over: from warm on the horizons are
// carried, from first on (never later than warm + 1 unless warm is 0) the rows are shaded and
// their cells in cast shadow marked, up to end.
struct SweepRows {
  int warm, first, end;
};

// A sweep whose view rows are grid columns (the sun nearer east or west) walks the grid along
// its rows all the same, in bands of kShadowLanes rows, so that cells are read and shaded row by
// row as the plain shading reads them. Lanes run down the grid when the sun's lines drift down
// it (or not at all), else up it, so the lines always move on to higher lanes; bands are taken
// in the lanes' order, each line's horizon handed from band to band as it crosses them.
struct BandLayout {
  int bands = 0;
  bool down = true;
  std::vector<int> offsets;  // by view row, how many lanes the lines have moved on
  // By view row, where the rays cross it beside their lines' cells, the lanes' way.
  std::vector<double> weights;
  std::vector<signed char> sides;
  int moved = 0;            // the lanes they move on over the whole grid
  long long firstLane = 0;  // row 0 down the grid, else minus the last row
  long long firstLine = 0;  // the least line number, counted the lanes' way
  std::size_t count = 0;    // a sweep's horizons, lines crossing the lanes beyond the grid too

  explicit BandLayout(const SweepView& v) : down(v.shift >= 0) {
    const int rows = v.cols, columns = v.rows;  // the grid's
    const SweepLines lines{v};
    offsets.resize(static_cast<std::size_t>(columns));
    weights.resize(static_cast<std::size_t>(columns));
    sides.resize(static_cast<std::size_t>(columns));
    for (int vr = 0; vr < columns; ++vr) {
      offsets[vr] = static_cast<int>(down ? lines.Offset(vr) : -lines.Offset(vr));
      const RayCrossing x = lines.Crossing(vr);
      weights[vr] = x.weight;
      sides[vr] = static_cast<signed char>(down ? x.side : -x.side);
    }
    moved = offsets.back();
    bands = (rows + kShadowLanes - 1) / kShadowLanes;
    firstLane = down ? 0 : -(rows - 1LL);
    // One line more before the first, beside the first band's lane 0.
    firstLine = firstLane - moved - 1;
    count = static_cast<std::size_t>(LaneOf(bands, 0) - firstLine);
  }
  long long LaneOf(int band, int lane) const {
    return firstLane + static_cast<long long>(band) * kShadowLanes + lane;
  }
  // The grid row of a band's lane (outside the grid past its last band).
  long long RowOf(int band, int lane) const {
    return down ? LaneOf(band, lane) : -LaneOf(band, lane);
  }
  // Lane l of band u at view row vr holds line Base(u) + l - offsets[vr] of the horizons; the
  // lines coming in beside band u from the band before are those from Base(u) - moved - 1 up to
  // Base(u) - 1.
  std::ptrdiff_t Base(int band) const { return LaneOf(band, 0) - firstLine; }
};

// One thread's walk over bands of a BandLayout: a band's rows shaded one after another as the
// plain shading does (when shaded), then its lanes carried across the grid from its own cells,
// which the shading has just brought into cache, and their cells in cast shadow marked.
template <typename T>
class BandSweep {
 public:
  BandSweep(const CellReader<T>& read, const BandLayout& layout, bool flipped,
            const Shading* shading)
      : read_(read),
        layout_(layout),
        flipped_(flipped),
        shading_(shading),
        buffers_(shading ? read.columns : 0) {
    // Lanes past the grid's last row read these cells, which do not lower the band's least cell;
    // the step takes them for voids.
    outside_->assign(static_cast<std::size_t>(read.columns), std::numeric_limits<T>::max());
    marks_->resize(static_cast<std::size_t>(read.columns));
  }

  // Sweeps bands rows.warm .. rows.end - 1 with the horizons hz (by line, as the layout numbers
  // them); bandDone is told each band done from rows.first on, false from it stops the sweep.
  // atFirst, when given, takes the horizons as band rows.first begins; lowest, when given, is
  // lowered to a bound below the cells of the bands from rows.first on.
  template <typename Done>
  bool Run(SweepRows rows, double* hz, double drop, double z, std::uint8_t* out, std::uint8_t mark,
           Done&& bandDone, double* atFirst = nullptr, float* lowest = nullptr) {
    for (int u = rows.warm; u < rows.end; ++u) {
      if (u == rows.first && atFirst) std::copy_n(hz, layout_.count, atFirst);
      const bool own = u >= rows.first;
      Band(u, hz, drop, z, own && shading_, own ? out : nullptr, mark, own ? lowest : nullptr);
      if (own && !bandDone(u)) return false;
    }
    return true;
  }

  // Band u carried with the horizons hz: shaded first when shade, its cells in cast shadow set
  // to mark in out when out is given; lowest as in Run.
  void Band(int u, double* hz, double drop, double z, bool shade, std::uint8_t* out,
            std::uint8_t mark, float* lowest) {
    Band(
        u, hz, drop, z, shade, out, mark, lowest, read_.columns, [](int) { return true; },
        [](int) {});
  }

  // The same a chunk of columns (in view order) at a time, each shaded and then carried:
  // before(c) is asked ahead of chunk c (false: the band stops there, unfinished), after(c) told
  // once it is done.
  template <typename Before, typename After>
  bool Band(int u, double* hz, double drop, double z, bool shade, std::uint8_t* out,
            std::uint8_t mark, float* lowest, int chunk, Before&& before, After&& after) {
    const int w = read_.columns;
    ShadowBandStep<T> step;
    int rowOf[kShadowLanes];
    int top = read_.rows, bottom = -1;
    step.inGrid = 0;
    for (int l = 0; l < kShadowLanes; ++l) {
      const long long r = layout_.RowOf(u, l);
      rowOf[l] = r >= 0 && r < read_.rows ? static_cast<int>(r) : -1;
      step.rows[l] = rowOf[l] >= 0 ? read_.At(0, rowOf[l]) : outside_->data();
      if (rowOf[l] >= 0) top = std::min(top, rowOf[l]), bottom = std::max(bottom, rowOf[l]);
      if (rowOf[l] >= 0) step.inGrid |= 1u << l;
    }
    // The rows of the lanes beside the band.
    const auto rowAt = [&](int lane) -> const T* {
      const long long r = layout_.RowOf(u, lane);
      return r >= 0 && r < read_.rows ? read_.At(0, static_cast<int>(r)) : nullptr;
    };
    step.before[0] = rowAt(-2), step.before[1] = rowAt(-1);
    step.after[0] = rowAt(kShadowLanes), step.after[1] = rowAt(kShadowLanes + 1);
    step.weights = layout_.weights.data();
    step.sides = layout_.sides.data();
    step.hasNoData = read_.hasNoData;
    step.noData = read_.noData;
    step.columns = w;
    step.flipped = flipped_;
    step.offsets = layout_.offsets.data();
    step.lines = hz;
    step.base = layout_.Base(u);
    step.drop = drop;
    step.z = z;
    step.shadowed = out ? marks_->data() : nullptr;
    ShadowLanes lanes;
    std::fill_n(lanes.horizon, kShadowLanes, -std::numeric_limits<double>::infinity());
    for (int c = 0, vr0 = 0; vr0 < w; ++c, vr0 += chunk) {
      const int vr1 = std::min(w, vr0 + chunk);
      const int g0 = flipped_ ? w - vr1 : vr0, g1 = flipped_ ? w - vr0 : vr1;
      if (!before(c)) return false;
      if (shade) ShadeRows(read_, *shading_, top, bottom + 1, out, buffers_, nullptr, g0, g1);
      const unsigned marked = CarryShadowBand(step, vr0, vr1, lanes);
      if (out)
        for (int l = 0; l < kShadowLanes; ++l)
          if ((marked >> l & 1u) && rowOf[l] >= 0)
            MarkLane(marks_->data() + g0, l, g1 - g0,
                     out + static_cast<std::size_t>(rowOf[l]) * w + g0, mark);
      after(c);
    }
    if (lowest) *lowest = std::min(*lowest, lanes.lowest);
    return true;
  }

 private:
  const CellReader<T>& read_;
  const BandLayout& layout_;
  const bool flipped_;
  const Shading* shading_;
  RowBuffers<T> buffers_;
  Scratch<T> outside_;
  Scratch<std::uint32_t> marks_;
};

// A sweep whose view rows are grid rows, one view row at a time over a chunk of lines: each
// grid row is read once, over the stretch its lines cover and two cells either side, and with
// shading the row is shaded while the rows above and below are at hand, then its horizons are
// carried. The stretches are long and read in row order, as the plain shading reads them.
template <typename T>
class RowSweep {
 public:
  using Sum = SumOf<T>;

  RowSweep(const CellReader<T>& read, const SweepView& v, const Shading* shading)
      : read_(read), v_(v), shading_(shading) {
    const std::size_t w = static_cast<std::size_t>(read.columns);
    // Each row two cells wider on either side, voids beyond the grid.
    values_->assign(3 * (w + 2 * kPad), std::numeric_limits<float>::quiet_NaN());
    if (shading_) sums_->resize(3 * w), vs_->resize(w + 2);
  }

  // Carries the horizons of lines k0 .. k1 - 1 over the view rows, setting the cells in cast
  // shadow to mark in out; hz[-1] and hz[k1 - k0] are the lines beside them, carried too.
  // rowsDone is told each view row done from rows.first on, false from it stops the sweep.
  // atFirst, when given, takes the horizons (from hz[-1] to hz[k1 - k0]) as row rows.first
  // begins; lowest, when given, is lowered to a bound below the cells of the rows from
  // rows.first on.
  template <typename Done>
  bool Run(const SweepLines& lines, long long k0, long long k1, SweepRows rows, double* hz,
           double drop, double z, std::uint8_t* out, std::uint8_t mark, Done&& rowsDone,
           double* atFirst = nullptr, float* lowest = nullptr) {
    const int w = read_.columns;
    const std::size_t stride = static_cast<std::size_t>(w);
    const std::size_t slotSize = stride + 2 * kPad;
    // View row vr's cells of the lines, [c0, c1) in grid columns (empty when c0 >= c1).
    auto span = [&](int vr, int& c0, int& c1) {
      const long long off = lines.Offset(vr);
      c0 = static_cast<int>(std::clamp<long long>(k0 + off, 0, v_.cols));
      c1 = static_cast<int>(std::clamp<long long>(k1 + off, 0, v_.cols));
    };
    // The cells of view row vr that are read: its lines' own and two either side (the lines
    // beside them are carried too, and rays cross between cells) and, with shading, those its
    // neighbours' windows reach.
    auto reach = [&](int vr, int& from, int& to) {
      long long a = w, b = 0;
      const int rowPad = shading_ ? 1 : 0;
      for (int u = std::max(0, vr - rowPad); u <= std::min(v_.rows - 1, vr + rowPad); ++u) {
        const long long off = lines.Offset(u);
        a = std::min(a, k0 + off - kPad), b = std::max(b, k1 + off + kPad);
      }
      from = static_cast<int>(std::clamp<long long>(a, 0, w));
      to = static_cast<int>(std::clamp<long long>(b, 0, w));
    };
    auto rowAt = [&](int sl) { return sl < 0 ? nullptr : values_->data() + sl * slotSize + kPad; };
    // A warm row's cells are only carried; the shaded rows' windows reach one row before them.
    auto load = [&](int vr, int slot) {
      int from, to;
      reach(vr, from, to);
      if (from >= to) return;
      float* row = rowAt(slot);
      // The cells of the rows from rows.first on (and a neighbour's few) bound the lowest.
      if (lowest && vr >= rows.first)
        *lowest = std::min(*lowest, read_.SpanLowest(v_.GridLine(vr), from, to, row));
      else
        read_.Span(v_.GridLine(vr), from, to, row);
      const int a = std::max(from + 1, 1), b = std::min(to - 1, w - 1);
      if (shading_ && a < b && vr + 1 >= rows.first)
        HorizontalSums(row, a, b, sums_->data() + slot * stride);
    };
    auto prefetch = [&](int vr) {
      if (vr >= v_.rows) return;
      int from, to;
      reach(vr, from, to);
      if (from >= to) return;
      const std::size_t g = static_cast<std::size_t>(v_.GridLine(vr));
      const T* cells = read_.At(0, static_cast<int>(g));
      constexpr int kLine = 64 / sizeof(T);
      for (int c = from; c < to; c += kLine) __builtin_prefetch(cells + c);
      __builtin_prefetch(cells + to - 1);
      std::uint8_t* bytes = out + g * stride;
      for (int c = from; c < to; c += 64) __builtin_prefetch(bytes + c, 1);
      __builtin_prefetch(bytes + to - 1, 1);
    };
    // Slots of the view rows before, at and after the current one.
    int slot[3] = {2, 0, 1};
    load(rows.warm, slot[1]);
    for (int vr = rows.warm; vr < rows.end; ++vr) {
      prefetch(vr + 3);
      const bool next = vr + 1 < v_.rows;
      if (next) load(vr + 1, slot[2]);
      if (vr == rows.first && atFirst) std::copy_n(hz - 1, k1 - k0 + 2, atFirst);
      const float* cur = rowAt(slot[1]);
      if (vr < rows.first) {
        // A warm row: its horizons carried, nothing written.
        CarryViewRow(cur, lines, vr, k0, k1, hz, drop, z, nullptr, mark);
      } else {
        int c0, c1;
        span(vr, c0, c1);
        const int g = v_.GridLine(vr);
        std::uint8_t* outRow = out + static_cast<std::size_t>(g) * stride;
        if (shading_ && c0 < c1) {
          // Grid rows above and below: the view rows before and after, or after and before
          // when the sweep runs against the grid's rows.
          const bool before = vr > 0;
          const int up = v_.flipped ? (next ? slot[2] : -1) : (before ? slot[0] : -1);
          const int dn = v_.flipped ? (before ? slot[0] : -1) : (next ? slot[2] : -1);
          auto sumsAt = [&](int sl) { return sl < 0 ? nullptr : sums_->data() + sl * stride; };
          ShadeRow<Sum>(*shading_, w, sumsAt(up), sumsAt(dn), rowAt(up), cur, rowAt(dn), c0, c1,
                        vs_->data() + 1, outRow);
        }
        CarryViewRow(cur, lines, vr, k0, k1, hz, drop, z, outRow, mark);
      }
      std::rotate(slot, slot + 1, slot + 3);
      if (vr >= rows.first && !rowsDone(vr)) return false;
    }
    return true;
  }

 private:
  static constexpr int kPad = 2;
  const CellReader<T>& read_;
  const SweepView& v_;
  const Shading* shading_;
  Scratch<float> values_;
  Scratch<Sum> sums_, vs_;
};

}  // namespace velk::host::analysis::relief
