/*
 * Turns the pieces that layer records share into bytes and back: spatial references, geometry,
 * symbols, feature renderers, graphics elements and whole layers. Each Write function appends
 * fields to a ByteWriter in a fixed order, and the matching Read function takes them from a
 * ByteReader in that same order, so the two sides of a pair must change together. Nested parts are
 * written by calling the other writers, and read back the same way: an element writes its
 * geometry, which writes its spatial reference, and then the element writes its symbol. Readers
 * with an out parameter reset it first and fill it only on success, so a failed read leaves it
 * empty.
 */
#include "platform/host/display/layer_record_parts.h"

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/out_param.h"
#include "platform/com/stream.h"
#include "platform/com/text.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/graphics.h"
#include "platform/host/display/graphics_objects.h"
#include "platform/host/display/layer.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/layer_objects.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/display/symbol.h"
#include "platform/host/display/symbol_objects.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/spatial_reference_data.h"
#include "platform/host/geometry/spatial_reference_objects.h"
#include "platform/registry/activation.h"

namespace velk::host {
namespace {

// Tags written before each symbol and renderer. Their numeric values are part of the byte format,
// so reordering these entries or inserting new ones changes what existing records mean.
enum SymbolKind : std::uint32_t { kNoSymbol, kMarker, kLine, kFill, kText };
enum RendererKind : std::uint32_t { kNoRenderer, kSimple, kUniqueValues };
// Element tags start at 1, so zero never names an element kind; WriteElement uses 0 to mean that
// no kind was found.
enum ElementKind : std::uint32_t { kLineElement = 1, kMarkerElement, kPolygonElement };

// Texts are stored as UTF-8 in the record and widened back to wide strings on reading.
void WriteText(ByteWriter& w, const std::wstring& text) { w.Text(ToUtf8(text)); }
std::wstring ReadText(ByteReader& r) { return FromUtf8(r.Text()); }

// A count of items of at least `least` bytes each that the rest of the record can hold.
bool Fits(const ByteReader& r, std::uint32_t count, std::size_t least) {
  // Dividing instead of multiplying keeps a huge count from overflowing. For example, 40 bytes
  // left with least 32 allow a count of at most 1. A reader that has already failed gives false.
  return r.ok && count <= (r.bytes.size() - r.at) / least;
}

// Creates an object through a class's create function with no outer object and asks it for
// interface I. The readers that call this sit inside VELK_TRY.
template <class I>
ComPtr<I> Make(HRESULT (*create)(IUnknown*, REFIID, void**)) {
  ComPtr<I> made;
  Check(create(nullptr, IidOf<I>(), made.put_void()));
  return made;
}

// Works for any symbol interface with get_Color and gives the packed value from RgbOf, which the
// readers hand back to NewColor.
template <class S>
LONG ColourOf(S* symbol) {
  ComPtr<IColor> color;
  symbol->get_Color(color.put());
  return RgbOf(color.get());
}

// The layout is a presence flag, then the type, the awareness bits and the spatial reference. Next
// come the part kinds with their count, then each part as a vertex count followed by four doubles
// per vertex (x, y, z, m). A geometry without data writes only a 0 flag.
void WriteGeometry(ByteWriter& w, IGeometry* geometry) {
  const GeomData* g = DataOf(geometry);
  if (!g) {
    w.U32(0);
    return;
  }
  w.U32(1);
  w.U32(static_cast<std::uint32_t>(g->type));
  // Z awareness is bit 1 and M awareness bit 2, so a geometry with both writes 3.
  w.U32((g->zAware ? 1 : 0) | (g->mAware ? 2 : 0));
  WriteSpatialReference(w, g->sr.get());
  w.U32(static_cast<std::uint32_t>(g->partKinds.size()));
  for (LONG kind : g->partKinds) w.U32(static_cast<std::uint32_t>(kind));
  w.U32(static_cast<std::uint32_t>(g->parts.size()));
  for (const auto& part : g->parts) {
    w.U32(static_cast<std::uint32_t>(part.size()));
    for (const Vertex& v : part) {
      w.F64(v.x);
      w.F64(v.y);
      w.F64(v.z);
      w.F64(v.m);
    }
  }
}

// Reads the layout that WriteGeometry produces. Each count is checked against the bytes left
// before anything is sized by it, so a corrupt count fails instead of allocating.
HRESULT ReadGeometry(ByteReader& r, ComPtr<IGeometry>& geometry) {
  geometry.Reset();
  // A zero flag means no geometry, which is success with a null result unless the flag itself
  // could not be read.
  if (r.U32() == 0) return r.ok ? S_OK : E_FAIL;
  GeomData g;
  g.type = static_cast<LONG>(r.U32());
  const std::uint32_t aware = r.U32();
  g.zAware = (aware & 1) != 0;
  g.mAware = (aware & 2) != 0;
  ComPtr<ISpatialReference> sr = ReadSpatialReference(r);
  const std::uint32_t kinds = r.U32();
  if (!Fits(r, kinds, 4)) return E_FAIL;
  for (std::uint32_t i = 0; i < kinds; ++i) g.partKinds.push_back(static_cast<LONG>(r.U32()));
  const std::uint32_t parts = r.U32();
  if (!Fits(r, parts, 4)) return E_FAIL;
  g.parts.resize(parts);
  for (auto& part : g.parts) {
    const std::uint32_t n = r.U32();
    // Each vertex is four doubles, so a part needs 32 bytes per vertex; for example, 64 bytes left
    // allow at most 2 vertices.
    if (!Fits(r, n, 32)) return E_FAIL;
    part.resize(n);
    for (Vertex& v : part) {
      v.x = r.F64();
      v.y = r.F64();
      v.z = r.F64();
      v.m = r.F64();
    }
  }
  // The vertex reads are not checked one by one; this single check of r.ok covers all of them.
  if (!r.ok) return E_FAIL;
  // The spatial reference is attached only once the whole record has read well. MakeGeometry may
  // still refuse the data, and that also fails the read.
  g.sr = sr;
  ComPtr<IGeometry> made = MakeGeometry(std::move(g));
  if (!made) return E_FAIL;
  geometry = made;
  return S_OK;
}

}  // namespace

// A positive factory code is enough to rebuild the reference, so WKT is exported only for a code
// of 0 or less. A null reference writes code 0 with an empty text, and a failed export writes the
// code with an empty text.
void WriteSpatialReference(ByteWriter& w, ISpatialReference* sr) {
  LONG code = 0;
  std::wstring wkt;
  if (sr) {
    sr->get_FactoryCode(&code);
    Bstr text;
    if (code <= 0 && SUCCEEDED(sr->ExportToWkt(&text))) wkt = text.str();
  }
  w.U32(static_cast<std::uint32_t>(code));
  WriteText(w, wkt);
}

// A positive code wins and any text is ignored. Otherwise a non-empty WKT goes to the factory, and
// a WKT the factory rejects gives null rather than failing the read.
ComPtr<ISpatialReference> ReadSpatialReference(ByteReader& r) {
  const auto code = static_cast<LONG>(r.U32());
  const std::wstring wkt = ReadText(r);
  if (!r.ok) return nullptr;
  if (code > 0) return SpatialReferenceFromCode(code);
  ComPtr<ISpatialReference> sr;
  if (!wkt.empty()) {
    auto factory = MakeObjectPtr<SpatialReferenceFactory, ISpatialReferenceFactory>();
    if (FAILED(factory->CreateFromWkt(Bstr(wkt), sr.put()))) sr.Reset();
  }
  return sr;
}

// The interfaces are tried in the order text, fill, line, marker, and the first one the object
// answers decides the kind. An object that answers several symbol interfaces is therefore written
// as the first of them. Any other object, or null, writes only the kNoSymbol tag.
void WriteSymbol(ByteWriter& w, IUnknown* symbol) {
  if (auto text = QueryAs<ITextSymbol>(symbol)) {
    w.U32(kText);
    double size = 0;
    Bstr words;
    LONG horizontal = 0, vertical = 0;
    text->get_Size(&size);
    text->get_Text(&words);
    text->get_HorizontalAlignment(&horizontal);
    text->get_VerticalAlignment(&vertical);
    w.U32(static_cast<std::uint32_t>(ColourOf(text.get())));
    w.F64(size);
    WriteText(w, words.str());
    w.U32(static_cast<std::uint32_t>(horizontal));
    w.U32(static_cast<std::uint32_t>(vertical));
  } else if (auto fill = QueryAs<IFillSymbol>(symbol)) {
    w.U32(kFill);
    LONG style = 0;
    fill->get_Style(&style);
    ComPtr<ILineSymbol> outline;
    fill->get_Outline(outline.put());
    w.U32(static_cast<std::uint32_t>(ColourOf(fill.get())));
    w.U32(static_cast<std::uint32_t>(style));
    // The outline is written as a nested symbol, so a fill without an outline ends with a
    // kNoSymbol tag.
    WriteSymbol(w, outline.get());
  } else if (auto line = QueryAs<ILineSymbol>(symbol)) {
    w.U32(kLine);
    double width = 0;
    LONG style = 0;
    line->get_Width(&width);
    line->get_Style(&style);
    w.U32(static_cast<std::uint32_t>(ColourOf(line.get())));
    w.F64(width);
    w.U32(static_cast<std::uint32_t>(style));
  } else if (auto marker = QueryAs<IMarkerSymbol>(symbol)) {
    w.U32(kMarker);
    double size = 0;
    LONG style = 0;
    marker->get_Size(&size);
    marker->get_Style(&style);
    w.U32(static_cast<std::uint32_t>(ColourOf(marker.get())));
    w.F64(size);
    w.U32(static_cast<std::uint32_t>(style));
  } else {
    w.U32(kNoSymbol);
  }
}

// Each case reads its fields in the order WriteSymbol wrote them. A size, width or alignment that
// the new symbol refuses fails the whole read, while the colour and style setters are not checked.
HRESULT ReadSymbol(ByteReader& r, ComPtr<IUnknown>& symbol) {
  symbol.Reset();
  const std::uint32_t kind = r.U32();
  if (!r.ok) return E_FAIL;
  VELK_TRY
  switch (kind) {
    case kNoSymbol: return S_OK;
    case kMarker: {
      auto marker = Make<IMarkerSymbol>(&CreateMarkerSymbolObject);
      const auto rgb = static_cast<LONG>(r.U32());
      const double size = r.F64();
      const auto style = static_cast<LONG>(r.U32());
      if (!r.ok || FAILED(marker->put_Size(size))) return E_FAIL;
      marker->put_Color(NewColor(rgb).get());
      marker->put_Style(style);
      symbol = marker.As<IUnknown>();
      return S_OK;
    }
    case kLine: {
      auto line = Make<ILineSymbol>(&CreateLineSymbolObject);
      const auto rgb = static_cast<LONG>(r.U32());
      const double width = r.F64();
      const auto style = static_cast<LONG>(r.U32());
      if (!r.ok || FAILED(line->put_Width(width))) return E_FAIL;
      line->put_Color(NewColor(rgb).get());
      line->put_Style(style);
      symbol = line.As<IUnknown>();
      return S_OK;
    }
    case kFill: {
      auto fill = Make<IFillSymbol>(&CreateFillSymbolObject);
      const auto rgb = static_cast<LONG>(r.U32());
      const auto style = static_cast<LONG>(r.U32());
      ComPtr<IUnknown> outline;
      // The outline is read by recursion and must be a line symbol or none; a fill or marker in
      // that place fails the read.
      if (!r.ok || FAILED(ReadSymbol(r, outline))) return E_FAIL;
      auto outlineLine = QueryAs<ILineSymbol>(outline.get());
      if (outline && !outlineLine) return E_FAIL;
      fill->put_Color(NewColor(rgb).get());
      fill->put_Style(style);
      fill->put_Outline(outlineLine.get());
      symbol = fill.As<IUnknown>();
      return S_OK;
    }
    case kText: {
      auto text = Make<ITextSymbol>(&CreateTextSymbolObject);
      const auto rgb = static_cast<LONG>(r.U32());
      const double size = r.F64();
      const std::wstring words = ReadText(r);
      const auto horizontal = static_cast<LONG>(r.U32());
      const auto vertical = static_cast<LONG>(r.U32());
      if (!r.ok || FAILED(text->put_Size(size)) ||
          FAILED(text->put_HorizontalAlignment(horizontal)) ||
          FAILED(text->put_VerticalAlignment(vertical)))
        return E_FAIL;
      text->put_Color(NewColor(rgb).get());
      text->put_Text(Bstr(words));
      symbol = text.As<IUnknown>();
      return S_OK;
    }
    // An unknown tag fails, because the fields after it cannot be located without knowing their
    // kind.
    default: return E_FAIL;
  }
  VELK_CATCH
}

// A simple renderer writes its symbol, then its label. A unique-value renderer writes its fields
// (each as a name and a text flag), then four texts in a fixed order, the default-symbol flag and
// symbol, and then each value with its heading, label and symbol. Any other renderer writes only
// kNoRenderer.
void WriteFeatureRenderer(ByteWriter& w, IFeatureRenderer* renderer) {
  if (auto simple = QueryAs<ISimpleRenderer>(renderer)) {
    w.U32(kSimple);
    ComPtr<IUnknown> symbol;
    Bstr label;
    simple->get_Symbol(symbol.put());
    simple->get_Label(&label);
    WriteSymbol(w, symbol.get());
    WriteText(w, label.str());
    return;
  }
  auto unique = QueryAs<IUniqueValueRenderer>(renderer);
  if (!unique) {
    w.U32(kNoRenderer);
    return;
  }
  w.U32(kUniqueValues);
  LONG fields = 0;
  unique->get_FieldCount(&fields);
  w.U32(static_cast<std::uint32_t>(fields));
  for (LONG i = 0; i < fields; ++i) {
    Bstr name;
    VARIANT_BOOL isText = VARIANT_FALSE;
    unique->get_Field(i, &name);
    unique->get_FieldType(i, &isText);
    WriteText(w, name.str());
    w.U32(isText ? 1 : 0);
  }
  Bstr delimiter, defaultLabel, scheme, legendHeading;
  unique->get_FieldDelimiter(&delimiter);
  unique->get_DefaultLabel(&defaultLabel);
  unique->get_ColorScheme(&scheme);
  unique->get_LegendGroupHeading(&legendHeading);
  for (const std::wstring& text :
       {delimiter.str(), defaultLabel.str(), scheme.str(), legendHeading.str()})
    WriteText(w, text);
  VARIANT_BOOL useDefault = VARIANT_FALSE;
  unique->get_UseDefaultSymbol(&useDefault);
  w.U32(useDefault ? 1 : 0);
  ComPtr<IUnknown> defaultSymbol;
  unique->get_DefaultSymbol(defaultSymbol.put());
  WriteSymbol(w, defaultSymbol.get());
  LONG values = 0;
  unique->get_ValueCount(&values);
  w.U32(static_cast<std::uint32_t>(values));
  for (LONG i = 0; i < values; ++i) {
    Bstr value, heading, label;
    unique->get_Value(i, &value);
    // Heading, label and symbol are looked up by the value text, not by index.
    unique->get_Heading(value.get(), &heading);
    unique->get_Label(value.get(), &label);
    ComPtr<IUnknown> symbol;
    unique->get_Symbol(value.get(), symbol.put());
    WriteText(w, value.str());
    WriteText(w, heading.str());
    WriteText(w, label.str());
    WriteSymbol(w, symbol.get());
  }
}

// Reads the layout that WriteFeatureRenderer produces. The unique-value case applies settings as
// it goes, but the renderer reaches the caller only after every value has been read and added.
HRESULT ReadFeatureRenderer(ByteReader& r, ComPtr<IFeatureRenderer>& renderer) {
  renderer.Reset();
  const std::uint32_t kind = r.U32();
  if (!r.ok) return E_FAIL;
  VELK_TRY
  if (kind == kNoRenderer) return S_OK;
  if (kind == kSimple) {
    auto simple = Make<ISimpleRenderer>(&CreateSimpleRendererObject);
    ComPtr<IUnknown> symbol;
    if (FAILED(ReadSymbol(r, symbol))) return E_FAIL;
    const std::wstring label = ReadText(r);
    if (!r.ok) return E_FAIL;
    simple->putref_Symbol(symbol.get());
    simple->put_Label(Bstr(label));
    renderer = simple.As<IFeatureRenderer>();
    return S_OK;
  }
  if (kind != kUniqueValues) return E_FAIL;
  auto unique = Make<IUniqueValueRenderer>(&CreateUniqueValueRendererObject);
  const std::uint32_t fields = r.U32();
  // Each field entry is bounded at 8 bytes. The count is set first, then each slot from 0 upward.
  if (!Fits(r, fields, 8)) return E_FAIL;
  unique->put_FieldCount(static_cast<LONG>(fields));
  for (std::uint32_t i = 0; i < fields; ++i) {
    const std::wstring name = ReadText(r);
    const bool isText = r.U32() != 0;
    unique->put_Field(static_cast<LONG>(i), Bstr(name));
    unique->put_FieldType(static_cast<LONG>(i), ToVariantBool(isText));
  }
  const std::wstring delimiter = ReadText(r), defaultLabel = ReadText(r), scheme = ReadText(r),
                     legendHeading = ReadText(r);
  const bool useDefault = r.U32() != 0;
  ComPtr<IUnknown> defaultSymbol;
  // The default symbol is read before any of the four texts are applied to the renderer.
  if (!r.ok || FAILED(ReadSymbol(r, defaultSymbol))) return E_FAIL;
  unique->put_FieldDelimiter(Bstr(delimiter));
  unique->put_DefaultLabel(Bstr(defaultLabel));
  unique->put_ColorScheme(Bstr(scheme));
  unique->put_LegendGroupHeading(Bstr(legendHeading));
  unique->put_UseDefaultSymbol(ToVariantBool(useDefault));
  unique->putref_DefaultSymbol(defaultSymbol.get());
  const std::uint32_t values = r.U32();
  // Each value entry is bounded at 16 bytes.
  if (!Fits(r, values, 16)) return E_FAIL;
  for (std::uint32_t i = 0; i < values; ++i) {
    const std::wstring value = ReadText(r), heading = ReadText(r), label = ReadText(r);
    ComPtr<IUnknown> symbol;
    if (!r.ok || FAILED(ReadSymbol(r, symbol))) return E_FAIL;
    // A value that AddValue refuses fails the read; the label is then set under that same value
    // text.
    if (FAILED(unique->AddValue(Bstr(value), Bstr(heading), symbol.get()))) return E_FAIL;
    unique->put_Label(Bstr(value), Bstr(label));
  }
  renderer = unique.As<IFeatureRenderer>();
  return S_OK;
  VELK_CATCH
}

// The kind is found before anything is written. An element of no known kind, or one without a
// symbol slot, returns E_NOTIMPL and leaves the writer untouched. The layout is kind, name (empty
// when the element has no properties interface), geometry, then symbol.
HRESULT WriteElement(ByteWriter& w, IElement* element) {
  if (!element) return E_POINTER;
  std::uint32_t kind = 0;
  if (QueryAs<ILineElement>(element))
    kind = kLineElement;
  else if (QueryAs<IMarkerElement>(element))
    kind = kMarkerElement;
  else if (QueryAs<IFillShapeElement>(element))
    kind = kPolygonElement;
  auto symbolSlot = QueryAs<IElementSymbol>(element);
  if (!kind || !symbolSlot) return E_NOTIMPL;
  w.U32(kind);
  Bstr name;
  if (auto properties = QueryAs<IElementProperties>(element)) properties->get_Name(&name);
  WriteText(w, name.str());
  ComPtr<IGeometry> geometry;
  element->get_Geometry(geometry.put());
  WriteGeometry(w, geometry.get());
  ComPtr<IUnknown> symbol;
  symbolSlot->get_Symbol(symbol.put());
  WriteSymbol(w, symbol.get());
  return S_OK;
}

// The class is chosen from the tag. Name, geometry and symbol are all read before the new element
// is changed, so a short record fails without a half-built element reaching the caller.
HRESULT ReadElement(ByteReader& r, ComPtr<IElement>& element) {
  element.Reset();
  const std::uint32_t kind = r.U32();
  if (!r.ok) return E_FAIL;
  VELK_TRY
  ComPtr<IElement> made;
  switch (kind) {
    case kLineElement: made = Make<IElement>(&CreateLineElementObject); break;
    case kMarkerElement: made = Make<IElement>(&CreateMarkerElementObject); break;
    case kPolygonElement: made = Make<IElement>(&CreatePolygonElementObject); break;
    default: return E_FAIL;
  }
  const std::wstring name = ReadText(r);
  ComPtr<IGeometry> geometry;
  ComPtr<IUnknown> symbol;
  if (!r.ok || FAILED(ReadGeometry(r, geometry)) || FAILED(ReadSymbol(r, symbol))) return E_FAIL;
  if (auto properties = made.As<IElementProperties>()) properties->put_Name(Bstr(name));
  made->put_Geometry(geometry.get());
  // A kNoSymbol record skips put_Symbol and keeps the symbol the new element was made with. A
  // symbol the element refuses fails the read.
  if (symbol && FAILED(made.As<IElementSymbol>()->put_Symbol(symbol.get()))) return E_FAIL;
  element = made;
  return S_OK;
  VELK_CATCH
}

// The host's layer classes are made directly through their create functions. Any other class
// identifier goes to CoCreateInstance with CLSCTX_ALL.
HRESULT CreateLayerOfClass(const CLSID& clsid, IPersistStream** layer) {
  void** out = reinterpret_cast<void**>(layer);
  if (clsid == CLSID_RasterCatalogLayer)
    return CreateRasterCatalogLayerObject(nullptr, IidOf<IPersistStream>(), out);
  if (clsid == CLSID_FeatureLayer)
    return CreateFeatureLayerObject(nullptr, IidOf<IPersistStream>(), out);
  if (clsid == CLSID_RasterLayer)
    return CreateRasterLayerObject(nullptr, IidOf<IPersistStream>(), out);
  if (clsid == CLSID_GroupLayer)
    return CreateGroupLayerObject(nullptr, IidOf<IPersistStream>(), out);
  if (clsid == CLSID_GraphicsLayer)
    return CreateGraphicsLayerObject(nullptr, IidOf<IPersistStream>(), out);
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<IPersistStream>(), out);
}

