#include "corvane/terrain/radial/radial_los_run.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "common/library_module.h"
#include "common/wgs84_system.h"
#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/files/raster_datasets.h"
#include "corvane/framework/files/scratch_folder.h"
#include "corvane/framework/files/surface_preparation.h"
#include "corvane/framework/files/temporary_file.h"
#include "corvane/framework/host_queries/layer_queries.h"
#include "corvane/framework/host_queries/object_copies.h"
#include "corvane/framework/host_queries/surface_lookup.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/run_progress.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/com/failure_reason.h"
#include "platform/host/data/numbered_names.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/raster.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/operations/surface_analysis.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/format_message.h"
#include "platform/win/responder.h"
#include "corvane/terrain/common/observer_fields.h"
#include "corvane/terrain/common/off_surface_reason.h"
#include "corvane/terrain/radial/observer_extent.h"
#include "corvane/terrain/radial/observer_feature_class.h"
#include "corvane/terrain/radial/radial_visibility_layers.h"
#include "corvane/terrain/radial/visibility_coverage.h"

namespace velk::corvane {

namespace {

constexpr double kExtentRatio = 1.3;

std::wstring Format(UINT id, const std::wstring& number, const std::wstring& layer) {
  std::wstring out;
  if (!win::FormatInserts(LoadResString(id), {number, layer}, &out)) return {};
  return out;
}

ComPtr<IEnvelope> EnvelopeOf(IGeometry* g, ISpatialReference* sr) {
  if (!g) return nullptr;
  VARIANT_BOOL empty = VARIANT_TRUE;
  g->get_IsEmpty(&empty);
  if (empty) return nullptr;
  ComPtr<IEnvelope> e;
  if (FAILED(g->get_Envelope(e.put())) || !e) return nullptr;
  if (sr && FAILED(e->Project(sr))) return nullptr;
  return e;
}

std::wstring FileOf(IUnknown* object) {
  Bstr path;
  if (auto raster = QueryAs<IRasterDataset>(object)) raster->get_CompleteName(&path);
  return path.str();
}

std::wstring ShapefileOf(const std::wstring& folder, const std::wstring& name) {
  std::wstring file = name;
  if (file.size() < 4 || file.substr(file.size() - 4) != L".shp") file += L".shp";
  return folder + L"/" + file;
}

// "Could not create viewshed" in the status bar, and why in the failure record unless a step of
// the run (the host's analysis) left its own reason there since the run began (reasons: the
// record's count then).
void CouldNotCreateViewshed(RadialLosRunOutcome& out, unsigned long reasons,
                            const std::wstring& why) {
  out.report.statusId = kIdsCouldNotCreateViewshed;
  if (FailureReasonCount() == reasons) SetLastErrorInfo(E_FAIL, Bstr(why));
}

std::wstring NumberText(double v) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%g", v);
  return text;
}

// Why an observer's ranges cannot be analysed, named by the observer's place in the list and
// the dialog's words; empty when they can. An azimuth range from a direction to itself has no
// area to see into.
std::wstring UnusableRange(const RadialLosRunParameters& p) {
  for (std::size_t i = 0; i < p.observers.size(); ++i) {
    const RadialLosObserver& o = p.observers[i];
    if (o.azimuthFrom == o.azimuthTo)
      return L"observer " + std::to_wstring(i + 1) + L": the azimuth range from " +
             NumberText(o.azimuthFrom) + L" to " + NumberText(o.azimuthTo) +
             L" degrees has no area";
  }
  return {};
}

// The first of the observer's numbers that its field of the observer file cannot hold (more
// characters than the field's width at its decimals), named as the dialog names it; empty when
// every one fits.
std::wstring ValueTooWideForItsField(const RadialLosObserver& o, bool withSpot) {
  struct Value {
    ObserverField field;
    const wchar_t* name;
    double typed;   // as the user typed it
    double stored;  // as the file holds it
  };
  const Value values[] = {
      {kFieldOffsetA, L"Center Offset", o.eyeHeight, o.eyeHeight},
      {kFieldOffsetB, L"Terrain Offset", o.terrainOffset, o.terrainOffset},
      {kFieldSpot, L"Observer Elevation", o.observerElevation, o.observerElevation},
      {kFieldRadius1, L"Distance Range (from)", o.distanceNear,
       std::max(o.distanceNear, 0.0) * -1000.0},
      {kFieldRadius2, L"Distance Range (to)", o.distanceFar, o.distanceFar * -1000.0},
  };
  for (const Value& v : values) {
    if (v.field == kFieldSpot && !withSpot) continue;
    for (const ObserverFieldLayout& layout : ObserverFieldLayouts()) {
      if (layout.field != v.field) continue;
      const int width = std::snprintf(nullptr, 0, "%.*f", static_cast<int>(layout.scale), v.stored);
      if (width <= layout.precision) continue;
      return L"the " + std::wstring(v.name) + L" " + NumberText(v.typed) +
             L" does not fit the observer file's field " + ObserverFieldNames[v.field] + L" (" +
             std::to_wstring(layout.precision) + L" characters with " +
             std::to_wstring(layout.scale) + L" decimals)";
    }
  }
  return {};
}

// The observer's elevation on the surface; false when it lies on a void or off the surface.
bool SurfaceElevationAtObserver(const RadialLosObserver& o, ISurface* surface) {
  if (!o.location || !surface) return false;
  double z = 0;
  if (FAILED(surface->GetElevation(o.location.get(), &z))) return false;
  VARIANT_BOOL isVoid = VARIANT_TRUE;
  surface->IsVoidZ(z, &isVoid);
  return isVoid == VARIANT_FALSE;
}

// Where the observers' extent crosses 180 degrees, the area in WGS 84 with its longitudes
// running on past 180 (or below -180): projected whole, such an extent comes back wrapped round
// the world. The outline of the observers' far squares in the first observer's own grid is taken
// point by point, each longitude kept within 180 degrees of the observer's. Null when it does
// not cross.
ComPtr<IEnvelope> AreaAcross180(const RadialLosRunParameters& p, ISpatialReference* wgs84) {
  if (p.observers.empty()) return nullptr;
  const RadialLosObserver& first = p.observers.front();
  if (!first.location) return nullptr;
  ComPtr<ISpatialReference> grid;
  first.location->get_SpatialReference(grid.put());
  // A point's coordinates in sr (a copy projected there); false when it cannot be.
  auto placeIn = [](IPoint* point, ISpatialReference* sr, double& x, double& y) {
    ComPtr<IClone> copy;
    Check(RequireInterface<IClone>(point)->Clone(copy.put()));
    auto at = RequireInterface<IPoint>(copy.get());
    return SUCCEEDED(at->Project(sr)) && SUCCEEDED(at->QueryCoords(&x, &y));
  };
  // Each observer's square of its far distance, in the first one's grid (metres).
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& o : p.observers) {
    double x = 0, y = 0;
    if (!o.location || !placeIn(o.location.get(), grid.get(), x, y)) return nullptr;
    const double far = std::max(0.0, o.distanceFar) * 1000.0;
    x0 = std::min(x0, x - far);
    y0 = std::min(y0, y - far);
    x1 = std::max(x1, x + far);
    y1 = std::max(y1, y + far);
  }
  // The observer's own longitude, which the area's keep near.
  double centre = 0, unused = 0;
  if (!placeIn(first.location.get(), wgs84, centre, unused)) return nullptr;
  double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
  constexpr int kSteps = 32;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = static_cast<double>(k) / kSteps;
    const double xs[4] = {x0 + t * (x1 - x0), x0 + t * (x1 - x0), x0, x1};
    const double ys[4] = {y0, y1, y0 + t * (y1 - y0), y0 + t * (y1 - y0)};
    for (int side = 0; side < 4; ++side) {
      auto point = CreateHostObject<IPoint>(host::CLSID_Point);
      Check(point->PutCoords(xs[side], ys[side]));
      Check(point->put_SpatialReference(grid.get()));
      if (FAILED(point->Project(wgs84))) return nullptr;
      double lon = 0, lat = 0;
      point->QueryCoords(&lon, &lat);
      while (lon - centre > 180.0) lon -= 360.0;
      while (lon - centre < -180.0) lon += 360.0;
      west = std::min(west, lon);
      east = std::max(east, lon);
      south = std::min(south, lat);
      north = std::max(north, lat);
    }
  }
  if (west >= -180.0 && east <= 180.0) return nullptr;
  auto area = CreateHostObject<IEnvelope>(host::CLSID_Envelope);
  Check(area->PutCoords(west, south, east, north));
  return area;
}

