/*
 * Builds a visibility dome around a centre point over a surface and stores it as shapefile
 * features. BuildThreatDomeGeometry casts one ray for each azimuth and elevation step out to the
 * radius. Each grid point is the ray's end, or the point where the ray is blocked. The points go
 * into grid_, get their measures packed, and are meshed into a multipatch (triangle strips and one
 * fan) plus a polyline wireframe of meridians and rings. WriteThreatDomeOutput must run after a
 * build: it writes dome_ and wireframe_ into shapefile classes and adds layers for any new classes
 * to a group layer. TraceOnGrid reads the raster in one block when it can; otherwise each point is
 * traced with the surface's own line-of-sight call.
 */
#include "corvane/terrain/threat_dome/threat_dome.h"

#include <cmath>
#include <vector>

#include "corvane/framework/files/datasets.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/host_queries/globe_scene.h"
#include "corvane/framework/host_queries/layer_symbol.h"
#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/property_set.h"
#include "platform/host/data/workspace.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/globe_layer_kind.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/geometry/vector3d.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/terrain/common/shapefile_classes.h"
#include "corvane/terrain/common/dome_mesh.h"

namespace velk::corvane {

namespace {

// Radians per degree, used to turn the step angles into radians before taking sines and cosines.
constexpr double kDegree = 0.017453292519943295;
constexpr LONG kDomeColour = 255;
constexpr LONG kDomeColourSecondValue = 80;
constexpr LONG kWireframeColour = 0x4100C2;

ComPtr<IColor> RgbColour(LONG rgb) {
  auto colour = CreateHostObject<IColor>(host::CLSID_RgbColor);
  Check(colour->put_RGB(rgb));
  return colour;
}

ComPtr<IPoint> HostPoint(const DomePoint& p, ISpatialReference* sr) {
  auto point = CreateHostObject<IPoint>(host::CLSID_Point);
  point->put_ZAware(VARIANT_TRUE);
  point->put_MAware(VARIANT_TRUE);
  point->PutCoords(p.x, p.y);
  point->put_Z(p.z);
  point->put_M(p.m);
  point->put_SpatialReference(sr);
  return point;
}

// A height that is not finite, such as a point with no Z, becomes 0 so that it cannot spread NaN
// into the mesh.
DomePoint FromHost(IPoint* p) {
  DomePoint out;
  p->get_X(&out.x);
  p->get_Y(&out.y);
  p->get_Z(&out.z);
  out.z = std::isfinite(out.z) ? out.z : 0.0;
  return out;
}

// A geometry of the class, with heights and measures, holding the points.
ComPtr<IGeometry> PartOf(REFCLSID clsid, const std::vector<DomePoint>& points,
                         ISpatialReference* sr) {
  auto part = CreateHostObject<IGeometry>(clsid);
  Check(part->put_ZAware(VARIANT_TRUE));
  Check(part->put_MAware(VARIANT_TRUE));
  auto collection = RequireInterface<IPointCollection>(part.get());
  for (const DomePoint& p : points) Check(collection->AddPoint(HostPoint(p, sr).get()));
  return part;
}

// True only for a projected system whose metres-per-unit can be read and is positive. TraceOnGrid
// also requires that value to be exactly 1.
bool IsProjectedInMetres(ISpatialReference* sr, double& metresPerUnit) {
  auto projected = QueryAs<IProjectedCoordinateSystem>(sr);
  if (!projected) return false;
  return SUCCEEDED(projected->get_MetersPerUnit(&metresPerUnit)) && metresPerUnit > 0;
}

// The same pointer, including two nulls, counts as the same system. Otherwise both must be present
// and IsSame must report true.
bool SameSystem(ISpatialReference* a, ISpatialReference* b) {
  if (a == b) return true;
  VARIANT_BOOL same = VARIANT_FALSE;
  return a && b && SUCCEEDED(a->IsSame(b, &same)) && same == VARIANT_TRUE;
}

// The shapefile class of that name in the workspace, or null.
ComPtr<IFeatureClass> OpenClass(IFeatureWorkspace* workspace, const std::wstring& name) {
  ComPtr<IFeatureClass> fc;
  // A failed open gives null, and WriteThreatDomeOutput then creates the class.
  if (FAILED(workspace->OpenFeatureClass(Bstr(name), fc.put()))) return nullptr;
  return fc;
}

}  // namespace

CThreatDome::CThreatDome(double azimuthStep, double elevationStep)
    : azimuthStep_(azimuthStep), elevationStep_(elevationStep) {
  // A bad step pair is recorded at once. Counts and the grid are still sized, and
  // BuildThreatDomeGeometry returns early while CheckDomeSteps objects.
  error_ = CheckDomeSteps(azimuthStep, elevationStep);
  counts_ = CountsOf(azimuthStep, elevationStep);
  grid_ = DomePointGrid(counts_.Rows(), counts_.Columns());
  // The dome's colour carries its second value (set first) beside the RGB value.
  domeColour_ = CreateHostObject<IColor>(host::CLSID_RgbColor);
  Check(domeColour_->put_Transparency(kDomeColourSecondValue));
  Check(domeColour_->put_RGB(kDomeColour));
  wireframeColour_ = RgbColour(kWireframeColour);
  if (auto zel = FindZelExtension()) zel->get_Settings(settings_.put());
}

CThreatDome::~CThreatDome() = default;

// Both outputs are reset first. Curvature and refraction are switched on together, and only when
// the surface can do curvature and the terrain settings ask for it.
void CThreatDome::ReadCurvature(host::analysis::CurvatureOptions& curvature, bool& refraction) {
  curvature = {};
  refraction = false;
  VARIANT_BOOL can = VARIANT_FALSE;
  surface_->get_CanDoCurvature(&can);
  if (can != VARIANT_TRUE) return;
  auto terrain = RequireInterface<ITerrainSettings>(settings_.get());
  VARIANT_BOOL use = VARIANT_FALSE;
  terrain->get_TerrainUseCurveRefraction(&use);
  if (use != VARIANT_TRUE) return;
  curvature.useCurvature = true;
  refraction = true;
  Check(terrain->get_TerrainRefraction(&curvature.refraction));
}

// Traces one line of sight from the centre to the ray's end. The result is the end when it is
// visible, the obstruction when one is reported, and otherwise the centre itself. The same flag is
// passed as both curvature arguments; the factor stays empty unless refraction is on.
ComPtr<IPoint> CThreatDome::ComputeDomePoint(IPoint* centre, double radius, double azimuth,
                                             double elevation) {
  ComPtr<ISpatialReference> sr;
  centre->get_SpatialReference(sr.put());
  const DomePoint eye = FromHost(centre);
  const DomePoint target = DomeRayTarget(eye, radius, azimuth, elevation);
  ComPtr<IPoint> end = HostPoint(target, sr.get());
  host::analysis::CurvatureOptions curvature;
  bool refraction = false;
  ReadCurvature(curvature, refraction);
  Variant factor;
  if (refraction) factor = Variant(curvature.refraction);
  const VARIANT_BOOL flag = ToVariantBool(curvature.useCurvature);
  ComPtr<IPoint> obstruction;
  VARIANT_BOOL visible = VARIANT_FALSE;
  surface_->GetLineOfSight(centre, end.get(), obstruction.put(), nullptr, nullptr, &visible, flag,
                           flag, &factor);
  DomePoint result = eye;  // a copy: the caller's centre is never handed out
  if (visible == VARIANT_TRUE)
    result = target;
  else if (obstruction)
    result = FromHost(obstruction.get());
  // Any measure carried over from the host point is dropped before the texture and normal values
  // are packed in.
  result.m = 0.0;
  PackMeasure(result, eye, azimuth, elevation);
  return HostPoint(result, sr.get());
}

// Packs the texture coordinates and then the unit outward direction into the measure; the centre
// is not used. Azimuth turns clockwise from +y: azimuth 90 with elevation 0 gives the direction
// (1, 0, 0).
void CThreatDome::PackMeasure(DomePoint& p, const DomePoint& centre, double azimuth,
                              double elevation) const {
  (void)centre;
  p.m = 0.0;
  PackTextureCoordinates(azimuth, elevation, &p.m);
  const double az = azimuth * kDegree, el = elevation * kDegree;
  // At exactly ±90° the horizontal part is forced to 0. The normal is then exactly (0, 0, ±1)
  // rather than keeping the tiny cos(90°) remainder.
  const double horizontal = std::fabs(elevation) == 90.0 ? 0.0 : std::cos(el);
  auto direction =
      host::NewVector3D(horizontal * std::sin(az), horizontal * std::cos(az), std::sin(el));
  PackNormal(direction.get(), &p.m);
}

// Returns false to ask the caller to fall back to per-point line of sight. Returns true once it
// has handled the dome, including when the rays report an error, which is left in error_.
bool CThreatDome::TraceOnGrid(IPoint* centre, const DomePoint& eye, double radius,
                              host::analysis::CurvatureOptions curvature) {
  // The surface's band, when it is a north-up raster of a projected system in metres, in the
  // centre's system.
  auto rasterSurface = QueryAs<IRasterSurface>(surface_.get());
  if (!rasterSurface) return false;
  ComPtr<IRasterBand> band;
  if (FAILED(rasterSurface->get_RasterBand(band.put())) || !band) return false;
  auto props = QueryAs<IRasterProps>(band.get());
  if (!props) return false;
  ComPtr<ISpatialReference> surfaceSr, centreSr;
  props->get_SpatialReference(surfaceSr.put());
  centre->get_SpatialReference(centreSr.put());
  double metresPerUnit = 0.0;
  if (!IsProjectedInMetres(surfaceSr.get(), metresPerUnit) || metresPerUnit != 1.0 ||
      !SameSystem(surfaceSr.get(), centreSr.get()))
    return false;
  LONG width = 0, height = 0;
  double cellX = 0.0, cellY = 0.0, xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
  ComPtr<IEnvelope> extent;
  props->get_Width(&width);
  props->get_Height(&height);
  props->QueryCellSize(&cellX, &cellY);
  if (FAILED(props->get_Extent(extent.put())) || !extent || !(cellX > 0) || !(cellY > 0))
    return false;
  extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
  // The width times the cell size must match the extent's x span to within a millionth. For
  // example, 100 cells of 30 from xmin 0 need xmax within 0.003 of 3000.
  if (std::fabs(xmin + width * cellX - xmax) > 1e-6 * cellX * width) return false;  // not north-up
  // The window of cells the rays can reach, with a cell to spare.
  auto clampColumn = [&](double x) {
    // Cell column of x, clamped to 0..width. Rows count down from ymax, so the top row comes from
    // the largest y.
    return static_cast<LONG>(
        std::max(0.0, std::min<double>(width, std::floor((x - xmin) / cellX))));
  };
  auto clampRow = [&](double y) {
    return static_cast<LONG>(
        std::max(0.0, std::min<double>(height, std::floor((ymax - y) / cellY))));
  };
  // With xmin 0, cellX 30, eye.x 1000 and radius 300: 700 gives column 23, so c0 is 22. 1300 gives
  // column 43, so c1 is 45 (exclusive), and 23 columns are read.
  const LONG c0 = std::max<LONG>(0, clampColumn(eye.x - radius) - 1);
  const LONG c1 = std::min<LONG>(width, clampColumn(eye.x + radius) + 2);
  const LONG r0 = std::max<LONG>(0, clampRow(eye.y + radius) - 1);
  const LONG r1 = std::min<LONG>(height, clampRow(eye.y - radius) + 2);
  std::vector<double> values;
  std::vector<float> cells;
  DomeSurface s;
  s.grid.cellX = cellX;
  s.grid.cellY = cellY;
  // The origin is the top-left corner of the window's first cell, not of the whole raster.
  s.originX = xmin + c0 * cellX;
  s.originY = ymax - r0 * cellY;
  // An empty window leaves the grid without values.
  if (c1 > c0 && r1 > r0) {
    values.resize(static_cast<std::size_t>(c1 - c0) * static_cast<std::size_t>(r1 - r0));
    if (FAILED(band->ReadBlock(c0, r0, c1 - c0, r1 - r0, values.data()))) return false;
    double zFactor = 1.0;
    surface_->get_ZFactor(&zFactor);
    cells.resize(values.size());
    // Raw cell values are scaled by the surface's z factor and narrowed to float for the ray code.
    for (std::size_t i = 0; i < values.size(); ++i)
      cells[i] = static_cast<float>(values[i] * zFactor);
    s.grid.values = cells.data();
    s.grid.columns = static_cast<int>(c1 - c0);
    s.grid.rows = static_cast<int>(r1 - r0);
  }
  DomeRayOptions options;
  options.azimuthStep = azimuthStep_;
  options.elevationStep = elevationStep_;
  options.curvature = curvature;
  std::function<bool()> keepGoing;
  // With no cancel check, keepGoing stays empty.
  if (cancelCheck_) keepGoing = [this] { return cancelCheck_->Continue(); };
  DomeRaysResult rays = ComputeDomeRays(s, eye, radius, options, keepGoing);
  if (!rays.error.empty()) {
    error_ = rays.error;
    return true;
  }
  grid_ = std::move(rays.grid);
  return true;
}

void CThreatDome::BuildThreatDomeGeometry(IPoint* centre, double radius, ISurface* surface,
                                          DomeCancelCheck* cancelCheck) {
  // Null input, a centre without a spatial reference, or bad steps return without touching the
  // previous dome. Only a bad radius sets error_ here.
  if (!centre || !surface) return;
  surface_ = surface;
  cancelCheck_ = cancelCheck;
  ComPtr<ISpatialReference> sr;
  centre->get_SpatialReference(sr.put());
  if (!sr) return;
  spatialReference_ = sr;
  if (!CheckDomeSteps(azimuthStep_, elevationStep_).empty()) return;
  // Written as !(radius > 0.0) so that NaN is rejected too.
  if (!(radius > 0.0) || !std::isfinite(radius)) {
    error_ = "The dome radius must be a number greater than 0";
    return;
  }
  // The old output and grid are cleared only after validation, so a build that fails from here on
  // leaves dome_ and wireframe_ null.
  error_.clear();
  dome_.Reset();
  wireframe_.Reset();
  grid_ = DomePointGrid(counts_.Rows(), counts_.Columns());
  const DomePoint eye = FromHost(centre);

  host::analysis::CurvatureOptions curvature;
  bool refraction = false;
  ReadCurvature(curvature, refraction);
  if (!TraceOnGrid(centre, eye, radius, curvature)) {
    // Row i is azimuth i times the step. Column j is elevation (j minus elevationCount) times the
    // step: with elevationCount 9 and a step of 10, column 0 is -90° and column 9 is horizontal.
    // The cancel check is asked before each point.
    for (std::int32_t i = 0; i < counts_.Rows(); ++i)
      for (std::int32_t j = 0; j < counts_.Columns(); ++j) {
        if (cancelCheck_ && !cancelCheck_->Continue()) break;
        ComPtr<IPoint> p = ComputeDomePoint(centre, radius, i * azimuthStep_,
                                            (j - counts_.elevationCount) * elevationStep_);
        grid_.At(i, j) = FromHost(p.get());
      }
  }
  if (!error_.empty()) return;
  // Measures are packed for every filled cell, whichever path traced it.
  for (std::int32_t i = 0; i < counts_.Rows(); ++i)
    for (std::int32_t j = 0; j < counts_.Columns(); ++j)
      if (auto& cell = grid_.At(i, j))
        PackMeasure(*cell, eye, i * azimuthStep_, (j - counts_.elevationCount) * elevationStep_);

  // Each strip becomes a triangle strip of the multipatch and the fan closes it. Every part
  // carries the centre's system.
  const DomeMesh mesh = BuildDomeMesh(grid_, {eye.x, eye.y, eye.z, 0.0}, counts_);
  auto dome = CreateHostObject<IGeometry>(host::CLSID_MultiPatch);
  Check(dome->put_ZAware(VARIANT_TRUE));
  Check(dome->put_MAware(VARIANT_TRUE));
  Check(dome->put_SpatialReference(sr.get()));
  auto patches = RequireInterface<IGeometryCollection>(dome.get());
  for (const auto& strip : mesh.strips)
    Check(patches->AddGeometry(PartOf(host::CLSID_TriangleStrip, strip, sr.get()).get()));
  Check(patches->AddGeometry(PartOf(host::CLSID_TriangleFan, mesh.fan, sr.get()).get()));
  auto wireframe = CreateHostObject<IPolyline>(host::CLSID_Polyline);
  Check(wireframe->put_ZAware(VARIANT_TRUE));
  Check(wireframe->put_MAware(VARIANT_TRUE));
  Check(wireframe->put_SpatialReference(sr.get()));
  auto paths = RequireInterface<IGeometryCollection>(wireframe.get());
  for (const auto* lines : {&mesh.meridians, &mesh.rings})
    for (const auto& line : *lines)
      Check(paths->AddGeometry(PartOf(host::CLSID_Path, line, sr.get()).get()));
  // Assigned only after every part was added, so a Check that throws leaves both null.
  dome_ = dome;
  wireframe_ = wireframe;
}

HRESULT CThreatDome::WriteThreatDomeOutput(IUnknown* layerTarget, const std::wstring& nameSuffix,
                                           const std::wstring& folderPath) {
  auto group = QueryAs<IGroupLayer>(layerTarget);
  // S_FALSE, not an error, when the target is not a group layer, nothing was built, or the folder
  // cannot be opened as a workspace.
  if (!group || (!dome_ && !wireframe_)) return S_FALSE;
  ComPtr<IFeatureWorkspace> workspace = OpenShapefileWorkspaceOrNull(folderPath);
  if (!workspace) return S_FALSE;

  struct Output {
    std::wstring name;
    LONG type;
    IGeometry* shape;
    IColor* colour;
    LONG size;
    ComPtr<IFeatureClass> made;  // made by this call
    ComPtr<ILayer> layer;
  };
  // The wireframe is written first, then the dome. Each has its own layer name, geometry type,
  // colour and symbol size.
  Output outputs[] = {
      {L"Wireframe" + nameSuffix, kGeometryPolyline,
       wireframe_ ? RequireInterface<IGeometry>(wireframe_.get()).get() : nullptr,
       wireframeColour_.get(), 1, nullptr, nullptr},
      {L"Dome" + nameSuffix, kGeometryMultiPatch, dome_.get(), domeColour_.get(), 2, nullptr,
       nullptr},
  };
  // Deletes only the classes this call created. A class that already existed keeps its earlier
  // features.
  auto undo = [&](HRESULT hr) {
    for (Output& o : outputs)
      if (o.made) DeleteDataset(o.made.get());
    return hr;
  };
  for (Output& o : outputs) {
    if (!o.shape) continue;
    // An existing class of that name is reused and the new feature is appended to it; a layer is
    // made only for a class created here.
    ComPtr<IFeatureClass> fc = OpenClass(workspace.get(), o.name);
    if (!fc) {
      fc =
          CreateShapefileClass(folderPath, o.name, o.type, spatialReference_.get(), true, true, {});
      if (!fc) return undo(E_FAIL);
      o.made = fc;
    }
    ComPtr<IFeature> feature;
    HRESULT hr = fc->CreateFeature(feature.put());
    if (SUCCEEDED(hr)) hr = feature->putref_Shape(o.shape);
    if (SUCCEEDED(hr)) hr = feature->Store();
    if (FAILED(hr)) {
      // A half-made feature is deleted from a class that already existed. A class made by this
      // call goes as a whole in undo.
      if (feature && !o.made) feature->Delete();
      return undo(hr);
    }
    if (o.made) {
      auto layer = CreateHostObject<IFeatureLayer>(host::CLSID_FeatureLayer);
      Check(layer->putref_FeatureClass(fc.get()));
      o.layer = RequireInterface<ILayer>(layer.get());
      ApplyLayerSymbol(o.type, o.colour, o.size, Bstr(o.name), o.layer.get());
    }
  }
  // Layers join the group only after every output succeeded, so the group never holds a layer
  // whose class undo deleted.
  for (Output& o : outputs)
    if (o.layer) Check(group->Add(o.layer.get()));
  return S_OK;
}

// Any ISurfaceLayer counts whatever the kind. Otherwise one of the layer's extensions must report
// that globe layer kind, and extensions that cannot be fetched are skipped.
bool IsSurfaceLayerOfKind(ILayer* layer, LONG kind) {
  if (!layer) return false;
  if (QueryAs<ISurfaceLayer>(layer)) return true;
  auto extensions = QueryAs<ILayerExtensions>(layer);
  if (!extensions) return false;
  LONG count = 0;
  extensions->get_ExtensionCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> extension;
    if (FAILED(extensions->get_Extension(i, extension.put()))) continue;
    auto layerKind = QueryAs<IGlobeLayerKind>(extension.get());
    LONG value = -1;
    if (layerKind && SUCCEEDED(layerKind->get_Kind(&value)) && value == kind) return true;
  }
  return false;
}

}  // namespace velk::corvane
