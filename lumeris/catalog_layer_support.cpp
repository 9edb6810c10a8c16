/*
 * Implements the helpers its header declares: thin wrappers over host objects (catalog check,
 * definition queries, drawing, view extent, spatial search), the footprint symbols and series
 * renderer, the catalog's scale list, and the layer record stream. Most wrappers turn a failed
 * host call into a thrown COM error through Check or ThrowComError. A record is written as
 * version, inner parts, header flags, dataset flags, then strings, and read back in that same
 * order. Both readers hold a StreamMark and call Keep only after every step has succeeded.
 * LayerRecordTail notes where the flag block and the record end lie, so flags can be applied once
 * the layer is bound again.
 */
#include "lumeris/catalog_layer_support.h"

#include <algorithm>

#include "lumeris/layer_stream.h"
#include "common/library_module.h"
#include "lumeris/product_series_tables.h"
#include "lumeris/resource_ids.h"
#include "lumeris/scale_choice.h"
#include "lumeris/shared_raster_helper.h"
#include "lumeris/zel_datasets_impl.h"
#include "platform/com/variant.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/display/display.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/display/layer_draw.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/display/symbol.h"
#include "platform/host/data/table.h"
#include "platform/productline/data_manager.h"
#include "platform/registry/host_object_creation.h"

