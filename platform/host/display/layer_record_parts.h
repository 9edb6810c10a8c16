// The parts of the host layers' stream records that more than one layer kind writes: symbols,
// feature renderers, graphics elements with their geometry, and whole layers (class identifier
// and the layer's own stream), as a map document and a group layer hold their layers. Every
// reader checks what it reads: a record cut short, a count beyond the record or an unknown kind
// fails (E_FAIL) and gives nothing. Platform-internal.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/object.h"
#include "platform/host/data/persist_bytes.h"

struct IElement;
struct IFeatureRenderer;
struct ILayer;
struct IPersistStream;
struct ISpatialReference;

namespace velk::host {

// A spatial reference as its factory code, or its WKT where it has no code; none as code 0 and
// no text. Reading gives null for none or a text no factory takes.
void WriteSpatialReference(ByteWriter& w, ISpatialReference* sr);
ComPtr<ISpatialReference> ReadSpatialReference(ByteReader& r);

// A symbol of the host's kinds (marker, line, fill with its outline, text); any other object,
// or none, is written as none.
void WriteSymbol(ByteWriter& w, IUnknown* symbol);
HRESULT ReadSymbol(ByteReader& r, ComPtr<IUnknown>& symbol);

// A simple or unique-value renderer with its symbols and labels; another kind as none.
void WriteFeatureRenderer(ByteWriter& w, IFeatureRenderer* renderer);
HRESULT ReadFeatureRenderer(ByteReader& r, ComPtr<IFeatureRenderer>& renderer);

// A line, marker or polygon element: its name, geometry (with its spatial reference) and symbol.
// E_NOTIMPL for an element of another kind.
HRESULT WriteElement(ByteWriter& w, IElement* element);
HRESULT ReadElement(ByteReader& r, ComPtr<IElement>& element);

// A new layer object of the class (the host's own layer classes, any other through the class
// table), asked for its stream interface.
HRESULT CreateLayerOfClass(const CLSID& clsid, IPersistStream** layer);

// A layer as its class identifier and its own stream. E_NOTIMPL when the layer keeps no stream;
// the layer's failure when it cannot save itself.
HRESULT WriteLayer(ByteWriter& w, ILayer* layer);
// The layer made of its class and loaded from its stream; the class's or the stream's failure.
HRESULT ReadLayer(ByteReader& r, ComPtr<ILayer>& layer);

// The rest of a record as a count and that many items, each read by `readItem(r, item)`; the
// first item's failure, or E_FAIL for a count beyond the record or bytes after the last item.
template <class Item, class ReadItem>
HRESULT ReadCountedItemsToEnd(ByteReader& r, std::vector<ComPtr<Item>>& items, ReadItem readItem) {
  const std::uint32_t count = r.U32();
  if (!r.ok || count > r.bytes.size() - r.at) return E_FAIL;
  for (std::uint32_t i = 0; i < count; ++i) {
    ComPtr<Item> item;
    const HRESULT hr = readItem(r, item);
    if (FAILED(hr)) return hr;
    items.push_back(item);
  }
  return r.ok && r.at == r.bytes.size() ? S_OK : E_FAIL;
}

}  // namespace velk::host
