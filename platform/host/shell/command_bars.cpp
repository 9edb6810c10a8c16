/*
 * Keeps the host's list of command items and creates missing ones through COM. Find matches a
 * UID's text and subtype against the list; unless noCreate is set, it falls through to CreateItem,
 * which makes the object, gives it its subtype and the hook, and appends it through AddItem. Each
 * CommandItem forwards caption and click to its command, and a tool is first made the
 * application's current tool before it is clicked. Clear empties the list and lets go of the
 * items.
 */
#include "platform/host/shell/command_bars.h"

#include "platform/com/out_param.h"
#include "platform/host/data/uid.h"
#include "platform/host/shell/application.h"
#include "platform/host/shell/command.h"
#include "platform/registry/activation.h"
#include "platform/registry/registry.h"

namespace velk::host {

void CommandItem::Init(std::wstring name, LONG subType, IUnknown* command, IUnknown* application) {
  name_ = std::move(name);
  subType_ = subType;
  command_ = command;
  application_ = application;
}

HRESULT CommandItem::get_Name(BSTR* name) { return OutText(name, name_); }

HRESULT CommandItem::get_SubType(LONG* subType) {
  return Out(subType, subType_);
}

// The caption is asked of the command on every call; an object without ICommand gives E_FAIL and a
// null text.
HRESULT CommandItem::get_Caption(BSTR* caption) {
  if (!caption) return E_POINTER;
  *caption = nullptr;
  auto command = QueryAs<ICommand>(command_.get());
  if (!command) return E_FAIL;
  return command->get_Caption(caption);
}

HRESULT CommandItem::get_Command(IUnknown** command) { return command_.CopyTo(command); }

HRESULT CommandItem::Execute() {
  VELK_TRY
  auto command = QueryAs<ICommand>(command_.get());
  if (!command) return E_FAIL;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  Check(command->get_Enabled(&enabled));
  // A disabled command is not clicked, and the caller sees S_FALSE.
  if (enabled == VARIANT_FALSE) return S_FALSE;
  if (QueryAs<ITool>(command_.get())) {
    auto app = QueryAs<IApplication>(application_);
    if (!app) return E_FAIL;
    // The current tool must let go first; then the new tool becomes current and is clicked.
    HRESULT hr = Check(app->put_CurrentTool(this));
    // Any code but S_OK from put_CurrentTool, S_FALSE included, stops here without clicking the
    // tool.
    if (hr != S_OK) return hr;
    return command->OnClick();
  }
  return command->OnClick();
  VELK_CATCH
}

HRESULT CommandItem::get_ID(IUID** id) {
  if (!id) return E_POINTER;
  VELK_TRY
  *id = MakeUid(name_, subType_).Detach();
  return S_OK;
  VELK_CATCH
}

HRESULT CommandBars::Find(IUID* id, VARIANT_BOOL, VARIANT_BOOL noCreate, ICommandItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!id) return E_POINTER;
  VELK_TRY
  std::wstring name = UidText(id);
  LONG subType = 0;
  Check(id->get_SubType(&subType));
  // A linear search; an item must match both the subtype and the UID text, and the first match
  // wins.
  for (auto& it : items_) {
    if (it->SubType() == subType && SameUidText(it->Name(), name)) {
      *item = it.get();
      (*item)->AddRef();
      return S_OK;
    }
  }
  // With noCreate set, a miss is S_OK and a null item.
  if (noCreate != VARIANT_FALSE) return S_OK;
  HRESULT hr = CreateItem(name, subType, item);
  // For example, an unknown ProgID makes CreateItem fail, and Find still returns S_OK with *item
  // null.
  return FAILED(hr) ? S_OK : hr;  // nothing to create: found nothing
  VELK_CATCH
}

HRESULT CommandBars::get_Count(LONG* count) { return Out(count, static_cast<LONG>(items_.size())); }

HRESULT CommandBars::get_Item(LONG index, ICommandItem** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return E_INVALIDARG;
  *item = items_[static_cast<std::size_t>(index)].get();
  (*item)->AddRef();
  return S_OK;
}

HRESULT CommandBars::CreateItem(const std::wstring& progId, LONG subType, ICommandItem** item) {
  VELK_TRY
  CLSID clsid{};
  // The text may be a GUID or a ProgID; only a non-GUID text is looked up, and a failed lookup is
  // thrown by Check.
  if (!GuidFromString(progId, clsid)) Check(CLSIDFromProgID(progId.c_str(), &clsid));
  // Creation, then the subtype, then the hook: what the host does for every command.
  ComPtr<IUnknown> object;
  Check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<IUnknown>(), object.put_void()));
  auto command = QueryAs<ICommand>(object.get());
  if (!command) ThrowComError(E_NOINTERFACE);
  // A subtype of 0 or less sets nothing; a positive one needs ICommandSubType, or creation fails
  // with E_INVALIDARG.
  if (subType > 0) {
    auto sub = QueryAs<ICommandSubType>(object.get());
    if (!sub) ThrowComError(E_INVALIDARG);
    Check(sub->SetSubType(subType));
  }
  command->OnCreate(hook_);
  // An item asked for by class identifier is named by the class's ProgID, as the host lists it.
  std::wstring name = progId, registered;
  // For a GUID text, the name is replaced by the class's VersionIndependentProgID from HKCR when
  // that value exists and is not empty; otherwise the text given is kept.
  if (GuidFromString(progId, clsid) &&
      reg::ReadString(reg::Hive::ClassesRoot,
                      L"CLSID\\" + GuidToString(clsid) + L"\\VersionIndependentProgID", L"",
                      registered) &&
      !registered.empty())
    name = registered;
  return AddItem(name, subType, object.get(), item);
  VELK_CATCH
}

HRESULT CommandBars::AddItem(const std::wstring& name, LONG subType, IUnknown* command,
                             ICommandItem** item) {
  if (!command) return E_POINTER;
  VELK_TRY
  ComObject<CommandItem>* p = nullptr;
  Check(ComObject<CommandItem>::Create(&p));
  auto entry = ComPtr<CommandItem>::Attach(p);
  // The item gets hook_ as its application, which Execute later asks for IApplication when the
  // command is a tool.
  p->Init(name, subType, command, hook_);
  items_.push_back(entry);
  // The list keeps its own reference; the caller gets a second one only when it asks for the item.
  if (item) {
    *item = p;
    p->AddRef();
  }
  return S_OK;
  VELK_CATCH
}

void CommandBars::Clear() {
  // The list is moved out first, so items_ is already empty while each item is released.
  auto items = std::move(items_);
  items_.clear();
  for (auto& it : items) it->Release_();
}

}  // namespace velk::host
