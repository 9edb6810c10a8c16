/*
 * Wraps GDAL spatial reference definitions in host COM objects of three kinds (geographic,
 * projected, unknown) and builds them from factory codes or WKT text. Every object is made through
 * WrapSrs, which copies the definition, sets the traditional GIS axis order, derives a numeric
 * factory code from the root authority when none is given, and picks the kind by whether the
 * definition is projected or geographic. Each object carries a serial from a process-wide counter,
 * which SameReference checks before asking GDAL to compare definitions. Changing a projection
 * parameter gives the object a new serial, clears its code and rebuilds the definition without its
 * root authority.
 */
#include "platform/host/geometry/spatial_reference_objects.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <cpl_error.h>
#include <ogr_spatialref.h>
#include <proj.h>

#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {
namespace {

// Atomic so objects made on different threads still get distinct serials; the pre-increment makes
// the first serial 1, leaving 0 for what SerialOf answers on null or foreign objects.
std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

// Holds the definition; the three kinds below differ only in the interfaces they answer.
template <class Derived, class Leaf>
class ReferenceBase : public ComObjectRoot<Derived, Leaf, ISpatialReferenceData> {
 public:
  using Leaf::QueryInterface;  // one name for the runtime's typed QueryInterface helper
  // Called by Make right after creation; a null srs is how the unknown kind is made. The serial is
  // not touched here, since the member initializer already drew one.
  void Init(std::unique_ptr<OGRSpatialReference> srs, LONG code) {
    srs_ = std::move(srs);
    code_ = code;
  }
  // Answers the base ISpatialReference by casting through Leaf, so the pointer handed out is the
  // leaf interface's own ISpatialReference base.
  HRESULT QueryExtra(REFIID riid, void** ppv) {
    if (riid == IidOf<ISpatialReference>()) {
      *ppv = static_cast<ISpatialReference*>(static_cast<Leaf*>(this));
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    // A null definition and a definition without a name both give "Unknown".
    const char* n = srs_ ? srs_->GetName() : nullptr;
    *name = AllocBstr(n ? FromUtf8(n) : std::wstring(L"Unknown"));
    return S_OK;
  }
  HRESULT get_FactoryCode(LONG* code) override {
    return Out(code, code_);
  }
  HRESULT IsSame(ISpatialReference* other, VARIANT_BOOL* same) override {
    return Out(same, ToVariantBool(SameReference(static_cast<Leaf*>(this), other)));
  }
  HRESULT ExportToWkt(BSTR* wkt) override {
    // The out value is nulled first so that an export failure leaves it null; the unknown kind
    // exports an empty string and succeeds, and GDAL's text is freed with CPLFree on both the
    // failure and success paths.
    if (!wkt) return E_POINTER;
    *wkt = nullptr;
    if (!srs_) {
      *wkt = AllocBstr(L"");
      return S_OK;
    }
    char* text = nullptr;
    if (srs_->exportToWkt(&text) != OGRERR_NONE) {
      CPLFree(text);
      return E_FAIL;
    }
    *wkt = AllocBstr(FromUtf8(text ? text : ""));
    CPLFree(text);
    return S_OK;
  }

  const OGRSpatialReference* Srs() override { return srs_.get(); }
  std::uint64_t Serial() override { return serial_; }

 protected:
  // The definition no longer matches what any earlier serial or code stood for, so both are
  // replaced; code 0 is what get_FactoryCode reports for a changed system.
  void Changed() {
    serial_ = NextSerial();
    code_ = 0;
  }
  std::unique_ptr<OGRSpatialReference> srs_;
  LONG code_ = 0;
  // Serials come only from NextSerial, so two distinct objects never share one; the serial check
  // in SameReference therefore only matches one object reached through two different interface
  // pointers.
  std::uint64_t serial_ = NextSerial();
};

class GeographicReference : public ReferenceBase<GeographicReference, IGeographicCoordinateSystem> {
 public:
  HRESULT get_DatumName(BSTR* name) override {
    // Only WrapSrs makes this kind, and always with a definition, so srs_ is not null here; a
    // definition without a DATUM node gives an empty string.
    if (!name) return E_POINTER;
    const char* d = srs_->GetAttrValue("DATUM");
    *name = AllocBstr(FromUtf8(d ? d : ""));
    return S_OK;
  }
  HRESULT get_RadiansPerUnit(double* value) override {
    return Out(value, srs_->GetAngularUnits());
  }
};

// Parameter names under which a projection keeps its longitude and latitude of origin.
constexpr const char* kLongitudeParams[] = {SRS_PP_CENTRAL_MERIDIAN, SRS_PP_LONGITUDE_OF_CENTER,
                                            SRS_PP_LONGITUDE_OF_ORIGIN};
// A factory code from an authority's code: numbers only, from EPSG or another authority of
// PROJ's database; 0 for anything else.
LONG NumericCode(const char* authority, const char* code) {
  // Only the presence of the authority is checked, not which one it is. For example "4326" gives
  // 4326, while "4326a", or any code with a letter, gives 0, as does an empty code.
  if (!authority || !code || !*code) return 0;
  for (const char* p = code; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  return static_cast<LONG>(std::atol(code));
}

// The authorities of PROJ's database other than EPSG, in its order.
const std::vector<std::string>& OtherAuthorities() {
  // Built once, on first call; if PROJ gives no list, the result stays empty and
  // SpatialReferenceFromCode tries EPSG alone. EQUAL compares without regard to case.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    if (PROJ_STRING_LIST list = proj_get_authorities_from_database(nullptr)) {
      for (PROJ_STRING_LIST p = list; *p; ++p)
        if (!EQUAL(*p, "EPSG")) out.emplace_back(*p);
      proj_string_list_destroy(list);
    }
    return out;
  }();
  return names;
}

constexpr const char* kLatitudeParams[] = {SRS_PP_LATITUDE_OF_ORIGIN, SRS_PP_LATITUDE_OF_CENTER};

class ProjectedReference : public ReferenceBase<ProjectedReference, IProjectedCoordinateSystem> {
 public:
  HRESULT get_GeographicCoordinateSystem(IGeographicCoordinateSystem** gcs) override {
    // Hands out a new object on every call, whose code comes from the authority of the cloned
    // geographic part (0 if it has none). If WrapSrs makes a kind other than geographic,
    // QueryInterface fails and its HRESULT is returned.
    if (!gcs) return E_POINTER;
    *gcs = nullptr;
    std::unique_ptr<OGRSpatialReference> geog(srs_->CloneGeogCS());
    if (!geog) return E_FAIL;
    LONG code = 0;
    const char* auth = geog->GetAuthorityName(nullptr);
    const char* c = geog->GetAuthorityCode(nullptr);
    code = NumericCode(auth, c);
    ComPtr<ISpatialReference> r = WrapSrs(geog.get(), code);
    return r ? r->QueryInterface(IidOf<IGeographicCoordinateSystem>(),
                                 reinterpret_cast<void**>(gcs))
             : E_FAIL;
  }
  HRESULT get_CentralMeridian(VARIANT_BOOL inDegrees, double* value) override {
    if (!value) return E_POINTER;
    // FindParam gives whichever name the system actually uses; GetNormProjParm answers in degrees,
    // so 3 degrees gives about 0.05236 when radians are asked for.
    const char* p = FindParam(kLongitudeParams);
    if (!p) return E_FAIL;
    double deg = srs_->GetNormProjParm(p, 0.0);
    *value = inDegrees ? deg : deg * M_PI / 180.0;
    return S_OK;
  }
  HRESULT put_CentralMeridian(VARIANT_BOOL inDegrees, double value) override {
    // Radians are turned into degrees before storing, so pi / 2 is stored as 90.
    return SetParam(kLongitudeParams, inDegrees ? value : value * 180.0 / M_PI);
  }
  HRESULT get_LatitudeOfOrigin(double* value) override {
    if (!value) return E_POINTER;
    const char* p = FindParam(kLatitudeParams);
    if (!p) return E_FAIL;
    *value = srs_->GetNormProjParm(p, 0.0);
    return S_OK;
  }
  HRESULT put_LatitudeOfOrigin(double value) override { return SetParam(kLatitudeParams, value); }
  HRESULT get_MetersPerUnit(double* value) override {
    // GetLinearUnits answers metres per unit, for example 0.3048 for international feet.
    return Out(value, srs_->GetLinearUnits());
  }

