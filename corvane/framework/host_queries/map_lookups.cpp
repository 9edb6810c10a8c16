/*
 * Looks things up in the host for a command's hook: the focus map's layers that answer an
 * interface, the active view's visible extent, and the coordinate tool and selected-layer command
 * among the document's command bars. The command-bar lookups share FindCommandItem, which fills
 * the caller's application pointer so the caller can then set or read the current tool with it.
 * DocumentCommandBars throws E_POINTER at the first missing link, and that error passes through
 * the command lookups. GetMapLayersByInterface is the one function here that catches every
 * exception and answers null instead.
 */
#include "corvane/framework/host_queries/map_lookups.h"

#include "interfaces/zel_coord_tool.h"
#include "platform/host/data/uid.h"
#include "platform/host/display/active_view.h"
#include "platform/host/display/display.h"
#include "platform/host/shell/command_bars.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {
constexpr const wchar_t* kCoordToolProgId = L"velkTarvosUI.CoordTool";
constexpr const wchar_t* kSelectedLayerProgId = L"velkTarvosUI.SelectedLayer";
constexpr int kGuidTextLength = 100;
}  // namespace

// The layer query takes a UID rather than an IID, so the interface ID is turned into its braced
// text and set as the UID's value.
ComPtr<IEnumLayer> GetMapLayersByInterface(HookStruct& hook, const IID& iid) {
  try {
    ComPtr<IBasicMap> map;
    if (FAILED(hook.GetBasicFocusMap(map.put())) || !map) return nullptr;
    wchar_t text[kGuidTextLength];
    // StringFromGUID2 returns 0 when the buffer is too small; a braced GUID needs 39 characters
    // including the terminator, so 100 leaves room.
    if (StringFromGUID2(iid, text, kGuidTextLength) == 0) return nullptr;
    ComPtr<IUID> uid;
    if (FAILED(CoCreateInstance(host::CLSID_UID, nullptr, kHostCreationContext, IidOf<IUID>(),
                                uid.put_void())) ||
        !uid)
      return nullptr;
    if (FAILED(uid->put_Value(Variant(text)))) return nullptr;
    ComPtr<IEnumLayer> layers;
    if (FAILED(map->get_Layers(uid.get(), VARIANT_TRUE, layers.put())) || !layers) return nullptr;
    // The reset makes the caller's first Next start at the first layer.
    layers->Reset();
    return layers;
  } catch (...) {
    // A host without the lookup: no layers, as the callers expect.
    return nullptr;
  }
}

ComPtr<ICommandBars> DocumentCommandBars(IApplication* app) {
  if (!app) ThrowComError(E_POINTER);
  ComPtr<IDocument> document;
  app->get_Document(document.put());
  if (!document) ThrowComError(E_POINTER);
  ComPtr<ICommandBars> bars;
  document->get_CommandBars(bars.put());
  if (!bars) ThrowComError(E_POINTER);
  return bars;
}

ComPtr<ICommandItem> FindCommandItem(HookStruct& hook, const wchar_t* progId,
                                     ComPtr<IApplication>& app) {
  // app is filled before the bars are looked up, so it already holds the application (or null)
  // when DocumentCommandBars throws.
  hook.GetApplication(app.put());
  ComPtr<ICommandBars> bars = DocumentCommandBars(app.get());
  auto uid = CreateHostObject<IUID>(host::CLSID_UID);
  // The command is looked up by its ProgID as the UID's value; a null item means no bar holds it.
  uid->put_Value(Variant(progId));
  ComPtr<ICommandItem> item;
  bars->Find(uid.get(), VARIANT_TRUE, VARIANT_TRUE, item.put());
  return item;
}

void FindCoordToolCommand(HookStruct& hook) {
  ComPtr<IApplication> app;
  ComPtr<ICommandItem> item = FindCommandItem(hook, kCoordToolProgId, app);
  // The found item itself becomes the current tool; when it is missing, the current tool is left
  // as it was.
  if (item) app->put_CurrentTool(item.get());
}

ComPtr<IEnvelope> VisibleExtent(HookStruct& hook) {
  ComPtr<IEnvelope> extent;
  ComPtr<IActiveView> view;
  hook.GetActiveView(view.put());
  // When no view transformation is found, extent stays null.
  if (auto transformation = velk::host::ViewTransformationOf(view.get()))
    transformation->get_VisibleBounds(extent.put());
  return extent;
}

void FindSelectedLayerCommand(IToolControl** control, HookStruct* hook) {
  // The out pointer is cleared before the hook is checked, so a null hook still leaves *control
  // null.
  if (!control) return;
  *control = nullptr;
  if (!hook) return;
  ComPtr<IApplication> app;
  ComPtr<ICommandItem> item = FindCommandItem(*hook, kSelectedLayerProgId, app);
  if (!item) return;
  ComPtr<IUnknown> command;
  item->get_Command(command.put());
  // Detach hands the reference to the caller, who must release it; a command that is no tool
  // control leaves *control null.
  if (auto tc = QueryAs<IToolControl>(command.get())) *control = tc.Detach();
}

bool IsCoordToolCurrent(HookStruct& hook) {
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  if (!app) return false;
  ComPtr<ICommandItem> current;
  app->get_CurrentTool(current.put());
  if (!current) return false;
  ComPtr<IUnknown> command;
  current->get_Command(command.put());
  // The tool is recognised by interface rather than by ProgID, so any command answering
  // IZelCoordTool counts.
  return static_cast<bool>(QueryAs<IZelCoordTool>(command.get()));
}

void ClearCurrentCoordTool(HookStruct& hook) {
  // Only the coordinate tool is cleared, and any other current tool stays; the application is
  // fetched again because IsCoordToolCurrent keeps its own.
  if (!IsCoordToolCurrent(hook)) return;
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  if (app) app->put_CurrentTool(nullptr);
}

}  // namespace velk::corvane
