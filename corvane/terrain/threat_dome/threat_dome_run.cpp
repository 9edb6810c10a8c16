/*
 * Builds one threat dome per observer and adds them to the focus map as a new group layer.
 * RunThreatDome wraps ThreatDome, which drives a single-use Run through a fixed order. Run
 * validates the parameters, collects the observers from a point layer or the dialog's entries,
 * centres an azimuthal equidistant projection on them and projects them. It then sizes an extent,
 * prepares the base surface in a fresh work folder, sets each eye height, and builds and writes
 * each dome. Each step checks for cancellation and records refusals as messages in the outcome.
 * ThreatDome then clears the work folder of a run that added nothing.
 */
#include "corvane/terrain/threat_dome/threat_dome_run.h"

#include <cmath>
#include <filesystem>
#include <set>

#include "common/library_module.h"
#include "common/wgs84_system.h"
#include "corvane/framework/commands/window_with_layers_impl.h"
#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/files/raster_datasets.h"
#include "corvane/framework/files/scratch_folder.h"
#include "corvane/framework/files/surface_preparation.h"
#include "corvane/framework/files/temporary_file.h"
#include "corvane/framework/host_queries/geometry_queries.h"
#include "corvane/framework/host_queries/layer_queries.h"
#include "corvane/framework/host_queries/surface_lookup.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/numeric_fields.h"
#include "corvane/framework/messages/run_progress.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/property_set.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/workspace.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/globe.h"
#include "platform/host/display/globe_display.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/operations/surface_analysis.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/format_message.h"
#include "platform/win/responder.h"
#include "corvane/terrain/common/observer_fields.h"
#include "corvane/terrain/common/off_surface_reason.h"
#include "corvane/terrain/common/visibility_text_ids.h"
#include "corvane/terrain/threat_dome/threat_dome.h"
#include "corvane/terrain/common/shapefile_classes.h"

namespace velk::corvane {

namespace {

// Passed as both arguments of every CThreatDome built here.
constexpr double kDomeStep = 10.0;
// Dialog radii are typed in kilometres; the run works in metres, so 10 km becomes 10000 m.
constexpr double kMetresPerKilometre = 1000.0;
// Growth ratio for the union of the observers' squares, so the prepared surface reaches a little
// past every dome.
constexpr double kExtentRatio = 1.2;

// One observer as the run uses it.
struct Observer {
  // Only z is reset to 0 for layer observers; x and y stay as read, and the point keeps its system
  // for later reprojection.
  ComPtr<IPoint> entered;   // in the observers' system
  // Starts as a copy of entered projected into the analysis system; BaseSurface reprojects it into
  // the grid's own system and Heights sets its z.
  ComPtr<IPoint> analysis;  // in the base surface's system, z the eye
  // With absolute true this is the eye's elevation; otherwise Heights adds it to the ground
  // elevation.
  double height = 0.0;      // above the ground, or absolute
  double radius = 0.0;      // metres
  bool absolute = false;
};

// Returns an independent clone, so reprojecting or changing z on the result leaves the source
// point as it was.
ComPtr<IPoint> CopyPoint(IPoint* p) {
  auto clone = RequireInterface<IClone>(p);
  ComPtr<IClone> copy;
  Check(clone->Clone(copy.put()));
  return RequireInterface<IPoint>(copy.get());
}

// If the inserts cannot be formatted, the unformatted resource text is returned rather than
// nothing.
std::wstring Format(UINT id, const std::vector<win::FormatArgument>& args) {
  std::wstring out;
  if (!win::FormatInserts(LoadResString(id), args, &out)) return LoadResString(id);
  return out;
}

// A null layer, or one whose name cannot be read, gives an empty name.
std::wstring LayerName(ILayer* layer) {
  Bstr name;
  if (layer) layer->get_Name(&name);
  return name.str();
}

// A missing field (index -1), an unreadable value or one that cannot become a double all give 0.0,
// so a missing radius field leads to the non-positive radius refusal.
double NumberOf(IFeature* f, LONG index) {
  Variant v;
  if (index < 0 || FAILED(f->get_Value(index, &v))) return 0.0;
  Variant d;
  if (FAILED(VariantChangeType(&d, &v, 0, VT_R8))) return 0.0;
  return d.dblVal;
}

class Run {
 public:
  // p_ refers to the caller's parameters, so a Run must not outlive them; ThreatDome uses a
  // temporary.
  Run(HookStruct& hook, const ThreatDomeRunParameters& p) : hook_(hook), p_(p), progress_(hook) {}

