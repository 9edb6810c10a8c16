// Where the relief goes in the map's tree: beside the layer it shades, whether that lies at the
// map's top level or inside a group.
#pragma once

#include "platform/host/display/layer.h"
#include "platform/host/display/map.h"

namespace velk::corvane {

// Placement of newLayer next to reference in the map: into the map's top when there is no
// reference or the map is empty; above the reference when it lies at the map's top level,
// just below it inside its group. A reference found nowhere puts the layer at the map's top,
// so that it is never lost. Nothing happens without a map or a new layer.
void AddLayerNextTo(IMap* map, ILayer* newLayer, ILayer* reference);

// One step of the search: layer is child index of parent (null: the map's top level). S_OK when
// the reference was found and the new layer placed, S_FALSE when not found here, E_INVALIDARG
// without map, new layer or reference.
HRESULT InsertLayerBeside(IMap* map, ILayer* parent, LONG index, ILayer* layer, ILayer* newLayer,
                          ILayer* reference);

}  // namespace velk::corvane
