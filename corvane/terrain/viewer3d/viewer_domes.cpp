/*
 * Builds an observer's threat dome in the surface's coordinates. The ground round the centre is
 * sampled into a small square grid in local metres. The dome-ray code traces rays over that grid
 * from the centre's height and builds a mesh from them. The mesh is then shifted back into the
 * surface's system and turned into a z-aware multipatch for the shaded dome and a polyline for its
 * wireframe. Every failure is reported in the returned dome's error text rather than thrown, so a
 * caller must check that text before using the geometry.
 */
#include "corvane/terrain/viewer3d/viewer_domes.h"

#include <cmath>
#include <vector>

#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/multipatch.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/terrain/common/dome_rays.h"

namespace velk::corvane {
namespace {

// This is a rough figure for the metres in one degree of latitude, used only when the surface's
// system is geographic.
constexpr double kMetresPerDegree = 111320.0;

// Local metres round the centre and back: degrees are scaled at the centre's latitude.
struct LocalFrame {
  // kx and ky are local metres per surface unit. They stay 1 for a system that is not geographic,
  // so local offsets are then added to the coordinates as they are.
  double cx = 0, cy = 0, kx = 1, ky = 1;
  double X(double localX) const { return cx + localX / kx; }
  double Y(double localY) const { return cy + localY / ky; }
};

// Each inner list becomes one path of the polyline. A list of fewer than two points cannot form a
// path and is skipped.
ComPtr<IGeometry> Polyline(const std::vector<std::vector<DomePoint>>& parts, ISpatialReference* sr) {
  ComPtr<IPolyline> line = host::NewPolyline();
  line->put_ZAware(VARIANT_TRUE);
  auto points = QueryAs<IPointCollection>(line.get());
  auto partList = QueryAs<IPartCollection>(line.get());
  for (const auto& part : parts) {
    if (part.size() < 2) continue;
    partList->StartPart();
    for (const DomePoint& p : part) {
      ComPtr<IPoint> v = host::NewPoint(p.x, p.y, sr);
      v->put_ZAware(VARIANT_TRUE);
      v->put_Z(p.z);
      points->AddPoint(v.get());
    }
  }
  line->put_SpatialReference(sr);
  return line.As<IGeometry>();
}

// Each strip of the mesh becomes a triangle strip and the fan becomes one triangle fan. A part
// with fewer than three points is skipped, because it cannot make a triangle. The m values of the
// mesh points are kept on the vertices.
ComPtr<IGeometry> Surface(const DomeMesh& mesh, ISpatialReference* sr) {
  auto patch = CreateHostObject<IGeometry>(host::CLSID_MultiPatch);
  auto parts = RequireInterface<IGeometryCollection>(patch.get());
  auto add = [&](const std::vector<DomePoint>& points, REFCLSID kind) {
    if (points.size() < 3) return;
    auto part = CreateHostObject<IGeometry>(kind);
    part->put_ZAware(VARIANT_TRUE);
    part->put_MAware(VARIANT_TRUE);
    auto collection = RequireInterface<IPointCollection>(part.get());
    for (const DomePoint& p : points) {
      ComPtr<IPoint> v = host::NewPoint(p.x, p.y, sr);
      v->put_ZAware(VARIANT_TRUE);
      v->put_Z(p.z);
      v->put_M(p.m);
      collection->AddPoint(v.get());
    }
    Check(parts->AddGeometry(part.get()));
  };
  for (const auto& strip : mesh.strips) add(strip, host::CLSID_TriangleStrip);
  add(mesh.fan, host::CLSID_TriangleFan);
  patch->put_SpatialReference(sr);
  return patch;
}

}  // namespace

ViewerDome BuildViewerDome(IPoint* centre, double radius, ISurface* surface,
                           const ViewerDomeOptions& options) {
  ViewerDome dome;
  // The steps are checked before anything is sampled, so a bad step never costs any elevation
  // lookups.
  dome.error = CheckDomeSteps(options.azimuthStep, options.elevationStep);
  if (!dome.error.empty()) return dome;
  // The negated comparison and isfinite turn away zero, negative, NaN and infinite radii.
  if (!centre || !surface || !(radius > 0) || !std::isfinite(radius)) {
    dome.error = "no dome without a centre, a surface and a radius";
    return dome;
  }
  LocalFrame frame;
  centre->QueryCoords(&frame.cx, &frame.cy);
  double eye = 0;
  centre->get_Z(&eye);
  ComPtr<ISpatialReference> sr;
  surface->get_SpatialReference(sr.put());
  if (QueryAs<IGeographicCoordinateSystem>(sr.get())) {
    frame.ky = kMetresPerDegree;
    // The x scale shrinks with the cosine of the centre's latitude: at 60 degrees, kx is about
    // 55660 metres per degree.
    frame.kx = kMetresPerDegree * std::cos(frame.cy * 0.017453292519943295);
  }

  // The ground round the centre, a little beyond the radius, in cells of radius / n metres
  // with the centre in the middle of its cell.
  const int n = std::max(options.cellsPerRadius, 8);
  // At least 8 cells span the radius. For example, n = 8 with a radius of 1000 gives cells of 125
  // m, half = 10 and side = 21. That is 441 samples reaching 1250 m each way, with the centre
  // sample at grid position (10, 10).
  const double cell = radius / n;
  const int half = n + 2;
  const int side = 2 * half + 1;
  std::vector<float> values(static_cast<std::size_t>(side) * side);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      // Each value starts as NaN and stays NaN wherever the lookup leaves it unset.
      double z = std::nan("");
      // Row 0 is the north edge (half - r), matching the positive originY below.
      surface->GetElevationAt(frame.X((c - half) * cell), frame.Y((half - r) * cell), &z);
      values[static_cast<std::size_t>(r) * side + c] = static_cast<float>(z);
    }
  DomeSurface ground;
  ground.grid.values = values.data();
  ground.grid.columns = ground.grid.rows = side;
  ground.grid.cellX = ground.grid.cellY = cell;
  // The origin is the outer corner of the top-left cell, half a cell beyond its sample. In the
  // example that is -(10.5 * 125) = -1312.5 in x and +1312.5 in y.
  ground.originX = -(half + 0.5) * cell;
  ground.originY = (half + 0.5) * cell;

