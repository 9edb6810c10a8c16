/*
 * Implements the globe display's bookkeeping. Each layer has one entry holding its properties, its
 * refresh count, and whether its tiles were built and put on the viewers; each redraw stores the
 * comma-joined names of the layers shown. EntryOf makes entries on first use, and BuildLayerTiles
 * marks tiles built only when the properties are complete. RefreshLayer then puts built tiles on
 * the viewers, and Redraw walks the globe's own layer order. Locate and ActiveViewBounds convert
 * between pixels and degrees, with the camera's target at the frame centre and a step from
 * GlobeDegreesPerPixel.
 */
#include "platform/host/display/globe_display.h"

#include <algorithm>
#include <cmath>

#include "platform/com/out_param.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/geometry/geometry_objects.h"

namespace velk::host {

HRESULT GlobeDisplay::RefreshViewers() {
  // The count rises before the redraw, so a redraw that throws is still counted.
  ++refreshes_;
  VELK_TRY
  Redraw();
  return S_OK;
  VELK_CATCH
}

namespace {

class GlobeLayerProperties : public ComObjectRoot<GlobeLayerProperties, IGlobeLayerProperties> {
 public:
  // The layer the display made the properties for.
  void Init(ILayer* madeFor) { madeFor_ = madeFor; }

  HRESULT get_Lighting(VARIANT_BOOL* on) override { return Out(on, lighting_); }
  HRESULT put_Lighting(VARIANT_BOOL on) override {
    // Any nonzero value is stored as VARIANT_TRUE.
    lighting_ = on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_DetailTolerance(double* degrees) override {
    return Out(degrees, tolerance_);
  }
  HRESULT put_DetailTolerance(double degrees) override {
    // Rejects zero, negatives, NaN and infinities.
    if (!(degrees > 0.0) || !std::isfinite(degrees)) return E_INVALIDARG;
    tolerance_ = degrees;
    return S_OK;
  }
  HRESULT get_Layer(ILayer** layer) override { return layer_.CopyTo(layer); }
  HRESULT putref_Layer(ILayer* layer) override {
    // Null is always accepted and clears the layer; any other layer must be the same COM object as
    // the one the properties were made for.
    if (layer && !IsSameObject(layer, madeFor_.get())) return E_INVALIDARG;
    layer_ = layer;
    return S_OK;
  }

  // Whether tiles can be built from them.
  bool Complete() const { return layer_ && tolerance_ > 0.0; }

 private:
  VARIANT_BOOL lighting_ = VARIANT_TRUE;
  double tolerance_ = 0.0;
  ComPtr<ILayer> madeFor_;
  ComPtr<ILayer> layer_;
};

}  // namespace

GlobeDisplay::LayerEntry* GlobeDisplay::Find(ILayer* layer) {
  for (LayerEntry& e : layers_)
    if (IsSameObject(e.layer.get(), layer)) return &e;
  return nullptr;
}

// References handed out point into layers_, and a later EntryOf may reallocate the vector, so they
// must not be kept across another call that adds an entry.
GlobeDisplay::LayerEntry& GlobeDisplay::EntryOf(ILayer* layer) {
  if (LayerEntry* found = Find(layer)) return *found;
  auto properties = MakeObjectPtr<GlobeLayerProperties, IGlobeLayerProperties>();
  // The properties know their layer from the start, but get_Layer stays null until the user hands
  // it over with putref_Layer.
  static_cast<GlobeLayerProperties*>(properties.get())->Init(layer);
  layers_.push_back({ComPtr<ILayer>(layer), std::move(properties)});
  return layers_.back();
}

HRESULT GlobeDisplay::get_LayerProperties(ILayer* layer, IGlobeLayerProperties** properties) {
  if (!layer || !properties) return E_POINTER;
  VELK_TRY
  return EntryOf(layer).properties.CopyTo(properties);
  VELK_CATCH
}

HRESULT GlobeDisplay::BuildLayerTiles(ILayer* layer) {
  if (!layer) return E_POINTER;
  VELK_TRY
  LayerEntry& e = EntryOf(layer);
  // On S_FALSE tilesBuilt keeps its earlier value, so tiles from an earlier build stay.
  if (!static_cast<GlobeLayerProperties*>(e.properties.get())->Complete()) return S_FALSE;
  e.tilesBuilt = true;
  return S_OK;
  VELK_CATCH
}

HRESULT GlobeDisplay::RefreshLayer(ILayer* layer) {
  if (!layer) return E_POINTER;
  VELK_TRY
  LayerEntry& e = EntryOf(layer);
  // Every call is counted, but only a layer with built tiles goes on the viewers, and onViewers is
  // cleared only when the entry is removed.
  ++e.refreshes;
  if (e.tilesBuilt) e.onViewers = true;
  return S_OK;
  VELK_CATCH
}

HRESULT GlobeDisplay::get_LayerRefreshCount(ILayer* layer, LONG* count) {
  if (!layer || !count) return E_POINTER;
  *count = 0;
  // Find, unlike EntryOf, makes no entry, so an unknown layer reports 0.
  if (const LayerEntry* e = Find(layer)) *count = e->refreshes;
  return S_OK;
}

void GlobeDisplay::LayerRemoved(ILayer* layer) {
  if (layer) {
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                                 [&](const LayerEntry& e) { return IsSameObject(e.layer.get(), layer); }),
                  layers_.end());
  } else {
    layers_.clear();
  }
  // This redraw adds a record but does not raise the refresh count.
  Redraw();
}

