/*
 * Gives a feature layer's simple renderer a symbol chosen by geometry type, then renames the
 * layer. Marker and fill symbols are made here. Types 3 and 9 take their symbol from the 3-D
 * settings. Each host call goes through Check, so a failure throws and the later steps are
 * skipped.
 */
#include "corvane/framework/host_queries/layer_symbol.h"

#include "corvane/framework/host_queries/extension_lookup.h"
#include "interfaces/zel_settings.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

void ApplyLayerSymbol(LONG geometryType, IColor* colour, LONG size, BSTR name, ILayer* layer) {
  if (!layer) return;
  auto geo = QueryAs<IGeoFeatureLayer>(layer);
  ComPtr<IFeatureRenderer> renderer;
  if (geo) geo->get_Renderer(renderer.put());
  auto simple = QueryAs<ISimpleRenderer>(renderer.get());
  // Without a simple renderer nothing changes, not even the name.
  if (!simple) return;
  ComPtr<IUnknown> symbol;
  switch (geometryType) {
    case 1: {
      auto marker = CreateHostObject<IMarkerSymbol>(host::CLSID_SimpleMarkerSymbol);
      Check(marker->put_Color(colour));
      Check(marker->put_Size(size));
      symbol = marker;
      break;
    }
    case 4: {
      auto fill = CreateHostObject<IFillSymbol>(host::CLSID_SimpleFillSymbol);
      auto outline = CreateHostObject<ILineSymbol>(host::CLSID_SimpleLineSymbol);
      Check(outline->put_Color(colour));
      Check(outline->put_Width(size));
      Check(fill->put_Color(colour));
      // The outline is finished before it is handed to the fill.
      Check(fill->put_Outline(outline.get()));
      symbol = fill;
      break;
    }
    case 3:
    case 9:
      Check(RequireZelSettings<IDDDSettings>()->DDDGetSymbol(geometryType, symbol.put()));
      break;
    // An unknown type leaves symbol null, so the renderer is untouched but the name below is still
    // set.
    default: break;
  }
  if (symbol) Check(simple->putref_Symbol(symbol.get()));
  // A null BSTR and an empty one both keep the old name.
  if (name && SysStringLen(name) > 0) Check(layer->put_Name(name));
}

}  // namespace velk::corvane
