/*
 * Keeps the ordered list of top-level layers and the map built around it. LayerList holds the
 * layers with the top first, rejects duplicates by COM identity and tells an optional observer of
 * each change. Its enumeration walks group layers depth first into a snapshot. Map forwards its
 * layer methods to the list and passes each result through Changed, which records a redraw when
 * the list really changed or defers it while a batch update is on. Each redraw stores the names of
 * the top-level layers at that moment for IViewRedraws.
 */
#include "platform/host/display/map.h"

#include <algorithm>

#include "platform/com/answers.h"
#include "platform/com/enum_list.h"
#include "platform/com/out_param.h"
#include "platform/host/data/uid.h"
#include "platform/host/display/layer_kinds.h"

namespace velk::host {
namespace {

// Any layer answers a null interface.
bool Answers(ILayer* layer, const IID* iid) { return !iid || velk::Answers(layer, *iid); }

// A pre-order walk lists each layer before its members. Top-level layers sit at depth 0, so layers
// down to depth 65 are listed but no group below that is opened. A group whose count or child
// cannot be read is skipped silently.
void Collect(ILayer* layer, const IID* iid, bool recursive, std::vector<ComPtr<ILayer>>& out,
             int depth) {
  if (Answers(layer, iid)) out.emplace_back(layer);
  if (!recursive || depth > 64) return;  // a group that holds itself must not loop forever
  auto group = QueryAs<ICompositeLayer>(layer);
  if (!group) return;
  LONG n = 0;
  if (FAILED(group->get_Count(&n))) return;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ILayer> child;
    if (SUCCEEDED(group->get_Layer(i, child.put())) && child)
      Collect(child.get(), iid, recursive, out, depth + 1);
  }
}

}  // namespace

HRESULT LayerList::Count(LONG* count) const {
  return Out(count, static_cast<LONG>(layers_.size()));
}

HRESULT LayerList::At(LONG index, ILayer** layer) const {
  if (!layer) return E_POINTER;
  *layer = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= layers_.size()) return E_INVALIDARG;
  return layers_[static_cast<std::size_t>(index)].CopyTo(layer);
}

HRESULT LayerList::Add(ILayer* layer) {
  if (!layer) return E_POINTER;
  // Duplicates are found by COM identity, so the same layer reached through another interface
  // pointer still counts as a duplicate. Such a call returns S_FALSE and the observer hears
  // nothing.
  for (const auto& l : layers_)
    if (IsSameObject(l.get(), layer)) return S_FALSE;
  // New layers go in at index 0, the top, so the layer added last is listed first.
  layers_.insert(layers_.begin(), ComPtr<ILayer>(layer));
  if (observer_) observer_->LayerAdded(layer);
  return S_OK;
}

HRESULT LayerList::Insert(ILayer* layer, LONG index) {
  if (!layer) return E_POINTER;
  if (index < 0) return E_INVALIDARG;
  for (const auto& l : layers_)
    if (IsSameObject(l.get(), layer)) return S_FALSE;
  // An index past the end is clamped; for example, index 10 in a list of 3 inserts at position 3,
  // the bottom.
  const auto at = std::min<std::size_t>(static_cast<std::size_t>(index), layers_.size());
  layers_.insert(layers_.begin() + at, ComPtr<ILayer>(layer));
  if (observer_) observer_->LayerAdded(layer);
  return S_OK;
}

HRESULT LayerList::Delete(ILayer* layer) {
  if (!layer) return E_POINTER;
  auto it = std::find_if(layers_.begin(), layers_.end(),
                         [&](const ComPtr<ILayer>& l) { return IsSameObject(l.get(), layer); });
  if (it == layers_.end()) return S_FALSE;
  ComPtr<ILayer> keep = *it;  // alive while the observer hears of it
  layers_.erase(it);
  if (observer_) observer_->LayerDeleted(keep.get());
  return S_OK;
}

HRESULT LayerList::Clear() {
  layers_.clear();
  // The observer hears of a clear even when the list was already empty.
  if (observer_) observer_->LayersCleared();
  return S_OK;
}

HRESULT LayerList::Enumerate(IUID* uid, VARIANT_BOOL recursive, IEnumLayer** layers) const {
  if (!layers) return E_POINTER;
  *layers = nullptr;
  IID iid{};
  // A uid whose value is not an identifier is rejected before any walk starts.
  if (uid && !UidAsGuid(uid, iid)) return E_INVALIDARG;
  VELK_TRY
  std::vector<ComPtr<ILayer>> found;
  for (const auto& l : layers_)
    Collect(l.get(), uid ? &iid : nullptr, recursive != VARIANT_FALSE, found, 0);
  // A snapshot: layers added or removed later do not change it.
  *layers = MakeListEnum<IEnumLayer, ILayer>(std::move(found)).Detach();
  return S_OK;
  VELK_CATCH
}

