// The host layer interface of a catalog layer: answered by its inner layer (S_OK without one),
// the visibility setter reaching the footprint layer first so that the outlines come and go
// with the rasters. Derived gives InnerUnknown() and FootprintLayer().
#pragma once

#include "platform/host/display/layer.h"

namespace velk::lumeris {

// Calls the method on the target, or answers S_OK when there is none (a layer not yet bound).
template <class I, class Method, class... Args>
HRESULT CallIfAny(const ComPtr<I>& target, Method method, Args... args) {
  return target ? (target.get()->*method)(args...) : S_OK;
}

template <class Derived>
class InnerLayerForwarding : public ILayer {
 public:
  HRESULT get_Name(BSTR* name) override { return CallIfAny(Inner(), &ILayer::get_Name, name); }
  HRESULT put_Name(BSTR name) override { return CallIfAny(Inner(), &ILayer::put_Name, name); }
  HRESULT get_Visible(VARIANT_BOOL* visible) override {
    return CallIfAny(Inner(), &ILayer::get_Visible, visible);
  }
  HRESULT put_Visible(VARIANT_BOOL visible) override {
    if (auto footprint = QueryAs<ILayer>(static_cast<Derived*>(this)->FootprintLayer()))
      footprint->put_Visible(visible);
    return CallIfAny(Inner(), &ILayer::put_Visible, visible);
  }
  HRESULT get_Valid(VARIANT_BOOL* valid) override {
    return CallIfAny(Inner(), &ILayer::get_Valid, valid);
  }
  HRESULT get_Cached(VARIANT_BOOL* cached) override {
    return CallIfAny(Inner(), &ILayer::get_Cached, cached);
  }
  HRESULT put_Cached(VARIANT_BOOL cached) override {
    return CallIfAny(Inner(), &ILayer::put_Cached, cached);
  }

 protected:
  ~InnerLayerForwarding() = default;
  ComPtr<ILayer> Inner() const {
    return QueryAs<ILayer>(static_cast<const Derived*>(this)->InnerUnknown());
  }
};

}  // namespace velk::lumeris