  ThreatDomeRunOutcome Go() {
    // out_ is moved out on every return, so one Run gives one outcome from one Go.
    if (!Validate() || !Collect()) return std::move(out_);
    ComPtr<IPoint> centre = Centre();
    if (!centre) return std::move(out_);
    ComPtr<ISpatialReference> aeqd = Projection(centre.get());
    if (!aeqd || !ProjectObservers(aeqd.get())) return std::move(out_);
    ComPtr<IEnvelope> extent = Extent(aeqd.get());
    if (!extent) return std::move(out_);
    // The folder is created only once the extent exists, so an earlier refusal leaves no folder
    // behind.
    out_.workFolder = MakeUniqueWorkFolder(Bstr(L"ThreatDome"), L"glb", L"tdm").str();
    ComPtr<ISurface> surface = BaseSurface(extent.get());
    if (!surface || !KeepGoing()) return std::move(out_);
    if (!Heights(surface.get()) || !KeepGoing()) return std::move(out_);

    auto group = CreateHostObject<ILayer>(host::CLSID_GroupLayer);
    out_.groupName = MakeThreatDomeGroupName(hook_, LayerName(p_.baseLayer.get()));
    Check(group->put_Name(Bstr(out_.groupName)));
    // Counts are widened to long long to match the inserts of the "i of n" status text.
    const long long n = static_cast<long long>(observers_.size());
    for (std::size_t i = 0; i < observers_.size(); ++i) {
      ShowStatusText(hook_, 0,
                     Bstr(Format(kIdsThreatDomeGenerating, {static_cast<long long>(i + 1), n})));
      // A cancel between domes goes through Discard, so no partial Dome or Wireframe class
      // survives.
      if (!KeepGoing()) return Discard();
      CThreatDome dome(kDomeStep, kDomeStep);
      dome.BuildThreatDomeGeometry(observers_[i].analysis.get(), observers_[i].radius,
                                   surface.get());
      // A dome with no geometry is reported with the radius message and ends the whole run, not
      // just this observer.
      if (!dome.Dome()) {
        out_.report.messages.push_back({kIdsDomeRadiusNotPositive, MB_ICONEXCLAMATION});
        return Discard();
      }
      if (!KeepGoing()) return Discard();
      // Anything other than S_OK, including other success codes, counts as a failed write.
      if (dome.WriteThreatDomeOutput(group.get(), L"", out_.workFolder) != S_OK) {
        out_.report.messages.push_back({kIdsDomesNotWritten, MB_ICONEXCLAMATION});
        return Discard();
      }
      ++out_.domes;
    }
    ComPtr<IBasicMap> map;
    hook_.GetBasicFocusMap(map.put());
    if (!map) ThrowComError(E_POINTER);
    // The group reaches the map only after every dome was written, so the map never shows a
    // partial group.
    Check(map->AddLayer(group.get()));
    out_.group = group;
    // A cancel here still keeps the group and its folder: out_.group is set, so ThreatDome does
    // not delete the folder.
    if (!KeepGoing()) return std::move(out_);
    ConfigureGlobe(group.get());
    ShowStatusTextById(hook_, 0, kIdsThreatDomeDone);
    out_.report.done = true;
    return std::move(out_);
  }

 private:
  // Asks the cancel tracker; a stop shows "Operation cancelled".
  bool KeepGoing() {
    // Each call asks the tracker again; once it says stop, cancelled stays set for the outcome.
    if (progress_.KeepGoing()) return true;
    out_.report.cancelled = true;
    return false;
  }

  // A stopped run leaves no dome files that look like a finished run's.
  ThreatDomeRunOutcome Discard() {
    // Only the two classes the domes write are deleted; ThreatDome later removes the whole folder
    // when no group was added.
    if (!out_.workFolder.empty()) {
      if (auto features = OpenShapefileWorkspaceOrNull(out_.workFolder))
        for (const wchar_t* name : {L"Dome", L"Wireframe"}) {
          ComPtr<IFeatureClass> fc;
          if (SUCCEEDED(features->OpenFeatureClass(Bstr(name), fc.put())) && fc)
            DeleteDataset(fc.get());
        }
    }
    return std::move(out_);
  }

