#include "platform/host/analysis/hillshade_row_kernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "platform/com/parallel.h"

namespace velk::host::analysis::relief {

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

template <typename T>
void ShadeRows(const CellReader<T>& read, const Shading& s, int first, int last, std::uint8_t* out,
               RowBuffers<T>& buffers, SharedProgress* progress, int c0, int c1, int outFirst) {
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
                  out + static_cast<size_t>(r - outFirst) * w);
    std::rotate(rows, rows + 1, rows + 3);
    std::rotate(hs, hs + 1, hs + 3);
    if (progress && (r + 1 - first) % kRowsPerReport == 0 &&
        !progress->Add(double(kRowsPerReport) * w))
      return;
  }
  if (progress) progress->Add(double((last - first) % kRowsPerReport) * w);
}

template <typename T>
void ShadeBands(const CellReader<T>& read, const Shading& s, unsigned requested, std::uint8_t* out,
                SharedProgress& progress, int first, int last) {
  if (last < 0) last = read.rows;
  const int rows = last - first;
  if (rows <= 0) return;
  const int threads = ThreadCount(requested, rows);
  const int bands = threads == 1 ? 1 : std::max(threads, std::min(8 * threads, rows / 16));
  std::atomic<int> next{0};
  ForEachRowBand(threads, threads, [&](int, int) {
    RowBuffers<T> buffers(read.columns);
    for (int b = next++; b < bands && !progress.Stopped(); b = next++) {
      const int from = first + static_cast<int>(static_cast<long long>(rows) * b / bands);
      const int to = first + static_cast<int>(static_cast<long long>(rows) * (b + 1) / bands);
      ShadeRows(read, s, from, to, out, buffers, &progress, 0, -1, first);
    }
  });
}

template void CellsAsFloats(const float* __restrict, int, int, float* __restrict, bool, float);
template void CellsAsFloats(const std::int16_t* __restrict, int, int, float* __restrict, bool,
                            std::int16_t);
template float CellsAsFloatsLowest(const float* __restrict, int, int, float* __restrict, bool,
                                   float);
template float CellsAsFloatsLowest(const std::int16_t* __restrict, int, int, float* __restrict,
                                   bool, std::int16_t);
template void HorizontalSums(const float* __restrict, int, int, float* __restrict);
template void HorizontalSums(const float* __restrict, int, int, double* __restrict);
template void ShadeRow(const Shading&, int, const float*, const float*, const float*, const float*,
                       const float*, int, int, float*, std::uint8_t*);
template void ShadeRow(const Shading&, int, const double*, const double*, const float*,
                       const float*, const float*, int, int, double*, std::uint8_t*);
template void ShadeRows(const CellReader<float>&, const Shading&, int, int, std::uint8_t*,
                        RowBuffers<float>&, SharedProgress*, int, int, int);
template void ShadeRows(const CellReader<std::int16_t>&, const Shading&, int, int, std::uint8_t*,
                        RowBuffers<std::int16_t>&, SharedProgress*, int, int, int);
template void ShadeBands(const CellReader<float>&, const Shading&, unsigned, std::uint8_t*,
                         SharedProgress&, int, int);
template void ShadeBands(const CellReader<std::int16_t>&, const Shading&, unsigned, std::uint8_t*,
                         SharedProgress&, int, int);

}  // namespace velk::host::analysis::relief
