#include "platform/host/analysis/shadow_band_kernel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELK_SHADOW_BAND_WIDE 1
#if !defined(__clang__)
// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined vector, which
// its flow analysis takes for a read of an uninitialised one.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace velk::host::analysis {

namespace {

// View row vr's grid column.
template <typename T>
int ColumnOf(const ShadowBandStep<T>& s, int vr) {
  return s.flipped ? s.columns - 1 - vr : vr;
}

// True when the lines move on by a lane at view row vr.
template <typename T>
bool Moves(const ShadowBandStep<T>& s, int vr) {
  return vr > 0 && s.offsets[vr] != s.offsets[vr - 1];
}

// A cell as a float, voids NaN.
template <typename T>
float AsFloat(T v, bool hasNoData, T noData) {
  return hasNoData && v == noData ? NAN : static_cast<float>(v);
}

// Lane l's height at grid column g (times z when scaled), for lanes -2 .. kShadowLanes + 1;
// NaN outside the grid and for voids.
template <bool kScaled, typename T>
double HeightOf(const ShadowBandStep<T>& s, int l, int g) {
  const T* row = l < 0                  ? s.before[l + 2]
                 : l >= kShadowLanes    ? s.after[l - kShadowLanes]
                 : (s.inGrid >> l & 1u) ? s.rows[l]
                                        : nullptr;
  if (!row) return NAN;
  const double h = double(AsFloat(row[g], s.hasNoData, s.noData));
  return kScaled ? h * s.z : h;
}

// Lane by lane, in the order and the operations of the wide path, so both give the same bits.
template <bool kScaled, typename T>
unsigned Plain(const ShadowBandStep<T>& s, int from, int to, ShadowLanes& lanes) {
  double* const hz = lanes.horizon;
  // A ray that only grazes the cell (to rounding) leaves it lit.
  const double slack = 1e-9 * (s.drop + 1.0);
  unsigned any = 0;
  float lowest = lanes.lowest;
  for (int vr = from; vr < to; ++vr) {
    double* const line = s.lines + (s.base - s.offsets[vr]);
    if (Moves(s, vr)) {
      lanes.beside[1] = hz[kShadowLanes - 1];
      for (int l = kShadowLanes - 1; l > 0; --l) hz[l] = hz[l - 1];
      hz[0] = lanes.beside[0];
      lanes.beside[0] = line[-1];
    }
    const int g = ColumnOf(s, vr);
    for (int l = 0; l < kShadowLanes; ++l) {
      const float cell = AsFloat(s.rows[l][g], s.hasNoData, s.noData);
      lowest = cell < lowest ? cell : lowest;
    }
    // Heights of lanes -2 .. kShadowLanes + 1, and the horizons coming in of lanes -1 ..
    // kShadowLanes, each at index lane + 2 (lane + 1).
    double h[kShadowLanes + 4], in[kShadowLanes + 2];
    for (int l = -2; l < kShadowLanes + 2; ++l) h[l + 2] = HeightOf<kScaled>(s, l, g);
    in[0] = lanes.beside[0] - s.drop;
    for (int l = 0; l < kShadowLanes; ++l) in[l + 1] = hz[l] - s.drop;
    in[kShadowLanes + 1] = lanes.beside[1] - s.drop;
    const double a = s.weights ? s.weights[vr] : 0.0, b = 1.0 - a;
    const int side = s.sides ? s.sides[vr] : 1;
    unsigned bits = 0;
    for (int l = 0; l < kShadowLanes; ++l) {
      const double cell = h[l + 2];
      const double ray = a == 0.0 ? in[l + 1] : b * in[l + 1] + a * in[l + 1 - side];
      bits |= unsigned(ray - cell > 1e-9 * std::fabs(cell) + slack) << l;
    }
    double next[kShadowLanes + 2];
    for (int l = -1; l <= kShadowLanes; ++l) {
      const double ground = a == 0.0 ? h[l + 2] : b * h[l + 2] + a * h[l + 2 + side];
      next[l + 1] = ground > in[l + 1] ? ground : in[l + 1];
    }
    lanes.beside[0] = next[0];
    for (int l = 0; l < kShadowLanes; ++l) hz[l] = next[l + 1];
    lanes.beside[1] = next[kShadowLanes + 1];
    line[kShadowLanes - 2] = hz[kShadowLanes - 2];
    if (s.shadowed) s.shadowed[g] = bits;
    any |= bits;
  }
  lanes.lowest = lowest;
  return any;
}

#ifdef VELK_SHADOW_BAND_WIDE

#define VELK_WIDE __attribute__((target("avx512f")))

// Rows r[0..7] of eight floats to columns c[0..7].
VELK_WIDE inline void Transpose8(const __m256 r[8], __m256 c[8]) {
  __m256 t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    u[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
    u[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xEE);
    u[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
    u[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xEE);
  }
  for (int i = 0; i < 4; ++i) {
    c[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
    c[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
  }
}

// Eight cells of a row from grid column g on, as floats, voids NaN.
template <typename T>
VELK_WIDE inline __m256 EightCells(const T* row, int g, bool hasNoData, T noData) {
  const __m256 nan = _mm256_set1_ps(NAN);
  if constexpr (std::is_same_v<T, float>) {
    const __m256 v = _mm256_loadu_ps(row + g);
    if (!hasNoData) return v;
    return _mm256_blendv_ps(v, nan, _mm256_cmp_ps(v, _mm256_set1_ps(noData), _CMP_EQ_OQ));
  } else {
    static_assert(std::is_same_v<T, std::int16_t>);
    const __m256i w =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g)));
    const __m256 v = _mm256_cvtepi32_ps(w);
    if (!hasNoData) return v;
    return _mm256_blendv_ps(v, nan,
                            _mm256_castsi256_ps(_mm256_cmpeq_epi32(w, _mm256_set1_epi32(noData))));
  }
}

// The least and the greatest of eight floats.
VELK_WIDE inline float Least8(__m256 v) {
  __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  m = _mm_min_ps(m, _mm_movehl_ps(m, m));
  return _mm_cvtss_f32(_mm_min_ss(m, _mm_movehdup_ps(m)));
}
VELK_WIDE inline float Greatest8(__m256 v) {
  __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  m = _mm_max_ps(m, _mm_movehl_ps(m, m));
  return _mm_cvtss_f32(_mm_max_ss(m, _mm_movehdup_ps(m)));
}

// The ground where lane kShadowLanes - 2's ray crosses each of the eight view rows from vr, in
// view order, as the walk weighs it, from the cells of the band's last eight lanes by grid
// column (voids none).
template <bool kScaled, bool kFlipped, typename T>
VELK_WIDE __attribute__((always_inline)) inline __m512d LaneGrounds(const ShadowBandStep<T>& s,
                                                                    const __m256 cells[8], int vr) {
  constexpr int kLane = kShadowLanes - 2 - (kShadowLanes - 8);
  const __m512i reverse = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const auto inViewOrder = [&](__m256 c) VELK_WIDE {
    __m512d v = _mm512_cvtps_pd(c);
    if constexpr (kScaled) v = _mm512_mul_pd(v, _mm512_set1_pd(s.z));
    return kFlipped ? _mm512_permutexvar_pd(reverse, v) : v;
  };
  const __m512d h = inViewOrder(cells[kLane]);
  if (!s.weights) return h;
  const __m512d a = _mm512_loadu_pd(s.weights + vr);
  const __m512d b = _mm512_sub_pd(_mm512_set1_pd(1.0), a);
  // The lane the ray crosses towards, row by row.
  const __m512i sides =
      _mm512_cvtepi8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.sides + vr)));
  const __mmask8 up = _mm512_cmpgt_epi64_mask(sides, _mm512_setzero_si512());
  const __m512d beside =
      _mm512_mask_mov_pd(inViewOrder(cells[kLane - 1]), up, inViewOrder(cells[kLane + 1]));
  const __m512d ground = _mm512_add_pd(_mm512_mul_pd(b, h), _mm512_mul_pd(a, beside));
  // On a row the rays cross on their lines' cells the ground is the cell itself.
  return _mm512_mask_mov_pd(ground, _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_EQ_OQ), h);
}