// The analysis area: the observers' extent (or the one given) in WGS 84, widened by 1.3; across
// 180 degrees its longitudes run on past 180. The caller's envelope stays as it is. Null without
// observers.
ComPtr<IEnvelope> AnalysisArea(const RadialLosRunParameters& p, ISpatialReference* mapSr,
                               ISpatialReference* wgs84) {
  ComPtr<IEnvelope> area = p.observerExtent;
  if (!area) area = ObserverGeometryExtent(p.observers, mapSr);
  if (!area) return nullptr;
  if (auto original = QueryAs<IClone>(area.get())) {
    ComPtr<IClone> copy;
    Check(original->Clone(copy.put()));
    area = RequireInterface<IEnvelope>(copy.get());
  }
  area->put_SpatialReference(mapSr);
  Check(area->Project(wgs84));
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  area->QueryCoords(&x0, &y0, &x1, &y1);
  if (x1 - x0 > 180.0)
    if (auto across = AreaAcross180(p, wgs84)) area = across;
  Check(area->Expand(kExtentRatio, kExtentRatio, VARIANT_TRUE));
  area->put_SpatialReference(wgs84);
  return area;
}

// Whether an observer lies off the layer's own surface (outside it or on a void); the reason
// then names it. False when the layer cannot tell (a catalog layer, a TIN).
bool ObserverOffLayer(const RadialLosRunParameters& p, ISpatialReference* mapSr) {
  ComPtr<ISurface> own;
  try {
    own = GetSurfaceFromLayer(p.surfaceLayer.get());
  } catch (...) {
    // A layer without a band tells nothing here.
    return false;
  }
  // A surface without a system of its own cannot place the observers.
  ComPtr<ISpatialReference> sr;
  Bstr wkt;
  if (!own || FAILED(own->get_SpatialReference(sr.put())) || !sr || FAILED(sr->ExportToWkt(&wkt)) ||
      wkt.str().empty())
    return false;
  for (const auto& o : p.observers)
    if (o.location && !SurfaceElevationAtObserver(o, own.get())) {
      NoteOffSurface(L"the observer", o.location.get(), own.get(), mapSr);
      return true;
    }
  return false;
}