 private:
  // The name under which the system keeps the parameter (the lookup also answers for aliases,
  // but setting an alias would add a second parameter).
  template <std::size_t N>
  const char* FindParam(const char* const (&names)[N]) {
    // Only parameters directly under the PROJCS node are searched, so a system without one gives
    // null. The names are tried in list order and the first one present wins; FindProjParm's index
    // is a child index of that node, and the value of that child's first child is its stored name.
    const OGR_SRSNode* projcs = srs_->GetAttrNode("PROJCS");
    if (!projcs) return nullptr;
    for (const char* n : names) {
      int i = srs_->FindProjParm(n, projcs);
      if (i < 0) continue;
      const OGR_SRSNode* param = projcs->GetChild(i);
      if (param && param->GetChildCount() > 0) return param->GetChild(0)->GetValue();
    }
    return nullptr;
  }
  template <std::size_t N>
  HRESULT SetParam(const char* const (&names)[N], double degrees) {
    // NaN and infinity are refused before anything changes. DropRootAuthority runs before Changed,
    // and Changed runs whether or not the rebuild succeeded.
    if (!std::isfinite(degrees)) return E_INVALIDARG;
    const char* found = FindParam(names);
    if (!found) return E_FAIL;
    std::string p = found;  // the node goes away when the value changes
    if (srs_->SetNormProjParm(p.c_str(), degrees) != OGRERR_NONE) return E_FAIL;
    DropRootAuthority();
    Changed();
    return S_OK;
  }
  // A changed system is no longer the one its code names: rebuild it without the code, so that
  // no file written from it claims the code.
  void DropRootAuthority() {
    // Any export failure leaves the changed definition as it is, authority included.
    char* text = nullptr;
    if (srs_->exportToWkt(&text) != OGRERR_NONE || !text) {
      CPLFree(text);
      return;
    }
    std::string wkt = text;
    CPLFree(text);
    // Only the last AUTHORITY clause is removed, and only when its closing bracket is followed by
    // nothing but the root's own bracket. For example, text ending in ,AUTHORITY["EPSG","32633"]]
    // passes because close + 2 equals the size. A last clause that belongs to a nested node is
    // left alone.
    std::size_t pos = wkt.rfind(",AUTHORITY[");
    if (pos == std::string::npos) return;
    std::size_t close = wkt.find(']', pos);
    if (close == std::string::npos || close + 2 != wkt.size()) return;  // not the root's own
    wkt.erase(pos, close + 1 - pos);
    auto rebuilt = std::make_unique<OGRSpatialReference>();
    if (rebuilt->importFromWkt(wkt.c_str()) != OGRERR_NONE) return;
    // A freshly made object does not have the axis order WrapSrs set on the old one, so it is set
    // again.
    rebuilt->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    srs_ = std::move(rebuilt);
  }
};

// Holds no definition: Srs() gives null and get_Name gives "Unknown".
class UnknownReference : public ReferenceBase<UnknownReference, IUnknownCoordinateSystem> {};

template <class T>
ComPtr<ISpatialReference> Make(std::unique_ptr<OGRSpatialReference> srs, LONG code) {
  // Init runs before the object is handed out. r takes its own reference from QueryInterface, so
  // releasing p leaves r as the owner, and a failed QueryInterface returns null.
  ComObject<T>* p = nullptr;
  if (FAILED(ComObject<T>::Create(&p))) return nullptr;
  p->Init(std::move(srs), code);
  ComPtr<ISpatialReference> r;
  p->QueryInterface(IidOf<ISpatialReference>(), r.put_void());
  p->Release();
  return r;
}

}  // namespace

