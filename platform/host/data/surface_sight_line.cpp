/*
 * Answers line-of-sight and surface-interpolation questions over one raster band. Points and lines
 * are brought into the band's reference and turned into fractional grid places through the inverse
 * geotransform. A window of cells around them is read and scaled by the z factor, with nodata
 * turned into NaN. The analysis routines then sample or judge the line inside that window, and the
 * results go back to map coordinates through the forward geotransform, with the window's origin
 * added back where needed. Voids never produce vertices: lines pass straight over them.
 */
#include "platform/host/data/surface_sight_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "platform/com/out_param.h"
#include "platform/host/analysis/sight_line.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {

namespace {

using analysis::GridPlace;
using analysis::GridView;

// Approximate ground length of one degree of latitude, used only for geographic systems.
constexpr double kMetresPerDegree = 111320.0;
// Converts degrees to radians.
constexpr double kDegree = 0.017453292519943295;

// The window of the band around a set of places, as a grid of its own.
struct Window {
  long column0 = 0;
  long row0 = 0;
  std::vector<float> values;
  GridView<float> view;
};

// Applies the inverse geotransform and then subtracts half a cell, so whole numbers fall on cell
// centres: the centre of the top-left cell gives (0, 0) and its outer corner gives (-0.5, -0.5).
GridPlace PlaceOf(const SurfaceBand& s, double x, double y) {
  const double px = s.inv[0] + x * s.inv[1] + y * s.inv[2];
  const double py = s.inv[3] + x * s.inv[4] + y * s.inv[5];
  return {px - 0.5, py - 0.5};
}

// Whether a place lies within the surface's extent (its cells' outer edges).
bool OnSurface(const SurfaceBand& s, GridPlace p) {
  // For a band 100 columns wide, columns from -0.5 to 99.5 count as on the surface.
  return p.column >= -0.5 && p.row >= -0.5 && p.column <= s.width - 0.5 && p.row <= s.height - 0.5;
}

// Inverse of PlaceOf: the half cell is added back before the forward geotransform, so place (0, 0)
// maps to the centre of the top-left cell.
void XYOf(const SurfaceBand& s, GridPlace p, double& x, double& y) {
  const double px = p.column + 0.5, py = p.row + 0.5;
  x = s.gt[0] + px * s.gt[1] + py * s.gt[2];
  y = s.gt[3] + px * s.gt[4] + py * s.gt[5];
}

// Metres of a column and of a row near latitude (degrees) for a geographic system.
void CellMetres(const SurfaceBand& s, double latitude, double& cellX, double& cellY) {
  // Cell sizes are the lengths of the geotransform's column and row vectors, so rotated grids are
  // measured correctly too.
  const double dx = std::hypot(s.gt[1], s.gt[4]), dy = std::hypot(s.gt[2], s.gt[5]);
  const OGRSpatialReference* srs = SrsOf(s.sr);
  if (srs && srs->IsGeographic()) {
    // East-west degrees shrink with the cosine of latitude: at 60 degrees a column spans half as
    // many metres as at the equator.
    cellX = dx * kMetresPerDegree * std::cos(latitude * kDegree);
    cellY = dy * kMetresPerDegree;
  } else {
    // Projected units are scaled to metres by the system's linear unit; without a recognised
    // system the cell sizes are used as they are.
    const double unit = srs && srs->IsProjected() ? srs->GetLinearUnits() : 1.0;
    cellX = dx * unit;
    cellY = dy * unit;
  }
}

// Reads the cells around the places (one cell beyond them); places are moved into the
// window's coordinates. False when the band cannot be read.
bool ReadWindow(const SurfaceBand& s, const std::vector<GridPlace*>& places, Window& w) {
  // Bounding box of the places, starting from an inverted infinite box so that the first place
  // sets it.
  double c0 = std::numeric_limits<double>::infinity(), r0 = c0, c1 = -c0, r1 = -c0;
  for (GridPlace* p : places) {
    c0 = std::min(c0, p->column);
    c1 = std::max(c1, p->column);
    r0 = std::min(r0, p->row);
    r1 = std::max(r1, p->row);
  }
  // Adds a margin of one cell around the box and clamps it to the band: places at columns 3.2 and
  // 7.6 read columns 2 to 9.
  const long col0 = std::max(0L, static_cast<long>(std::floor(c0)) - 1);
  const long row0 = std::max(0L, static_cast<long>(std::floor(r0)) - 1);
  const long col1 = std::min<long>(s.width - 1, static_cast<long>(std::ceil(c1)) + 1);
  const long row1 = std::min<long>(s.height - 1, static_cast<long>(std::ceil(r1)) + 1);
  w.column0 = col0;
  w.row0 = row0;
  // Places are shifted into window coordinates before the empty check, so adding column0 and row0
  // back recovers the band places either way.
  for (GridPlace* p : places) {
    p->column -= static_cast<double>(col0);
    p->row -= static_cast<double>(row0);
  }
  // When the places lie wholly off the band the clamped range is empty; a view without cells is
  // returned as a success instead of a read.
  if (col1 < col0 || row1 < row0) {
    w.view = {nullptr, 0, 0, 1.0, 1.0, std::nullopt};
    return true;
  }
  const int columns = static_cast<int>(col1 - col0 + 1), rows = static_cast<int>(row1 - row0 + 1);
  w.values.resize(static_cast<std::size_t>(columns) * rows);
  // The read runs under Quietly, and only its CPLErr decides the result.
  const CPLErr err = Quietly([&] {
    return s.band->RasterIO(GF_Read, static_cast<int>(col0), static_cast<int>(row0), columns, rows,
                            w.values.data(), columns, rows, GDT_Float32, 0, 0, nullptr);
  });
  if (err != CE_None) return false;
  for (float& v : w.values) {
    // NaN marks a void: both NaN cells and the band's nodata value become NaN, with nodata
    // compared as a float so that it matches the float cell; every other cell is scaled by
    // zFactor.
    if (std::isnan(v) || (s.noData && v == static_cast<float>(*s.noData)))
      v = std::numeric_limits<float>::quiet_NaN();
    else
      v = static_cast<float>(v * s.zFactor);
  }
  w.view = {w.values.data(), columns, rows, 1.0, 1.0, std::nullopt};
  return true;
}

// The place of a point in the surface's system (projected there when it has another).
bool PointXY(const SurfaceBand& s, IPoint* point, double& x, double& y, double& z, bool& hasZ) {
  // Only a non-empty point geometry is accepted, and its Z counts only when the point is z-aware
  // and the Z is finite.
  GeomData* d = DataOf(point);
  if (!d || d->type != kGeometryPoint || d->IsEmpty()) return false;
  x = d->parts[0][0].x;
  y = d->parts[0][0].y;
  z = d->parts[0][0].z;
  hasZ = d->zAware && std::isfinite(z);
  // Reprojects only when the point and the surface both have a reference and the two differ; when
  // either is missing, the coordinates are used as they stand.
  if (SrsOf(d->sr.get()) && SrsOf(s.sr) && !SameReference(d->sr.get(), s.sr)) {
    std::vector<double> xs{x}, ys{y};
    if (!TransformXY(d->sr.get(), s.sr, xs, ys)) return false;
    x = xs[0];
    y = ys[0];
  }
  return true;
}

double LatitudeOf(const SurfaceBand& s, double x, double y) {
  const OGRSpatialReference* srs = SrsOf(s.sr);
  // Outside geographic systems CellMetres does not use the latitude, so 0 is returned; in a
  // geographic system y is the latitude.
  if (!srs || !srs->IsGeographic()) return 0.0;
  (void)x;
  return y;
}

bool ReadDouble(const VARIANT* v, double& out) {
  // A missing or omitted argument leaves out untouched and counts as success; any other value must
  // convert to a finite double.
  if (!v || v->vt == VT_EMPTY || v->vt == VT_ERROR) return true;
  VARIANT d;
  VariantInit(&d);
  if (FAILED(VariantChangeType(&d, v, 0, VT_R8)) || !std::isfinite(d.dblVal)) return false;
  out = d.dblVal;
  return true;
}

// No parts gives a null polyline; otherwise the result is a z-aware polyline in sr.
ComPtr<IPolyline> LineOf(std::vector<std::vector<Vertex>> parts, ISpatialReference* sr) {
  if (parts.empty()) return nullptr;
  GeomData d;
  d.type = kGeometryPolyline;
  d.parts = std::move(parts);
  d.zAware = true;
  d.sr = sr;
  return MakeGeometry(std::move(d)).As<IPolyline>();
}

}  // namespace