// The globe's top-level layers whose tiles are on the viewers, top first.
void GlobeDisplay::Redraw() {
  std::wstring shown;
  // Without a globe the count stays 0 and the record is an empty string.
  LONG n = 0;
  if (globe_) globe_->get_LayerCount(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ILayer> layer;
    if (FAILED(globe_->get_Layer(i, layer.put())) || !layer) continue;
    const LayerEntry* e = Find(layer.get());
    if (!e || !e->onViewers) continue;
    Bstr name;
    layer->get_Name(&name);
    // Example: layers A, B and C with only A and C on the viewers record "A, C".
    shown += (shown.empty() ? L"" : L", ") + name.str();
  }
  redraws_.push_back(std::move(shown));
}

HRESULT GlobeDisplay::get_RedrawCount(LONG* count) {
  return Out(count, static_cast<LONG>(redraws_.size()));
}

HRESULT GlobeDisplay::GetRedraw(LONG index, BSTR* layers) {
  if (!layers) return E_POINTER;
  *layers = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= redraws_.size()) return E_INVALIDARG;
  *layers = AllocBstr(redraws_[static_cast<std::size_t>(index)]);
  return S_OK;
}

HRESULT GlobeDisplay::get_RefreshCount(LONG* count) { return Out(count, refreshes_); }

HRESULT GlobeDisplay::get_DeviceFrame(RECT* frame) {
  return Out(frame, frame_);
}

HRESULT GlobeDisplay::put_DeviceFrame(RECT frame) {
  if (frame.right <= frame.left || frame.bottom <= frame.top) return E_INVALIDARG;
  frame_ = frame;
  return S_OK;
}

double GlobeDegreesPerPixel(double distanceKm) {
  constexpr double kKmPerDegree = kGlobeRadiusKm * 3.14159265358979323846 / 180.0;
  // Example: an observer 1000 km from its target gives 1000 x 0.001 = 1 km of ground per pixel,
  // then divided by the kilometres in a degree; distances below kMinViewDistanceKm count as that
  // minimum.
  return std::max(distanceKm, kMinViewDistanceKm) * kPixelAngle / kKmPerDegree;
}

namespace {

// The camera's target and the degrees a pixel spans; false without a viewer or camera.
bool TargetAndStep(IGlobeViewer* viewer, double* tLat, double* tLon, double* step) {
  if (!viewer) return false;
  ComPtr<ICamera> camera;
  viewer->get_Camera(camera.put());
  auto globeCamera = QueryAs<IGlobeCamera>(camera.get());
  if (!globeCamera) return false;
  double oLat = 0, oLon = 0, oAlt = 0, tAlt = 0;
  if (FAILED(globeCamera->GetObserverLatLonAlt(&oLat, &oLon, &oAlt)) ||
      FAILED(globeCamera->GetTargetLatLonAlt(tLat, tLon, &tAlt)))
    return false;
  *step = GlobeDegreesPerPixel(GlobeDistanceKm(oLat, oLon, oAlt, *tLat, *tLon, tAlt));
  return true;
}

}  // namespace

bool ActiveViewBounds(IGlobeDisplay* display, GlobeViewBounds* bounds) {
  if (!display || !bounds) return false;
  ComPtr<IGlobeViewer> viewer;
  RECT frame{};
  double tLat = 0, tLon = 0, step = 0;
  if (FAILED(display->get_ActiveViewer(viewer.put())) || FAILED(display->get_DeviceFrame(&frame)) ||
      !TargetAndStep(viewer.get(), &tLat, &tLon, &step) || !(step > 0))
    return false;
  const double cx = (frame.left + frame.right) / 2.0, cy = (frame.top + frame.bottom) / 2.0;
  bounds->width = frame.right - frame.left;
  bounds->height = frame.bottom - frame.top;
  // The outer edges lie half a pixel beyond the outermost pixel centres. Example: frame 0..1000 x
  // 0..800 gives cx = 500 and cy = 400, so west = tLon - 500.5 step, east = tLon + 499.5 step,
  // north = tLat + 400.5 step and south = tLat - 399.5 step. Locate puts pixel 0's centre at tLon
  // - 500 step.
  bounds->west = tLon + (frame.left - 0.5 - cx) * step;
  bounds->east = bounds->west + bounds->width * step;
  bounds->north = tLat + (cy - frame.top + 0.5) * step;
  bounds->south = bounds->north - bounds->height * step;
  return true;
}

HRESULT GlobeDisplay::Locate(LONG x, LONG y, IPoint** hit) {
  if (!hit) return E_POINTER;
  *hit = nullptr;
  // The right and bottom edges are exclusive, so the frame holds right - left by bottom - top
  // pixels.
  if (x < frame_.left || x >= frame_.right || y < frame_.top || y >= frame_.bottom) return S_FALSE;
  double tLat = 0, tLon = 0, step = 0;
  if (!TargetAndStep(viewer_.get(), &tLat, &tLon, &step)) return S_FALSE;
  double cx = (frame_.left + frame_.right) / 2.0, cy = (frame_.top + frame_.bottom) / 2.0;
  double lat = tLat + (cy - y) * step;
  double lon = tLon + (x - cx) * step;
  // The negated test also sends NaN to S_FALSE.
  if (!(lat >= -90.0 && lat <= 90.0)) return S_FALSE;  // beyond a pole: off the globe
  // std::remainder brings the longitude into [-180, 180]; for example, 190 becomes -170.
  lon = std::remainder(lon, 360.0);
  VELK_TRY
  auto point = NewPoint(lon, lat);
  point->put_Z(0.0);
  point->put_ZAware(VARIANT_TRUE);
  *hit = point.Detach();
  return S_OK;
  VELK_CATCH
}

}  // namespace velk::host
