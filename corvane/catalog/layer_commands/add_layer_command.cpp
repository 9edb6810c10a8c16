/*
 * Runs the add-layer command's click. It sets up the host's browse dialog with the catalog filters
 * this host can show, and lets the user pick several catalogs. It then hands the picks, the focus
 * maps, the globe and the application to an AddZelLayersOperation. The operation runs through the
 * document's operation stack when there is one, so the operation can be undone.
 */
#include "corvane/catalog/layer_commands/add_layer_command.h"

#include "corvane/catalog/layer_commands/add_zel_layers_operation.h"
#include "interfaces/corvane_ids.h"
#include "platform/com/out_param.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/productline/catalog_filters.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

HRESULT AddLayer::OnClick() {
  VELK_TRY
  auto dialog = CreateHostObject<IBrowseDialog>(host::CLSID_BrowseDialog);
  // Both objects are made before anything is shown, so a failure to create either ends the click
  // before the dialog opens.
  auto operation = CreateHostObject<IAddZelLayersOperation>(ids::CLSID_AddZelLayersOperation);
  ComPtr<IGlobe> globe;
  GetGlobe(globe.put());
  ComPtr<IBrowseFilterCollection> filters;
  Check(dialog->get_ObjectFilters(filters.put()));
  // A dialog without a filter collection fails the click with E_POINTER instead of showing
  // unfiltered.
  if (!filters) ThrowComError(E_POINTER);
  filters->RemoveAllFilters();
  // DTED first and by default; the globe shows elevation and rasters only.
  const CLSID* kinds[] = {&productline::CLSID_QcFilterZelDtedCatalog,
                          &productline::CLSID_QcFilterZelRpfCatalog,
                          &productline::CLSID_QcFilterZelVpfCatalog,
                          &productline::CLSID_QcFilterZelManagedVpfCatalog};
  // With a globe only the first two entries are offered, DTED and RPF. In the 2-D host all four
  // are offered.
  const std::size_t offered = globe ? 2 : 4;
  for (std::size_t i = 0; i < offered; ++i)
    filters->AddFilter(CreateHostObject<IBrowseFilter>(*kinds[i]).get(), ToVariantBool(i == 0));
  dialog->put_Title(Bstr(LoadResString(kIdsZelCatalogsTitle)));
  dialog->put_AllowMultiSelect(VARIANT_TRUE);
  HWND owner = nullptr;
  // With no application the owner stays null and the dialog opens unowned.
  if (Application) Application->get_hWnd(&owner);
  ComPtr<IEnumBrowseObject> picks;
  VARIANT_BOOL ok = VARIANT_FALSE;
  dialog->DoModalOpen(owner, picks.put(), &ok);
  // A cancelled dialog or an empty result ends the click quietly, with S_OK and no operation run.
  if (!ok || !picks) return S_OK;
  ComPtr<IMap> focusMap;
  ComPtr<IBasicMap> basicMap;
  GetFocusMap(focusMap.put());
  GetBasicFocusMap(basicMap.put());
  if (!focusMap && !basicMap) return E_UNEXPECTED;
  operation->SetParameters(focusMap.get(), basicMap.get(), globe.get(), Application.get(),
                           picks.get());
  ComPtr<IOperationStack> stack;
  GetOperationStack(stack.put());
  auto asOperation = RequireInterface<IOperation>(operation.get());
  // Run through the stack, the operation becomes undoable. Without a stack it is run once,
  // directly, and nothing keeps it.
  if (stack) return stack->Do(asOperation.get());
  return asOperation->Do();
  VELK_CATCH
}

HRESULT CreateAddLayer(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<AddLayer>(outer, riid, ppv);
}

}  // namespace velk::corvane