  DomeRayOptions rays;
  rays.azimuthStep = options.azimuthStep;
  rays.elevationStep = options.elevationStep;
  rays.curvature = options.curvature;
  // The rays start at local (0, 0), which is the centre sample, at the centre point's own z.
  const DomePoint local{0.0, 0.0, eye, 0.0};
  DomeRaysResult traced = ComputeDomeRays(ground, local, radius, rays);
  if (!traced.error.empty()) {
    dome.error = traced.error;
    return dome;
  }
  DomeMesh mesh = BuildDomeMesh(traced.grid, local,
                                CountsOf(options.azimuthStep, options.elevationStep));
  // Only x and y move from local metres into surface units; the z values stay as traced.
  auto toGround = [&](std::vector<DomePoint>& part) {
    for (DomePoint& p : part) p.x = frame.X(p.x), p.y = frame.Y(p.y);
  };
  for (auto* parts : {&mesh.strips, &mesh.meridians, &mesh.rings})
    for (auto& part : *parts) toGround(part);
  toGround(mesh.fan);
  // The wireframe lists every meridian first and then every ring, each as a path of its own.
  std::vector<std::vector<DomePoint>> lines = mesh.meridians;
  lines.insert(lines.end(), mesh.rings.begin(), mesh.rings.end());
  dome.wireframe = Polyline(lines, sr.get());
  dome.surface = Surface(mesh, sr.get());
  dome.mesh = std::move(mesh);
  return dome;
}

}  // namespace velk::corvane
