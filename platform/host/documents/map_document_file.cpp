/*
 * Writes a map's layers, graphics and view into one byte document and reads such a document back
 * into a map. Saving builds the whole document in memory through ByteWriter, then writes it to the
 * file in one call and commits. Loading reads the whole file and parses every section through
 * ByteReader before it changes the map, so a damaged file leaves the map as it was. The graphics
 * and view sections are optional on reading: each is read only when bytes remain after the section
 * before it.
 */
#include "platform/host/documents/map_document_file.h"

#include <limits>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"
#include "platform/host/data/persist_bytes.h"
#include "platform/host/display/graphics.h"
#include "platform/host/display/layer.h"
#include "platform/host/display/layer_record_parts.h"
#include "platform/host/display/active_view.h"
#include "platform/host/display/display.h"
#include "platform/host/display/map.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk::host {
namespace {

constexpr char kMagic[8] = {'V', 'M', 'A', 'P', 'D', 'O', 'C', '1'};
// Marks the map's view (its coordinate system and the extent shown) after the graphics; a
// document written before maps kept their view ends before it.
constexpr std::uint32_t kViewTag = 0x57454956;  // "VIEW"

ComPtr<IDisplayTransformation> ViewOf(IBasicMap* map) {
  return ViewTransformationOf(QueryAs<IActiveView>(map).get());
}

// The tag, the spatial reference, a 0 or 1 flag and four doubles are always written, so the
// section has a fixed shape; without a display transformation or envelope the flag is 0 and the
// box stays all zeros.
void WriteView(ByteWriter& doc, IBasicMap* map) {
  ComPtr<IUnknown> unknown;
  map->get_SpatialReference(unknown.put());
  double box[4] = {0, 0, 0, 0};
  std::uint32_t hasBounds = 0;
  ComPtr<IEnvelope> bounds;
  if (auto t = ViewOf(map); t && SUCCEEDED(t->get_VisibleBounds(bounds.put())) && bounds &&
                            SUCCEEDED(bounds->QueryCoords(&box[0], &box[1], &box[2], &box[3])))
    hasBounds = 1;
  doc.U32(kViewTag);
  WriteSpatialReference(doc, QueryAs<ISpatialReference>(unknown.get()).get());
  doc.U32(hasBounds);
  for (double v : box) doc.F64(v);
}

struct SavedView {
  bool present = false;
  ComPtr<ISpatialReference> sr;
  bool hasBounds = false;
  double box[4] = {0, 0, 0, 0};
};

// A section that does not begin with the tag marks the whole read as failed, which LoadMapLayers
// reports as a damaged document.
void ReadView(ByteReader& r, SavedView& view) {
  if (r.U32() != kViewTag) {
    r.ok = false;
    return;
  }
  view.present = true;
  view.sr = ReadSpatialReference(r);
  view.hasBounds = r.U32() != 0;
  for (double& v : view.box) v = r.F64();
}

// The document's coordinate system and extent become the map's: the map reopens where it was.
void ApplyView(const SavedView& view, IBasicMap* map) {
  if (!view.present) return;
  if (view.sr) map->put_SpatialReference(view.sr.get());
  const double* b = view.box;
  // Only a box with positive width and height is applied: {0, 0, 10, 5} sets the extent, while {5,
  // 0, 5, 5} has no width and leaves the map's extent as it is.
  if (view.hasBounds && b[2] > b[0] && b[3] > b[1])
    if (auto t = ViewOf(map)) t->put_VisibleBounds(NewEnvelope(b[0], b[1], b[2], b[3]).get());
}

std::wstring LayerName(ILayer* layer) {
  Bstr name;
  if (layer) layer->get_Name(&name);
  return name.str();
}

// Callers may pass a null problem pointer, in which case the text is dropped.
void Tell(std::wstring* problem, const std::wstring& text) {
  if (problem) *problem = text;
}

}  // namespace