  bool Validate() {
    ShowStatusTextById(hook_, 0, kIdsThreatDomeValidating);
    // A missing base layer or observer layer refuses the run without a message.
    if (!p_.baseLayer) return false;
    if (p_.inputType == 0 && !p_.observerLayer) return false;
    // With the list closed, the current single observer is used, so only an open, empty list is
    // refused here.
    if (p_.inputType == 1 && p_.listOpen && p_.observerList.empty()) {
      out_.report.messages.push_back({kIdsAtLeastOneObserver, MB_ICONEXCLAMATION});
      return false;
    }
    return true;
  }

  bool Collect() {
    if (!KeepGoing()) return false;
    observers_.clear();
    // WGS 84 is the system of dialog observers and the one the centre and the extent are projected
    // through.
    wgs84_ = MakeWgs84();
    if (!KeepGoing()) return false;
    ShowStatusTextById(hook_, 0, kIdsThreatDomeInitializing);
    if (p_.inputType == 0) {
      auto featureLayer = RequireInterface<IFeatureLayer>(p_.observerLayer.get());
      ComPtr<IFeatureClass> fc;
      Check(featureLayer->get_FeatureClass(fc.put()));
      if (!fc) ThrowComError(E_POINTER);
      // Layer observers keep their feature class's own system; the projection into the analysis
      // system uses it.
      RequireInterface<IGeoDataset>(fc.get())->get_SpatialReference(observersSr_.put());
      ComPtr<IFeatureCursor> cursor;
      if (FAILED(fc->Search(nullptr, VARIANT_FALSE, cursor.put())) || !cursor) return false;
      LONG radiusField = -1, eyeHeightField = -1, spotField = -1;
      fc->FindField(Bstr(ObserverFieldNames[kFieldRadius2]), &radiusField);
      fc->FindField(Bstr(ObserverFieldNames[kFieldOffsetA]), &eyeHeightField);
      fc->FindField(Bstr(ObserverFieldNames[kFieldSpot]), &spotField);
      double spot = 0.0;
      for (;;) {
        ComPtr<IFeature> f;
        if (FAILED(cursor->NextFeature(f.put())) || !f) break;
        Observer o;
        // Feature radii are taken as absolute values, so -5000 becomes 5000, while 0 is refused
        // below.
        o.radius = std::fabs(NumberOf(f.get(), radiusField));
        const double eyeHeight = NumberOf(f.get(), eyeHeightField);
        if (spotField >= 0) spot = NumberOf(f.get(), spotField);
        ComPtr<IGeometry> shape;
        f->get_Shape(shape.put());
        auto point = QueryAs<IPoint>(shape.get());
        if (!point) {
          out_.report.messages.push_back({kIdsObserverNotAPoint, MB_ICONEXCLAMATION});
          return false;
        }
        o.entered = CopyPoint(point.get());
        o.entered->put_ZAware(VARIANT_TRUE);
        o.entered->put_Z(0.0);
        o.entered->put_SpatialReference(observersSr_.get());
        // If the layer has the spot field, every observer from it is absolute: a spot of 350 and
        // eye height 200 give an eye at 550.
        o.absolute = spotField >= 0;
        o.height = o.absolute ? spot + eyeHeight : eyeHeight;
        observers_.push_back(o);
      }
    } else {
      observersSr_ = wgs84_;
      std::vector<ThreatDomeObserverInput> inputs =
          p_.listOpen ? p_.observerList : std::vector<ThreatDomeObserverInput>{p_.current};
      for (const auto& in : inputs) {
        Observer o;
        o.radius = in.domeRadius * kMetresPerKilometre;
        o.absolute = in.elevationGiven;
        // An observer with its own elevation is absolute: elevation 350 plus eye height 200 puts
        // the eye at 550 metres.
        o.height = in.elevationGiven ? in.eyeHeight + in.elevation : in.eyeHeight;
        o.entered = CreateHostObject<IPoint>(host::CLSID_Point);
        o.entered->PutCoords(in.longitude, in.latitude);
        o.entered->put_ZAware(VARIANT_TRUE);
        o.entered->put_SpatialReference(wgs84_.get());
        observers_.push_back(o);
      }
    }
    // Reached when the layer has no features or the cursor stops at once.
    if (observers_.empty()) {
      out_.report.messages.push_back({kIdsAtLeastOneObserver, MB_ICONEXCLAMATION});
      return false;
    }
    for (const Observer& o : observers_)
      if (!(o.radius > 0.0) || !std::isfinite(o.radius)) {
        out_.report.messages.push_back({kIdsDomeRadiusNotPositive, MB_ICONEXCLAMATION});
        return false;
      }
    return true;
  }