namespace velk::lumeris {

namespace {
constexpr LONG kHollowFill = 1;
constexpr LONG kDefaultFootprintColour = 0x4E4E4E;
}  // namespace

// VARIANT_TRUE is -1, so only a value with all sixteen low bits set counts as valid. If
// IsCatalogValid never writes the flag, it stays VARIANT_FALSE and the answer is false.
bool IsCatalogOfKind(LONG kind, ITable* table) {
  auto manager = CreateHostObject<IDataManager>(productline::CLSID_DataManager);
  VARIANT_BOOL valid = VARIANT_FALSE;
  manager->IsCatalogValid(static_cast<velkZelCatalogTypeEnum>(kind), table, &valid);
  return (valid & 0xFFFF) == 0xFFFF;
}

ComPtr<ITable> CatalogTableOf(IUnknown* innerLayer) {
  ComPtr<ITable> table;
  // A layer that is not a raster catalog layer, or a failed get_Table, gives a null table; the
  // HRESULT is not looked at.
  if (auto catalog = QueryAs<IRasterCatalogLayer>(innerLayer)) catalog->get_Table(table.put());
  return table;
}

std::wstring DefinitionOf(IUnknown* layer) {
  Bstr text;
  Check(RequireInterface<IFeatureLayerDefinition>(layer)->get_DefinitionExpression(&text));
  return text.str();
}

void SetDefinition(IUnknown* layer, const std::wstring& clause) {
  Check(RequireInterface<IFeatureLayerDefinition>(layer)->put_DefinitionExpression(Bstr(clause)));
}

HRESULT DrawHostLayer(IUnknown* layer, LONG phase, IDisplay* display, ITrackCancel* cancel) {
  return RequireInterface<ILayerDraw>(layer)->Draw(phase, display, cancel);
}

// The scale is written before the extent is fetched, so *scale may already be set when a null
// extent throws E_POINTER.
ComPtr<IEnvelope> DisplayScaleAndExtent(IDisplay* display, double* scale) {
  if (!display) ThrowComError(E_POINTER);
  ComPtr<IDisplayTransformation> transformation;
  Check(display->get_DisplayTransformation(transformation.put()));
  if (!transformation) ThrowComError(E_POINTER);
  Check(RequireInterface<IDisplayScale>(transformation.get())->get_ScaleRatio(scale));
  ComPtr<IEnvelope> extent;
  Check(transformation->get_VisibleBounds(extent.put()));
  if (!extent) ThrowComError(E_POINTER);
  return extent;
}

bool EnvelopesEqual(IEnvelope* a, IEnvelope* b) {
  if (!a || !b) return false;
  // Order is xmin, ymin, xmax, ymax, compared exactly as doubles; a failed query on either side
  // counts as unequal.
  double ax[4], bx[4];
  if (FAILED(a->QueryCoords(&ax[0], &ax[1], &ax[2], &ax[3])) ||
      FAILED(b->QueryCoords(&bx[0], &bx[1], &bx[2], &bx[3])))
    return false;
  return std::equal(ax, ax + 4, bx);
}

ComPtr<ISpatialFilter> ViewFilter(IEnvelope* extent, const std::wstring& where) {
  auto filter = CreateHostObject<ISpatialFilter>(host::CLSID_SpatialFilter);
  Check(filter->putref_Geometry(extent));
  Check(filter->put_SpatialRel(kSpatialRelIntersects));
  Check(filter->put_WhereClause(Bstr(where)));
  return filter;
}

bool HasRow(ITable* table, ISpatialFilter* filter) {
  ComPtr<ICursor> cursor;
  Check(table->Search(filter, VARIANT_FALSE, cursor.put()));
  if (!cursor) ThrowComError(E_POINTER);
  ComPtr<IRow> row;
  // Only one NextRow call is made; S_FALSE or a null row both mean no match.
  return cursor->NextRow(row.put()) == S_OK && row;
}

bool FootprintQueryFor(velkZelWireframeDisplayEnum mode, const std::wstring& field,
                       const std::wstring& datasetClause, std::wstring* query) {
  // Any mode outside the three cases returns false and leaves *query as it was. Example: none with
  // field "SERIES" gives "SERIES = 'No Wireframe please'".
  switch (mode) {
    case velkWireframeDisplayNone: *query = field + L" = 'No Wireframe please'"; return true;
    case velkWireframeDisplaySelected: *query = datasetClause; return true;
    case velkWireframeDisplayAll: query->clear(); return true;
    default: return false;
  }
}

ComPtr<IUnknown> OutlineSymbol(LONG rgb, double width) {
  auto colour = CreateHostObject<IColor>(host::CLSID_RgbColor);
  Check(colour->put_RGB(rgb));
  auto line = CreateHostObject<ILineSymbol>(host::CLSID_SimpleLineSymbol);
  Check(line->put_Color(colour.get()));
  Check(line->put_Width(width));
  auto fill = CreateHostObject<IFillSymbol>(host::CLSID_SimpleFillSymbol);
  Check(fill->put_Style(kHollowFill));
  Check(fill->put_Outline(line.get()));
  // The fill is handed back as IUnknown, the form the renderer's AddValue and DefaultSymbol take.
  return fill.As<IUnknown>();
}

ComPtr<IFeatureRenderer> BuildRpfSeriesRenderer() {
  auto renderer = CreateHostObject<IUniqueValueRenderer>(host::CLSID_UniqueValueRenderer);
  Check(renderer->put_FieldCount(1));
  Check(renderer->put_Field(0, Bstr(L"SERIES")));
  // Series come in map order; an index RpfSeriesAt cannot resolve is skipped, so that series gets
  // no entry of its own.
  for (const auto& [code, index] : GetRpfSeriesMap()) {
    const RpfSeriesRow* row = RpfSeriesAt(index);
    if (!row) continue;
    Check(renderer->AddValue(Bstr(row->seriesCode), Bstr(row->longName),
                             OutlineSymbol(static_cast<LONG>(row->colour), 1.0).get()));
  }
  // The default outline is twice as wide as the per-series ones. With UseDefaultSymbol on, it
  // draws any SERIES value that was not added.
  Check(renderer->putref_DefaultSymbol(OutlineSymbol(kDefaultFootprintColour, 2.0).get()));
  Check(renderer->put_DefaultLabel(Bstr(LoadResString(kIdsCatalogFootprintLabel))));
  Check(renderer->put_UseDefaultSymbol(VARIANT_TRUE));
  return RequireInterface<IFeatureRenderer>(renderer.get());
}

// unique only drops adjacent repeats, hence the sort first. Example: {250000, 50000, 250000}
// becomes {50000, 250000}.
std::vector<LONG> DistinctSorted(std::vector<LONG> scales) {
  std::sort(scales.begin(), scales.end());
  scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
  return scales;
}

std::vector<LONG> QueryCatalogScales(ITable* table) {
  std::vector<LONG> scales;
  if (!table) return scales;
  // FindField leaves -1 when the table has no SCALE field, and the list stays empty.
  LONG index = -1;
  Check(table->FindField(Bstr(L"SCALE"), &index));
  if (index < 0) return scales;
  auto filter = CreateHostObject<IQueryFilter>(host::CLSID_QueryFilter);
  Check(filter->put_SubFields(Bstr(L"DISTINCT (SCALE)")));
  ComPtr<ICursor> cursor;
  Check(table->Search(filter.get(), VARIANT_TRUE, cursor.put()));
  if (!cursor) ThrowComError(E_POINTER);
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK && row) {
    Variant v;
    Check(row->get_Value(index, &v));
    Variant n;
    // A value that does not convert to a 32-bit integer (such as a null cell) is skipped rather
    // than failing the whole list.
    if (SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4))) scales.push_back(n.lVal);
  }
  // Whether or not the workspace honoured DISTINCT, the list holds each scale once.
  return DistinctSorted(std::move(scales));
}

