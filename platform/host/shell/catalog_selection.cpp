/*
 * Keeps the catalog's current selection as one item built from a path. SelectItem swaps in a new
 * CatalogItem that holds the path and a pointer back to the tree, or clears the selection for an
 * empty or null text. Each item's Refresh is counted in the tree, and get_RefreshCount reports
 * that count.
 */
#include "platform/host/shell/catalog_selection.h"

#include "platform/com/out_param.h"
#include "platform/host/data/dataset.h"
#include "platform/host/shell/browse_dialog.h"

namespace velk::host {
namespace {

class CatalogItem : public ComObjectRoot<CatalogItem, ICatalogItem> {
 public:
  void Init(std::wstring path, CatalogTree* tree) {
    path_ = std::move(path);
    tree_ = tree;
  }
  HRESULT get_FullName(BSTR* path) override { return OutText(path, path_); }
  // The name object is built again on each call through NameOfPath, so a folder, database or
  // dataset path each gives its own kind of name.
  HRESULT get_InternalObjectName(IName** name) override { return NameOfPath(path_, name); }
  HRESULT Refresh() override {
    if (tree_) tree_->CountRefresh();
    return S_OK;
  }

 private:
  std::wstring path_;
  CatalogTree* tree_ = nullptr;  // the application's, which outlives the items it hands out
};

}  // namespace

HRESULT CatalogTree::SelectItem(BSTR pathText) {
  VELK_TRY
  const std::wstring path = pathText ? pathText : L"";
  // The old selection is dropped before the path is checked, so an empty or null text leaves
  // nothing selected and still succeeds.
  selected_.Reset();
  if (path.empty()) return S_OK;
  auto made = MakeObjectPtr<CatalogItem, ICatalogItem>();
  static_cast<CatalogItem*>(made.get())->Init(path, this);
  selected_ = made;
  return S_OK;
  VELK_CATCH
}

HRESULT CatalogTree::get_RefreshCount(LONG* count) { return Out(count, refreshes_); }

}  // namespace velk::host
