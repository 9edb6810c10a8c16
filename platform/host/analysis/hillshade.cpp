#include "platform/host/analysis/hillshade.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/com/parallel.h"
#include "platform/host/analysis/scratch_shelf.h"
#include "platform/host/analysis/shadow_band_kernel.h"

// The row kernels are built for x86-64-v4 (AVX-512 with its masks on vectors of every width),
// AVX2 and plain x86-64 by the compiler's vectoriser, and the best the processor has is chosen
// when the library loads. None fuses multiply-adds, so all give the same bits as the
// cell-by-cell shading.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VELK_HILLSHADE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VELK_HILLSHADE_CLONES
#endif

namespace velk::host::analysis {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// The share of a run done, told to the caller's callback one call at a time; once the callback
// says stop, every thread sees it.
class RunProgress {
 public:
  RunProgress(const std::function<bool(double)>& callback, double total)
      : callback_(callback), total_(total > 0 ? total : 1.0) {}
  // Adds work done; false once the run is to stop.
  bool Add(double work) {
    if (!callback_) return true;
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ += work;
    if (!stopped_ && !callback_(std::min(1.0, done_ / total_))) stopped_ = true;
    return !stopped_;
  }
  bool Stopped() const { return stopped_; }

 private:
  const std::function<bool(double)>& callback_;
  const double total_;
  double done_ = 0.0;
  std::mutex mutex_;
  std::atomic<bool> stopped_{false};
};

// Rows worked between two progress reports of a thread.
constexpr int kRowsPerReport = 64;

// The grey level of a cell from its window's sums ex (east) and ny (north), in the per-run
// constants below; NaN sums give 0.
inline std::uint8_t ShadeFromSums(double sinAlt, double kx, double ky, double px, double qy,
                                  double ex, double ny) {
  const double p = ex * px;
  const double q = ny * qy;
  const double cang = (sinAlt - ex * kx - ny * ky) / std::sqrt(1.0 + p * p + q * q);
  double v = 1.5 + 254.0 * cang;
  v = cang <= 0.0 ? 1.0 : v;
  v = v > 255.0 ? 255.0 : v;
  v = cang == cang ? v : 0.0;
  return static_cast<std::uint8_t>(static_cast<int>(v));
}

// Per-run constants of the shading formula: with p = dz/dx east and q = dz/dy north (both
// already times the z factor), the cosine of the angle between the surface normal
// (-p, -q, 1) / |..| and the sun direction is
//   (sin(alt) - p sin(az) cos(alt) - q cos(az) cos(alt)) / sqrt(1 + p^2 + q^2).
struct Shading {
  double sinAlt;
  double kx;  // sin(az) cos(alt) z / (8 cellX)
  double ky;  // cos(az) cos(alt) z / (8 cellY)
  double px;  // z / (8 cellX)
  double qy;  // z / (8 cellY)

  Shading(double cellX, double cellY, const HillshadeOptions& o) {
    const double az = o.azimuth * kDegToRad;
    const double alt = o.altitude * kDegToRad;
    sinAlt = std::sin(alt);
    px = o.zFactor / (8.0 * cellX);
    qy = o.zFactor / (8.0 * cellY);
    kx = std::sin(az) * std::cos(alt) * px;
    ky = std::cos(az) * std::cos(alt) * qy;
  }

