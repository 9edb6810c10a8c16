// Session actions over a catalog layer's dataset list (the DTED levels, the chart products), as
// the layer's properties show it to the user:
//   use-dataset LAYER DATASET on|off   ticks or clears a dataset of the list (by its text,
//                                      "DTED Level 1", or its 0-based index); the layer uses
//                                      the flags from its next draw or clip on
//   print datasets LAYER               the list: index, [x] when in use, and the dataset's text
#include "apps/trevik/session_action_table.h"
#include "apps/trevik/session_layers.h"

#include "apps/trevik/failure_text.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/com/text.h"

namespace trevik {
namespace {

using velk::Bstr;
using velk::ComPtr;

ComPtr<IZelDatasets> DatasetList(SessionContext& s, const std::wstring& name) {
  auto list = LayerByName(s.FocusMap().get(), name).As<IZelDatasets>();
  if (!list) FailLine(L"the layer \"" + name + L"\" has no dataset list");
  return list;
}

std::wstring DatasetText(IZelDatasets* list, LONG index) {
  Bstr text;
  if (FAILED(list->get_Dataset(index, &text))) return {};
  return text.str();
}

void UseDataset(SessionContext& s, const SessionLine& l) {
  const std::wstring& name = l.Arg(0, L"a layer name");
  const std::wstring& wanted = l.Arg(1, L"a dataset (its text or index)");
  const std::wstring& state = l.Arg(2, L"on or off");
  if (state != L"on" && state != L"off") FailLine(L"use-dataset needs on or off, not " + state);
  auto list = DatasetList(s, name);
  LONG count = 0;
  list->get_DatasetCount(&count);
  LONG index = -1;
  for (LONG i = 0; i < count && index < 0; ++i)
    if (DatasetText(list.get(), i) == wanted) index = i;
  long long asNumber = 0;
  if (index < 0 && ParseInt(wanted, &asNumber) && asNumber >= 0 && asNumber < count)
    index = static_cast<LONG>(asNumber);
  if (index < 0) FailLine(L"the layer \"" + name + L"\" has no dataset \"" + wanted + L"\"");
  const HRESULT hr = list->put_UseDataset(index, state == L"on" ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) FailLine(L"cannot set the dataset \"" + wanted + L"\": " + FailureText(hr));
}

void PrintDatasets(SessionContext& s, const SessionLine& l) {
  const std::wstring& name = l.Arg(1, L"a layer name");
  auto list = DatasetList(s, name);
  LONG count = 0;
  list->get_DatasetCount(&count);
  for (LONG i = 0; i < count; ++i) {
    VARIANT_BOOL use = VARIANT_FALSE;
    list->get_UseDataset(i, &use);
    s.Print(L"  " + std::to_wstring(i) + (use == VARIANT_TRUE ? L" [x] " : L" [ ] ") +
            DatasetText(list.get(), i));
  }
  if (count == 0) s.Print(L"  no datasets in \"" + name + L"\"");
}

const SessionActions kRegistered({{"use-dataset", &UseDataset}}, {{"datasets", &PrintDatasets}});

}  // namespace
}  // namespace trevik