// One feature per observer, stopping at the first that lies off the surface (a message) or
// cannot be written (a status); false then. The reason names the observer in the map's system.
bool WriteObservers(const RadialLosRunParameters& p, ISurface* surface, IFeatureClass* observers,
                    ISpatialReference* mapSr, unsigned long reasons, RadialLosRunOutcome& out) {
  for (const auto& o : p.observers) {
    if (!SurfaceElevationAtObserver(o, surface)) {
      if (o.location) {
        // Off the layer's own surface, or on a void of it (the prepared grid has voids for both).
        if (!ObserverOffLayer(p, mapSr))
          NoteOffSurface(L"the observer", o.location.get(), surface, mapSr);
        out.report.messages.push_back({kIdsPointOutsideSurface, MB_ICONEXCLAMATION});
      }
      return false;
    }
    // The feature gets a copy of the point: the writer makes it flat and keeps it as its shape,
    // while the record's point is the one the dialog holds.
    ComPtr<IPoint> copy;
    try {
      copy = ClonePoint(o.location.get());
    } catch (const ComError&) {
      return false;  // a point that cannot be copied: no feature, no message
    }
    if (FAILED(WriteObserverFields(observers, copy.get(), o, p.withObserverElevation))) {
      const std::wstring tooWide = ValueTooWideForItsField(o, p.withObserverElevation);
      if (!tooWide.empty()) {
        // The value is the cause, whatever the writer said of it.
        out.report.statusId = kIdsCouldNotCreateViewshed;
        SetLastErrorInfo(E_FAIL, Bstr(tooWide));
      } else {
        CouldNotCreateViewshed(out, reasons, L"the observer file could not be written");
      }
      return false;
    }
  }
  return true;
}

