/*
 * Advise, Unadvise, EnumConnections and the Fire template all index the same slots_ vector. A
 * cookie therefore stays valid while the vector grows, because resizing keeps every position.
 * QueryInterface hands out only this object's IConnectionPoint pointer, and AddRef forwards to the
 * container, so each reference it gives keeps the container alive.
 */
#include "corvane/coordinates/coord_tool/coord_tool_events.h"

#include "platform/com/out_param.h"

#include <new>
#include <utility>

namespace velk::corvane {

HRESULT CProxyIZelCoordToolEvents::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown answers with the same pointer as IConnectionPoint, so both queries give this object
  // one identity.
  if (riid == IidOf<IUnknown>() || riid == IidOf<IConnectionPoint>()) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CProxyIZelCoordToolEvents::GetConnectionInterface(IID* pIID) {
  return Out(pIID, IidOf<IZelCoordToolEvents>());
}

HRESULT CProxyIZelCoordToolEvents::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  *ppCPC = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT CProxyIZelCoordToolEvents::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  // The cookie is zeroed before any check, so every failure path after this leaves 0 in it.
  if (pdwCookie) *pdwCookie = 0;
  if (!pUnkSink || !pdwCookie) return E_POINTER;
  ComPtr<IZelCoordToolEvents> sink;
  HRESULT hr = pUnkSink->QueryInterface(IidOf<IZelCoordToolEvents>(), sink.put_void());
  if (hr == E_NOINTERFACE) return CONNECT_E_CANNOTCONNECT;
  if (FAILED(hr)) return hr;
  if (!sink) return CONNECT_E_CANNOTCONNECT;
  std::size_t slot = 0;
  while (slot < slots_.size() && slots_[slot]) ++slot;
  if (slot == slots_.size()) {
    try {
      // The list grows 0 to 4, then 4 to 8, then 8 to 16. The added entries are empty, so the old
      // size is now a free slot.
      slots_.resize(slots_.empty() ? kFirstSlotCount : slots_.size() * 2);
    } catch (const std::bad_alloc&) {
      return CONNECT_E_ADVISELIMIT;  // the sink is released with its pointer here
    }
  }
  slots_[slot] = std::move(sink);
  *pdwCookie = static_cast<DWORD>(slot + 1);
  return S_OK;
}

HRESULT CProxyIZelCoordToolEvents::Unadvise(DWORD dwCookie) {
  // The checks short-circuit, so dwCookie - 1 is used only for a cookie between 1 and the slot
  // count.
  if (dwCookie == 0 || dwCookie > slots_.size() || !slots_[dwCookie - 1])
    return CONNECT_E_NOCONNECTION;
  // Emptied before the release: a sink that calls back while it goes sees its slot free.
  ComPtr<IZelCoordToolEvents> gone = std::move(slots_[dwCookie - 1]);
  slots_[dwCookie - 1].Reset();
  gone.Reset();
  return S_OK;
}

HRESULT CProxyIZelCoordToolEvents::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  VELK_TRY
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> connections;
  // Cookies are rebuilt from positions, which matches what Advise returned.
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i])
      connections.emplace_back(static_cast<DWORD>(i + 1), ComPtr<IUnknown>(slots_[i].get()));
  return CreateConnectionEnumerator(std::move(connections), ppEnum);
  VELK_CATCH
}

template <class F>
HRESULT CProxyIZelCoordToolEvents::Fire(F&& call) {
  HRESULT result = S_OK;
  // The list may change while a sink runs (it may unadvise itself or advise another); each
  // slot is read when its turn comes.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // The sink is copied rather than referenced, because a resize during the call would leave a
    // reference into slots_ dangling.
    ComPtr<IZelCoordToolEvents> sink = slots_[i];
    // Each sink's result overwrites the last. For example, E_FAIL then S_OK gives S_OK.
    if (sink) result = call(sink.get());
  }
  return result;
}

HRESULT CProxyIZelCoordToolEvents::Fire_ToolDeactivated() {
  return Fire([](IZelCoordToolEvents* s) { return s->ToolDeactivated(); });
}

HRESULT CProxyIZelCoordToolEvents::Fire_ToolActivated() {
  return Fire([](IZelCoordToolEvents* s) { return s->ToolActivated(); });
}

HRESULT CProxyIZelCoordToolEvents::Fire_ActivePointChanged(IPoint* wgs84, IPoint* datum,
                                                           IPoint* map) {
  return Fire([&](IZelCoordToolEvents* s) { return s->ActivePointChanged(wgs84, datum, map); });
}

HRESULT CProxyIZelCoordToolEvents::Fire_NewPointEntered(IPoint* wgs84, IPoint* datum, IPoint* map) {
  return Fire([&](IZelCoordToolEvents* s) { return s->NewPointEntered(wgs84, datum, map); });
}

std::size_t CProxyIZelCoordToolEvents::SinkCount() const {
  std::size_t n = 0;
  for (const auto& s : slots_)
    if (s) ++n;
  return n;
}

void CProxyIZelCoordToolEvents::ReleaseAll() {
  // The vector is moved out before its sinks are released, so a sink that calls back during its
  // release finds no slots.
  std::vector<ComPtr<IZelCoordToolEvents>> gone = std::move(slots_);
  // The clear leaves slots_ known to be empty, whatever state the move left it in.
  slots_.clear();
  gone.clear();
}

}  // namespace velk::corvane
