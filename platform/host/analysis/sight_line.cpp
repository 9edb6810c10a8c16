#include "platform/host/analysis/sight_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::host::analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double CellAt(const GridView<float>& g, long c, long r) {
  if (c < 0 || r < 0 || c >= g.columns || r >= g.rows) return kNaN;
  const float v = g.At(c, r);
  if (std::isnan(v) || (g.noData && v == static_cast<float>(*g.noData))) return kNaN;
  return v;
}

// The terrain where the line crosses column k at fractional row y (or row k at column y).
double Crossing(const GridView<float>& g, long k, double y, bool alongColumn) {
  const long y0 = static_cast<long>(std::floor(y));
  const double t = y - static_cast<double>(y0);
  const double a = alongColumn ? CellAt(g, k, y0) : CellAt(g, y0, k);
  if (t <= 0) return a;
  const double b = alongColumn ? CellAt(g, k, y0 + 1) : CellAt(g, y0 + 1, k);
  return InterpolateCells(a, b, t);
}

// Between a (weight 1 - t) and b; on a's line (t = 0) a alone.
double Between(double a, double b, double t) { return t <= 0 ? a : InterpolateCells(a, b, t); }

// Crossings of the whole numbers strictly between from and to.
template <class F>
void ForEachCrossing(double from, double to, F&& f) {
  if (from == to) return;
  const double lo = std::min(from, to), hi = std::max(from, to);
  for (long k = static_cast<long>(std::floor(lo)) + 1; static_cast<double>(k) < hi; ++k) {
    if (static_cast<double>(k) <= lo) continue;
    f(k, (static_cast<double>(k) - from) / (to - from));
  }
}

}  // namespace

double InterpolateAt(const GridView<float>& g, GridPlace p) {
  if (!(p.column >= -0.5 && p.row >= -0.5 && p.column <= g.columns - 0.5 && p.row <= g.rows - 0.5))
    return kNaN;
  // A place within a hair of a column or row of centres lies on it (a void's own centre, placed
  // through a geotransform, stays a void).
  constexpr double kOnLine = 1e-9;
  auto split = [](double v, long& whole, double& part) {
    whole = static_cast<long>(std::floor(v));
    part = v - static_cast<double>(whole);
    if (part < kOnLine) {
      part = 0.0;
    } else if (part > 1.0 - kOnLine) {
      ++whole;
      part = 0.0;
    }
  };
  long c0 = 0, r0 = 0;
  double t = 0.0, u = 0.0;
  split(p.column, c0, t);
  split(p.row, r0, u);
  const double top = Between(CellAt(g, c0, r0), CellAt(g, c0 + 1, r0), t);
  if (u <= 0) return top;
  return Between(top, Between(CellAt(g, c0, r0 + 1), CellAt(g, c0 + 1, r0 + 1), t), u);
}

std::vector<ProfileSample> SampleProfile(const GridView<float>& g, GridPlace a, GridPlace b) {
  std::vector<ProfileSample> samples;
  const double dc = b.column - a.column, dr = b.row - a.row;
  samples.reserve(static_cast<std::size_t>(std::fabs(dc) + std::fabs(dr)) + 4);
  samples.push_back({0.0, a, InterpolateAt(g, a)});
  ForEachCrossing(a.column, b.column, [&](long k, double u) {
    const double y = a.row + u * dr;
    samples.push_back({u, {static_cast<double>(k), y}, Crossing(g, k, y, true)});
  });
  const std::ptrdiff_t columns = static_cast<std::ptrdiff_t>(samples.size());
  ForEachCrossing(a.row, b.row, [&](long k, double u) {
    const double x = a.column + u * dc;
    samples.push_back({u, {x, static_cast<double>(k)}, Crossing(g, k, x, false)});
  });
  // Each kind of crossing comes in order of k, so in order of u or against it: two sorted runs.
  if (dc < 0) std::reverse(samples.begin() + 1, samples.begin() + columns);
  if (dr < 0) std::reverse(samples.begin() + columns, samples.end());
  std::inplace_merge(samples.begin() + 1, samples.begin() + columns, samples.end(),
                     [](const ProfileSample& p, const ProfileSample& q) { return p.u < q.u; });
  // A line through a cell centre crosses its column and its row at once: keep one.
  samples.erase(std::unique(samples.begin() + 1, samples.end(),
                            [](const ProfileSample& p, const ProfileSample& q) {
                              return std::fabs(p.u - q.u) < 1e-12;
                            }),
                samples.end());
  if (a.column != b.column || a.row != b.row) samples.push_back({1.0, b, InterpolateAt(g, b)});
  return samples;
}