// The group "Radial Visibility <n> of <layer>" with each observer's outline and point and the
// coverage.
ComPtr<ILayer> AddResultLayers(HookStruct& hook, const RadialLosRunParameters& p,
                               IFeatureClass* observers, IFeatureClass* coverage,
                               const std::wstring& runNumber) {
  Bstr layerName;
  p.surfaceLayer->get_Name(&layerName);
  RadialVisibilityNames names{Format(kIdsRadialVisibilityGroup, runNumber, layerName.str()),
                              Format(kIdsLocationForVisibility, runNumber, layerName.str()),
                              Format(kIdsVisibilityOf, runNumber, layerName.str())};
  ComPtr<ILayer> group;
  for (const auto& o : p.observers)
    group = AddRadialVisibilityLayers(hook, group.get(), observers, coverage, names, o,
                                      p.settings.get());
  return group;
}

// The prepared surface of a run and what the run reads of it.
struct RadialSurface {
  PreparedSurface prepared;
  ComPtr<ISurface> surface;
  ComPtr<IRaster> raster;
};

// What a run has made so far, and its progress. When the run ends without finishing (a refusal,
// Esc, an error or memory running out on the way) everything it made goes; either way the
// progress text goes.
struct RunMade {
  RunProgress& progress;
  RadialSurface surface;
  // The observer file's name, claimed until the run keeps its files or has deleted them, so
  // that no other run takes the name while a failed run's files are still going.
  host::NumberedClaim observersName;
  ComPtr<IFeatureClass> observers;
  VisibilityCoverage visibility;
  bool finished = false;

  explicit RunMade(RunProgress& p) : progress(p) {}
  RunMade(const RunMade&) = delete;
  RunMade& operator=(const RunMade&) = delete;
  ~RunMade() {
    if (!finished) {
      surface.surface.Reset();
      surface.raster.Reset();
      for (IUnknown* made : std::initializer_list<IUnknown*>{
               visibility.coverage.get(), visibility.counts.get(), observers.get()}) {
        try {
          DeleteDataset(made);
        } catch (...) {
          // A dataset that will not go: nothing more can be cleared.
        }
      }
      DiscardPreparedSurface(surface.prepared);
    }
    try {
      progress.Finish();
    } catch (...) {
      // No status bar: no text to clear.
    }
  }
};