bool SurfaceKnowsGroundUnits(const SurfaceBand& s) {
  const OGRSpatialReference* srs = SrsOf(s.sr);
  return srs && (srs->IsGeographic() || srs->IsProjected());
}

HRESULT SurfaceLineOfSight(const SurfaceBand& s, IPoint* observer, IPoint* target,
                           IPoint** obstruction, IPolyline** visibleLines,
                           IPolyline** invisibleLines, VARIANT_BOOL* targetIsVisible,
                           VARIANT_BOOL applyCurvature, VARIANT_BOOL applyRefraction,
                           VARIANT* refractionFactor) {
  // The outputs are cleared first, so every early return leaves them null or false.
  if (obstruction) *obstruction = nullptr;
  if (visibleLines) *visibleLines = nullptr;
  if (invisibleLines) *invisibleLines = nullptr;
  if (targetIsVisible) *targetIsVisible = VARIANT_FALSE;
  if (!observer || !target) return E_POINTER;
  if (!s.band) return E_FAIL;
  analysis::SightLineOptions options;
  if (applyCurvature) {
    // Curvature needs ground units, so a surface without a geographic or projected system rejects
    // it.
    if (!SurfaceKnowsGroundUnits(s)) return E_INVALIDARG;
    options.curvature.useCurvature = true;
    if (!ReadDouble(refractionFactor, options.curvature.refraction)) return E_INVALIDARG;
    // The refraction factor is still parsed and checked when refraction is off, and is then set to
    // zero.
    if (!applyRefraction) options.curvature.refraction = 0.0;
  }
  double x1, y1, z1, x2, y2, z2;
  bool hasZ1, hasZ2;
  if (!PointXY(s, observer, x1, y1, z1, hasZ1) || !PointXY(s, target, x2, y2, z2, hasZ2))
    return E_INVALIDARG;
  GridPlace a = PlaceOf(s, x1, y1), b = PlaceOf(s, x2, y2);
  // ReadWindow moves a and b into window coordinates; a0 and b0 keep the band places for the
  // extent test and for mapping the lines back.
  const GridPlace a0 = a, b0 = b;
  Window w;
  if (!ReadWindow(s, {&a, &b}, w)) return E_FAIL;
  // Cells are measured at the middle latitude of the two points.
  CellMetres(s, LatitudeOf(s, x1, 0.5 * (y1 + y2)), w.view.cellX, w.view.cellY);
  const auto ground = analysis::SampleProfile(w.view, a, b);
  const double g1 = ground.front().z, g2 = ground.back().z;
  // An end off the surface, an end on a void without a height of its own, or no line: nothing
  // to tell. An end with its height over a void is judged by the line (a void blocks nothing).
  if (!OnSurface(s, a0) || !OnSurface(s, b0) || (!hasZ1 && std::isnan(g1)) ||
      (!hasZ2 && std::isnan(g2)) || (a0.column == b0.column && a0.row == b0.row))
    return S_OK;
  // Each end's height is the point's own Z when it has one, otherwise the ground beneath it.
  const double eye = hasZ1 ? z1 : g1, top = hasZ2 ? z2 : g2;
  const auto r = analysis::ComputeSightLine(w.view, a, eye, b, top, options);

  // Maps a fraction u along the line (0 at the observer, 1 at the target) to a vertex in map
  // coordinates. It uses a0 and b0, so no window offset is needed, and it interpolates the ground
  // height between the profile samples on either side of u.
  auto vertexAt = [&](double u) {
    GridPlace p{a0.column + u * (b0.column - a0.column), a0.row + u * (b0.row - a0.row)};
    Vertex v;
    XYOf(s, p, v.x, v.y);
    // Ground height there: the profile's, between its samples.
    auto it = std::lower_bound(r.profile.begin(), r.profile.end(), u,
                               [](const analysis::ProfileSample& q, double t) { return q.u < t; });
    // Past the last sample the last sample's height is used; at or before the first sample, the
    // first sample's height.
    if (it == r.profile.end()) it = r.profile.end() - 1;
    if (it->u == u || it == r.profile.begin()) {
      v.z = it->z;
    } else {
      const auto& p0 = *(it - 1);
      v.z = analysis::InterpolateCells(p0.z, it->z, (u - p0.u) / (it->u - p0.u));
    }
    return v;
  };
  // A void has no height: the lines pass over it without a vertex there (they are straight, so
  // only their heights change). A stretch with fewer than two places on the ground has no line.
  std::vector<std::vector<Vertex>> seen, hidden;
  for (const auto& stretch : r.stretches) {
    std::vector<Vertex> part;
    auto add = [&part](const Vertex& v) {
      if (!std::isnan(v.z)) part.push_back(v);
    };
    add(vertexAt(stretch.from));
    for (const auto& q : r.profile)
      if (q.u > stretch.from && q.u < stretch.to) add(vertexAt(q.u));
    add(vertexAt(stretch.to));
    if (part.size() >= 2) (stretch.visible ? seen : hidden).push_back(std::move(part));
  }
  if (visibleLines) *visibleLines = LineOf(std::move(seen), s.sr).Detach();
  if (invisibleLines) *invisibleLines = LineOf(std::move(hidden), s.sr).Detach();
  if (targetIsVisible) *targetIsVisible = ToVariantBool(r.targetVisible);
  if (obstruction && r.obstruction) {
    // The obstruction's place is in window coordinates, so the window origin is added back before
    // it is mapped.
    GridPlace p{r.obstruction->place.column + w.column0, r.obstruction->place.row + w.row0};
    double x, y;
    XYOf(s, p, x, y);
    ComPtr<IPoint> point = NewPoint(x, y, s.sr);
    point->put_ZAware(VARIANT_TRUE);
    point->put_Z(r.obstruction->z);
    *obstruction = point.Detach();
  }
  return S_OK;
}

