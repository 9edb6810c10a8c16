#include "platform/host/analysis/observer_visibility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "platform/host/analysis/large_buffer.h"
#include "platform/host/analysis/sight_line.h"
#include "platform/host/analysis/viewshed.h"
#include "platform/host/analysis/visibility_raster.h"

namespace velk::host::analysis {

namespace {

// The value of a numeric field, or the fallback when the layer has no such field or the
// feature leaves it empty.
double FieldOr(OGRFeature& f, const char* name, double fallback) {
  const int i = f.GetFieldIndex(name);
  if (i < 0 || !f.IsFieldSetAndNotNull(i)) return fallback;
  return f.GetFieldAsDouble(i);
}

// An observer point's eye height above the ground when its layer has no OFFSETA field (or the
// point leaves it empty).
constexpr double kEyeHeightWithoutField = 1.0;

// The observer's limits from its fields; a missing field leaves the limit open.
ObserverLimits LimitsOf(OGRFeature& f) {
  const ObserverLimits open;
  ObserverLimits l;
  l.eyeHeight = FieldOr(f, "OFFSETA", kEyeHeightWithoutField);
  l.offsetB = FieldOr(f, "OFFSETB", open.offsetB);
  l.azimuth1 = FieldOr(f, "AZIMUTH1", open.azimuth1);
  l.azimuth2 = FieldOr(f, "AZIMUTH2", open.azimuth2);
  l.vert1 = FieldOr(f, "VERT1", open.vert1);
  l.vert2 = FieldOr(f, "VERT2", open.vert2);
  l.radius1 = FieldOr(f, "RADIUS1", open.radius1);
  l.radius2 = FieldOr(f, "RADIUS2", open.radius2);
  return l;
}

// The surface raster opened and checked: projected, north up, its grid's place on the ground.
struct Surface {
  GDALDatasetUniquePtr dataset;
  const OGRSpatialReference* srs = nullptr;
  double gt[6] = {};
  double metres = 1.0;  // of the system's linear unit
};

std::string OpenSurface(const std::string& path, Surface& s) {
  s.dataset.reset(static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly)));
  if (!s.dataset || s.dataset->GetRasterCount() < 1) return "cannot read the surface " + path;
  s.srs = s.dataset->GetSpatialRef();
  if (!s.srs || s.dataset->GetGeoTransform(s.gt) != CE_None)
    return "the surface has no spatial reference";
  if (!s.srs->IsProjected()) return "the surface is not in a projected system";
  const double* gt = s.gt;
  if (gt[2] != 0.0 || gt[4] != 0.0 || !(gt[1] > 0) || !(gt[5] < 0))
    return "the surface is not a north-up grid";
  s.metres = s.srs->GetLinearUnits();
  return {};
}

