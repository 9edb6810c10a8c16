// Questions of layers: observer-point and visibility layers by their fields, and the layer
// chosen in the selected-layer tool control.
#pragma once

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/shell/command.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/display/layer.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk::corvane {

// A valid feature layer of points or multipoints whose class has a field "Radius2" (letter
// case ignored). Any failed query answers false.
bool IsObserverPointLayer(ILayer* layer);
// A valid feature layer of points, multipoints, polylines or lines whose class has "Radius2"
// or else "Visible".
bool IsVisibilityLayer(ILayer* layer);


// The layer chosen in the selected-layer control of the hook's command bars; null when there
// is no control or nothing is chosen. control caches the control found on the first call.
ComPtr<ILayer> CurrentSelectedLayer(HookStruct& hook, ComPtr<IUnknown>& control);



}  // namespace velk::corvane
