#include "corvane/terrain/fly_through/fly_through_tracks.h"

#include <algorithm>
#include <cmath>

namespace velk::corvane::fly {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Sine and cosine of an angle in degrees, exact at the multiples of 90 (so a camera due west
// of a vertex keeps the vertex's latitude to the last digit).
void SinCosDegrees(double degrees, double& s, double& c) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  if (r == 0.0 || r == 180.0) {
    s = 0.0;
    c = r == 0.0 ? 1.0 : -1.0;
  } else if (r == 90.0 || r == 270.0) {
    s = r == 90.0 ? 1.0 : -1.0;
    c = 0.0;
  } else {
    s = std::sin(r * kRadiansPerDegree);
    c = std::cos(r * kRadiansPerDegree);
  }
}

// The point at the azimuth (degrees clockwise from north) and distance (degrees) from (x, y):
// the mathematical angle is 450 - azimuth degrees, counter-clockwise from east.
void PointAt(double x, double y, double azimuth, double distance, double& tx, double& ty) {
  double s = 0.0, c = 0.0;
  SinCosDegrees(450.0 - azimuth, s, c);
  tx = x + distance * c;
  ty = y + distance * s;
}

// Heights along a track with the voids (no number) filled from the nearest height that is one,
// looking both ways (round the ends too when the track closes on itself); fallback where none
// is.
void FillVoids(std::vector<double>& heights, bool closed, double fallback) {
  const auto n = static_cast<long>(heights.size());
  const std::vector<double> read = heights;
  auto at = [&](long i) -> double {
    if (closed) return read[static_cast<std::size_t>(((i % n) + n) % n)];
    return i < 0 || i >= n ? std::nan("") : read[static_cast<std::size_t>(i)];
  };
  for (long i = 0; i < n; ++i) {
    double& h = heights[static_cast<std::size_t>(i)];
    if (!std::isnan(h)) continue;
    h = fallback;
    for (long d = 1; d < n; ++d) {
      const double before = at(i - d), after = at(i + d);
      if (!std::isnan(before) || !std::isnan(after)) {
        h = std::isnan(before) ? after : before;
        break;
      }
    }
  }
}

// The highest height that is a number; fallback when none is.
double Highest(const std::vector<double>& heights, double fallback) {
  double highest = -INFINITY;
  for (double h : heights)
    if (!std::isnan(h)) highest = std::max(highest, h);
  return std::isfinite(highest) ? highest : fallback;
}

}  // namespace

double BackAzimuthDegrees(double ax, double ay, double bx, double by) {
  double dx = ax - bx, dy = ay - by;
  double r;
  if (dx < 0)
    r = 90.0 - std::atan(dy / dx) * kDegreesPerRadian;
  else if (dx > 0)
    r = 270.0 - std::atan(dy / dx) * kDegreesPerRadian;
  else if (dy > 0)
    r = 180.0;  // a north of b: the azimuth from a to b is south
  else if (dy < 0)
    r = 0.0;
  else
    r = 999.999;
  if (r < 180.0) return r + 180.0;
  if (r > 180.0) return r - 180.0;
  return 0.0;
}

CameraPlace PlaceLinearCamera(const PathVertex& p0, const PathVertex& p1, double heightMetres,
                              double inclination, double eyeHeight,
                              const FlyThroughOptions& options) {
  double incl = std::min(inclination, options.maxInclination) * kRadiansPerDegree;
  double s = 0.0, c = 0.0;
  SinCosDegrees(BackAzimuthDegrees(p0.x, p0.y, p1.x, p1.y), s, c);
  double d = incl == 0.0 ? options.levelCameraDistance
                         : (eyeHeight / options.metresPerDegree) / std::tan(incl);
  return {p0.x + s * d, p0.y + c * d, heightMetres + eyeHeight};
}

PathFault CheckFlightPath(const std::vector<PathVertex>& path) {
  for (const PathVertex& v : path)
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return PathFault::kNotANumber;
  if (path.size() < 2) return PathFault::kTooFewVertices;
  for (std::size_t i = 1; i < path.size(); ++i)
    if (path[i].x != path[0].x || path[i].y != path[0].y) return PathFault::kNone;
  return PathFault::kNoLength;
}