// A foreign object that does not answer ISpatialReferenceData gives null, just as the unknown kind
// does.
const OGRSpatialReference* SrsOf(ISpatialReference* sr) {
  if (!sr) return nullptr;
  auto data = QueryAs<ISpatialReferenceData>(sr);
  return data ? data->Srs() : nullptr;
}

std::uint64_t SerialOf(ISpatialReference* sr) {
  if (!sr) return 0;
  auto data = QueryAs<ISpatialReferenceData>(sr);
  return data ? data->Serial() : 0;
}

ComPtr<ISpatialReference> WrapSrs(const OGRSpatialReference* srs, LONG factoryCode) {
  // Null and empty definitions give the unknown kind. The copy means later changes to the caller's
  // definition do not reach the object. A definition that is neither projected nor geographic,
  // such as a geocentric one, also becomes the unknown kind and its definition is dropped.
  if (!srs || srs->IsEmpty()) return Make<UnknownReference>(nullptr, 0);
  auto copy = std::make_unique<OGRSpatialReference>(*srs);
  copy->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (factoryCode == 0) {
    const char* auth = copy->GetAuthorityName(nullptr);
    const char* c = copy->GetAuthorityCode(nullptr);
    factoryCode = NumericCode(auth, c);
  }
  if (copy->IsProjected()) return Make<ProjectedReference>(std::move(copy), factoryCode);
  if (copy->IsGeographic()) return Make<GeographicReference>(std::move(copy), factoryCode);
  return Make<UnknownReference>(nullptr, 0);
}