  ComPtr<IPoint> Centre() {
    // A single observer is its own centre, with no envelope union.
    if (observers_.size() == 1) return CopyPoint(observers_[0].entered.get());
    if (!KeepGoing()) return nullptr;
    ComPtr<IEnvelope> all;
    for (const Observer& o : observers_) {
      ComPtr<IEnvelope> e;
      Check(o.entered->get_Envelope(e.put()));
      if (!all)
        all = e;
      else
        Check(all->Union(e.get()));
    }
    ComPtr<IPoint> centre;
    // With several observers the centre is the middle of the box around them all, not their
    // average.
    Check(all->get_Center(centre.put()));
    centre->put_SpatialReference(observersSr_.get());
    return centre;
  }

  ComPtr<ISpatialReference> Projection(IPoint* centre) {
    ComPtr<IPoint> geographic = CopyPoint(centre);
    geographic->put_SpatialReference(observersSr_.get());
    // The projection's centre is given in WGS 84 degrees whatever system the observers came in.
    if (FAILED(geographic->Project(wgs84_.get()))) return nullptr;
    if (!KeepGoing()) return nullptr;
    ComPtr<ISpatialReference> aeqd;
    MakeAzimuthalEquidistantProjection(aeqd.put(), geographic.get());
    return aeqd;
  }

  bool ProjectObservers(ISpatialReference* aeqd) {
    if (!KeepGoing()) return false;
    for (Observer& o : observers_) {
      o.analysis = CopyPoint(o.entered.get());
      o.analysis->put_SpatialReference(observersSr_.get());
      // A point that cannot be projected ends the run without a message.
      if (FAILED(o.analysis->Project(aeqd))) return false;
    }
    return true;
  }

  ComPtr<IEnvelope> Extent(ISpatialReference* aeqd) {
    if (!KeepGoing()) return nullptr;
    ComPtr<IEnvelope> all;
    for (const Observer& o : observers_) {
      double x = 0, y = 0;
      o.analysis->QueryCoords(&x, &y);
      auto e = CreateHostObject<IEnvelope>(host::CLSID_Envelope);
      // Each observer contributes a square of side twice its radius: at (0, 0) with 10000 m it
      // spans -10000 to 10000 on both axes.
      Check(e->PutCoords(x - o.radius, y - o.radius, x + o.radius, y + o.radius));
      e->put_SpatialReference(aeqd);
      if (!all)
        all = e;
      else
        Check(all->Union(e.get()));
    }
    // The union is scaled about its centre, so the single square above becomes -12000 to 12000.
    Check(all->Expand(kExtentRatio, kExtentRatio, VARIANT_TRUE));
    return all;
  }

