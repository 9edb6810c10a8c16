/*
 * Keeps raster storage and raster dataset definitions as COM objects. RasterStorageDef holds an
 * analysis::RasterStorage whose setters reject values outside fixed ranges, and RasterDatasetDef
 * holds a spatial reference. StorageOf copies the values of any IRasterStorageDef back into a
 * RasterStorage for analysis code.
 */
#include "platform/host/data/raster_storage.h"

#include "platform/com/out_param.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk::host {

namespace {

// Each put_ checks its range before it stores anything, so these setters never store an
// out-of-range value; fields that were never set keep RasterStorage's defaults.
class RasterStorageDef : public ComObjectRoot<RasterStorageDef, IRasterStorageDef> {
 public:
  analysis::RasterStorage values;

  HRESULT get_TileWidth(LONG* v) override { return Out(v, values.tileWidth); }
  // Tile sizes run from 16 to 4096 inclusive: 8 or 5000 give E_INVALIDARG and leave the old width
  // in place.
  HRESULT put_TileWidth(LONG v) override { return Put(v, 16, 4096, values.tileWidth); }
  HRESULT get_TileHeight(LONG* v) override { return Out(v, values.tileHeight); }
  HRESULT put_TileHeight(LONG v) override { return Put(v, 16, 4096, values.tileHeight); }
  HRESULT get_ResamplingType(LONG* v) override { return Out(v, values.resampling); }
  HRESULT put_ResamplingType(LONG v) override { return Put(v, 0, 2, values.resampling); }
  HRESULT get_CompressionType(LONG* v) override { return Out(v, values.compression); }
  HRESULT put_CompressionType(LONG v) override {
    return Put(v, kRasterCompressionNone, kRasterCompressionJPEG, values.compression);
  }
  HRESULT get_PyramidLevel(LONG* v) override { return Out(v, values.pyramidLevel); }
  // -1 is the lowest pyramid level accepted and 30 the highest.
  HRESULT put_PyramidLevel(LONG v) override { return Put(v, -1, 30, values.pyramidLevel); }
  HRESULT get_CompressionQuality(LONG* v) override { return Out(v, values.quality); }
  HRESULT put_CompressionQuality(LONG v) override { return Put(v, 1, 100, values.quality); }

 private:
  // Shared range check: low and high are both inclusive, and a failed check leaves value
  // unchanged.
  static HRESULT Put(LONG v, LONG low, LONG high, int& value) {
    if (v < low || v > high) return E_INVALIDARG;
    value = static_cast<int>(v);
    return S_OK;
  }
};

class RasterDatasetDef : public ComObjectRoot<RasterDatasetDef, IRasterDatasetDef> {
 public:
  HRESULT get_SpatialReference(ISpatialReference** sr) override {
    if (!sr) return E_POINTER;
    *sr = nullptr;
    // Without a reference the out pointer stays null and the call still succeeds.
    return sr_ ? sr_.CopyTo(sr) : S_OK;
  }
  HRESULT putref_SpatialReference(ISpatialReference* sr) override {
    // The object holds its own reference to sr; a null sr clears it.
    sr_ = ComPtr<ISpatialReference>(sr);
    return S_OK;
  }

 private:
  ComPtr<ISpatialReference> sr_;
};

}  // namespace

HRESULT CreateRasterStorageDefObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterStorageDef>(outer, riid, ppv);
}
HRESULT CreateRasterDatasetDefObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterDatasetDef>(outer, riid, ppv);
}

// Starts from a default RasterStorage and overwrites a field only when its getter succeeds; an
// object that is not an IRasterStorageDef yields the defaults unchanged.
analysis::RasterStorage StorageOf(IUnknown* storageDef) {
  analysis::RasterStorage s;
  auto def = QueryAs<IRasterStorageDef>(storageDef);
  if (!def) return s;
  // v is reused across the getters, and a getter that fails leaves that field at its default.
  LONG v = 0;
  if (SUCCEEDED(def->get_TileWidth(&v))) s.tileWidth = v;
  if (SUCCEEDED(def->get_TileHeight(&v))) s.tileHeight = v;
  if (SUCCEEDED(def->get_ResamplingType(&v))) s.resampling = v;
  if (SUCCEEDED(def->get_CompressionType(&v))) s.compression = v;
  if (SUCCEEDED(def->get_PyramidLevel(&v))) s.pyramidLevel = v;
  if (SUCCEEDED(def->get_CompressionQuality(&v))) s.quality = v;
  return s;
}

}  // namespace velk::host