bool SameReference(ISpatialReference* a, ISpatialReference* b) {
  // The checks run in this order: same pointer, then no definitions (null and unknown count alike,
  // while one defined and one not gives false), then a shared serial, then GDAL's comparison. That
  // comparison ignores axis mapping, which every host copy sets to the traditional order anyway.
  if (a == b) return true;
  const OGRSpatialReference* sa = SrsOf(a);
  const OGRSpatialReference* sb = SrsOf(b);
  if (!sa || !sb) return !sa && !sb;
  if (SerialOf(a) == SerialOf(b)) return true;
  const char* opts[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  return sa->IsSame(sb, opts) != 0;
}

ComPtr<ISpatialReference> SpatialReferenceFromCode(LONG code) {
  // Zero and negative codes are refused before GDAL is asked. When the EPSG import fails, each
  // other authority is tried as "authority:code" on a fresh object, and the first success wins.
  // The caller's code is kept as the factory code, so 54032 stays 54032 whichever authority
  // answered.
  if (code <= 0) return nullptr;
  const QuietGdalErrors quiet;  // an unknown code is an answer, not an error to print
  auto srs = std::make_unique<OGRSpatialReference>();
  if (srs->importFromEPSG(code) != OGRERR_NONE) {
    // The host's own codes that are not EPSG codes (54032 and the like) stand in the other
    // authorities of PROJ's database under the same numbers.
    bool found = false;
    for (const std::string& authority : OtherAuthorities()) {
      srs = std::make_unique<OGRSpatialReference>();
      std::string def = authority + ":" + std::to_string(code);
      if (srs->SetFromUserInput(def.c_str()) == OGRERR_NONE) {
        found = true;
        break;
      }
    }
    if (!found) return nullptr;
  }
  return WrapSrs(srs.get(), code);
}

OGRSpatialReference Wgs84Srs() {
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(kFactoryCodeWgs84);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return wgs84;
}

HRESULT SpatialReferenceFactory::CreateSpatialReference(LONG code, ISpatialReference** sr) {
  if (!sr) return E_POINTER;
  *sr = nullptr;
  // Every failure to find the code maps to E_INVALIDARG; Detach hands the reference to the caller.
  ComPtr<ISpatialReference> r = SpatialReferenceFromCode(code);
  if (!r) return E_INVALIDARG;
  *sr = r.Detach();
  return S_OK;
}

HRESULT SpatialReferenceFactory::CreateGeographicCoordinateSystem(
    LONG code, IGeographicCoordinateSystem** gcs) {
  if (!gcs) return E_POINTER;
  *gcs = nullptr;
  ComPtr<ISpatialReference> r = SpatialReferenceFromCode(code);
  if (!r) return E_INVALIDARG;
  // A known code of the other kind also gives E_INVALIDARG; on success the caller's pointer holds
  // the reference from QueryInterface, and r drops its own at scope end.
  return SUCCEEDED(
             r->QueryInterface(IidOf<IGeographicCoordinateSystem>(), reinterpret_cast<void**>(gcs)))
             ? S_OK
             : E_INVALIDARG;
}

HRESULT SpatialReferenceFactory::CreateProjectedCoordinateSystem(LONG code,
                                                                 IProjectedCoordinateSystem** pcs) {
  if (!pcs) return E_POINTER;
  *pcs = nullptr;
  ComPtr<ISpatialReference> r = SpatialReferenceFromCode(code);
  if (!r) return E_INVALIDARG;
  return SUCCEEDED(
             r->QueryInterface(IidOf<IProjectedCoordinateSystem>(), reinterpret_cast<void**>(pcs)))
             ? S_OK
             : E_INVALIDARG;
}

HRESULT SpatialReferenceFactory::CreateFromWkt(BSTR wkt, ISpatialReference** sr) {
  if (!sr) return E_POINTER;
  *sr = nullptr;
  std::string text = ToUtf8(BstrToWstring(wkt));
  // Empty text is refused before GDAL is asked. The LIMITATIONS option narrows the input forms
  // SetFromUserInput accepts, and the factory code is then derived by WrapSrs from the parsed
  // authority.
  if (text.empty()) return E_INVALIDARG;
  const QuietGdalErrors quiet;  // an unknown code is an answer, not an error to print
  OGRSpatialReference srs;
  if (srs.SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) !=
      OGRERR_NONE)
    return E_INVALIDARG;
  ComPtr<ISpatialReference> r = WrapSrs(&srs, 0);
  if (!r) return E_FAIL;
  *sr = r.Detach();
  return S_OK;
}

HRESULT SpatialReferenceFactory::CreateUnknownCoordinateSystem(ISpatialReference** sr) {
  if (!sr) return E_POINTER;
  *sr = WrapSrs(nullptr).Detach();
  return *sr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace velk::host