HRESULT SaveMapLayers(IBasicMap* map, const std::wstring& path, std::wstring* problem) {
  if (!map) return E_POINTER;
  LONG count = 0;
  HRESULT hr = map->get_LayerCount(&count);
  if (FAILED(hr)) return hr;
  ByteWriter doc;
  doc.bytes.append(kMagic, sizeof kMagic);
  doc.U32(static_cast<std::uint32_t>(count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ILayer> layer;
    hr = map->get_Layer(i, layer.put());
    if (FAILED(hr)) return hr;
    // A null layer takes the same path as a layer whose writer returns E_NOTIMPL, so both are
    // reported as a layer that cannot be saved.
    hr = layer ? WriteLayer(doc, layer.get()) : E_NOTIMPL;
    if (hr == E_NOTIMPL) {
      Tell(problem, L"the layer \"" + LayerName(layer.get()) + L"\" cannot be saved");
      return hr;
    }
    if (FAILED(hr)) {
      Tell(problem, L"the layer \"" + LayerName(layer.get()) + L"\" failed to save itself");
      return hr;
    }
  }
  // The map's own graphics, top first (documents written before maps kept them end above).
  std::vector<ComPtr<IElement>> elements;
  if (auto graphics = QueryAs<IGraphicsContainer>(map)) {
    // The container is reset before the walk so it starts at the top element, and again after it
    // so its cursor is left at the start.
    graphics->Reset();
    ComPtr<IElement> element;
    while (graphics->Next(element.put()) == S_OK && element) elements.push_back(element);
    graphics->Reset();
  }
  doc.U32(static_cast<std::uint32_t>(elements.size()));
  for (const auto& e : elements) {
    hr = WriteElement(doc, e.get());
    if (FAILED(hr)) {
      Tell(problem, L"a graphic of the map cannot be saved");
      return hr;
    }
  }
  WriteView(doc, map);
  ComPtr<IStream> file;
  // The file is opened only after every layer and graphic has been serialised, so a layer that
  // fails to save leaves no file created or changed.
  hr = CreateFileStream(path, STGM_WRITE | STGM_CREATE, file.put());
  ULONG written = 0;
  if (SUCCEEDED(hr))
    hr = file->Write(doc.bytes.data(), static_cast<ULONG>(doc.bytes.size()), &written);
  if (SUCCEEDED(hr)) hr = file->Commit(0);
  if (FAILED(hr)) Tell(problem, L"the document cannot be written");
  return hr;
}

HRESULT LoadMapLayers(const std::wstring& path, IBasicMap* map, std::wstring* problem) {
  if (!map) return E_POINTER;
  ComPtr<IStream> file;
  HRESULT hr = CreateFileStream(path, STGM_READ, file.put());
  std::string bytes;
  if (SUCCEEDED(hr)) hr = ReadStreamContents(file.get(), bytes);
  if (FAILED(hr)) {
    Tell(problem, L"the document cannot be read");
    return hr;
  }
  ByteReader r{bytes};
  char magic[sizeof kMagic];
  // A file shorter than the marker fails Take and is reported the same way as one with a different
  // marker.
  if (!r.Take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
    Tell(problem, L"not a map document");
    return E_FAIL;
  }
  const std::uint32_t count = r.U32();
  std::vector<ComPtr<ILayer>> layers;
  for (std::uint32_t i = 0; r.ok && i < count; ++i) {
    ComPtr<ILayer> layer;
    // A reader that runs out of bytes sets r.ok to false; that case breaks out and ends in the
    // cut-short report below instead of naming the layer.
    hr = ReadLayer(r, layer);
    if (!r.ok) break;
    if (FAILED(hr)) {
      // Layers are numbered from one for the user: the first layer in the file is "layer 1".
      Tell(problem, L"layer " + std::to_wstring(i + 1) + L" of the document cannot be loaded");
      return hr;
    }
    layers.push_back(layer);
  }
  std::vector<ComPtr<IElement>> elements;
  if (r.ok && r.at < bytes.size()) {
    const std::uint32_t n = r.U32();
    for (std::uint32_t i = 0; r.ok && i < n; ++i) {
      ComPtr<IElement> element;
      // A graphic that fails to load marks the reader failed, which ends the loop and becomes the
      // damaged-document error before the map is touched.
      if (FAILED(ReadElement(r, element))) r.ok = false;
      elements.push_back(element);
    }
  }
  SavedView view;
  if (r.ok && r.at < bytes.size()) ReadView(r, view);
  // Bytes left over after the view also count as damage, so the document must be consumed exactly.
  if (!r.ok || r.at != bytes.size()) {
    Tell(problem, L"the map document is cut short or damaged");
    return E_FAIL;
  }
  // The map adds each layer on top: the bottom layer goes first.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) map->AddLayer(it->get());
  // The document's graphics go under any the map has, in their order.
  if (auto graphics = QueryAs<IGraphicsContainer>(map))
    for (const auto& e : elements) graphics->AddElement(e.get(), std::numeric_limits<LONG>::max());
  ApplyView(view, map);
  return S_OK;
}

}  // namespace velk::host
