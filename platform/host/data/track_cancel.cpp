#include "platform/host/data/track_cancel.h"

#include <atomic>
#include <mutex>

#include "platform/com/out_param.h"

namespace velk::host {
namespace {

// The scripted key press. Trackers may be asked from worker threads, so it is kept under a lock.
struct EscapeState {
  std::mutex lock;
  std::wstring onStatus;
  bool waiting = false;  // for its status text
  int checksLeft = 0;    // questions until it is seen (0: no press)
  bool used = false;     // a tracker took it
};
// Lock-free, so that a signal handler may set it.
std::atomic<int> interrupt{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Trackers alive that cancel on a key press, and whether one answered stop to the interrupt.
std::atomic<int> listeners{0};
std::atomic<bool> heard{false};
static_assert(std::atomic<bool>::is_always_lock_free);

EscapeState& Escape() {
  static EscapeState escape;
  return escape;
}

// Whether the scripted Esc is seen at this question of a tracker that cancels on a key press.
bool EscapeSeen() {
  EscapeState& e = Escape();
  const std::lock_guard<std::mutex> hold(e.lock);
  if (e.waiting || e.checksLeft == 0) return false;
  e.used = --e.checksLeft == 0;
  return e.used;
}

class CancelTracker : public ComObjectRoot<CancelTracker, ITrackCancel> {
 public:
  CancelTracker() { ++listeners; }
  ~CancelTracker() override {
    if (onKey_) --listeners;
  }
  CancelTracker(const CancelTracker&) = delete;
  CancelTracker& operator=(const CancelTracker&) = delete;

  HRESULT Continue(VARIANT_BOOL* keepGoing) override {
    if (!keepGoing) return E_POINTER;
    if (onKey_ && InterruptNoted() != 0) {
      cancelled_ = true;
      heard = true;
    }
    if (onKey_ && EscapeSeen()) cancelled_ = true;
    *keepGoing = ToVariantBool(!cancelled_);
    return S_OK;
  }
  HRESULT Cancel() override {
    cancelled_ = true;
    return S_OK;
  }
  HRESULT Reset() override {
    cancelled_ = false;
    return S_OK;
  }
  HRESULT put_CancelOnClick(VARIANT_BOOL cancel) override {
    onClick_ = cancel != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_CancelOnKeyPress(VARIANT_BOOL cancel) override {
    const bool onKey = cancel != VARIANT_FALSE;
    if (onKey != onKey_) listeners += onKey ? 1 : -1;
    onKey_ = onKey;
    return S_OK;
  }

 private:
  bool cancelled_ = false;
  bool onClick_ = false;
  bool onKey_ = true;
};

}  // namespace

HRESULT CreateCancelTrackerObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<CancelTracker>(outer, riid, ppv);
}

void ScriptEscape(const ScriptedEscape& escape) {
  EscapeState& e = Escape();
  const std::lock_guard<std::mutex> hold(e.lock);
  e.onStatus = escape.onStatus;
  e.used = false;
  e.checksLeft = escape.atCheck > 0 ? escape.atCheck : 0;
  e.waiting = e.checksLeft > 0 && !e.onStatus.empty();
}

bool ScriptedEscapeUsed() {
  EscapeState& e = Escape();
  const std::lock_guard<std::mutex> hold(e.lock);
  return e.used;
}

void NoteInterrupt(int sig) noexcept {
  heard.store(false);
  interrupt.store(sig);
}
int InterruptNoted() noexcept { return interrupt.load(); }
void ClearInterrupt() noexcept {
  interrupt.store(0);
  heard.store(false);
}
bool EscapeListened() noexcept { return listeners.load() > 0; }
bool InterruptHeard() noexcept { return heard.load(); }

void NoteStatusMessage(const std::wstring& text) {
  EscapeState& e = Escape();
  const std::lock_guard<std::mutex> hold(e.lock);
  if (e.waiting && text.compare(0, e.onStatus.size(), e.onStatus) == 0) e.waiting = false;
}

}  // namespace velk::host