// The observer points as the engine's observers on the surface's grid (points in another
// system projected into the surface's).
std::string ReadObservers(const std::string& path, const Surface& s,
                          std::vector<ViewshedObserver>& observers,
                          std::vector<GridPlace>& places) {
  GDALDatasetUniquePtr points(static_cast<GDALDataset*>(
      GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
  OGRLayer* layer = points ? points->GetLayer(0) : nullptr;
  if (!layer) return "cannot read the observers " + path;
  OGRSpatialReference target(*s.srs);
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toSurface;
  if (const OGRSpatialReference* layerSrs = layer->GetSpatialRef();
      layerSrs && !layerSrs->IsSame(&target)) {
    OGRSpatialReference from(*layerSrs);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    toSurface.reset(OGRCreateCoordinateTransformation(&from, &target));
    if (!toSurface) return "the observers cannot be taken into the surface's system";
  }
  const int columns = s.dataset->GetRasterXSize(), rows = s.dataset->GetRasterYSize();
  layer->ResetReading();
  for (auto& f : *layer) {
    const std::string which = "observer " + std::to_string(observers.size() + 1);
    const OGRGeometry* g = f->GetGeometryRef();
    if (!g || wkbFlatten(g->getGeometryType()) != wkbPoint || g->IsEmpty())
      return which + " is not a point";
    double x = g->toPoint()->getX(), y = g->toPoint()->getY();
    if (toSurface && !toSurface->Transform(1, &x, &y)) return which + " cannot be projected";
    ViewshedObserver o;
    const double c = std::floor((x - s.gt[0]) / s.gt[1]), r = std::floor((y - s.gt[3]) / s.gt[5]);
    // Where it stands among the cell centres, for the ground beside a void cell.
    places.push_back({(x - s.gt[0]) / s.gt[1] - 0.5, (y - s.gt[3]) / s.gt[5] - 0.5});
    // Outside the grid stays outside (the engine says so), whatever the int range.
    o.column = c >= 0 && c < columns ? static_cast<int>(c) : -1;
    o.row = r >= 0 && r < rows ? static_cast<int>(r) : -1;
    o.limits = LimitsOf(*f);
    if (const int spot = f->GetFieldIndex("SPOT"); spot >= 0 && f->IsFieldSetAndNotNull(spot))
      o.spot = f->GetFieldAsDouble(spot);
    observers.push_back(o);
  }
  if (observers.empty()) return "there are no observers";
  return {};
}

using Elevations = std::vector<float, UnsetCellsAllocator<float>>;

// The part of the grid the engine is given: every cell an observer can reach, with two cells'
// margin for the interpolation beside its farthest rays. The engine's squares, rays and lines
// are then those of the whole grid, and a cell out of every observer's reach is 0 (or void) in
// either. The whole grid when an observer's reach is open or it lies off the grid.
struct Window {
  int column = 0, row = 0, columns = 0, rows = 0;
  bool Whole(int gridColumns, int gridRows) const {
    return column == 0 && row == 0 && columns == gridColumns && rows == gridRows;
  }
};

Window ReachWindow(const std::vector<ViewshedObserver>& observers, int columns, int rows,
                   double cellX, double cellY) {
  const Window whole{0, 0, columns, rows};
  long left = columns, top = rows, right = -1, bottom = -1;
  for (const auto& o : observers) {
    const double reach = LimitTest(o.limits).MaxHorizontal();
    if (!std::isfinite(reach) || o.column < 0 || o.row < 0 || !(cellX > 0) || !(cellY > 0))
      return whole;
    const double cells = std::ceil(reach / std::min(cellX, cellY)) + 1 + 2;
    if (!(cells < columns + rows)) return whole;
    const long r = static_cast<long>(cells);
    left = std::min(left, o.column - r);
    right = std::max(right, o.column + r);
    top = std::min(top, o.row - r);
    bottom = std::max(bottom, o.row + r);
  }
  Window w;
  w.column = static_cast<int>(std::max(0L, left));
  w.row = static_cast<int>(std::max(0L, top));
  w.columns = static_cast<int>(std::min<long>(columns - 1, right)) - w.column + 1;
  w.rows = static_cast<int>(std::min<long>(rows - 1, bottom)) - w.row + 1;
  // The engine needs two cells each way.
  if (w.columns < 2 || w.rows < 2) return whole;
  return w;
}

// A window of the surface's first band as floats, voids NaN; the cells are read straight into
// a buffer left unset before, a band of rows at a time, each band's blocks leaving GDAL's cache
// before the next (the cells are not held twice).
std::string ReadElevations(const std::string& path, const Surface& s, const Window& w,
                           Elevations& values) {
  GDALRasterBand* band = s.dataset->GetRasterBand(1);
  values.resize(static_cast<std::size_t>(w.columns) * w.rows);
  constexpr int kRowsPerRead = 256;
  for (int first = 0; first < w.rows; first += kRowsPerRead) {
    const int n = std::min(kRowsPerRead, w.rows - first);
    if (band->RasterIO(GF_Read, w.column, w.row + first, w.columns, n,
                       values.data() + static_cast<std::size_t>(first) * w.columns, w.columns, n,
                       GDT_Float32, 0, 0) != CE_None ||
        band->FlushCache() != CE_None)
      return "cannot read the surface " + path;
  }
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  if (hasNoData)
    for (float& v : values)
      if (v == static_cast<float>(noData)) v = NAN;
  return {};
}

// The count raster of the whole grid from the window's counts (of either cell size; the
// largest value marks voids): outside the window a cell is void where the surface is, else seen
// by none.
template <typename Counts>
std::string WriteCounts(const std::string& outPath, const Surface& s, const Window& w,
                        const Counts& counts, int columns, int rows,
                        const GridPlacement& placement) {
  using C = typename Counts::value_type;
  constexpr C kVoid = std::numeric_limits<C>::max();
  if (w.Whole(columns, rows))
    return WriteCountRaster(outPath, columns, rows, placement,
                            [&](int first, int n, std::int32_t* cells) {
                              const C* from = counts.data() + static_cast<std::size_t>(first) * columns;
                              std::transform(from, from + static_cast<std::size_t>(n) * columns,
                                             cells, [](C v) {
                                               return v == kVoid ? kCountNoData : std::int32_t{v};
                                             });
                              return true;
                            });
  GDALRasterBand* band = s.dataset->GetRasterBand(1);
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  std::vector<float> line(columns);
  return WriteCountRaster(outPath, columns, rows, placement,
                          [&](int first, int n, std::int32_t* cells) {
    for (int r = first; r < first + n; ++r) {
      std::int32_t* out = cells + static_cast<std::size_t>(r - first) * columns;
      if (band->RasterIO(GF_Read, 0, r, columns, 1, line.data(), columns, 1, GDT_Float32, 0,
                         0) != CE_None)
        return false;
      for (int c = 0; c < columns; ++c)
        out[c] = std::isnan(line[c]) || (hasNoData && line[c] == static_cast<float>(noData))
                     ? kCountNoData
                     : 0;
      if (r < w.row || r >= w.row + w.rows) continue;
      const C* in = counts.data() + static_cast<std::size_t>(r - w.row) * w.columns;
      for (int c = 0; c < w.columns; ++c)
        out[w.column + c] = in[c] == kVoid ? kCountNoData : std::int32_t{in[c]};
    }
    // Each band's blocks leave the cache before the next: their memory is used again.
    return band->FlushCache() == CE_None;
  });
}

}  // namespace

ObserverVisibilityResult ComputeObserverVisibility(const std::string& surfacePath,
                                                   const std::string& observersPath,
                                                   const std::string& outPath,
                                                   const ObserverVisibilityOptions& options) {
  ObserverVisibilityResult result;
  GDALAllRegister();
  Surface surface;
  std::vector<ViewshedObserver> observers;
  std::vector<GridPlace> places;
  result.error = OpenSurface(surfacePath, surface);
  if (!result.error.empty()) return result;
  result.columns = surface.dataset->GetRasterXSize();
  result.rows = surface.dataset->GetRasterYSize();
  result.error = ReadObservers(observersPath, surface, observers, places);
  if (!result.error.empty()) return result;
  result.observers = static_cast<int>(observers.size());

  const double cellX = std::fabs(surface.gt[1]) * surface.metres,
               cellY = std::fabs(surface.gt[5]) * surface.metres;
  const Window window = ReachWindow(observers, result.columns, result.rows, cellX, cellY);
  for (auto& o : observers) {
    if (o.column >= 0) o.column -= window.column;
    if (o.row >= 0) o.row -= window.row;
  }
  // Beside the elevations (4 bytes a cell) the counts take one byte a cell when they fit in one,
  // else two.
  const bool byteCounts = observers.size() <= kMaxByteObservers;
  ViewshedResult counts;
  ViewshedByteResult bytes;
  {
    Elevations values;
    result.error = ReadElevations(surfacePath, surface, window, values);
    if (!result.error.empty()) return result;
    const GridView<float> grid{values.data(), window.columns, window.rows, cellX, cellY,
                               std::nullopt};
    // An observer whose cell is a void stands on the ground the surface's height query gives at
    // its place (between the cells around it), as the run found it; on a void without ground
    // near it stays refused.
    for (std::size_t k = 0; k < observers.size(); ++k) {
      ViewshedObserver& o = observers[k];
      if (o.spot || o.column < 0 || o.row < 0 || !std::isnan(grid.At(o.column, o.row))) continue;
      const double ground = InterpolateAt(
          grid, {places[k].column - window.column, places[k].row - window.row});
      if (!std::isnan(ground)) o.spot = ground;
    }
    ViewshedOptions engineOptions;
    engineOptions.curvature = options.curvature;
    engineOptions.threads = options.threads;
    engineOptions.progress = options.progress;
    if (byteCounts) {
      bytes = ComputeViewshedBytes(grid, observers, engineOptions);
      counts.error = bytes.error;
      counts.cancelled = bytes.cancelled;
    } else {
      counts = ComputeViewshed(grid, observers, engineOptions);
    }
  }
  if (!counts.error.empty()) {
    result.error = counts.error;
    result.cancelled = counts.cancelled;
    return result;
  }
  GridPlacement placement;
  std::copy(std::begin(surface.gt), std::end(surface.gt), placement.geoTransform.begin());
  char* wkt = nullptr;
  surface.srs->exportToWkt(&wkt);
  placement.wkt = wkt ? wkt : "";
  CPLFree(wkt);
  result.error = byteCounts ? WriteCounts(outPath, surface, window, bytes.counts,
                                          result.columns, result.rows, placement)
                            : WriteCounts(outPath, surface, window, counts.counts, result.columns,
                                          result.rows, placement);
  return result;
}


}  // namespace velk::host::analysis
