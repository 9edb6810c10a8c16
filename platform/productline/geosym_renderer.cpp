/*
 * A COM object that only stores and returns three settings: a product id and two depth contours.
 * CreateGeoSymRendererObject builds it through CreateInstance, passing on the outer object and the
 * requested interface.
 */
#include "platform/productline/geosym_renderer.h"

#include "platform/com/object.h"
#include "platform/com/out_param.h"
#include "platform/host/display/layer_kinds.h"

namespace velk::productline {
namespace {

class GeoSymRenderer : public ComObjectRoot<GeoSymRenderer, IGSGeoSymRenderer, IFeatureRenderer> {
 public:
  using IGSGeoSymRenderer::QueryInterface;
  HRESULT get_ProductID(LONG* id) override { return Out(id, product_); }
  HRESULT put_ProductID(LONG id) override {
    product_ = id;
    return S_OK;
  }
  HRESULT get_MarinerDepthContour(double* depth) override { return Out(depth, mariner_); }
  HRESULT put_MarinerDepthContour(double depth) override {
    mariner_ = depth;
    return S_OK;
  }
  HRESULT get_ShipsSafetyDepthContour(double* depth) override { return Out(depth, safety_); }
  HRESULT put_ShipsSafetyDepthContour(double depth) override {
    safety_ = depth;
    return S_OK;
  }

 private:
  LONG product_ = 0;
  // Both depths read back as 30 until a put changes them.
  double mariner_ = 30;
  double safety_ = 30;
};

}  // namespace

HRESULT CreateGeoSymRendererObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<GeoSymRenderer>(outer, riid, ppv);
}

}  // namespace velk::productline