HRESULT Map::QueryExtra(REFIID riid, void** ppv) {
  if (riid == IidOf<IBasicMap>()) {
    *ppv = static_cast<IBasicMap*>(static_cast<IMap*>(this));
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Map::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = name_.Copy();
  return S_OK;
}

HRESULT Map::put_Name(BSTR name) {
  name_ = Bstr(BstrToWstring(name));
  return S_OK;
}

HRESULT Map::get_SpatialReference(IUnknown** spatialReference) {
  return spatialReference_.CopyTo(spatialReference);
}

HRESULT Map::put_SpatialReference(IUnknown* spatialReference) {
  spatialReference_ = spatialReference;
  display_.SetSpatialReference(spatialReference);
  return S_OK;
}

HRESULT Map::get_MapScale(double* scale) {
  return Out(scale, scale_);
}

HRESULT Map::put_MapScale(double scale) {
  if (!(scale >= 0.0)) return E_INVALIDARG;  // negative or NaN
  scale_ = scale;
  return S_OK;
}

HRESULT Map::get_FocusMap(IMap** map) {
  if (!map) return E_POINTER;
  *map = static_cast<IMap*>(this);
  (*map)->AddRef();
  return S_OK;
}

HRESULT Map::put_FocusMap(IMap*) { return E_NOTIMPL; }

HRESULT Map::Refresh() {
  // Refresh redraws even during a batch update, unlike changes to the layer list.
  ++refreshes_;
  Redraw();
  return S_OK;
}

HRESULT Map::get_BatchUpdate(VARIANT_BOOL* on) {
  return Out(on, ToVariantBool(batchUpdate_));
}

HRESULT Map::put_BatchUpdate(VARIANT_BOOL on) {
  const bool was = batchUpdate_;
  batchUpdate_ = on != 0;
  // Only a switch from on to off with a change recorded meanwhile redraws. Turning it off when
  // nothing changed, or setting it to the same state again, records nothing.
  if (was && !batchUpdate_ && changedInBatch_) {
    changedInBatch_ = false;
    VELK_TRY
    Redraw();
    return S_OK;
    VELK_CATCH
  }
  return S_OK;
}

HRESULT Map::AddLayer(ILayer* layer) { return Changed(layers_.Add(layer)); }
HRESULT Map::DeleteLayer(ILayer* layer) { return Changed(layers_.Delete(layer)); }
// autoArrange is ignored, and the index alone decides the place.
HRESULT Map::InsertLayer(ILayer* layer, VARIANT_BOOL, LONG index) {
  return Changed(layers_.Insert(layer, index));
}
HRESULT Map::ClearLayers() { return Changed(layers_.Clear()); }

// Only S_OK counts as a change, so S_FALSE for a duplicate or missing layer passes back without a
// redraw, as does any error. ClearLayers always gives S_OK, so clearing an empty map still
// redraws.
HRESULT Map::Changed(HRESULT hr) {
  if (hr != S_OK) return hr;
  if (batchUpdate_) {
    changedInBatch_ = true;
    return hr;
  }
  VELK_TRY
  Redraw();
  return hr;
  VELK_CATCH
}

// Layer names are joined top first with ", ". Layers A then B give "A, B", an empty map gives an
// empty text, and a null entry adds an empty name.
void Map::Redraw() {
  std::wstring shown;
  for (const ComPtr<ILayer>& layer : layers_.Layers()) {
    Bstr name;
    if (layer) layer->get_Name(&name);
    shown += (shown.empty() ? L"" : L", ") + name.str();
  }
  redraws_.push_back(std::move(shown));
}

HRESULT Map::get_RedrawCount(LONG* count) {
  return Out(count, static_cast<LONG>(redraws_.size()));
}

HRESULT Map::GetRedraw(LONG index, BSTR* layers) {
  if (!layers) return E_POINTER;
  *layers = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= redraws_.size()) return E_INVALIDARG;
  *layers = AllocBstr(redraws_[static_cast<std::size_t>(index)]);
  return S_OK;
}

HRESULT CreateMap(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<Map>(outer, riid, ppv);
}

// Goes straight to the group's IGroupLayerOrder, bypassing Changed, so the map records no redraw
// and its observer hears nothing.
HRESULT Map::InsertLayerInGroup(IUnknown* group, ILayer* layer, VARIANT_BOOL, LONG index) {
  if (!layer) return E_POINTER;
  auto order = QueryAs<IGroupLayerOrder>(group);
  if (!order) return E_INVALIDARG;
  return order->InsertAt(layer, index);
}

}  // namespace velk::host
