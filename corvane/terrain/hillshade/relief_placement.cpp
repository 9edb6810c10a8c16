/*
 * Places a new layer beside a reference layer by searching the map's layer tree depth first.
 * AddLayerNextTo walks the top-level layers and hands each one to InsertLayerBeside, which
 * recurses into composite layers, passing the group as parent and the child's index. The first
 * match inserts the layer and ends the search. When nothing matches, the layer goes in at index 0
 * of the map.
 */
#include "corvane/terrain/hillshade/relief_placement.h"

#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

HRESULT InsertLayerBeside(IMap* map, ILayer* parent, LONG index, ILayer* layer, ILayer* newLayer,
                          ILayer* reference) {
  if (!map || !newLayer || !reference) return E_INVALIDARG;
  if (!layer) return S_FALSE;
  auto layers = RequireInterface<IMapLayers>(map);
  // At the top level the new layer takes the reference's index and pushes the reference down.
  // Inside a group it goes at index + 1, after the reference: a reference at group index 2 puts
  // the new layer at 3.
  if (IsSameObject(layer, reference)) {
    if (!parent) {
      Check(layers->InsertLayer(newLayer, VARIANT_FALSE, index));
    } else {
      Check(layers->InsertLayerInGroup(parent, newLayer, VARIANT_FALSE, index + 1));
    }
    return S_OK;
  }
  auto group = QueryAs<ICompositeLayer>(layer);
  if (!group) return S_FALSE;
  LONG count = 0;
  group->get_Count(&count);
  for (LONG j = 0; j < count; ++j) {
    ComPtr<ILayer> child;
    // A child that cannot be read is skipped rather than ending the search.
    if (FAILED(group->get_Layer(j, child.put()))) continue;
    // Only S_OK ends the loop; S_FALSE from a subtree moves on to the next sibling.
    if (InsertLayerBeside(map, layer, j, child.get(), newLayer, reference) == S_OK) return S_OK;
  }
  return S_FALSE;
}

void AddLayerNextTo(IMap* map, ILayer* newLayer, ILayer* reference) {
  if (!map || !newLayer) return;
  auto layers = RequireInterface<IMapLayers>(map);
  LONG count = 0;
  map->get_LayerCount(&count);
  if (reference && count > 0) {
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ILayer> layer;
      if (FAILED(map->get_Layer(i, layer.put()))) continue;
      if (InsertLayerBeside(map, nullptr, i, layer.get(), newLayer, reference) == S_OK) return;
    }
  }
  // No reference, an empty map, or a reference the map does not hold (a surface the user
  // browsed to): the new layer goes on top rather than nowhere.
  Check(layers->InsertLayer(newLayer, VARIANT_FALSE, 0));
}

}  // namespace velk::corvane
