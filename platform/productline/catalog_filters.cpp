/*
 * Registers four browse-dialog filters for catalog tables, one per product kind. Each filter is
 * the same template, and its kind number picks the display name. All four match GeoPackage files.
 * RegisterCatalogFilterClasses returns what each registration call gives back, in kind order 0 to
 * 3.
 */
#include "platform/productline/catalog_filters.h"

#include "platform/com/object.h"
#include "platform/com/out_param.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/registry/activation.h"

namespace velk::productline {
namespace {

// kKind indexes kNames in get_Name, so it must stay within 0..3. The registrations below use
// exactly those four values.
template <int kKind>
class CatalogFilter : public ComObjectRoot<CatalogFilter<kKind>, IBrowseFilter> {
 public:
  HRESULT get_Name(BSTR* name) override {
    static const wchar_t* const kNames[] = {L"DTED Catalogs", L"RPF Catalogs", L"VPF Catalogs",
                                            L"Managed VPF Catalogs"};
    return OutText(name, kNames[kKind]);
  }
  // Catalogs are tables of a database.
  HRESULT get_Patterns(BSTR* patterns) override { return OutText(patterns, L"*.gpkg"); }
};

}  // namespace

std::vector<DWORD> RegisterCatalogFilterClasses() {
  return {
      RegisterProcessClass(CLSID_QcFilterZelDtedCatalog, &CreateInstance<CatalogFilter<0>>),
      RegisterProcessClass(CLSID_QcFilterZelRpfCatalog, &CreateInstance<CatalogFilter<1>>),
      RegisterProcessClass(CLSID_QcFilterZelVpfCatalog, &CreateInstance<CatalogFilter<2>>),
      RegisterProcessClass(CLSID_QcFilterZelManagedVpfCatalog,
                           &CreateInstance<CatalogFilter<3>>),
  };
}

}  // namespace velk::productline
