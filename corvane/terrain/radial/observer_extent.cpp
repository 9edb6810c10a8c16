/*
 * Builds the range polygon of a radial line-of-sight observer. ObserverExtentRings normalises the
 * azimuths and samples arcs around the origin with Arc. BuildObserverExtent shifts those rings to
 * the observer's coordinates and adds them as parts of a host polygon in the observer's spatial
 * reference.
 */
#include "corvane/terrain/radial/observer_extent.h"

#include <cmath>

#include "platform/host/data/data_class_ids.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kOuterPoints = 300;
constexpr int kInnerPoints = 150;

// count points of the arc of radius r from angle start through sweep (radians, counter-
// clockwise from east), both ends included.
std::vector<ExtentVertex> Arc(double r, double start, double sweep, int count) {
  std::vector<ExtentVertex> points;
  points.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Dividing by count - 1 puts the last point exactly at start + sweep, so count must be at
    // least 2.
    const double a = start + sweep * i / (count - 1);
    points.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return points;
}

}  // namespace

void NormaliseAzimuths(double& from, double& to) {
  // Must come before the modulo, which leaves 0 as 0, so 0/0 would otherwise stay an empty range.
  if (from == 0.0 && to == 0.0) to = 360.0;
  for (double* v : {&from, &to}) {
    const double r = std::fmod(*v, 360.0);
    *v = (*v != 0.0 && r == 0.0) ? 360.0 : r;
  }
  if (from < 0) from += 360.0;
  if (to < 0) to += 360.0;
}

std::vector<std::vector<ExtentVertex>> ObserverExtentRings(double near, double far,
                                                           double azimuthFrom, double azimuthTo) {
  // The comparisons are negated so that a NaN distance also returns empty; near 2 and far 1 return
  // empty too.
  if (!(far >= 0) || !(far > near)) return {};
  if (near < 0) near = 0;
  NormaliseAzimuths(azimuthFrom, azimuthTo);
  const double inner = near * 1000.0, outer = far * 1000.0;
  // An equal start and end (360/360) is a sector of no width: nothing to draw.
  if (azimuthFrom == azimuthTo) return {};
  if (std::fabs(azimuthFrom - azimuthTo) == 360.0) {
    // The outer circle runs clockwise (negative sweep) and the hole counter-clockwise, so shell
    // and hole have opposite senses.
    std::vector<std::vector<ExtentVertex>> rings{Arc(outer, 0.0, -2 * kPi, kOuterPoints)};
    if (inner > 0) rings.push_back(Arc(inner, 0.0, 2 * kPi, kInnerPoints));
    return rings;
  }
  // A range across north, e.g. 300 to 60, becomes -60 to 60, a sweep of 120 degrees.
  if (azimuthFrom > azimuthTo) azimuthFrom -= 360.0;
  const double sweep = (azimuthTo - azimuthFrom) * 2 * kPi / 360.0;
  // Azimuths run clockwise from north and arc angles counter-clockwise from east: to = 60 starts
  // the arc at 30 degrees.
  const double start = (90.0 - azimuthTo) * 2 * kPi / 360.0;
  std::vector<ExtentVertex> ring = Arc(outer, start, sweep, kOuterPoints);
  std::vector<ExtentVertex> back = Arc(inner, start, sweep, kInnerPoints);
  // The inner arc is appended reversed, so the ring goes along the far edge and back along the
  // near one; with a near distance of 0 all its points lie on the centre.
  ring.insert(ring.end(), back.rbegin(), back.rend());
  ring.push_back(ring.front());
  return {ring};
}

ComPtr<IPolygon> BuildObserverExtent(IPoint* location, double near, double far,
                                     double azimuthFrom, double azimuthTo) {
  if (!location) return nullptr;
  const auto rings = ObserverExtentRings(near, far, azimuthFrom, azimuthTo);
  if (rings.empty()) return nullptr;
  double cx = 0, cy = 0;
  location->QueryCoords(&cx, &cy);
  ComPtr<ISpatialReference> sr;
  location->get_SpatialReference(sr.put());
  auto polygon = CreateHostObject<IPolygon>(host::CLSID_Polygon);
  auto points = RequireInterface<IPointCollection>(polygon.get());
  auto parts = RequireInterface<IPartCollection>(polygon.get());
  auto vertex = CreateHostObject<IPoint>(host::CLSID_Point);
  for (std::size_t k = 0; k < rings.size(); ++k) {
    // Every ring after the first starts a new part, which makes the circle's second ring its hole.
    if (k > 0) parts->StartPart();
    for (const auto& v : rings[k]) {
      vertex->PutCoords(cx + v.x, cy + v.y);
      Check(points->AddPoint(vertex.get()));
    }
  }
  polygon->Close();
  polygon->put_SpatialReference(sr.get());
  return polygon;
}

}  // namespace velk::corvane
