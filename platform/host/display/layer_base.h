// What every host layer class is made of: name, visibility, validity, extent, extensions,
// transparency, scale range (ILayerScaleRange) and drawing (ILayerDraw). Derived supplies
// IsValid(), Extent() and Draw.
// Platform-internal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/data/persist_bytes.h"
#include "platform/host/display/layer.h"
#include "platform/host/display/layer_draw.h"
#include "platform/host/display/layer_drawing.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/geometry/geometry_objects.h"

namespace velk::host {

template <class Derived, class... More>
class LayerBase : public ComObjectRoot<Derived, ILayer, ILayerExtent, ILayerExtensions,
                                       ILayerEffects, ILayerScaleRange, ILayerDraw, More...> {
 public:
  using ILayer::QueryInterface;
  HRESULT get_MinimumScale(double* scale) override { return Out(scale, minimumScale_); }
  HRESULT put_MinimumScale(double scale) override {
    minimumScale_ = scale;
    return S_OK;
  }
  HRESULT get_MaximumScale(double* scale) override { return Out(scale, maximumScale_); }
  HRESULT put_MaximumScale(double scale) override {
    maximumScale_ = scale;
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT put_Name(BSTR name) override {
    name_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_Visible(VARIANT_BOOL* visible) override {
    return Out(visible, ToVariantBool(visible_));
  }
  HRESULT put_Visible(VARIANT_BOOL visible) override {
    visible_ = visible != 0;
    return S_OK;
  }
  HRESULT get_Valid(VARIANT_BOOL* valid) override {
    return Out(valid, ToVariantBool(static_cast<Derived*>(this)->IsValid()));
  }
  HRESULT get_Cached(VARIANT_BOOL* cached) override {
    return Out(cached, ToVariantBool(cached_));
  }
  HRESULT put_Cached(VARIANT_BOOL cached) override {
    cached_ = cached != 0;
    return S_OK;
  }
  HRESULT get_AreaOfInterest(IEnvelope** extent) override {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    VELK_TRY
    ComPtr<IEnvelope> e = static_cast<Derived*>(this)->Extent();
    *extent = (e ? e : NewEnvelope()).Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT get_ExtensionCount(LONG* count) override {
    return Out(count, static_cast<LONG>(extensions_.size()));
  }
  HRESULT get_Extension(LONG index, IUnknown** extension) override {
    if (!extension) return E_POINTER;
    *extension = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= extensions_.size()) return E_INVALIDARG;
    return extensions_[index].CopyTo(extension);
  }
  HRESULT AddExtension(IUnknown* extension) override {
    if (!extension) return E_POINTER;
    extensions_.emplace_back(extension);
    return S_OK;
  }
  HRESULT RemoveExtension(LONG index) override {
    if (index < 0 || static_cast<std::size_t>(index) >= extensions_.size()) return E_INVALIDARG;
    extensions_.erase(extensions_.begin() + index);
    return S_OK;
  }
  HRESULT get_Transparency(SHORT* percent) override { return Out(percent, transparency_); }
  HRESULT put_Transparency(SHORT percent) override {
    if (percent < 0 || percent > 100) return E_INVALIDARG;
    transparency_ = percent;
    return S_OK;
  }

 protected:
  // A layer's stream record (IPersistStream), framed by its byte count: the version, the
  // layer's texts, its visibility, then what `more` adds.
  template <std::size_t N, class WriteMore>
  HRESULT SaveLayerRecord(IStream* stream, const std::array<std::wstring, N>& texts,
                          WriteMore&& more) const {
    ByteWriter w;
    w.U32(kLayerStreamVersion);
    for (const std::wstring& text : texts) w.Text(ToUtf8(text));
    w.U32(visible_ ? 1 : 0);
    more(w);
    return WriteFramedRecord(stream, w.bytes);
  }
  // Reads a record written by SaveLayerRecord; `more` reads what the class added and gives the
  // result. E_FAIL for a record cut short or of another version; the layer takes nothing then.
  template <std::size_t N, class ReadMore>
  static HRESULT LoadLayerRecord(IStream* stream, std::array<std::wstring, N>* texts, bool* visible,
                                 ReadMore&& more) {
    std::string bytes;
    if (FAILED(ReadFramedRecord(stream, bytes))) return E_FAIL;
    ByteReader r{bytes};
    if (r.U32() != kLayerStreamVersion) return E_FAIL;
    for (std::wstring& text : *texts) text = FromUtf8(r.Text());
    *visible = r.U32() != 0;
    if (!r.ok) return E_FAIL;
    return more(r);
  }

  // How the layer draws among the others: its transparency and scale range, as the records of
  // the layers that keep them write it.
  struct Drawing {
    std::uint32_t transparency = 0;
    double minimumScale = 0, maximumScale = 0;
  };
  void WriteDrawing(ByteWriter& w) const {
    w.U32(static_cast<std::uint32_t>(transparency_));
    w.F64(minimumScale_);
    w.F64(maximumScale_);
  }
  // False for a record cut short or a transparency beyond 100.
  static bool ReadDrawing(ByteReader& r, Drawing* drawing) {
    drawing->transparency = r.U32();
    drawing->minimumScale = r.F64();
    drawing->maximumScale = r.F64();
    return r.ok && drawing->transparency <= 100;
  }
  void TakeDrawing(const Drawing& drawing) {
    transparency_ = static_cast<SHORT>(drawing.transparency);
    minimumScale_ = drawing.minimumScale;
    maximumScale_ = drawing.maximumScale;
  }

  std::wstring name_;
  bool visible_ = true;
  bool cached_ = false;
  double minimumScale_ = 0;
  double maximumScale_ = 0;
  SHORT transparency_ = 0;
  std::vector<ComPtr<IUnknown>> extensions_;

 private:
  static constexpr std::uint32_t kLayerStreamVersion = 1;
};

// A layer a document keeps in its stream: the fixed part of IPersistStream (the class id, always
// dirty, no size); Derived saves and loads itself through SaveLayerRecord and LoadLayerRecord.
template <class Derived, const CLSID& kClassId, class... More>
class StreamedLayerBase : public LayerBase<Derived, More..., IPersistStream> {
 public:
  HRESULT GetClassID(CLSID* clsid) override { return Out(clsid, kClassId); }
  HRESULT IsDirty() override { return S_OK; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};

// A streamed layer with a definition query (IFeatureLayerDefinition).
template <class Derived, const CLSID& kClassId, class... More>
class PersistentLayerBase
    : public StreamedLayerBase<Derived, kClassId, More..., IFeatureLayerDefinition> {
 public:
  HRESULT get_DefinitionExpression(BSTR* expression) override {
    return OutText(expression, definition_);
  }
  HRESULT put_DefinitionExpression(BSTR expression) override {
    definition_ = BstrToWstring(expression);
    return S_OK;
  }

 protected:
  std::wstring definition_;
};

}  // namespace velk::host