SightLineResult ComputeSightLine(const GridView<float>& g, GridPlace observer, double eye,
                                 GridPlace target, double targetZ,
                                 const SightLineOptions& options) {
  SightLineResult result;
  result.profile = SampleProfile(g, observer, target);
  const auto& p = result.profile;
  const CurvatureModel curvature(options.curvature);
  const double h = std::hypot((target.column - observer.column) * g.cellX,
                              (target.row - observer.row) * g.cellY);
  if (p.size() < 2 || !(h > 0)) {
    result.targetVisible = true;
    return result;
  }
  auto slopeOf = [&](double z, double u) {
    const double d = u * h;
    return (curvature.Apparent(z, d) - eye) / d;
  };

  // Horizon before each sample, and whether the sample's ground is seen.
  const std::size_t n = p.size();
  std::vector<double> horizon(n, -std::numeric_limits<double>::infinity());
  std::vector<bool> seen(n, false);
  seen[0] = !std::isnan(p[0].z);
  double running = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < n; ++i) {
    horizon[i] = running;
    if (std::isnan(p[i].z)) continue;
    const double s = slopeOf(p[i].z, p[i].u);
    seen[i] = s >= running;
    running = std::max(running, s);
  }
  const double toTarget = slopeOf(targetZ, 1.0);
  result.targetVisible = toTarget >= horizon[n - 1];
  if (!result.targetVisible) {
    // The first sample whose ground stands above the line, and the place before it where the
    // ground (linear from the sample before, when that has ground) rises through the line.
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (std::isnan(p[i].z) || !(slopeOf(p[i].z, p[i].u) > toTarget)) continue;
      const ProfileSample& before = p[i - 1];
      ProfileSample at = p[i];
      if (!std::isnan(before.z)) {
        // Height of the ground over the line at a sample (apparent heights).
        auto above = [&](const ProfileSample& q) {
          const double d = q.u * h;
          return curvature.Apparent(q.z, d) - (eye + q.u * (curvature.Apparent(targetZ, h) - eye));
        };
        const double a0 = above(before), a1 = above(at);
        const double t = a0 >= 0 ? 0.0 : -a0 / (a1 - a0);
        at.u = before.u + t * (at.u - before.u);
        at.place = {before.place.column + t * (at.place.column - before.place.column),
                    before.place.row + t * (at.place.row - before.place.row)};
        at.z = before.z + t * (p[i].z - before.z);
      }
      result.obstruction = at;
      break;
    }
  }

  auto add = [&](double from, double to, bool visible) {
    if (to <= from) return;
    if (!result.stretches.empty() && result.stretches.back().visible == visible)
      result.stretches.back().to = to;
    else
      result.stretches.push_back({from, to, visible});
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const ProfileSample &s0 = p[i], &s1 = p[i + 1];
    const bool v0 = seen[i], v1 = seen[i + 1];
    if (std::isnan(s0.z) || std::isnan(s1.z)) {
      add(s0.u, s1.u, false);
    } else if (i == 0 || v0 == v1) {
      add(s0.u, s1.u, v1);
    } else if (v0) {
      // The ground falls away from a seen point: hidden right behind it.
      add(s0.u, s1.u, false);
    } else {
      // The ground rises out of the shadow: find where it meets the horizon.
      double lo = s0.u, hi = s1.u;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        const double z = s0.z + (s1.z - s0.z) * (mid - s0.u) / (s1.u - s0.u);
        (slopeOf(z, mid) >= horizon[i + 1] ? hi : lo) = mid;
      }
      add(s0.u, hi, false);
      add(hi, s1.u, true);
    }
  }
  return result;
}

}  // namespace velk::host::analysis