double DensifySpacing(double lengthDegrees) {
  return lengthDegrees < 10.0 ? lengthDegrees / 10.0 : 1.0;
}

double KilometresToDegrees(double km, const FlyThroughOptions& options) {
  return km * 1000.0 / options.metresPerDegree;
}

std::vector<CameraKeyframe> LinearTrack(const std::vector<PathVertex>& path, bool heightAware,
                                        double inclination, double eyeHeight,
                                        double heightFactor, const SurfaceHeight& surface,
                                        const FlyThroughOptions& options) {
  std::vector<CameraKeyframe> keys;
  double highest = -999999999.0;
  if (!heightAware) {
    // Vertices over voids have no say; with no ground under any vertex the ground is 0.
    std::vector<double> ground;
    for (const auto& v : path) ground.push_back(surface(v.x, v.y));
    highest = path.empty() ? highest : Highest(ground, 0.0);
  }
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const PathVertex &p0 = path[i], &p1 = path[i + 1];
    double t0 = std::trunc(p0.x), t1 = std::trunc(p1.x);
    if ((t0 == -180.0 && t1 == 180.0) || (t0 == 180.0 && t1 == -180.0)) continue;
    double h = heightAware ? p0.z : highest;
    CameraPlace camera = PlaceLinearCamera(p0, p1, h, inclination, eyeHeight, options);
    keys.push_back({static_cast<long>(i), p0.x, p0.y, h / 1000.0 * heightFactor, camera.x, camera.y,
                    camera.z / 1000.0 * heightFactor});
  }
  return keys;
}

std::vector<CameraKeyframe> RadialTrack(const RadialObserver& observer, double heightFactor,
                                        const SurfaceHeight& surface,
                                        const FlyThroughOptions& options) {
  std::vector<CameraKeyframe> keys;
  double radius = std::fabs(observer.radiusMetres) / options.metresPerDegree;
  double az1 = observer.azimuthFrom, az2 = observer.azimuthTo;
  if (az2 <= az1) az2 += 360.0;
  std::vector<double> ground;
  for (long i = 0;; ++i) {
    double a = az1 + static_cast<double>(i);
    if (a > az2) break;
    CameraKeyframe k{i, 0, 0, 0, observer.x, observer.y, 0};
    PointAt(observer.x, observer.y, a, radius, k.targetX, k.targetY);
    ground.push_back(surface(k.targetX, k.targetY));
    keys.push_back(k);
  }
  // A target over a void looks at the nearest ground of the circle that is known; an observer
  // over one stands on the highest of it. Where no ground is known at all (a globe without
  // heights) the ground is 0.
  const double spot = std::isnan(observer.spotMetres) ? Highest(ground, 0.0) : observer.spotMetres;
  FillVoids(ground, az2 - az1 >= 359.0, 0.0);
  const double observerHeight = (observer.eyeHeight / 1000.0 + spot / 1000.0) * heightFactor;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i].observerHeight = observerHeight;
    keys[i].targetHeight = ground[i] / 1000.0 * heightFactor;
  }
  return keys;
}

std::vector<CameraKeyframe> AroundPointTrack(double x, double y, double distanceKm,
                                             double startAzimuth, double eyeHeight,
                                             double heightFactor, const SurfaceHeight& surface,
                                             const FlyThroughOptions& options) {
  std::vector<CameraKeyframe> keys;
  double distance = KilometresToDegrees(distanceKm, options);
  std::vector<double> ground;
  for (long i = 0; i < 360; ++i) {
    CameraKeyframe k{i, 0, 0, 0, x, y, 0};
    PointAt(x, y, startAzimuth + static_cast<double>(i), distance, k.targetX, k.targetY);
    ground.push_back(surface(k.targetX, k.targetY));
    keys.push_back(k);
  }
  double here = surface(x, y);
  if (std::isnan(here)) here = Highest(ground, 0.0);
  FillVoids(ground, true, 0.0);
  const double observerHeight = (here + eyeHeight) / 1000.0 * heightFactor;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i].observerHeight = observerHeight;
    keys[i].targetHeight = ground[i] / 1000.0 * heightFactor;
  }
  return keys;
}

}  // namespace velk::corvane::fly
