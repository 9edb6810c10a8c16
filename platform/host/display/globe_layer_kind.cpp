/*
 * Holds a globe layer's kind as a COM object, starting draped and accepting only values from
 * kGlobeLayerDraped through kGlobeLayerFloating.
 */
#include "platform/host/display/globe_layer_kind.h"

#include "platform/com/out_param.h"

namespace velk::host {

namespace {

class GlobeLayerKind : public ComObjectRoot<GlobeLayerKind, IGlobeLayerKind> {
 public:
  HRESULT get_Kind(LONG* kind) override {
    return Out(kind, kind_);
  }
  HRESULT put_Kind(LONG kind) override {
    // An out-of-range value gives E_INVALIDARG and leaves the kind unchanged.
    if (kind < kGlobeLayerDraped || kind > kGlobeLayerFloating) return E_INVALIDARG;
    kind_ = kind;
    return S_OK;
  }

 private:
  LONG kind_ = kGlobeLayerDraped;
};

}  // namespace

HRESULT CreateGlobeLayerKindObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<GlobeLayerKind>(outer, riid, ppv);
}

}  // namespace velk::host
