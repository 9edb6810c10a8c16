#include "platform/host/analysis/shadow_band_kernel.h"

#include <cmath>
#include <type_traits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELK_SHADOW_BAND_WIDE 1
// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined vector, which
// its flow analysis takes for a read of an uninitialised one.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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
float Cell(const ShadowBandStep<T>& s, int lane, int g) {
  const T v = s.rows[lane][g];
  return s.hasNoData && v == s.noData ? NAN : static_cast<float>(v);
}

// Lane by lane, in the order and the operations of the wide path, so both give the same bits.
template <bool kScaled, typename T>
unsigned Plain(const ShadowBandStep<T>& s, int from, int to, ShadowLanes& lanes) {
  double* const hz = lanes.horizon;
  // A ray that only grazes the cell (to rounding) leaves it lit.
  const double slack = 1e-9 * (s.drop + 1.0);
  unsigned any = 0;
  for (int vr = from; vr < to; ++vr) {
    double* const line = s.lines + (s.base - s.offsets[vr]);
    if (Moves(s, vr)) {
      for (int l = kShadowLanes - 1; l > 0; --l) hz[l] = hz[l - 1];
      hz[0] = line[0];
    }
    const int g = ColumnOf(s, vr);
    unsigned bits = 0;
    for (int l = 0; l < kShadowLanes; ++l) {
      const double in = hz[l] - s.drop;
      const double h = kScaled ? double(Cell(s, l, g)) * s.z : double(Cell(s, l, g));
      bits |= unsigned(in - h > 1e-9 * std::fabs(h) + slack) << l;
      hz[l] = h > in ? h : in;
    }
    line[kShadowLanes - 1] = hz[kShadowLanes - 1];
    if (s.shadowed) s.shadowed[g] = static_cast<std::uint16_t>(bits);
    any |= bits;
  }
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

// Sixteen lanes in two vectors of eight doubles; eight view rows' cells at a time are read as
// eight cells of each row and turned into columns in registers.
template <bool kScaled, typename T>
VELK_WIDE unsigned Wide(const ShadowBandStep<T>& s, int from, int to, ShadowLanes& lanes) {
  const __m512d drop = _mm512_set1_pd(s.drop), z = _mm512_set1_pd(s.z);
  const __m512d slack = _mm512_set1_pd(1e-9 * (s.drop + 1.0)), tiny = _mm512_set1_pd(1e-9);
  // Moving on by a lane: the low vector takes the incoming line first, the high one the low
  // one's last lane.
  const __m512i shiftLo = _mm512_setr_epi64(8, 0, 1, 2, 3, 4, 5, 6);
  const __m512i shiftHi = _mm512_setr_epi64(15, 0, 1, 2, 3, 4, 5, 6);
  __m512d lo = _mm512_loadu_pd(lanes.horizon), hi = _mm512_loadu_pd(lanes.horizon + 8);
  unsigned any = 0;
  const auto step = [&](__m256 cellsLo, __m256 cellsHi, int vr) VELK_WIDE {
    double* const line = s.lines + (s.base - s.offsets[vr]);
    const __mmask8 moved = Moves(s, vr) ? 0xFF : 0;
    const __m512d hiMoved = _mm512_permutex2var_pd(hi, shiftHi, lo);
    const __m512d loMoved = _mm512_permutex2var_pd(lo, shiftLo, _mm512_set1_pd(line[0]));
    hi = _mm512_mask_mov_pd(hi, moved, hiMoved);
    lo = _mm512_mask_mov_pd(lo, moved, loMoved);
    __m512d hLo = _mm512_cvtps_pd(cellsLo), hHi = _mm512_cvtps_pd(cellsHi);
    if constexpr (kScaled) hLo = _mm512_mul_pd(hLo, z), hHi = _mm512_mul_pd(hHi, z);
    const __m512d inLo = _mm512_sub_pd(lo, drop), inHi = _mm512_sub_pd(hi, drop);
    const __m512d tolLo = _mm512_add_pd(_mm512_mul_pd(tiny, _mm512_abs_pd(hLo)), slack);
    const __m512d tolHi = _mm512_add_pd(_mm512_mul_pd(tiny, _mm512_abs_pd(hHi)), slack);
    const unsigned bits =
        unsigned(_mm512_cmp_pd_mask(_mm512_sub_pd(inLo, hLo), tolLo, _CMP_GT_OQ)) |
        unsigned(_mm512_cmp_pd_mask(_mm512_sub_pd(inHi, hHi), tolHi, _CMP_GT_OQ)) << 8;
    // h > in ? h : in, a void (NaN) keeping the horizon.
    lo = _mm512_max_pd(hLo, inLo);
    hi = _mm512_max_pd(hHi, inHi);
    _mm_storeh_pd(line + kShadowLanes - 1,
                  _mm256_extractf128_pd(_mm512_extractf64x4_pd(hi, 1), 1));
    if (s.shadowed) s.shadowed[ColumnOf(s, vr)] = static_cast<std::uint16_t>(bits);
    any |= bits;
  };
  int vr = from;
  for (; vr + 8 <= to; vr += 8) {
    // The tile's grid columns side by side, in view order or against it.
    const int g0 = s.flipped ? s.columns - 8 - vr : vr;
    __m256 r[8], cLo[8], cHi[8];
    for (int l = 0; l < 8; ++l) r[l] = EightCells(s.rows[l], g0, s.hasNoData, s.noData);
    Transpose8(r, cLo);
    for (int l = 0; l < 8; ++l) r[l] = EightCells(s.rows[l + 8], g0, s.hasNoData, s.noData);
    Transpose8(r, cHi);
    for (int j = 0; j < 8; ++j) {
      const int c = s.flipped ? 7 - j : j;
      step(cLo[c], cHi[c], vr + j);
    }
  }
  for (; vr < to; ++vr) {
    const int g = ColumnOf(s, vr);
    float cells[kShadowLanes];
    for (int l = 0; l < kShadowLanes; ++l) cells[l] = Cell(s, l, g);
    step(_mm256_loadu_ps(cells), _mm256_loadu_ps(cells + 8), vr);
  }
  _mm512_storeu_pd(lanes.horizon, lo);
  _mm512_storeu_pd(lanes.horizon + 8, hi);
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
  if (wide)
    return step.z == 1.0 ? Wide<false>(step, from, to, lanes) : Wide<true>(step, from, to, lanes);
#endif
  return CarryShadowBandPlain(step, from, to, lanes);
}

template unsigned CarryShadowBand(const ShadowBandStep<float>&, int, int, ShadowLanes&);
template unsigned CarryShadowBand(const ShadowBandStep<std::int16_t>&, int, int, ShadowLanes&);
template unsigned CarryShadowBandPlain(const ShadowBandStep<float>&, int, int, ShadowLanes&);
template unsigned CarryShadowBandPlain(const ShadowBandStep<std::int16_t>&, int, int,
                                       ShadowLanes&);

}  // namespace velk::host::analysis