HRESULT SurfaceInterpolateShape(const SurfaceBand& s, IGeometry* shape, IGeometry** result,
                                VARIANT* stepSize) {
  if (!result) return E_POINTER;
  *result = nullptr;
  GeomData* d = DataOf(shape);
  if (!d) return E_POINTER;
  if (d->type != kGeometryPolyline) return E_INVALIDARG;
  // Only the default sampling is supported: any given step size gives E_NOTIMPL.
  if (stepSize && stepSize->vt != VT_EMPTY && stepSize->vt != VT_ERROR) return E_NOTIMPL;
  if (!s.band) return E_FAIL;
  // Works on a copy, so projecting into the surface's reference leaves the caller's shape
  // unchanged.
  GeomData line = *d;
  if (SrsOf(line.sr.get()) && SrsOf(s.sr) && !SameReference(line.sr.get(), s.sr))
    if (FAILED(ProjectData(line, s.sr))) return E_FAIL;
  std::vector<std::vector<Vertex>> parts;
  std::vector<Vertex> current;
  // A run of fewer than two vertices is dropped because it cannot form a line.
  auto flush = [&] {
    if (current.size() >= 2) parts.push_back(std::move(current));
    current.clear();
  };
  for (const auto& path : line.parts) {
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      GridPlace a = PlaceOf(s, path[i].x, path[i].y), b = PlaceOf(s, path[i + 1].x, path[i + 1].y);
      Window w;
      // Each segment reads its own window, so a long line is read piece by piece rather than in
      // one block.
      if (!ReadWindow(s, {&a, &b}, w)) return E_FAIL;
      const auto samples = analysis::SampleProfile(w.view, a, b);
      // After the first segment of a run, sample 0 repeats the previous segment's last sample, so
      // it is skipped.
      for (std::size_t k = current.empty() ? 0 : 1; k < samples.size(); ++k) {
        const auto& q = samples[k];
        // Off the surface or on a void: no vertex there, so the line passes over it.
        if (std::isnan(q.z)) continue;
        Vertex v;
        XYOf(s, {q.place.column + w.column0, q.place.row + w.row0}, v.x, v.y);
        v.z = q.z;
        current.push_back(v);
      }
    }
    // Runs are split only between paths; a void inside a path is bridged rather than breaking the
    // line.
    flush();
  }
  // When no vertex lies on the surface, the result is S_OK with a null result.
  if (parts.empty()) return S_OK;
  ComPtr<IPolyline> out = LineOf(std::move(parts), s.sr);
  *result = out.As<IGeometry>().Detach();
  return S_OK;
}

}  // namespace velk::host