  ComPtr<ISurface> BaseSurface(IEnvelope* extent) {
    if (!KeepGoing()) return nullptr;
    // The claim reserves a temporary name in the work folder for the prepared surface.
    const TemporaryNameClaim claim(out_.workFolder, L"dmsf");
    const std::wstring& temp = claim.Name();
    auto workspace = QueryAs<IWorkspace>(OpenWorkspaceFromFolder(Bstr(out_.workFolder)).get());
    if (!workspace) ThrowComError(E_POINTER);
    ShowStatusText(hook_, 0,
                   Bstr(LoadResString(kIdsThreatDomeExtracting) + LayerName(p_.baseLayer.get()) +
                        LoadResString(kIdsThreatDomeEscapeHint)));
    // The area in WGS 84 degrees, and the source warped over it into the analysis grid: the
    // catalog layer's clip, or the layer's own raster.
    ComPtr<IClone> copy;
    // The extent is cloned so the analysis-system envelope itself is left unprojected.
    Check(RequireInterface<IClone>(extent)->Clone(copy.put()));
    auto area = RequireInterface<IEnvelope>(copy.get());
    if (FAILED(area->Project(wgs84_.get()))) return NoSurface();
    surface_ = PrepareSurface({.surfaceLayer = p_.baseLayer,
                               .area = area,
                               .workFolder = out_.workFolder,
                               .name = temp,
                               .workspace = workspace,
                               .grid = SurfaceGrid::kAzimuthalWarped,
                               .requireReference = true});
    // A surface without a spatial reference gets its own message; every other failure becomes
    // kIdsNoBaseSurface below.
    if (surface_.failure == SurfaceFailure::kNoReference) {
      out_.report.messages.push_back({kIdsSurfaceWithoutReference, MB_ICONEXCLAMATION});
      return nullptr;
    }
    if (!KeepGoing()) return nullptr;
    ComPtr<ISurface> surface = surface_.layer ? GetSurfaceFromLayer(surface_.layer.get()) : nullptr;
    if (!surface) return NoSurface();
    // A z factor of 1 keeps elevations unscaled, so eye heights in metres add to them directly.
    surface->put_ZFactor(1.0);
    // The observers in the grid's own system (the analysis projection as the file keeps it).
    ComPtr<ISpatialReference> gridSr;
    // The grid's stored system can differ from the aeqd object used so far, so the observers
    // follow the file's own.
    surface_.dataset->get_SpatialReference(gridSr.put());
    for (Observer& o : observers_)
      if (FAILED(o.analysis->Project(gridSr.get()))) return NoSurface();
    return surface;
  }

  ComPtr<ISurface> NoSurface() {
    out_.report.messages.push_back({kIdsNoBaseSurface, MB_ICONEXCLAMATION});
    return nullptr;
  }

  // Each observer's eye: an absolute height as given, whatever lies under it; a height above
  // the ground added to the surface's elevation. A relative observer on a void or off the
  // surface has no ground to stand on: refused, and the last-error record says which one.
  bool Heights(ISurface* surface) {
    if (!KeepGoing()) return false;
    for (std::size_t i = 0; i < observers_.size(); ++i) {
      Observer& o = observers_[i];
      // The point must be z-aware before put_Z, or the eye height would not be kept.
      o.analysis->put_ZAware(VARIANT_TRUE);
      if (o.absolute) {
        o.analysis->put_Z(o.height);
        continue;
      }
      double ground = 0.0;
      // Starting at VARIANT_TRUE makes a failed GetElevation count as a void, so that observer is
      // refused too.
      VARIANT_BOOL isVoid = VARIANT_TRUE;
      if (SUCCEEDED(surface->GetElevation(o.analysis.get(), &ground)))
        surface->IsVoidZ(ground, &isVoid);
      if (isVoid != VARIANT_FALSE) {
        SetLastErrorInfo(kObserverWithoutGround, Bstr(ObserverWithoutGround(i, o)));
        out_.report.messages.push_back({kIdsPointOutsideSurface, MB_ICONEXCLAMATION});
        return false;
      }
      // A ground of 350 m and a height of 200 m put the eye at 550 m.
      o.analysis->put_Z(ground + o.height);
    }
    return true;
  }

  // "Observer 2 of 3 at 6.600000, 0.250000 stands on no ground of the surface and has no
  // elevation of its own", in the map's system (the observers' own when the map has none).
  std::wstring ObserverWithoutGround(std::size_t index, const Observer& o) const {
    double x = 0.0, y = 0.0;
    // These are the entered coordinates, kept when the map has no system or the projection fails.
    o.entered->QueryCoords(&x, &y);
    ComPtr<IMap> map;
    hook_.GetFocusMap(map.put());
    ComPtr<IUnknown> mapReference;
    // The map's reference comes as IUnknown and is used only if it is an ISpatialReference.
    if (map) map->get_SpatialReference(mapReference.put());
    if (auto mapSr = QueryAs<ISpatialReference>(mapReference.get())) {
      auto named = CopyPoint(o.entered.get());
      named->put_SpatialReference(observersSr_.get());
      if (SUCCEEDED(named->Project(mapSr.get()))) named->QueryCoords(&x, &y);
    }
    // The observer number is one-based, and coordinates are written with six decimal places.
    return L"Observer " + std::to_wstring(index + 1) + L" of " +
           std::to_wstring(observers_.size()) + L" at " + FormatFieldDouble(x, 6, L"?") + L", " +
           FormatFieldDouble(y, 6, L"?") +
           L" stands on no ground of the surface and has no elevation of its own";
  }

