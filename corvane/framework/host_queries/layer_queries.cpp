/*
 * Classifies layers by their feature class and finds the layer chosen in the selected-layer tool
 * control. AcceptedClass admits only valid feature layers whose shape type is in the given list.
 * HasField then tests the class for the fields that mark observer-point and visibility layers.
 * CurrentSelectedLayer searches the hook's command bars for the control once and keeps it in the
 * caller's pointer for later calls.
 */
#include "corvane/framework/host_queries/layer_queries.h"

#include "interfaces/zel_selected_layer.h"

#include "corvane/framework/host_queries/map_lookups.h"

#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/uid.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/shell/command_bars.h"

namespace velk::corvane {

namespace {

// The layer's feature class when it is a valid feature layer whose shapes are of an accepted
// type; null otherwise.
ComPtr<IFeatureClass> AcceptedClass(ILayer* layer, std::initializer_list<LONG> shapeTypes) {
  if (!layer) return nullptr;
  auto featureLayer = QueryAs<IFeatureLayer>(layer);
  if (!featureLayer) return nullptr;
  VARIANT_BOOL valid = VARIANT_FALSE;
  // A layer that cannot report validity, or is not valid, is treated like one that is not a
  // feature layer.
  if (FAILED(layer->get_Valid(&valid)) || !valid) return nullptr;
  ComPtr<IFeatureClass> fc;
  if (FAILED(featureLayer->get_FeatureClass(fc.put())) || !fc) return nullptr;
  // -1 stays as the type when get_ShapeType fails, but that case already returns null.
  LONG type = -1;
  if (FAILED(fc->get_ShapeType(&type))) return nullptr;
  for (LONG t : shapeTypes)
    if (t == type) return fc;
  return nullptr;
}

bool HasField(IFeatureClass* fc, const wchar_t* name) {
  LONG index = -1;
  // A failed FindField call and an index of -1 for an absent field both answer false.
  return SUCCEEDED(fc->FindField(Bstr(name), &index)) && index != -1;
}

}  // namespace

bool IsObserverPointLayer(ILayer* layer) {
  auto fc = AcceptedClass(layer, {kGeometryPoint, kGeometryMultipoint});
  return fc && HasField(fc.get(), L"Radius2");
}

bool IsVisibilityLayer(ILayer* layer) {
  auto fc =
      AcceptedClass(layer, {kGeometryPoint, kGeometryMultipoint, kGeometryPolyline, kGeometryLine});
  // "Visible" is tried only when "Radius2" is absent.
  return fc && (HasField(fc.get(), L"Radius2") || HasField(fc.get(), L"Visible"));
}

ComPtr<ILayer> CurrentSelectedLayer(HookStruct& hook, ComPtr<IUnknown>& control) {
  // The search runs only while control is empty, so a failed search is repeated on the next call.
  if (!control) {
    ComPtr<IToolControl> found;
    FindSelectedLayerCommand(found.put(), &hook);
    control = found.As<IUnknown>();
  }
  // A control that does not answer the selected-layer interface gives a null layer.
  auto selected = QueryAs<IZelSelectedLayer>(control.get());
  ComPtr<ILayer> layer;
  if (selected) selected->get_CurrentSelectedLayer(layer.put());
  return layer;
}

}  // namespace velk::corvane
