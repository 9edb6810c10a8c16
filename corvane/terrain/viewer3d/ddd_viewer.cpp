/*
 * Implements the 3-D viewer tool. Mouse events go to a rectangle tracker. On release, the tool
 * checks the drawn box, the map's coordinate system and the layer chosen in the selected-layer
 * control. It then marks the box on the map and opens the layer-choice dialog modally. The same
 * dialog object is reused for every drag, and its extent is reset before each showing.
 */
#include "corvane/terrain/viewer3d/ddd_viewer.h"

#include "corvane/framework/host_queries/layer_queries.h"
#include "corvane/framework/host_queries/geometry_queries.h"
#include "corvane/framework/host_queries/map_graphics.h"
#include "corvane/framework/messages/message_boxes.h"
#include "interfaces/zel_layer_interfaces.h"
#include "interfaces/zel_selected_layer.h"
#include "platform/com/out_param.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/geometry/spatial_reference.h"
#include "corvane/framework/messages/resource_text.h"
#include "corvane/terrain/viewer3d/viewer_text_ids.h"
#include "common/library_module.h"

namespace velk::corvane {

DDDViewer::DDDViewer() : CToolImpl(kBitmapId), tracker_(nullptr) {}

ComPtr<ILayer> DDDViewer::GetSelectedLayer() {
  return CurrentSelectedLayer(*this, selectedLayerSource_);
}

// Starts from false, so an early return or a caught exception leaves the tool disabled. The
// catalogue rule is checked with its layer need dropped, and the layer test is done here instead:
// the tool is enabled only when the selected layer is a DTED layer.
HRESULT DDDViewer::get_Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_FALSE;
  VELK_TRY
  EnabledRule rule = CatalogueEntry().rule;
  EnabledRule withoutLayer = rule;
  withoutLayer.layer = LayerNeed::None;
  HRESULT hr = EnabledByRule(withoutLayer, nullptr, enabled);
  if (FAILED(hr) || *enabled == VARIANT_FALSE) return hr;
  ComPtr<ILayer> layer = GetSelectedLayer();
  *enabled = ToVariantBool(layer && QueryAs<IZelDtedLayer>(layer.get()));
  return S_OK;
  VELK_CATCH
}

// The tracker reports to this tool rather than to the host hook, while the dialog gets the host
// hook directly.
HRESULT DDDViewer::OnCreate(IUnknown* hook) {
  SetHook(hook);
  tracker_.SetHook(this);
  selectDialog_.SetHook(hook);
  return S_OK;
}

HRESULT DDDViewer::OnMouseDown(LONG button, LONG shift, LONG x, LONG y) {
  VELK_TRY
  return tracker_.OnMouseDown(button, shift, x, y);
  VELK_CATCH
}

HRESULT DDDViewer::OnMouseMove(LONG button, LONG shift, LONG x, LONG y) {
  VELK_TRY
  return tracker_.OnMouseMove(button, shift, x, y);
  VELK_CATCH
}

HRESULT DDDViewer::OnMouseUp(LONG button, LONG shift, LONG x, LONG y) {
  VELK_TRY
  ComPtr<IGeometry> geometry;
  HRESULT result = tracker_.OnMouseUp(button, shift, x, y, geometry.put());
  // A missing or empty geometry, or a box with zero width or height (a click without a drag), ends
  // the event with the tracker's own result.
  if (!geometry) return result;
  VARIANT_BOOL empty = VARIANT_TRUE;
  geometry->get_IsEmpty(&empty);
  if (empty) return result;
  ComPtr<IEnvelope> box;
  geometry->get_Envelope(box.put());
  double width = 0, height = 0;
  if (box) box->get_Width(&width), box->get_Height(&height);
  if (width == 0.0 || height == 0.0) return result;

  ComPtr<IMap> map;
  GetFocusMap(map.put());
  if (!map) ThrowComError(E_POINTER);
  ComPtr<IUnknown> mapReference;
  map->get_SpatialReference(mapReference.put());
  // A projected map is refused: the user is told, the extent graphic is removed and the event
  // counts as handled.
  if (QueryAs<IProjectedCoordinateSystem>(mapReference.get())) {
    ShowHostMessageBox(*this, kIdsProjectedMap, kErrorCaptionId, MB_ICONSTOP);
    RemoveNamedGraphics(*this, Bstr(kViewerExtentGraphic));
    return S_OK;
  }
  ComPtr<ILayer> layer = GetSelectedLayer();
  if (!layer) ThrowComError(E_POINTER);
  ComPtr<IEnvelope> layerExtent;
  if (auto extent = QueryAs<ILayerExtent>(layer.get())) extent->get_AreaOfInterest(layerExtent.put());
  // Without an area of interest or a box, the drag counts as off the surface. When it does, the
  // user is only warned and nothing is drawn.
  bool disjoint = true;
  if (layerExtent && box) disjoint = TestGeometryRelation(layerExtent.As<IGeometry>().get(),
                                                          box.As<IGeometry>().get()) != VARIANT_FALSE;
  if (disjoint)
    ::MessageBoxW(nullptr, LoadResString(kIdsExtentOutsideSurface).c_str(), nullptr, MB_OK);
  else
    DrawExtentOutline(*this, Bstr(kViewerExtentGraphic).get(), box.get());
  // Layers that are neither raster nor DTED stop here, after the outline is drawn. For the others,
  // the dragged geometry takes the map's reference, and the dialog opens only when the box is on
  // the surface.
  if (!QueryAs<IRasterLayer>(layer.get()) && !QueryAs<IZelDtedLayer>(layer.get())) return S_OK;
  result = geometry->put_SpatialReference(QueryAs<ISpatialReference>(mapReference.get()).get());
  if (disjoint) return result;
  selectDialog_.SetExtent(geometry.get());
  selectDialog_.m_bModal = true;
  const INT_PTR ended = selectDialog_.DoModal(::GetActiveWindow(), 0);
  // Cancelling the dialog removes the outline; launching leaves it on the map.
  if (ended == IDCANCEL) RemoveNamedGraphics(*this, Bstr(kViewerExtentGraphic));
  return result;
  VELK_CATCH
}

HRESULT CreateDDDViewer(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<DDDViewer>(outer, riid, ppv);
}

}  // namespace velk::corvane