// ScaleClause(50000) gives L"SCALE = 50000", the form stored in lastScaleClause_ and set as a
// definition query.
std::wstring ScaleClause(LONG scale) { return L"SCALE = " + std::to_wstring(scale); }

// The write order must match ReadHeaderFlags exactly. Any failed write becomes E_FAIL, and the
// stream's own error is dropped.
HRESULT WriteHeaderFlags(IStream* stream, const LayerHeaderFlags& flags) {
  if (FAILED(WriteStreamBool(stream, flags.first)) ||
      FAILED(WriteStreamBool(stream, flags.second)) ||
      FAILED(WriteStreamLong(stream, flags.wireframe)))
    return E_FAIL;
  return S_OK;
}

// Fields are read straight into *flags, so a failure part way leaves the earlier ones overwritten.
HRESULT ReadHeaderFlags(IStream* stream, LayerHeaderFlags* flags) {
  if (FAILED(ReadStreamBool(stream, &flags->first)) ||
      FAILED(ReadStreamBool(stream, &flags->second)) ||
      FAILED(ReadStreamLong(stream, &flags->wireframe)))
    return E_FAIL;
  return S_OK;
}

namespace {
// A zero move from the current position reports where the stream stands without moving it.
bool Tell(IStream* stream, ULONGLONG* at) {
  ULARGE_INTEGER pos{};
  if (FAILED(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &pos))) return false;
  *at = pos.QuadPart;
  return true;
}
bool SeekTo(IStream* stream, ULONGLONG at) {
  return SUCCEEDED(stream->Seek(LARGE_INTEGER{static_cast<LONGLONG>(at)}, STREAM_SEEK_SET, nullptr));
}
}  // namespace

// assign discards strings from any earlier read. flagsAt_ is taken before the dataset flags are
// skipped, so ApplyFlags can come back to them after the layer is bound.
HRESULT LayerRecordTail::Read(IStream* stream, int strings) {
  StreamMark mark(stream);
  strings_.assign(static_cast<std::size_t>(strings), Bstr());
  if (!Tell(stream, &flagsAt_) || FAILED(ZelDatasetsImpl::SkipDatasetFlags(stream))) return E_FAIL;
  for (Bstr& text : strings_)
    if (FAILED(ReadStreamString(stream, &text))) return E_FAIL;
  // endAt_ is the record's end, the place ApplyFlags leaves the stream.
  if (!Tell(stream, &endAt_)) return E_FAIL;
  mark.Keep();
  return S_OK;
}

HRESULT LayerRecordTail::ApplyFlags(ZelDatasetsImpl& datasets, IStream* stream) const {
  if (!SeekTo(stream, flagsAt_)) return E_FAIL;
  HRESULT hr = datasets.LoadDatasetFlags(stream);
  // The stream is moved to the record's end even when the flag load failed; a load failure is
  // still returned unless that seek also fails.
  return SeekTo(stream, endAt_) ? hr : E_FAIL;
}