// The surface prepared over the area: a catalog layer's clip or a raster layer's band warped
// into the analysis grid, its surface at z factor 1. False (out says why) when it could not be
// made or the user stopped the run.
bool PrepareRadialSurface(const RadialLosRunParameters& p, IEnvelope* area,
                          ISpatialReference* mapSr, const std::wstring& name, IWorkspace* workspace,
                          unsigned long reasons, RunMade& made, RadialLosRunOutcome& out) {
  RadialSurface& s = made.surface;
  Bstr layerName;
  p.surfaceLayer->get_Name(&layerName);
  made.progress.Show(kIdsPreparingSurfaceProgress, {layerName.str()});
  if (!made.progress.KeepGoing()) return false;
  s.prepared = PrepareSurface({.surfaceLayer = p.surfaceLayer,
                               .area = area,
                               .workFolder = out.workFolder,
                               .name = name,
                               .workspace = workspace,
                               .grid = SurfaceGrid::kAzimuthal});
  auto layer = QueryAs<IRasterLayer>(s.prepared.layer.get());
  if (!made.progress.KeepGoing()) return false;
  if (!layer) {
    // An area that misses the surface: an observer lies off it.
    if (ObserverOffLayer(p, mapSr)) {
      out.report.messages.push_back({kIdsPointOutsideSurface, MB_ICONEXCLAMATION});
    } else {
      // What the preparation said of it (the surface's own reason) goes beside.
      std::wstring why =
          L"the surface " + layerName.str() + L" could not be prepared over the observers' area";
      if (FailureReasonCount() != reasons && !FailureMessage().empty())
        why += L" (" + FailureMessage() + L")";
      out.report.statusId = kIdsCouldNotCreateViewshed;
      SetLastErrorInfo(E_FAIL, Bstr(why));
    }
    return false;
  }
  s.surface = GetSurfaceFromLayer(s.prepared.layer.get());
  if (!s.surface) {
    out.report.messages.push_back({kIdsInvalidDataset, MB_ICONEXCLAMATION});
    return false;
  }
  s.surface->put_ZFactor(1.0);
  Check(layer->get_Raster(s.raster.put()));
  ComPtr<IRasterDataset> dataset;
  s.raster->get_RasterDataset(dataset.put());
  out.preparedPath = FileOf(dataset.get());
  return true;
}

// The observer feature class, one feature per observer, then the coverage (the count of
// observers that see each cell, as polygons) and the result layers.
void ComputeAndShow(HookStruct& hook, const RadialLosRunParameters& p, ISpatialReference* mapSr,
                    unsigned long reasons, RunMade& made, RadialLosRunOutcome& out) {
  RadialSurface& s = made.surface;
  auto props = RequireInterface<IRasterProps>(s.raster.get());
  ComPtr<ISpatialReference> preparedSr;
  props->get_SpatialReference(preparedSr.put());
  // The run's number, claimed until the run has its results or has taken them away.
  made.observersName = host::ClaimFirstFreeNumberedName(out.workFolder, L"losloc", L".shp");
  const std::wstring& fileName = made.observersName.name;
  out.runNumber = fileName.substr(6, fileName.size() - 6 - 4);
  made.observers = CreateObserverFeatureClass(out.workFolder, fileName, preparedSr.get(),
                                              p.withObserverElevation);
  if (!WriteObservers(p, s.surface.get(), made.observers.get(), mapSr, reasons, out) ||
      p.observers.empty())
    return;

  double cellX = 0, cellY = 0;
  props->QueryCellSize(&cellX, &cellY);
  double refraction = 0.13;
  if (p.settings) p.settings->get_TerrainRefraction(&refraction);
  ComputeVisibilityCoverage(out.workFolder, s.raster.get(), made.observers.get(),
                            std::max(cellX, cellY), refraction,
                            made.progress.Callback(kIdsVisibilityProgress), made.visibility);
  const ComPtr<IFeatureClass>& coverage = made.visibility.coverage;
  // Esc while the polygons were made (they ask nothing) is heard here: the run then keeps
  // neither the polygons nor the count raster.
  if (!made.progress.KeepGoing()) return;
  if (!coverage) {
    CouldNotCreateViewshed(out, reasons, L"the visibility could not be computed");
    return;
  }
  Bstr coverageName;
  RequireInterface<IDataset>(coverage.get())->get_Name(&coverageName);
  out.observerPath = ShapefileOf(out.workFolder, fileName);
  out.coveragePath = ShapefileOf(out.workFolder, coverageName.str());
  out.group = AddResultLayers(hook, p, made.observers.get(), coverage.get(), out.runNumber);
  out.report.done = true;
  made.finished = true;
}

}  // namespace