  // Horn's window, a b c / d e f / g h i, row a b c to the north.
  std::uint8_t Shade(float a, float b, float c, float d, float f, float g, float h, float i) const {
    const double ex = (double(c) + 2.0 * f + i) - (double(a) + 2.0 * d + g);
    const double ny = (double(a) + 2.0 * b + c) - (double(g) + 2.0 * h + i);
    return ShadeFromSums(sinAlt, kx, ky, px, qy, ex, ny);
  }
};

inline float Or(float v, float centre) { return std::isnan(v) ? centre : v; }

// Cells from .. to - 1 of a row into dst[from] .. dst[to - 1] as floats, voids NaN.
template <typename T>
VELK_HILLSHADE_CLONES void CellsAsFloats(const T* __restrict src, int from, int to,
                                         float* __restrict dst, bool hasNoData, T noData) {
  for (int c = from; c < to; ++c)
    dst[c] = (hasNoData & (src[c] == noData)) ? NAN : static_cast<float>(src[c]);
}

// The lowest of cells from .. to - 1 that are no voids, as a float; where every cell is a void,
// a bound no cell lies above (32767 for a 16-bit grid, infinity for floats).
template <typename T>
VELK_HILLSHADE_CLONES float LowestCell(const T* __restrict src, int from, int to, bool hasNoData,
                                       T noData) {
  if constexpr (std::is_integral_v<T>) {
    // In the cells' own type, as many to a vector as it holds.
    constexpr T kTop = std::numeric_limits<T>::max();
    T lowest = kTop;
    if (hasNoData) {
      for (int c = from; c < to; ++c) lowest = std::min(lowest, src[c] == noData ? kTop : src[c]);
    } else {
      for (int c = from; c < to; ++c) lowest = std::min(lowest, src[c]);
    }
    return static_cast<float>(lowest);
  } else {
    // A float's bits, the magnitude's flipped when negative, order as whole numbers do, and
    // whole numbers take their least in vectors; voids (NaN or the no-data value) count as
    // infinity.
    static_assert(sizeof(T) == sizeof(std::int32_t));
    constexpr std::int32_t kInfinity = 0x7f800000, kMagnitude = 0x7fffffff;
    std::int32_t lowest = kInfinity;
    for (int c = from; c < to; ++c) {
      std::int32_t bits;
      std::memcpy(&bits, src + c, sizeof bits);
      const bool none = ((bits & kMagnitude) > kInfinity) | (hasNoData & (src[c] == noData));
      lowest = std::min(lowest, none ? kInfinity : bits ^ ((bits >> 31) & kMagnitude));
    }
    const std::int32_t bits = lowest ^ ((lowest >> 31) & kMagnitude);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
}

// CellsAsFloats and LowestCell at once: a 16-bit row's least cell found as it is converted.
template <typename T>
VELK_HILLSHADE_CLONES float CellsAsFloatsLowest(const T* __restrict src, int from, int to,
                                                float* __restrict dst, bool hasNoData, T noData) {
  if constexpr (std::is_integral_v<T>) {
    // Written so that the vectoriser takes both loops.
    constexpr int kTop = std::numeric_limits<T>::max();
    int lowest = kTop;
    if (hasNoData) {
      for (int c = from; c < to; ++c) {
        const T v = src[c];
        const bool none = v == noData;
        dst[c] = none ? NAN : static_cast<float>(v);
        const int m = none ? kTop : v;
        lowest = m < lowest ? m : lowest;
      }
    } else {
      for (int c = from; c < to; ++c) {
        const T v = src[c];
        dst[c] = static_cast<float>(v);
        lowest = v < lowest ? v : lowest;
      }
    }
    return static_cast<float>(lowest);
  } else {
    CellsAsFloats(src, from, to, dst, hasNoData, noData);
    return LowestCell(src, from, to, hasNoData, noData);
  }
}

// Reads cells of the grid as floats, voids as NaN.
template <typename T>
struct CellReader {
  const T* values;
  std::ptrdiff_t stride;
  int columns, rows;
  bool hasNoData;
  T noData;

  explicit CellReader(const GridView<T>& g)
      : values(g.values),
        stride(g.RowStride()),
        columns(g.columns),
        rows(g.rows),
        // A no-data value a whole-number type cannot hold marks no cell.
        hasNoData(g.noData.has_value() &&
                  (std::is_floating_point_v<T> || double(static_cast<T>(*g.noData)) == *g.noData)),
        noData(hasNoData ? static_cast<T>(*g.noData) : T()) {}
  const T* At(int c, int r) const { return values + r * stride + c; }
  // Columns from .. to - 1 of row r into dst[from] .. dst[to - 1].
  void Span(int r, int from, int to, float* dst) const {
    CellsAsFloats(At(0, r), from, to, dst, hasNoData, noData);
  }
  // Span, giving a bound below every cell of them that is no void.
  float SpanLowest(int r, int from, int to, float* dst) const {
    return CellsAsFloatsLowest(At(0, r), from, to, dst, hasNoData, noData);
  }
};

// Horn's window sums, shared between neighbouring cells: a row's horizontal sums
// row[c - 1] + 2 row[c] + row[c + 1] serve the rows above and below it, a row's vertical sums
// up[c] + 2 cur[c] + dn[c] the cells left and right of c. They are added in the order the
// cell-by-cell shading adds them, so the cells come out the same. Sums of a 16-bit grid are
// whole numbers a float holds exactly; those of a float grid are doubles.
template <typename Sum>
VELK_HILLSHADE_CLONES void HorizontalSums(const float* __restrict row, int c0, int c1,
                                          Sum* __restrict hs) {
  for (int c = c0; c < c1; ++c) hs[c] = (Sum(row[c - 1]) + Sum(2) * Sum(row[c])) + Sum(row[c + 1]);
}

// How far the float estimate of a grey level (1.5 + 254 cos) may lie from the exact one. With
// the window sums exact in floats and u = 2^-24, the cosine's numerator errs by at most
// 4u (sin alt + |ex kx| + |ny ky|), at most 12u times the denominator, the denominator by 4.5u,
// the quotient by 1u more: the level by 254 * 20u plus half a float step at 256, below 4e-4.
// The slack is five times that.
constexpr float kLevelSlack = 2e-3f;

// Columns c0 .. c1 - 1 (all inside 1 .. w - 2) of an inner row: hsUp and hsDn the horizontal
// sums of the rows above and below, up, cur and dn the rows. Voids spread NaN through the sums,
// so a cell whose window holds one comes out 0, as a void centre does; the caller shades
// those cells again one by one. vs is scratch for columns c0 - 1 .. c1.
//
// Sums of a 16-bit grid are whole numbers, exact in floats, and the grey level is first
// estimated in floats, sixteen cells a vector: a cell whose estimate lies more than the
// slack from a whole level has that level; the few others are shaded exactly in doubles. Both
// give the double shading's level, cell for cell.
template <typename Sum>
VELK_HILLSHADE_CLONES void ShadeInner(const Shading& s, const Sum* __restrict hsUp,
                                      const Sum* __restrict hsDn, const float* __restrict up,
                                      const float* __restrict cur, const float* __restrict dn,
                                      int c0, int c1, Sum* __restrict vs,
                                      std::uint8_t* __restrict out) {
  for (int c = c0 - 1; c <= c1; ++c) vs[c] = (Sum(up[c]) + Sum(2) * Sum(cur[c])) + Sum(dn[c]);
  const double sinAlt = s.sinAlt, kx = s.kx, ky = s.ky, px = s.px, qy = s.qy;
  // The level in doubles, 0 for a void centre.
  const auto exact = [&](int c) -> std::uint8_t {
    if (!(cur[c] == cur[c])) return 0;
    return ShadeFromSums(sinAlt, kx, ky, px, qy, double(vs[c + 1]) - double(vs[c - 1]),
                         double(hsUp[c]) - double(hsDn[c]));
  };
  if constexpr (std::is_same_v<Sum, float>) {
    const float sinAltF = float(sinAlt), kxF = float(kx), kyF = float(ky), pxF = float(px),
                qyF = float(qy);
    for (int c = c0; c < c1; ++c) {
      const float ex = vs[c + 1] - vs[c - 1];
      const float ny = hsUp[c] - hsDn[c];
      const float p = ex * pxF;
      const float q = ny * qyF;
      const float d2 = 1.0f + p * p + q * q;
      const float t = 1.5f + 254.0f * ((sinAltF - ex * kxF - ny * kyF) / std::sqrt(d2));
      // Levels outside 1 .. 255 clamp; NaN (a void in the window) and slopes so steep that
      // the squares leave the float's range are shaded in doubles.
      const bool sane = (t == t) & (d2 < 1e30f) & (cur[c] == cur[c]);
      float e = t < 0.5f ? 0.5f : t;
      e = e > 256.5f ? 256.5f : e;
      e = sane ? e : 0.5f;
      const int lo = static_cast<int>(e - kLevelSlack), hi = static_cast<int>(e + kLevelSlack);
      const bool sure = sane & (lo == hi);
      const int level = lo < 1 ? 1 : (lo > 255 ? 255 : lo);
      out[c] = static_cast<std::uint8_t>(sure ? level : 0);
    }
    for (const std::uint8_t* z = out + c0;
         (z = static_cast<const std::uint8_t*>(std::memchr(z, 0, out + c1 - z))) != nullptr; ++z) {
      const int c = static_cast<int>(z - out);
      out[c] = exact(c);
    }
  } else {
    for (int c = c0; c < c1; ++c) out[c] = exact(c);
  }
}

// The sums of a 16-bit grid fit a float exactly; a float grid's need doubles.
template <typename T>
using SumOf = std::conditional_t<std::is_integral_v<T>, float, double>;

// Cell c of a row of the shaded relief, from the float rows above, at and below it (null
// outside the grid); neighbours outside the grid or void take the centre's value.
void ShadeOneCell(const Shading& s, int w, const float* up, const float* cur, const float* dn,
                  int c, std::uint8_t* out) {
  auto at = [&](const float* row, int cc, float e) {
    if (!row || cc < 0 || cc >= w) return e;
    return Or(row[cc], e);
  };
  const float e = cur[c];
  if (std::isnan(e)) {
    out[c] = kHillshadeNoData;
    return;
  }
  out[c] = s.Shade(at(up, c - 1, e), at(up, c, e), at(up, c + 1, e), at(cur, c - 1, e),
                   at(cur, c + 1, e), at(dn, c - 1, e), at(dn, c, e), at(dn, c + 1, e));
}

// Columns c0 .. c1 - 1 of a row of the shaded relief, from the float rows above, at and below
// it (null outside the grid; each read at columns c0 - 1 .. c1 inside the grid) and, for an
// inner row, the horizontal sums of the rows above and below at columns c0 .. c1 - 1 inside
// 1 .. w - 2. out is the row's start, vs scratch for columns c0 - 1 .. c1. The row's inner
// cells go through the row kernel; the edges and the cells beside voids one by one.
template <typename Sum>
void ShadeRow(const Shading& s, int w, const Sum* hsUp, const Sum* hsDn, const float* up,
              const float* cur, const float* dn, int c0, int c1, Sum* vs, std::uint8_t* out) {
  if (!up || !dn || w < 3) {
    for (int c = c0; c < c1; ++c) ShadeOneCell(s, w, up, cur, dn, c, out);
    return;
  }
  const int a = std::max(c0, 1), b = std::min(c1, w - 1);
  if (a < b) {
    ShadeInner(s, hsUp, hsDn, up, cur, dn, a, b, vs, out);
    // The kernel left 0 where a void lies in the window.
    for (const std::uint8_t* z = out + a;
         (z = static_cast<const std::uint8_t*>(std::memchr(z, 0, out + b - z))) != nullptr; ++z)
      ShadeOneCell(s, w, up, cur, dn, static_cast<int>(z - out), out);
  }
  if (c0 == 0) ShadeOneCell(s, w, up, cur, dn, 0, out);
  if (c1 == w && w - 1 >= c0) ShadeOneCell(s, w, up, cur, dn, w - 1, out);
}

// A thread's rows for the row kernel: three converted rows, their horizontal sums and scratch,
// borrowed from the shelf for the run.
template <typename T>
struct RowBuffers {
  using Sum = SumOf<T>;
  Scratch<float> values;
  Scratch<Sum> sums, scratch;
  explicit RowBuffers(int w) {
    values->resize(3 * static_cast<size_t>(w));
    sums->resize(3 * static_cast<size_t>(w));
    scratch->resize(static_cast<size_t>(w));
  }
};

// Rows first .. last - 1 (columns c0 .. c1 - 1 of them, the whole rows unless given), keeping
// three converted rows and their horizontal sums in turn; the rows done told to progress when
// given.
template <typename T>
void ShadeRows(const CellReader<T>& read, const Shading& s, int first, int last, std::uint8_t* out,
               RowBuffers<T>& buffers, RunProgress* progress, int c0 = 0, int c1 = -1) {
  using Sum = SumOf<T>;
  const int w = read.columns;
  if (c1 < 0) c1 = w;
  float* const buf = buffers.values->data();
  Sum* const sums = buffers.sums->data();
  float* rows[3] = {buf, buf + w, buf + 2 * w};
  Sum* hs[3] = {sums, sums + w, sums + 2 * w};
  // A cell's window reaches a column either side.
  const int from = std::max(0, c0 - 1), to = std::min(w, c1 + 1);
  const int a = std::max(c0, 1), b = std::min(c1, w - 1);
  auto load = [&](int r, int slot) {
    read.Span(r, from, to, rows[slot]);
    if (a < b) HorizontalSums(rows[slot], a, b, hs[slot]);
  };
  if (first > 0) load(first - 1, 0);
  load(first, 1);
  for (int r = first; r < last; ++r) {
    const bool hasDown = r + 1 < read.rows;
    if (hasDown) load(r + 1, 2);
    ShadeRow<Sum>(s, w, hs[0], hs[2], r > 0 ? rows[0] : nullptr, rows[1],
                  hasDown ? rows[2] : nullptr, c0, c1, buffers.scratch->data(),
                  out + static_cast<size_t>(r) * w);
    std::rotate(rows, rows + 1, rows + 3);
    std::rotate(hs, hs + 1, hs + 3);
    if (progress && (r + 1 - first) % kRowsPerReport == 0 &&
        !progress->Add(double(kRowsPerReport) * w))
      return;
  }
  if (progress) progress->Add(double((last - first) % kRowsPerReport) * w);
}

// The row kernel over the grid on the run's threads: bands of rows taken in turn, several a
// thread, so that a core slowed by other work holds up only its own band.
template <typename T>
void ShadeBands(const CellReader<T>& read, const Shading& s, unsigned requested, std::uint8_t* out,
                RunProgress& progress) {
  const int threads = ThreadCount(requested, read.rows);
  const int bands = threads == 1 ? 1 : std::max(threads, std::min(8 * threads, read.rows / 16));
  std::atomic<int> next{0};
  ForEachRowBand(threads, threads, [&](int, int) {
    RowBuffers<T> buffers(read.columns);
    for (int b = next++; b < bands && !progress.Stopped(); b = next++) {
      const int first = static_cast<int>(static_cast<long long>(read.rows) * b / bands);
      const int last = static_cast<int>(static_cast<long long>(read.rows) * (b + 1) / bands);
      ShadeRows(read, s, first, last, out, buffers, &progress);
    }
  });
}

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

SweepView MakeSweepView(int columns, int rows, double cellX, double cellY, double azimuthDeg) {
  const double az = azimuthDeg * kDegToRad;
  // Away from the sun, in cells per horizontal unit (rows grow southwards).
  double dcol = -std::sin(az) / cellX;
  double drow = std::cos(az) / cellY;
  if (std::fabs(dcol) < 1e-15) dcol = 0.0;
  if (std::fabs(drow) < 1e-15) drow = 0.0;
  SweepView v;
  v.gridColumns = columns;
  v.gridRows = rows;
  // A sun on a diagonal (to rounding) sweeps along rows: the lines are the same diagonals
  // either way, and rows are read whole.
  if (std::fabs(drow) >= std::fabs(dcol) * (1.0 - 1e-12)) {
    v.rows = rows;
    v.cols = columns;
    v.flipped = drow < 0;
    v.step = 1.0 / std::fabs(drow);
    v.shift = std::clamp(dcol * v.step, -1.0, 1.0);
  } else {
    v.alongRows = false;
    v.rows = columns;
    v.cols = rows;
    v.flipped = dcol < 0;
    v.step = 1.0 / std::fabs(dcol);
    v.shift = drow * v.step;
  }
  return v;
}

// The sun's rays as parallel digital lines over the view: line k holds view column
// k + Offset(row) of every view row, so each cell lies on exactly one line, no line strays more
// than half a cell from its true course, and a horizon carried along a line does not blur.
// |shift| <= 1, so a line moves at most one column per row and crosses the grid once.
struct SweepLines {
  const SweepView& v;
  long long Offset(int vr) const { return std::llround(v.shift * vr); }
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

// A line's horizon after a cell of height h: what came in (the horizon before, less the drop of
// a step), or the cell where it stands higher; a void (NaN) casts nothing. The sweeps in bands
// rely on every carry taking this one form.
inline double Carried(double in, double h) { return h > in ? h : in; }

// The horizons of a stretch of n lines carried over one cell each (elevations e times z, NaN for
// a void, which casts nothing); with kMark, out[i] becomes mark where the cell lies in shadow.
// True when a cell was marked. A z of 1 leaves the cells as they are, with one operation less.
template <bool kScaled, bool kMark>
inline bool CarryRow(const float* __restrict e, int n, double* __restrict hz, double drop, double z,
                     std::uint8_t* __restrict out, std::uint8_t mark) {
  // A ray that only grazes the cell (to rounding) leaves it lit.
  const double slack = 1e-9 * (drop + 1.0);
  int any = 0;
  for (int i = 0; i < n; ++i) {
    const double in = hz[i] - drop;
    const double h = kScaled ? double(e[i]) * z : double(e[i]);
    if constexpr (kMark) {
      const bool shadowed = in - h > 1e-9 * std::fabs(h) + slack;
      out[i] = shadowed ? mark : out[i];
      any |= shadowed;
    }
    hz[i] = Carried(in, h);
  }
  return any != 0;
}

VELK_HILLSHADE_CLONES
bool CarryHorizons(const float* __restrict e, int n, double* __restrict hz, double drop, double z,
                   std::uint8_t* __restrict out, std::uint8_t mark) {
  return z == 1.0 ? CarryRow<false, true>(e, n, hz, drop, z, out, mark)
                  : CarryRow<true, true>(e, n, hz, drop, z, out, mark);
}

// CarryHorizons' horizons alone, marking nothing.
VELK_HILLSHADE_CLONES
void CarryOnly(const float* __restrict e, int n, double* __restrict hz, double drop, double z) {
  if (z == 1.0)
    CarryRow<false, false>(e, n, hz, drop, z, nullptr, 0);
  else
    CarryRow<true, false>(e, n, hz, drop, z, nullptr, 0);
}

// Sets to mark the n cells of out whose bit `lane` is set in bits.
VELK_HILLSHADE_CLONES void MarkLane(const std::uint32_t* __restrict bits, int lane, int n,
                                    std::uint8_t* __restrict out, std::uint8_t mark) {
  for (int i = 0; i < n; ++i) out[i] = (bits[i] >> lane) & 1 ? mark : out[i];
}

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
  int moved = 0;             // the lanes they move on over the whole grid
  long long firstLane = 0;   // row 0 down the grid, else minus the last row
  long long firstLine = 0;   // the least line number, counted the lanes' way
  std::size_t count = 0;     // a sweep's horizons, lines crossing the lanes beyond the grid too

  explicit BandLayout(const SweepView& v) : down(v.shift >= 0) {
    const int rows = v.cols, columns = v.rows;  // the grid's
    const SweepLines lines{v};
    offsets.resize(static_cast<std::size_t>(columns));
    for (int vr = 0; vr < columns; ++vr)
      offsets[vr] = static_cast<int>(down ? lines.Offset(vr) : -lines.Offset(vr));
    moved = offsets.back();
    bands = (rows + kShadowLanes - 1) / kShadowLanes;
    firstLane = down ? 0 : -(rows - 1LL);
    firstLine = firstLane - moved;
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
  // lines coming into band u from the band before are those from Base(u) - moved up to Base(u).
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
    // Lanes past the grid's last row read these cells, which neither lower the band's least
    // cell nor mark anything that is kept.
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
    for (int l = 0; l < kShadowLanes; ++l) {
      const long long r = layout_.RowOf(u, l);
      rowOf[l] = r >= 0 && r < read_.rows ? static_cast<int>(r) : -1;
      step.rows[l] = rowOf[l] >= 0 ? read_.At(0, rowOf[l]) : outside_->data();
      if (rowOf[l] >= 0) top = std::min(top, rowOf[l]), bottom = std::max(bottom, rowOf[l]);
    }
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
// grid row is read once, over the stretch its lines cover and a cell either side, and with
// shading the row is shaded while the rows above and below are at hand, then its horizons are
// carried. The stretches are long and read in row order, as the plain shading reads them.
template <typename T>
class RowSweep {
 public:
  using Sum = SumOf<T>;

  RowSweep(const CellReader<T>& read, const SweepView& v, const Shading* shading)
      : read_(read), v_(v), shading_(shading) {
    const std::size_t w = static_cast<std::size_t>(read.columns);
    values_->resize(3 * w);
    if (shading_) sums_->resize(3 * w), vs_->resize(w + 2);
  }

  // Carries the horizons of lines k0 .. k1 - 1 over the view rows, setting the cells in cast
  // shadow to mark in out; rowsDone is told each view row done from rows.first on, false from it
  // stops the sweep. atFirst, when given, takes the horizons as row rows.first begins; lowest,
  // when given, is lowered to a bound below the cells of the rows from rows.first on.
  template <typename Done>
  bool Run(const SweepLines& lines, long long k0, long long k1, SweepRows rows, double* hz,
           double drop, double z, std::uint8_t* out, std::uint8_t mark, Done&& rowsDone,
           double* atFirst = nullptr, float* lowest = nullptr) {
    const int w = read_.columns;
    const std::size_t stride = static_cast<std::size_t>(w);
    // View row vr's cells of the lines, [c0, c1) in grid columns (empty when c0 >= c1).
    auto span = [&](int vr, int& c0, int& c1) {
      const long long off = lines.Offset(vr);
      c0 = static_cast<int>(std::clamp<long long>(k0 + off, 0, v_.cols));
      c1 = static_cast<int>(std::clamp<long long>(k1 + off, 0, v_.cols));
    };
    // The cells of view row vr that are read: its own and, with shading, those its neighbours'
    // windows reach.
    auto reach = [&](int vr, int& from, int& to) {
      from = w, to = 0;
      const int pad = shading_ ? 1 : 0;
      for (int u = std::max(0, vr - pad); u <= std::min(v_.rows - 1, vr + pad); ++u) {
        int c0, c1;
        span(u, c0, c1);
        if (c0 < c1) from = std::min(from, c0 - pad), to = std::max(to, c1 + pad);
      }
      from = std::max(from, 0), to = std::min(to, w);
    };
    // A warm row's cells are only carried; the shaded rows' windows reach one row before them.
    auto load = [&](int vr, int slot) {
      int from, to;
      reach(vr, from, to);
      if (from >= to) return;
      float* row = values_->data() + slot * stride;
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
      if (vr == rows.first && atFirst) std::copy_n(hz, k1 - k0, atFirst);
      int c0, c1;
      span(vr, c0, c1);
      if (vr < rows.first) {
        // A warm row: its horizons carried, nothing written.
        const long long lineAt = lines.Offset(vr) + k0;
        if (c0 < c1)
          CarryOnly(values_->data() + slot[1] * stride + c0, c1 - c0, hz + (c0 - lineAt), drop, z);
      } else if (c0 < c1) {
        const int g = v_.GridLine(vr);
        float* cur = values_->data() + slot[1] * stride;
        std::uint8_t* outRow = out + static_cast<std::size_t>(g) * stride;
        if (shading_) {
          // Grid rows above and below: the view rows before and after, or after and before
          // when the sweep runs against the grid's rows.
          const bool before = vr > 0;
          const int up = v_.flipped ? (next ? slot[2] : -1) : (before ? slot[0] : -1);
          const int dn = v_.flipped ? (before ? slot[0] : -1) : (next ? slot[2] : -1);
          auto rowAt = [&](int sl) { return sl < 0 ? nullptr : values_->data() + sl * stride; };
          auto sumsAt = [&](int sl) { return sl < 0 ? nullptr : sums_->data() + sl * stride; };
          ShadeRow<Sum>(*shading_, w, sumsAt(up), sumsAt(dn), rowAt(up), cur, rowAt(dn), c0, c1,
                        vs_->data() + 1, outRow);
        }
        const long long lineAt = lines.Offset(vr) + k0;  // view column vc is on line vc - lineAt
        CarryHorizons(cur + c0, c1 - c0, hz + (c0 - lineAt), drop, z, outRow + c0, mark);
      }
      std::rotate(slot, slot + 1, slot + 3);
      if (vr >= rows.first && !rowsDone(vr)) return false;
    }
    return true;
  }

 private:
  const CellReader<T>& read_;
  const SweepView& v_;
  const Shading* shading_;
  Scratch<float> values_;
  Scratch<Sum> sums_, vs_;
};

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
                                        RunProgress& progress, MakeWorker&& makeWorker) {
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
// there.
std::vector<double> BelowStretches(const std::vector<RowStretch*>& order, double z) {
  const std::size_t n = order.size();
  std::vector<double> below(n + 1, std::numeric_limits<double>::infinity());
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
bool MendStretches(const std::vector<RowStretch*>& order, RunProgress& progress, Alike&& alike,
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
                   RunProgress& progress) {
  const long long warm = WarmRows(read, z, drop);
  if (warm > v.rows / threads) return false;
  const SweepLines lines{v};
  const long long first = lines.First(), last = lines.Last();
  const std::size_t count = static_cast<std::size_t>(last - first);
  std::deque<RowStretch> stretches;
  const StretchPlan plan{v.rows, threads, 16, warm, count, double(v.cols), kRowsPerReport};
  const auto order = SweepStretches(stretches, plan, progress, [&] {
    return [&, sweep = RowSweep<T>(read, v, shading)](RowStretch& s, int warmFrom,
                                                      const auto& rowDone) mutable {
      sweep.Run(lines, first, last, {warmFrom, s.from, v.rows}, s.finish->data(), drop, z, out,
                mark, rowDone, s.from > 0 ? s.start->data() : nullptr, &s.lowest);
    };
  });
  if (progress.Stopped()) return true;
  const std::vector<double> below = BelowStretches(order, z);
  // Only the lines that still cross a row from vr on count: those that have left the grid keep
  // whatever horizon they left with.
  auto alike = [&](const std::vector<double>& a, const std::vector<double>& c, int vr,
                   std::size_t b) {
    const long long o0 = lines.Offset(std::min(vr, v.rows - 1)), o1 = lines.Offset(v.rows - 1);
    const long long k0 = std::max(0LL, std::min(-o0, -o1) - first);
    const long long k1 = std::min<long long>(count, std::max(v.cols - o0, v.cols - o1) - first);
    for (long long i = k0; i < k1; ++i)
      if (a[i] != c[i] && !(a[i] < below[b] && c[i] < below[b])) return false;
    return true;
  };
  std::vector<float> cells(static_cast<std::size_t>(read.columns));
  const std::size_t stride = static_cast<std::size_t>(read.columns);
  MendStretches(order, progress, alike,
                [&](int vr, std::vector<double>& right, std::vector<double>& used) {
                  const long long off = lines.Offset(vr);
                  const int c0 = static_cast<int>(std::clamp<long long>(first + off, 0, v.cols));
                  const int c1 = static_cast<int>(std::clamp<long long>(last + off, 0, v.cols));
                  if (c0 >= c1) return false;
                  const int g = v.GridLine(vr);
                  read.Span(g, c0, c1, cells.data());
                  const long long at = c0 - (off + first);  // view column vc is on line vc - off
                  CarryHorizons(cells.data() + c0, c1 - c0, right.data() + at, drop, z,
                                out + static_cast<std::size_t>(g) * stride + c0, mark);
                  CarryOnly(cells.data() + c0, c1 - c0, used.data() + at, drop, z);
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
                RunProgress& progress) {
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
    const std::vector<double> below = BelowStretches(order, z);
    // The lines coming into band u from the band before.
    auto alike = [&](const std::vector<double>& a, const std::vector<double>& c, int u,
                     std::size_t b) {
      if (u >= layout.bands) return true;
      const std::ptrdiff_t k1 = layout.Base(u), k0 = std::max<std::ptrdiff_t>(0, k1 - layout.moved);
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

// Sweeps the lines away from the sun, each carrying its own horizon, and sets the cells in cast
// shadow to mark in out (the others are left as they are); with shading, each row stretch (or
// band chunk, when the sun is nearer east or west) is shaded into out first, while in cache, so
// shading and shadows take one pass over the grid. Where the shadows are too long for stretches
// of rows, the lines are shared out in bands taken in turn by the threads, so no thread waits
// for another and a slow core holds up only its own band.
template <typename T>
void Sweep(const CellReader<T>& read, double cellX, double cellY, const HillshadeOptions& o,
           const Shading* shading, std::uint8_t* out, std::uint8_t mark, RunProgress& progress) {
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
    horizon.assign(static_cast<size_t>(k1 - k0), kNone);
    const double perRow = cellsPerLineRow * double(k1 - k0);
    const auto rowsDone = [&](int vr) {
      const int done = vr + 1;
      if (done % kRowsPerReport == 0) return progress.Add(perRow * kRowsPerReport);
      if (done == v.rows) return progress.Add(perRow * (done % kRowsPerReport));
      return true;
    };
    return rowSweep.Run(lines, k0, k1, {0, 0, v.rows}, horizon.data(), drop, z, out, mark,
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

template <typename T>
std::string CheckInput(const GridView<T>& grid, const HillshadeOptions& o) {
  if (!grid.values || grid.columns < 1 || grid.rows < 1) return "the surface has no cells";
  if (grid.stride != 0 && grid.stride < grid.columns) return "the surface's rows overlap";
  if (!(std::isfinite(grid.cellX) && grid.cellX > 0 && std::isfinite(grid.cellY) && grid.cellY > 0))
    return "the cell size must be a number above 0";
  if (!(o.azimuth >= 0.0 && o.azimuth <= 360.0)) return "the azimuth must be from 0 to 360";
  if (!(o.altitude >= 0.0 && o.altitude <= 90.0)) return "the altitude must be from 0 to 90";
  if (!(std::isfinite(o.zFactor) && o.zFactor > 0.0))
    return "the z factor must be a number above 0";
  return {};
}

// What a run that its progress callback stopped says.
template <typename Outcome>
Outcome Cancelled() {
  Outcome outcome;
  outcome.error = "cancelled";
  outcome.cancelled = true;
  return outcome;
}

// Progress of a sweep is counted in the grid's cells.
template <typename T>
HillshadeResult ShadowMask(const GridView<T>& g, const HillshadeOptions& o) {
  HillshadeResult result;
  result.error = CheckInput(g, o);
  if (!result.error.empty()) return result;
  RunProgress progress(o.progress, double(g.columns) * g.rows);
  if (!progress.Add(0.0)) return Cancelled<HillshadeResult>();
  result.cells.assign(static_cast<size_t>(g.columns) * g.rows, 0);
  if (o.altitude >= 90.0) return result;  // a sun overhead casts no shadow
  const CellReader<T> read(g);
  Sweep(read, g.cellX, g.cellY, o, nullptr, result.cells.data(), 1, progress);
  if (progress.Stopped()) return Cancelled<HillshadeResult>();
  return result;
}

// Row by row through the row kernel; with shadows, the sweep shades each stretch of cells and
// darkens those in cast shadow.
template <typename T>
HillshadeOutcome ShadeInto(const GridView<T>& g, const HillshadeOptions& o, std::uint8_t* out) {
  if (auto why = CheckInput(g, o); !why.empty()) return {std::move(why)};
  const CellReader<T> read(g);
  const Shading s(g.cellX, g.cellY, o);
  const bool shadows = o.shadows && o.altitude < 90.0;  // a sun overhead casts no shadow
  RunProgress progress(o.progress, double(g.columns) * g.rows);
  if (!progress.Add(0.0)) return Cancelled<HillshadeOutcome>();
  if (shadows)
    Sweep(read, g.cellX, g.cellY, o, &s, out, kHillshadeDark, progress);
  else
    ShadeBands(read, s, o.threads, out, progress);
  if (progress.Stopped()) return Cancelled<HillshadeOutcome>();
  return {};
}

template <typename T>
HillshadeResult ShadeGrid(const GridView<T>& g, const HillshadeOptions& o) {
  HillshadeResult result;
  result.error = CheckInput(g, o);
  if (!result.error.empty()) return result;
  result.cells.resize(static_cast<size_t>(g.columns) * g.rows);
  if (HillshadeOutcome outcome = ShadeInto(g, o, result.cells.data()); !outcome.error.empty())
    return {{}, std::move(outcome.error), outcome.cancelled};
  return result;
}

}  // namespace

std::string CheckHillshadeInput(const FloatGrid& grid, const HillshadeOptions& options) {
  return CheckInput(grid, options);
}
std::string CheckHillshadeInput(const Int16Grid& grid, const HillshadeOptions& options) {
  return CheckInput(grid, options);
}

HillshadeResult Hillshade(const FloatGrid& grid, const HillshadeOptions& options) {
  return ShadeGrid(grid, options);
}
HillshadeResult Hillshade(const Int16Grid& grid, const HillshadeOptions& options) {
  return ShadeGrid(grid, options);
}
HillshadeOutcome Hillshade(const FloatGrid& grid, const HillshadeOptions& options,
                           std::uint8_t* out) {
  return ShadeInto(grid, options, out);
}
HillshadeOutcome Hillshade(const Int16Grid& grid, const HillshadeOptions& options,
                           std::uint8_t* out) {
  return ShadeInto(grid, options, out);
}

HillshadeResult CastShadows(const FloatGrid& grid, const HillshadeOptions& options) {
  return ShadowMask(grid, options);
}
HillshadeResult CastShadows(const Int16Grid& grid, const HillshadeOptions& options) {
  return ShadowMask(grid, options);
}

}  // namespace velk::host::analysis