HRESULT SaveCatalogLayerRecord(IStream* stream, LONG version,
                               std::initializer_list<IUnknown*> parts,
                               const LayerHeaderFlags& flags, ZelDatasetsImpl& datasets,
                               const std::function<std::vector<Bstr>()>& strings) {
  if (!stream) return E_POINTER;
  // If any step fails, the strings callback is never invoked, and nothing after the failed write
  // is written.
  if (FAILED(WriteStreamVersion(stream, version))) return E_FAIL;
  // Every field has to be there for the stream to load again.
  for (IUnknown* part : parts)
    if (FAILED(SaveInnerPart(part, stream))) return E_FAIL;
  if (FAILED(WriteHeaderFlags(stream, flags)) || FAILED(datasets.SaveDatasetFlags(stream)))
    return E_FAIL;
  for (const Bstr& text : strings())
    if (FAILED(WriteStreamString(stream, text))) return E_FAIL;
  return S_OK;
}

HRESULT ReadCatalogLayerRecord(IStream* stream, LONG classVersion,
                               std::initializer_list<IUnknown*> parts, int strings,
                               CatalogLayerRecord* record) {
  if (!stream) return E_POINTER;
  StreamMark mark(stream);
  HRESULT hr = ReadStreamVersion(stream, classVersion, &record->version);
  if (FAILED(hr)) return hr;
  for (IUnknown* part : parts)
    if (FAILED(LoadInnerPart(part, stream))) return E_FAIL;
  // HasStrings reads the version just loaded. Example: with 9200 the tail reads no strings, with
  // 9201 it reads `strings` of them.
  if (FAILED(ReadHeaderFlags(stream, &record->flags)) ||
      FAILED(record->tail.Read(stream, record->HasStrings() ? strings : 0)))
    return E_FAIL;
  mark.Keep();
  return S_OK;
}

std::vector<LONG> CatalogScalesAfterLoad(const ZelDatasetsImpl& datasets, ITable* catalog) {
  // A list read from a plain table asks the catalog itself; otherwise the companion's scales are
  // sorted and deduplicated.
  if (datasets.ReadFromPlainTable()) return QueryCatalogScales(catalog);
  const auto& read = datasets.CompanionScales();
  return DistinctSorted(std::vector<LONG>(read.begin(), read.end()));
}

void ApplyGlobeInitialScale(IUnknown* innerLayer, const std::vector<LONG>& scales) {
  auto host = ComPtr<IUnknown>::Attach(GetSharedRasterHelper()->FindHostApplicationObject());
  // The host lookup runs before the other checks, so it is made even when nothing will be set.
  if (!host || !innerLayer || scales.empty()) return;
  const std::vector<long> ascending(scales.begin(), scales.end());
  SetDefinition(innerLayer, ScaleClause(static_cast<LONG>(GlobeInitialScale(ascending))));
}

HRESULT GetCatalogResampling(IUnknown* innerLayer, velkRasterResamplingType* value) {
  if (!value) return E_POINTER;
  auto catalog = QueryAs<IRasterCatalogLayer>(innerLayer);
  if (!catalog) return E_POINTER;
  LONG kind = 0;
  HRESULT hr = catalog->get_ResamplingType(&kind);
  *value = kind;
  return hr;
}

HRESULT PutCatalogResampling(IUnknown* innerLayer, velkRasterResamplingType value) {
  auto catalog = QueryAs<IRasterCatalogLayer>(innerLayer);
  return catalog ? catalog->put_ResamplingType(value) : E_POINTER;
}

HRESULT SaveInnerPart(IUnknown* object, IStream* stream) {
  auto persist = QueryAs<IPersistStream>(object);
  // TRUE asks the object to clear its dirty flag after a successful save.
  return persist ? persist->Save(stream, TRUE) : S_OK;
}

HRESULT LoadInnerPart(IUnknown* object, IStream* stream) {
  auto persist = QueryAs<IPersistStream>(object);
  return persist ? persist->Load(stream) : S_OK;
}

}  // namespace velk::lumeris
