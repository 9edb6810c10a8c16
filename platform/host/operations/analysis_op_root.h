// What the host's raster analysis operators share: their own analysis environment (answered as
// IRasterAnalysisEnvironment) and the names of their output rasters.
#pragma once

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/host/data/numbered_names.h"
#include "platform/host/data/raster_analysis_environment.h"

struct IEnvelope;
struct IWorkspace;

// The text that names an operator's output rasters: the name's first part, followed by the
// first free four-digit number ("stats0000").
struct IRasterAnalysisOutputNames : IUnknown {
  VELK_INTERFACE_ID("{5B0E6A23-2C47-4F6E-9E1D-8A3C7B4D2E61}")
  virtual HRESULT get_DefaultOutputRasterPrefix(BSTR* prefix) = 0;
  virtual HRESULT put_DefaultOutputRasterPrefix(BSTR prefix) = 0;
};

namespace velk::host {

// The output folder of an environment: its workspace's folder, else the host's scratch folder
// (made when missing).
std::string OutputFolder(IRasterAnalysisEnvironment* env);
// The environment's extent envelope when its kind is a given extent; null otherwise.
ComPtr<IEnvelope> ExtentEnvelope(IRasterAnalysisEnvironment* env);
// A new output's path, folder/prefix + "%04d" + extension, and its name's claim: the operator
// holds it until the output is written (or gone), so that operators at once never share a name.
struct NumberedPath {
  std::string path;
  NameClaim claim;
};
NumberedPath NewNumberedPath(const std::string& folder, const std::wstring& prefix,
                             const char* extension = ".tif", int width = 4);

// An analysis operator's root: its interfaces, then its own analysis environment (made from the
// host's default in FinalConstruct) and the output names' first part.
template <class Derived, class... Interfaces>
class AnalysisOpRoot : public ComObjectRoot<Derived, Interfaces..., IRasterAnalysisEnvironment,
                                            IRasterAnalysisOutputNames> {
 public:
  AnalysisOpRoot(const wchar_t* defaultPrefix) : prefix_(defaultPrefix) {}
  HRESULT FinalConstruct() {
    return CreateRasterAnalysisObject(nullptr, IidOf<IRasterAnalysisEnvironment>(),
                                      env_.put_void());
  }
  HRESULT get_OutWorkspace(IWorkspace** w) override { return env_->get_OutWorkspace(w); }
  HRESULT putref_OutWorkspace(IWorkspace* w) override { return env_->putref_OutWorkspace(w); }
  HRESULT get_OutSpatialReference(ISpatialReference** sr) override {
    return env_->get_OutSpatialReference(sr);
  }
  HRESULT putref_OutSpatialReference(ISpatialReference* sr) override {
    return env_->putref_OutSpatialReference(sr);
  }
  HRESULT GetCellSize(LONG* kind, double* size) override { return env_->GetCellSize(kind, size); }
  HRESULT SetCellSize(LONG kind, VARIANT* size) override { return env_->SetCellSize(kind, size); }
  HRESULT GetExtent(LONG* kind, IUnknown** extent) override {
    return env_->GetExtent(kind, extent);
  }
  HRESULT SetExtent(LONG kind, VARIANT* extent, VARIANT* snap) override {
    return env_->SetExtent(kind, extent, snap);
  }
  HRESULT Validate() override { return env_->Validate(); }
  HRESULT SetAsNewDefaultEnvironment() override { return env_->SetAsNewDefaultEnvironment(); }
  HRESULT get_DefaultOutputRasterPrefix(BSTR* prefix) override {
    if (!prefix) return E_POINTER;
    *prefix = Bstr(prefix_).Detach();
    return S_OK;
  }
  HRESULT put_DefaultOutputRasterPrefix(BSTR prefix) override {
    std::wstring p = BstrToWstring(prefix);
    if (p.empty() || p.find_first_of(L"/\\") != std::wstring::npos) return E_INVALIDARG;
    prefix_ = std::move(p);
    return S_OK;
  }

 protected:
  IRasterAnalysisEnvironment* Environment() const { return env_.get(); }
  NumberedPath NewOutputPath(const char* extension = ".tif") const {
    return NewNumberedPath(OutputFolder(env_.get()), prefix_, extension);
  }

 private:
  ComPtr<IRasterAnalysisEnvironment> env_;
  std::wstring prefix_;
};

}  // namespace velk::host