// The layer saves itself into a memory stream, and TRUE also clears its dirty flag. Only after the
// save and the copy succeed are the 16 class-identifier bytes and the stream contents appended, so
// a failure leaves the writer unchanged.
HRESULT WriteLayer(ByteWriter& w, ILayer* layer) {
  ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(layer);
  CLSID clsid{};
  if (!persist || FAILED(persist->GetClassID(&clsid))) return E_NOTIMPL;
  ComPtr<IStream> memory;
  HRESULT hr = CreateMemoryStream(memory.put());
  if (SUCCEEDED(hr)) hr = persist->Save(memory.get(), TRUE);
  std::string bytes;
  if (SUCCEEDED(hr)) hr = ReadStreamContents(memory.get(), bytes);
  if (FAILED(hr)) return hr;
  w.bytes.append(reinterpret_cast<const char*>(&clsid), sizeof clsid);
  w.Text(bytes);
  return S_OK;
}

// Reads the raw class identifier and the stream text, makes a layer of that class and lets it load
// from a memory stream over those bytes. A class that loads but does not answer ILayer gives
// E_NOINTERFACE.
HRESULT ReadLayer(ByteReader& r, ComPtr<ILayer>& layer) {
  layer.Reset();
  CLSID clsid{};
  r.Take(&clsid, sizeof clsid);
  const std::string stream = r.Text();
  if (!r.ok) return E_FAIL;
  ComPtr<IPersistStream> persist;
  HRESULT hr = CreateLayerOfClass(clsid, persist.put());
  ComPtr<IStream> memory;
  if (SUCCEEDED(hr)) hr = CreateMemoryStream(stream, memory.put());
  if (SUCCEEDED(hr)) hr = persist->Load(memory.get());
  if (FAILED(hr)) return hr;
  ComPtr<ILayer> made = persist.As<ILayer>();
  if (!made) return E_NOINTERFACE;
  layer = made;
  return S_OK;
}

}  // namespace velk::host
