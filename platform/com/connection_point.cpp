/*
 * Implements the connection point of one outgoing interface and the helpers that connect a sink to
 * a source. Advise asks the sink for that interface and stores the returned reference with a fresh
 * cookie in a list guarded by a mutex; Unadvise removes the entry again. Enumerators and Fire work
 * on a copy of that list taken under the lock, so sinks can connect or disconnect while others are
 * being called. ConnectSink and DisconnectSink find the point through the source's
 * IConnectionPointContainer and then call Advise or Unadvise on it.
 */
#include "platform/com/connection_point.h"

#include <algorithm>

#include "platform/com/enum_list.h"
#include "platform/com/object.h"
#include "platform/com/out_param.h"

namespace velk {
namespace {

class ConnectionsEnum : public SnapshotEnum<ConnectionsEnum, IEnumConnections, CONNECTDATA> {};
class ConnectionPointsEnum
    : public SnapshotEnum<ConnectionPointsEnum, IEnumConnectionPoints, IConnectionPoint*> {};

}  // namespace

ConnectionPoint::~ConnectionPoint() {
  // Swapping empties sinks_ while the lock is held, and the local vector is destroyed after the
  // guard's scope ends. A sink's final Release can then call back into this point without blocking
  // on the non-recursive mutex.
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sinks.swap(sinks_);
  }
  // The sinks are released here, outside the lock.
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IidOf<IUnknown>() || riid == IidOf<IConnectionPoint>()) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) { return Out(pIID, iid_); }

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  container_->AddRef();
  *ppCPC = container_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (pdwCookie) *pdwCookie = 0;
  if (!pUnkSink || !pdwCookie) return E_POINTER;
  void* raw = nullptr;
  // The sink is queried before the lock is taken, so a QueryInterface that calls back into this
  // point cannot deadlock.
  HRESULT hr = pUnkSink->QueryInterface(iid_, &raw);
  if (hr == E_NOINTERFACE) return CONNECT_E_CANNOTCONNECT;
  if (FAILED(hr)) return hr;
  // A QueryInterface that succeeds but writes null counts as a sink that cannot connect.
  if (!raw) return CONNECT_E_CANNOTCONNECT;
  auto sink = ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(raw));
  std::lock_guard<std::mutex> lock(mutex_);
  // Cookie 0 is skipped, and so is any cookie still in use. For example, once nextCookie_ wraps
  // from 0xFFFFFFFF to 0, the next Advise skips 0, and if cookie 1 is still connected it hands out
  // 2.
  DWORD cookie = nextCookie_;
  auto inUse = [&](DWORD c) {
    return std::any_of(sinks_.begin(), sinks_.end(), [c](const auto& e) { return e.first == c; });
  };
  while (cookie == 0 || inUse(cookie)) ++cookie;
  nextCookie_ = cookie + 1;
  sinks_.emplace_back(cookie, std::move(sink));
  *pdwCookie = cookie;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
  ComPtr<IUnknown> released;  // let go after the lock is dropped: the sink may call back
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(sinks_.begin(), sinks_.end(),
                           [&](const auto& e) { return e.first == dwCookie; });
    // Advise never issues cookie 0, so it is refused even if the search somehow matched it.
    if (dwCookie == 0 || it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    released = std::move(it->second);
    sinks_.erase(it);
  }
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  return CreateConnectionEnumerator(Connections(), ppEnum);
}

std::size_t ConnectionPoint::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sinks_.size();
}

std::vector<std::pair<DWORD, ComPtr<IUnknown>>> ConnectionPoint::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, so callers can iterate and call sinks without holding
  // mutex_.
  return sinks_;
}

bool ConnectionPoint::IsConnected(DWORD cookie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(sinks_.begin(), sinks_.end(),
                     [cookie](const auto& e) { return e.first == cookie; });
}

HRESULT CreateConnectionEnumerator(std::vector<std::pair<DWORD, ComPtr<IUnknown>>>&& connections,
                                   IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<CONNECTDATA> items;
  items.reserve(connections.size());
  // Detach moves each copied reference into the CONNECTDATA. The snapshot enumerator releases it
  // when destroyed, or MakeSnapshotEnum releases it if creation fails.
  for (auto& [cookie, sink] : connections) items.push_back(CONNECTDATA{sink.Detach(), cookie});
  return MakeSnapshotEnum<ConnectionsEnum>(std::move(items), out);
}

HRESULT CreateConnectionPointEnumerator(std::vector<IConnectionPoint*> points,
                                        IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The enumerator releases every held point when it is destroyed, or on failure, so each point is
  // given a reference here first.
  for (IConnectionPoint* p : points)
    if (p) p->AddRef();
  return MakeSnapshotEnum<ConnectionPointsEnum>(std::move(points), out);
}

HRESULT ConnectSink(IUnknown* source, IUnknown* sink, REFIID iid, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!source) return E_INVALIDARG;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IidOf<IConnectionPointContainer>(), container.put_void());
  if (FAILED(hr)) return hr;
  if (!container) return E_NOINTERFACE;
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(iid, point.put());
  if (FAILED(hr)) return hr;
  if (!point) return CONNECT_E_NOCONNECTION;
  return point->Advise(sink, cookie);
}

HRESULT DisconnectSink(IUnknown* source, REFIID iid, DWORD cookie) {
  if (!source) return E_INVALIDARG;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IidOf<IConnectionPointContainer>(), container.put_void());
  if (FAILED(hr)) return hr;
  if (!container) return E_NOINTERFACE;
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(iid, point.put());
  if (FAILED(hr)) return hr;
  if (!point) return CONNECT_E_NOCONNECTION;
  return point->Unadvise(cookie);
}

}  // namespace velk
