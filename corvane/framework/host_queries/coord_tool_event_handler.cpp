/*
 * Subscribes a command's sink to the coordinate tool's events, and ends the subscription without
 * ever calling a tool that has gone. Tools publish a lifetime handle in a process-wide map keyed
 * by identity. The handler keeps a weak copy of that handle, or holds the tool itself when none is
 * published, and checks it before disconnecting. Forget clears all four fields together, so
 * IsConnected turns false.
 */
#include "corvane/framework/host_queries/coord_tool_event_handler.h"

#include <map>

#include "corvane/framework/host_queries/map_lookups.h"
#include "platform/com/connection_point.h"
#include "platform/host/shell/command_bars.h"

namespace velk::corvane {

namespace {

// Identities of the live coordinate tools of this library (user-interface thread only).
std::map<IUnknown*, std::weak_ptr<const bool>>& Lifetimes() {
  // Keys are raw identities, not references; an entry whose handle has expired is erased only when
  // FindCoordToolLifetime comes across it.
  static std::map<IUnknown*, std::weak_ptr<const bool>> lifetimes;
  return lifetimes;
}

ComPtr<IApplication> RequireApplication(HookStruct& hook) {
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  if (!app) ThrowComError(E_POINTER);
  return app;
}

}  // namespace

void PublishCoordToolLifetime(IUnknown* identity, const CoordToolLifetime& lifetime) {
  // A null identity is ignored, and publishing again under the same identity replaces the earlier
  // handle.
  if (identity) Lifetimes()[identity] = lifetime;
}

void WithdrawCoordToolLifetime(IUnknown* identity) { Lifetimes().erase(identity); }

std::weak_ptr<const bool> FindCoordToolLifetime(IUnknown* identity) {
  auto& all = Lifetimes();
  auto it = all.find(identity);
  if (it == all.end()) return {};
  // An expired entry is erased and reported as none, so Connect then treats the tool as one that
  // publishes nothing.
  if (it->second.expired()) {
    all.erase(it);
    return {};
  }
  return it->second;
}

CoordToolEventHandler::~CoordToolEventHandler() {
  try {
    // No hook is passed, so a destructor never resets the host's current tool.
    Disconnect(nullptr, false);
  } catch (...) {
    // Without a hook nothing can raise; a destructor lets nothing out in any case.
  }
}

bool CoordToolEventHandler::SourceAlive() const {
  if (!source_) return false;
  // A held source lives at least as long as this handler's own reference to it.
  if (heldSource_) return true;
  return !sourceLifetime_.expired();
}

void CoordToolEventHandler::Forget() {
  cookie_ = 0;
  source_ = nullptr;
  sourceLifetime_.reset();
  heldSource_.Reset();
}

void CoordToolEventHandler::Connect(HookStruct* hook, IUnknown* sink, bool activate) {
  if (!hook) return;
  if (IsConnected()) {
    if (SourceAlive()) {
      ComPtr<IUnknown> source(source_);
      DisconnectSink(source.get(), IidOf<IZelCoordToolEvents>(), cookie_);
    }
    Forget();
  }
  ComPtr<IApplication> app;
  ComPtr<ICommandItem> item = FindCommandItem(*hook, kCoordToolProgId, app);
  if (!item) return;
  if (activate) app->put_CurrentTool(item.get());
  ComPtr<IUnknown> command;
  item->get_Command(command.put());
  auto tool = QueryAs<IZelCoordTool>(command.get());
  if (!tool) return;
  ComPtr<IUnknown> identity = QueryAs<IUnknown>(tool.get());
  source_ = identity.get();
  DWORD cookie = 0;
  // Any connect failure becomes cookie 0, which keeps IsConnected false.
  if (FAILED(ConnectSink(identity.get(), sink, IidOf<IZelCoordToolEvents>(), &cookie))) cookie = 0;
  cookie_ = cookie;
  if (cookie_ == 0) return;
  sourceLifetime_ = FindCoordToolLifetime(identity.get());
  // For example, a tool that published a handle is tracked weakly, while a tool that published
  // none is held, so a later disconnect still reaches a live object.
  if (sourceLifetime_.expired()) heldSource_ = identity;
}

void CoordToolEventHandler::Disconnect(HookStruct* hook, bool resetTool) {
  if (IsConnected()) {
    if (SourceAlive()) {
      ComPtr<IUnknown> source(source_);
      DisconnectSink(source.get(), IidOf<IZelCoordToolEvents>(), cookie_);
    }
    Forget();
  }
  // The reset happens even when nothing was subscribed.
  if (resetTool && hook) RequireApplication(*hook)->put_CurrentTool(nullptr);
}

}  // namespace velk::corvane