// True when the tile of eight view rows from vr (grid columns g0 .. g0 + 7) is quiet: no void
// among its cells or those of the lanes beside the band (lo, hi and sum over the band's own),
// its relief less than the horizon's drop over a column, and every horizon coming in, or coming
// in from the band before as the lines move on, below its least cell less the drop. Then no
// cell of it lies in shadow and each horizon leaves a column at the ground its ray crosses,
// whatever it came in with; the margin stands far above the rounding of the weighed rays.
template <bool kScaled, typename T>
VELK_WIDE __attribute__((always_inline)) inline bool Quiet(const ShadowBandStep<T>& s,
                                                           const T* const besideRows[4], int g0,
                                                           int vr, __m256 lo, __m256 hi, __m256 sum,
                                                           __m512d top, double besideLo,
                                                           double besideHi) {
  for (int k = 0; k < 4; ++k) {
    const __m256 c = EightCells(besideRows[k], g0, s.hasNoData, s.noData);
    lo = _mm256_min_ps(c, lo), hi = _mm256_max_ps(c, hi), sum = _mm256_add_ps(sum, c);
  }
  // A void, or cells so large that their sum overflows.
  const __m256 zero = _mm256_setzero_ps();
  if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(sum, zero), zero, _CMP_NEQ_UQ))) return false;
  double least = Least8(lo), most = Greatest8(hi);
  if constexpr (kScaled) {
    least *= s.z, most *= s.z;
    if (least > most) std::swap(least, most);
  }
  double in = std::max({_mm512_reduce_max_pd(top), besideLo, besideHi, most});
  for (int j = 0; j < 8; ++j)
    if (vr + j > 0 && s.offsets[vr + j] != s.offsets[vr + j - 1])
      in = std::max(in, s.lines[s.base - s.offsets[vr + j] - 1]);
  const double margin = 1e-9 * (std::fabs(least) + std::fabs(most) + s.drop + 1.0);
  return in - s.drop < least - margin;
}

