/*
 * Implements standalone tables, each holding a table, a name and a lazily created selection, and
 * the list a map keeps of them. Setting a table drops any selection, so one made for the old table
 * is never returned for the new one.
 */
#include "platform/host/display/contents_view.h"

#include "platform/com/out_param.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/table_objects.h"

namespace velk::host {
namespace {

class StandaloneTable : public ComObjectRoot<StandaloneTable, IStandaloneTable, ITableSelection> {
 public:
  HRESULT get_Table(ITable** table) override { return table_.CopyTo(table); }
  HRESULT putref_Table(ITable* table) override {
    table_ = table;
    selection_.Reset();
    // A name given earlier, even before the table, is kept; otherwise the dataset's name is taken
    // once, and a later table does not rename it.
    if (name_.empty()) {
      if (auto dataset = QueryAs<IDataset>(table)) {
        Bstr name;
        dataset->get_Name(&name);
        name_ = name.str();
      }
    }
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT put_Name(BSTR name) override {
    name_ = BstrToWstring(name);
    return S_OK;
  }

  // ITableSelection
  HRESULT get_SelectionSet(ISelectionSet** selection) override {
    if (!selection) return E_POINTER;
    *selection = nullptr;
    // The selection is made on first request as an empty selection of the table, so asking without
    // a table fails with E_FAIL.
    if (!selection_) {
      if (!table_) return E_FAIL;
      selection_ = EmptySelectionOf(table_.get());
      if (!selection_) return E_FAIL;
    }
    return selection_.CopyTo(selection);
  }
  HRESULT putref_SelectionSet(ISelectionSet* selection) override {
    selection_ = selection;
    return S_OK;
  }
  HRESULT Clear() override {
    // The next get_SelectionSet makes a fresh empty selection.
    selection_.Reset();
    return S_OK;
  }

 private:
  ComPtr<ITable> table_;
  ComPtr<ISelectionSet> selection_;
  std::wstring name_;
};

}  // namespace

HRESULT CreateStandaloneTableObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<StandaloneTable>(outer, riid, ppv);
}

HRESULT StandaloneTableList::Count(LONG* count) const {
  return Out(count, static_cast<LONG>(tables_.size()));
}

HRESULT StandaloneTableList::At(LONG index, IStandaloneTable** table) const {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= tables_.size()) return E_INVALIDARG;
  return tables_[static_cast<std::size_t>(index)].CopyTo(table);
}

HRESULT StandaloneTableList::Add(IStandaloneTable* table) {
  if (!table) return E_POINTER;
  for (const auto& t : tables_)
    if (IsSameObject(t.get(), table)) return S_FALSE;
  tables_.emplace_back(table);
  return S_OK;
}

}  // namespace velk::host
