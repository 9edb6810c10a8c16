/*
 * A name object for one raster dataset: it keeps the dataset's name, the name of its workspace and
 * an optional definition, and Open turns them into the opened dataset. Open opens the workspace
 * through the workspace name's IName, asks that workspace for IRasterWorkspace and opens the
 * stored name there, so putref_WorkspaceName has to be called before Open. The type is fixed to
 * raster dataset.
 */
#include "platform/host/data/raster_dataset_name.h"

#include "platform/com/bstr.h"
#include "platform/com/out_param.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/workspace.h"

namespace velk::host {
namespace {

class RasterDatasetName
    : public ComObjectRoot<RasterDatasetName, IDatasetName, IName, IRasterDatasetName> {
 public:
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = AllocBstr(name_);
    // A null BSTR from AllocBstr is reported as E_OUTOFMEMORY.
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT put_Name(BSTR name) override {
    name_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_Type(LONG* type) override { return Out(type, kDatasetRasterDataset); }
  HRESULT put_Type(LONG type) override {
    // Only the raster dataset type is accepted; any other value is refused and nothing changes.
    return type == kDatasetRasterDataset ? S_OK : E_INVALIDARG;
  }
  HRESULT get_WorkspaceName(IWorkspaceName** name) override { return workspace_.CopyTo(name); }
  HRESULT putref_WorkspaceName(IWorkspaceName* name) override {
    workspace_ = name;
    return S_OK;
  }

  // IName: the raster dataset, through the workspace the workspace name opens.
  HRESULT Open(IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto wsName = workspace_.As<IName>();
    // With no workspace name set, or one without IName, Open fails with E_POINTER.
    if (!wsName) return E_POINTER;
    VELK_TRY
    ComPtr<IUnknown> ws;
    HRESULT hr = wsName->Open(ws.put());
    if (FAILED(hr)) return hr;
    auto rasters = QueryAs<IRasterWorkspace>(ws.get());
    // A workspace that cannot open rasters gives E_NOINTERFACE, and object stays null.
    if (!rasters) return E_NOINTERFACE;
    ComPtr<IRasterDataset> dataset;
    hr = rasters->OpenRasterDataset(Bstr(name_), dataset.put());
    if (FAILED(hr)) return hr;
    // The caller gets the dataset's IUnknown with its own reference; the local one is released on
    // return.
    return dataset->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(object));
    VELK_CATCH
  }

  HRESULT get_Definition(IUnknown** definition) override { return definition_.CopyTo(definition); }
  HRESULT putref_Definition(IUnknown* definition) override {
    definition_ = definition;
    return S_OK;
  }

 private:
  std::wstring name_;
  ComPtr<IWorkspaceName> workspace_;
  ComPtr<IUnknown> definition_;
};

}  // namespace

HRESULT CreateRasterDatasetNameObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterDatasetName>(outer, riid, ppv);
}

}  // namespace velk::host
