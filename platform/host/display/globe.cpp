/*
 * Implements the globe and its viewer. A globe starts with a WGS 84 spatial reference and accepts
 * only a positive vertical exaggeration. It tells the display showing it when layers leave, so the
 * display drops their tiles and redraws. Each viewer builds its own camera when constructed and
 * reports the window and globe given to Init.
 */
#include "platform/host/display/globe.h"

#include "platform/com/out_param.h"
#include "platform/host/display/globe_display.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {

HRESULT Globe::FinalConstruct() {
  VELK_TRY
  spatialReference_ = SpatialReferenceFromCode(kFactoryCodeWgs84);
  return S_OK;
  VELK_CATCH
}

HRESULT Globe::QueryExtra(REFIID riid, void** ppv) {
  // IBasicMap is answered through the IGlobe base, since it is not in the object's interface list.
  if (riid == IidOf<IBasicMap>()) {
    *ppv = static_cast<IBasicMap*>(this);
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Globe::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = name_.Copy();
  return S_OK;
}

HRESULT Globe::put_Name(BSTR name) {
  name_ = Bstr(BstrToWstring(name));
  return S_OK;
}

HRESULT Globe::get_SpatialReference(IUnknown** spatialReference) {
  return spatialReference_.CopyTo(spatialReference);
}

HRESULT Globe::put_SpatialReference(IUnknown* spatialReference) {
  spatialReference_ = spatialReference;
  return S_OK;
}

HRESULT Globe::get_VerticalExaggeration(double* factor) { return Out(factor, exaggeration_); }

HRESULT Globe::put_VerticalExaggeration(double factor) {
  // The negated test rejects zero, negatives and NaN.
  if (!(factor > 0.0)) return E_INVALIDARG;
  exaggeration_ = factor;
  return S_OK;
}

HRESULT Globe::get_GlobeDisplay(IGlobeDisplay** display) {
  if (!display) return E_POINTER;
  *display = display_;
  if (*display) (*display)->AddRef();
  return S_OK;
}

HRESULT Globe::DeleteLayer(ILayer* layer) {
  const HRESULT hr = layers_.Delete(layer);
  // The display is told only when the list reports S_OK; any other result is returned unchanged.
  if (hr != S_OK || !display_) return hr;
  VELK_TRY
  display_->LayerRemoved(layer);
  return hr;
  VELK_CATCH
}

HRESULT Globe::ClearLayers() {
  const HRESULT hr = layers_.Clear();
  if (hr != S_OK || !display_) return hr;
  VELK_TRY
  display_->LayerRemoved(nullptr);
  return hr;
  VELK_CATCH
}

HRESULT GlobeViewer::FinalConstruct() {
  VELK_TRY
  camera_ = NewGlobeCamera();
  return S_OK;
  VELK_CATCH
}

HRESULT GlobeViewer::get_Camera(ICamera** camera) { return camera_.CopyTo(camera); }

HRESULT GlobeViewer::get_hWnd(HWND* window) {
  return Out(window, window_);
}

HRESULT CreateGlobe(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<Globe>(outer, riid, ppv);
}

}  // namespace velk::host