// The lanes in vectors of eight doubles; eight view rows' cells at a time are read as eight
// cells of each row and turned into columns in registers. Each vector's horizons wait on the
// vector's own from the view row before, so several vectors keep the processor busy. The lanes
// beside the band are carried one by one.
template <bool kScaled, bool kFlipped, typename T>
VELK_WIDE unsigned Wide(const ShadowBandStep<T>& s, int from, int to, ShadowLanes& lanes) {
  constexpr int kVectors = kShadowLanes / 8;
  // The step's fields held apart from it: the marks' stores could otherwise be taken to change
  // them, and be read again at every view row.
  const T* rows[kShadowLanes];
  std::copy_n(s.rows, kShadowLanes, rows);
  const bool hasNoData = s.hasNoData;
  const T noData = s.noData;
  const int columns = s.columns;
  const int* const offsets = s.offsets;
  const double* const weights = s.weights;
  const signed char* const sides = s.sides;
  double* const lines = s.lines + s.base;
  std::uint32_t* const shadowed = s.shadowed;
  const __m512d drop = _mm512_set1_pd(s.drop), z = _mm512_set1_pd(s.z);
  const __m512d slack = _mm512_set1_pd(1e-9 * (s.drop + 1.0)), tiny = _mm512_set1_pd(1e-9);
  const __m512d nan = _mm512_set1_pd(NAN);
  // Lanes of each vector whose rows lie in the grid.
  const bool partial = s.inGrid != ~0u;
  __mmask8 inGrid[kVectors];
  for (int i = 0; i < kVectors; ++i) inGrid[i] = static_cast<__mmask8>(s.inGrid >> (8 * i));
  // Lane by lane one on: from the vector before (its last lane first), or from the vector after
  // (its first lane last).
  const __m512i fromBefore = _mm512_setr_epi64(15, 0, 1, 2, 3, 4, 5, 6);
  const __m512i fromAfter = _mm512_setr_epi64(1, 2, 3, 4, 5, 6, 7, 8);
  const __m512i shiftIn = _mm512_setr_epi64(8, 0, 1, 2, 3, 4, 5, 6);
  __m512d hz[kVectors];
  for (int i = 0; i < kVectors; ++i) hz[i] = _mm512_loadu_pd(lanes.horizon + 8 * i);
  double besideLo = lanes.beside[0], besideHi = lanes.beside[1];
  unsigned any = 0;
  int offset = from > 0 ? offsets[from - 1] : 0;
  // A lane beside the band at grid column g, as the plain path reads it.
  const auto height = [&](const T* row, int g) VELK_WIDE {
    if (!row) return double(NAN);
    const double h = double(AsFloat(row[g], hasNoData, noData));
    return kScaled ? h * s.z : h;
  };
  // View row vr (grid column g), its cells column[i] for lanes 8i .. 8i + 7; marks go to *mark.
  const auto step = [&](const __m256* column, int vr, int g, std::uint32_t* mark)
                        VELK_WIDE __attribute__((always_inline)) {
    const int next = offsets[vr];
    double* const line = lines - next;
    if (next != offset) {
      // The lines move on by a lane: the last lane's goes beside the band, the one beside lane 0
      // comes in, and the band before's lane kShadowLanes - 2 comes beside it.
      offset = next;
      besideHi = _mm512_cvtsd_f64(_mm512_permutexvar_pd(_mm512_set1_epi64(7), hz[kVectors - 1]));
      for (int i = kVectors - 1; i > 0; --i)
        hz[i] = _mm512_permutex2var_pd(hz[i], fromBefore, hz[i - 1]);
      hz[0] = _mm512_permutex2var_pd(hz[0], shiftIn, _mm512_set1_pd(besideLo));
      besideLo = line[-1];
    }
    __m512d h[kVectors], in[kVectors];
    for (int i = 0; i < kVectors; ++i) {
      h[i] = _mm512_cvtps_pd(column[i]);
      if constexpr (kScaled) h[i] = _mm512_mul_pd(h[i], z);
      if (partial) h[i] = _mm512_mask_mov_pd(nan, inGrid[i], h[i]);
      in[i] = _mm512_sub_pd(hz[i], drop);
    }
    const double hBefore = height(s.before[1], g), hAfter = height(s.after[0], g);
    const double inLo = besideLo - s.drop, inHi = besideHi - s.drop;
    const double a = weights ? weights[vr] : 0.0, b = 1.0 - a;
    unsigned bits = 0;
    double groundLo = hBefore, groundHi = hAfter;
    if (a == 0.0) {
      for (int i = 0; i < kVectors; ++i) {
        const __m512d tol = _mm512_add_pd(_mm512_mul_pd(tiny, _mm512_abs_pd(h[i])), slack);
        bits |= unsigned(_mm512_cmp_pd_mask(_mm512_sub_pd(in[i], h[i]), tol, _CMP_GT_OQ))
                << (8 * i);
        // h > in ? h : in, a void (NaN) keeping the horizon.
        hz[i] = _mm512_max_pd(h[i], in[i]);
      }
    } else {
      const __m512d av = _mm512_set1_pd(a), bv = _mm512_set1_pd(b);
      const bool up = sides[vr] > 0;
      for (int i = 0; i < kVectors; ++i) {
        // The ray beside: the lane before when the rays cross towards the next lane, else the
        // lane after.
        const __m512d other =
            up ? _mm512_permutex2var_pd(in[i], fromBefore, i > 0 ? in[i - 1] : _mm512_set1_pd(inLo))
               : _mm512_permutex2var_pd(in[i], fromAfter,
                                        i + 1 < kVectors ? in[i + 1] : _mm512_set1_pd(inHi));
        const __m512d ray = _mm512_add_pd(_mm512_mul_pd(bv, in[i]), _mm512_mul_pd(av, other));
        const __m512d tol = _mm512_add_pd(_mm512_mul_pd(tiny, _mm512_abs_pd(h[i])), slack);
        bits |= unsigned(_mm512_cmp_pd_mask(_mm512_sub_pd(ray, h[i]), tol, _CMP_GT_OQ)) << (8 * i);
      }
      // The ground where each ray crosses, between its lane's cell and the next or the one
      // before.
      const double hFirst = _mm512_cvtsd_f64(h[0]);
      const double hLast =
          _mm512_cvtsd_f64(_mm512_permutexvar_pd(_mm512_set1_epi64(7), h[kVectors - 1]));
      if (up) {
        groundLo = b * hBefore + a * hFirst;
        groundHi = b * hAfter + a * height(s.after[1], g);
      } else {
        groundLo = b * hBefore + a * height(s.before[0], g);
        groundHi = b * hAfter + a * hLast;
      }
      __m512d ground[kVectors];
      for (int i = 0; i < kVectors; ++i) {
        const __m512d beside =
            up ? _mm512_permutex2var_pd(h[i], fromAfter,
                                        i + 1 < kVectors ? h[i + 1] : _mm512_set1_pd(hAfter))
               : _mm512_permutex2var_pd(h[i], fromBefore,
                                        i > 0 ? h[i - 1] : _mm512_set1_pd(hBefore));
        ground[i] = _mm512_add_pd(_mm512_mul_pd(bv, h[i]), _mm512_mul_pd(av, beside));
      }
      for (int i = 0; i < kVectors; ++i) hz[i] = _mm512_max_pd(ground[i], in[i]);
    }
    besideLo = groundLo > inLo ? groundLo : inLo;
    besideHi = groundHi > inHi ? groundHi : inHi;
    // Lane kShadowLanes - 2's, for the band beyond.
    _mm512_mask_storeu_pd(line + kShadowLanes - 8, 0x40, hz[kVectors - 1]);
    if (mark) *mark = bits;
    any |= bits;
  };
  // The lanes beside the band, read by the tiles to tell a quiet one; all of them in the grid.
  const T* const besideRows[4] = {s.before[0], s.before[1], s.after[0], s.after[1]};
  const bool mayBeQuiet =
      !partial && besideRows[0] && besideRows[1] && besideRows[2] && besideRows[3] && s.drop > 0.0;
  // The least cell, a void (NaN) leaving it.
  __m256 least = _mm256_set1_ps(lanes.lowest);
  int vr = from;
  for (; vr + 8 <= to; vr += 8) {
    // The tile's grid columns side by side, in view order or against it.
    const int g0 = kFlipped ? columns - 8 - vr : vr;
    __m256 cells[kVectors][8];
    // The tile's least and greatest cells, and the sum of all (not finite where one is a void).
    __m256 lo = _mm256_set1_ps(INFINITY), hi = _mm256_set1_ps(-INFINITY);
    __m256 sum = _mm256_setzero_ps();
    for (int i = 0; i < kVectors; ++i) {
      for (int l = 0; l < 8; ++l) {
        const __m256 c = EightCells(rows[8 * i + l], g0, hasNoData, noData);
        cells[i][l] = c;
        lo = _mm256_min_ps(c, lo), hi = _mm256_max_ps(c, hi), sum = _mm256_add_ps(sum, c);
      }
    }
    least = _mm256_min_ps(lo, least);
    __m512d top = hz[0];
    for (int i = 1; i < kVectors; ++i) top = _mm512_max_pd(top, hz[i]);
    if (mayBeQuiet && Quiet<kScaled>(s, besideRows, g0, vr, lo, hi, sum, top, besideLo, besideHi)) {
      // No cell of the tile lies in shadow and every ray leaves each column at the ground it
      // crosses there: only lane kShadowLanes - 2's horizons are kept for the band beyond, and
      // the last column is stepped as any other, which leaves the lanes as the whole walk would.
      double kept[8];
      _mm512_storeu_pd(kept, LaneGrounds<kScaled, kFlipped>(s, cells[kVectors - 1], vr));
      for (int j = 0; j < 7; ++j) (lines - offsets[vr + j])[kShadowLanes - 2] = kept[j];
      if (shadowed)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(shadowed + g0), _mm256_setzero_si256());
      const int c = kFlipped ? 0 : 7;
      alignas(32) float tile[kShadowLanes][8], last[kShadowLanes];
      for (int i = 0; i < kVectors; ++i)
        for (int l = 0; l < 8; ++l) _mm256_store_ps(tile[8 * i + l], cells[i][l]);
      for (int l = 0; l < kShadowLanes; ++l) last[l] = tile[l][c];
      __m256 column[kVectors];
      for (int i = 0; i < kVectors; ++i) column[i] = _mm256_load_ps(last + 8 * i);
      step(column, vr + 7, g0 + c, shadowed ? shadowed + g0 + c : nullptr);
      continue;
    }
    __m256 columnsOf[kVectors][8];
    for (int i = 0; i < kVectors; ++i) Transpose8(cells[i], columnsOf[i]);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      const int c = kFlipped ? 7 - j : j;
      __m256 column[kVectors];
      for (int i = 0; i < kVectors; ++i) column[i] = columnsOf[i][c];
      step(column, vr + j, g0 + c, shadowed ? shadowed + g0 + c : nullptr);
    }
  }
  for (; vr < to; ++vr) {
    const int g = kFlipped ? columns - 1 - vr : vr;
    float cells[kShadowLanes];
    for (int l = 0; l < kShadowLanes; ++l) cells[l] = AsFloat(rows[l][g], hasNoData, noData);
    __m256 column[kVectors];
    for (int i = 0; i < kVectors; ++i) {
      column[i] = _mm256_loadu_ps(cells + 8 * i);
      least = _mm256_min_ps(column[i], least);
    }
    step(column, vr, g, shadowed ? shadowed + g : nullptr);
  }
  for (int i = 0; i < kVectors; ++i) _mm512_storeu_pd(lanes.horizon + 8 * i, hz[i]);
  lanes.beside[0] = besideLo;
  lanes.beside[1] = besideHi;
  float lows[8];
  _mm256_storeu_ps(lows, least);
  lanes.lowest = *std::min_element(lows, lows + 8);
  return any;
}