ComPtr<IEnvelope> ObserverGeometryExtent(const std::vector<RadialLosObserver>& observers,
                                         ISpatialReference* sr) {
  ComPtr<IEnvelope> all;
  auto add = [&](const ComPtr<IEnvelope>& e) {
    if (!e) return;
    if (!all)
      all = e;
    else
      all->Union(e.get());
  };
  for (const auto& o : observers) {
    add(EnvelopeOf(QueryAs<IGeometry>(o.location.get()).get(), sr));
    ComPtr<IPolygon> extent = o.extent;
    if (!extent)
      extent = BuildObserverExtent(o.location.get(), o.distanceNear, o.distanceFar, o.azimuthFrom,
                                   o.azimuthTo);
    add(EnvelopeOf(QueryAs<IGeometry>(extent.get()).get(), sr));
  }
  return all;
}

namespace {

// The run itself; a host object that does not come back raises a COM error.
RadialLosRunOutcome RadialLos(HookStruct& hook, const RadialLosRunParameters& p) {
  RadialLosRunOutcome out;
  if (!p.surfaceLayer) return out;
  // A range that cannot be analysed is refused before anything is made, naming it.
  if (const std::wstring why = UnusableRange(p); !why.empty()) {
    out.report.statusId = kIdsCouldNotCreateViewshed;
    SetLastErrorInfo(E_FAIL, Bstr(why));
    return out;
  }
  ComPtr<IMap> map;
  hook.GetFocusMap(map.put());
  if (!map) ThrowComError(E_POINTER);
  ComPtr<IUnknown> mapReference;
  map->get_SpatialReference(mapReference.put());
  ComPtr<ISpatialReference> wgs84 = MakeWgs84();
  ComPtr<ISpatialReference> mapSr = QueryAs<ISpatialReference>(mapReference.get());
  if (!mapSr) mapSr = wgs84;

  // The work folder, a temporary name in it (given up when the run ends) and the folder as a
  // raster workspace.
  out.workFolder = ScratchWorkFolder(L"RadialLOS");
  // Made before the first claim, which may wait for the folder under the user's Esc.
  RunProgress progress(hook);
  const TemporaryNameClaim claim(out.workFolder, L"rlos");
  auto rasterWorkspace = QueryAs<IWorkspace>(OpenWorkspaceFromFolder(Bstr(out.workFolder)).get());
  if (!rasterWorkspace) ThrowComError(E_POINTER);

  // The analysis area (the surface is prepared on a grid centred on it).
  ComPtr<IEnvelope> area = AnalysisArea(p, mapSr.get(), wgs84.get());
  if (!area) return out;

  // A TIN cannot be analysed.
  if (QueryAs<ISurfaceLayer>(p.surfaceLayer.get()) &&
      !QueryAs<IRasterLayer>(p.surfaceLayer.get())) {
    out.report.messages.push_back({kIdsNoOperationsOnTin, MB_ICONEXCLAMATION});
    return out;
  }

  const unsigned long reasons = FailureReasonCount();
  {
    RunMade made(progress);
    if (PrepareRadialSurface(p, area.get(), mapSr.get(), claim.Name(), rasterWorkspace.get(),
                             reasons, made, out))
      ComputeAndShow(hook, p, mapSr.get(), reasons, made, out);
  }
  out.report.cancelled = progress.Cancelled();
  return out;
}

}  // namespace

RadialLosRunOutcome RunRadialLos(HookStruct& hook, const RadialLosRunParameters& p) {
  return RunAtBoundary<RadialLosRunOutcome>(
      [&] { return RadialLos(hook, p); },
      [](const std::exception_ptr& error) {
        // A host object that did not come back, or memory running out: the reason goes beside
        // the status text (the error's own words when it is not memory).
        RadialLosRunOutcome out;
        out.report.statusId = kIdsCouldNotCreateViewshed;
        if (ErrorCode(error) == E_OUTOFMEMORY)
          SetLastErrorInfo(E_OUTOFMEMORY,
                           Bstr(L"there is not enough memory for the visibility analysis"));
        return out;
      });
}

}  // namespace velk::corvane