  // The globe draws the new layers.
  // The globe is redrawn; each member of the group is drawn without the sun's lighting, so a
  // dome keeps its own colour whichever side the sun is on.
  void ConfigureGlobe(ILayer* group) {
    ComPtr<IGlobe> globe;
    hook_.GetGlobe(globe.put());
    // Without a globe or its display, the group stays in the map unconfigured and the run still
    // ends as done.
    if (!globe) return;
    ComPtr<IGlobeDisplay> display;
    globe->get_GlobeDisplay(display.put());
    if (!display) return;
    display->RefreshViewers();
    auto layers = QueryAs<IGlobeDisplayLayers>(display.get());
    auto members = QueryAs<ICompositeLayer>(group);
    if (!layers || !members) return;
    LONG n = 0;
    members->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ILayer> member;
      // A member that cannot be read is skipped; the remaining members are still configured.
      if (FAILED(members->get_Layer(i, member.put())) || !member) continue;
      ComPtr<IGlobeLayerProperties> properties;
      Check(layers->get_LayerProperties(member.get(), properties.put()));
      Check(properties->put_Lighting(VARIANT_FALSE));
      Check(layers->RefreshLayer(member.get()));
    }
  }

  HookStruct& hook_;
  const ThreatDomeRunParameters& p_;
  ThreatDomeRunOutcome out_;
  RunProgress progress_;
  ComPtr<ISpatialReference> wgs84_;
  ComPtr<ISpatialReference> observersSr_;
  std::vector<Observer> observers_;
  PreparedSurface surface_;
};

}  // namespace

// Names are compared exactly against every composite layer's name, nested ones included.
std::wstring MakeThreatDomeGroupName(HookStruct& hook, const std::wstring& baseLayerName) {
  std::set<std::wstring> taken;
  if (ComPtr<IEnumLayer> groups = GetLayersByInterface(hook, IidOf<ICompositeLayer>())) {
    groups->Reset();
    for (;;) {
      ComPtr<ILayer> layer;
      if (groups->Next(layer.put()) != S_OK || !layer) break;
      taken.insert(LayerName(layer.get()));
    }
  }
  std::wstring name = Format(kIdsThreatDomeGroup, {baseLayerName});
  // If "Threat Dome of X" and "Threat Dome 2 of X" are both taken, the loop stops at "Threat Dome
  // 3 of X".
  for (long long n = 2; taken.count(name); ++n)
    name = Format(kIdsThreatDomeGroupNumbered, {n, baseLayerName});
  return name;
}

namespace {

// The run itself; a host object that does not come back raises a COM error.
ThreatDomeRunOutcome ThreatDome(HookStruct& hook, const ThreatDomeRunParameters& parameters) {
  ThreatDomeRunOutcome out = Run(hook, parameters).Go();
  // The work folder is this run's own: a run that put nothing on the globe leaves none behind.
  if (!out.report.done && !out.group && !out.workFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(ToUtf8(out.workFolder)), ec);
    // Clearing the path keeps the outcome from naming a folder that no longer exists.
    out.workFolder.clear();
  }
  // A refused or failed run leaves no step's "Press Esc To Cancel" in the status bar; its first
  // message takes the step's place.
  if (!out.report.done && !out.report.cancelled) {
    // This also runs for a refusal without messages, which just leaves the status bar empty.
    ShowStatusText(hook, 0, Bstr(L""));
    if (!out.report.messages.empty()) out.report.statusId = out.report.messages.front().textId;
  }
  return out;
}

}  // namespace

ThreatDomeRunOutcome RunThreatDome(HookStruct& hook, const ThreatDomeRunParameters& parameters) {
  // Any exception out of the run is turned into an outcome instead of leaving this function.
  return RunAtBoundary<ThreatDomeRunOutcome>([&] { return ThreatDome(hook, parameters); },
                                             [](const std::exception_ptr&) {
                                               ThreatDomeRunOutcome out;
                                               out.report.messages.push_back(
                                                   {kIdsNoBaseSurface, MB_ICONEXCLAMATION});
                                               // An exception gives the same message and status as
                                               // a missing surface, with no domes or group.
                                               out.report.statusId = kIdsNoBaseSurface;
                                               return out;
                                             });
}

}  // namespace velk::corvane