#endif

}  // namespace

template <typename T>
unsigned CarryShadowBandPlain(const ShadowBandStep<T>& step, int from, int to, ShadowLanes& lanes) {
  return step.z == 1.0 ? Plain<false>(step, from, to, lanes) : Plain<true>(step, from, to, lanes);
}

template <typename T>
unsigned CarryShadowBand(const ShadowBandStep<T>& step, int from, int to, ShadowLanes& lanes) {
#ifdef VELK_SHADOW_BAND_WIDE
  static const bool wide = __builtin_cpu_supports("avx512f");
  if (wide) {
    if (step.flipped)
      return step.z == 1.0 ? Wide<false, true>(step, from, to, lanes)
                           : Wide<true, true>(step, from, to, lanes);
    return step.z == 1.0 ? Wide<false, false>(step, from, to, lanes)
                         : Wide<true, false>(step, from, to, lanes);
  }
#endif
  return CarryShadowBandPlain(step, from, to, lanes);
}

template unsigned CarryShadowBand(const ShadowBandStep<float>&, int, int, ShadowLanes&);
template unsigned CarryShadowBand(const ShadowBandStep<std::int16_t>&, int, int, ShadowLanes&);
template unsigned CarryShadowBandPlain(const ShadowBandStep<float>&, int, int, ShadowLanes&);
template unsigned CarryShadowBandPlain(const ShadowBandStep<std::int16_t>&, int, int, ShadowLanes&);

}  // namespace velk::host::analysis
