/*
 * Keeps the status bar's texts by pane and serves as its own step progressor, with a range, a
 * position, a message and a shown flag. Texts for pane 0 are also passed to NoteStatusMessage and
 * to one process-wide listener set through SetStatusMessageListener.
 */
#include "platform/host/shell/status_bar.h"

#include <mutex>

#include "platform/com/out_param.h"
#include "platform/host/data/track_cancel.h"

namespace velk::host {

namespace {

struct StatusListener {
  std::mutex lock;
  std::function<void(const std::wstring&)> listener;
};

StatusListener& Listener() {
  static StatusListener l;
  return l;
}

}  // namespace

void SetStatusMessageListener(std::function<void(const std::wstring&)> listener) {
  StatusListener& l = Listener();
  const std::lock_guard<std::mutex> hold(l.lock);
  l.listener = std::move(listener);
}

HRESULT StatusBar::put_Message(LONG pane, BSTR text) {
  // Any pane number is accepted and gets an entry.
  panes_[pane] = BstrToWstring(text);
  if (pane == 0) {
    NoteStatusMessage(panes_[pane]);
    StatusListener& l = Listener();
    const std::lock_guard<std::mutex> hold(l.lock);
    // The listener runs under its lock, so it must not call SetStatusMessageListener.
    if (l.listener) l.listener(panes_[pane]);
  }
  return S_OK;
}

HRESULT StatusBar::get_Message(LONG pane, BSTR* text) {
  if (!text) return E_POINTER;
  auto it = panes_.find(pane);
  *text = AllocBstr(it == panes_.end() ? std::wstring() : it->second);
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT StatusBar::get_ProgressBar(IStepProgressor** bar) {
  if (!bar) return E_POINTER;
  *bar = static_cast<IStepProgressor*>(this);
  (*bar)->AddRef();
  return S_OK;
}
HRESULT StatusBar::put_MinRange(LONG value) {
  min_ = value;
  return S_OK;
}
HRESULT StatusBar::put_MaxRange(LONG value) {
  max_ = value;
  return S_OK;
}
HRESULT StatusBar::put_Position(LONG value) {
  position_ = value;
  return S_OK;
}
HRESULT StatusBar::get_Position(LONG* value) { return Out(value, position_); }
// With min 0, max 10 and position -3, a Step moves the position to 0 and then to 1; at 10 it stays
// at 10.
HRESULT StatusBar::Step() {
  if (position_ < min_) position_ = min_;
  if (position_ < max_) ++position_;
  return S_OK;
}
HRESULT StatusBar::put_Message(BSTR text) {
  progressMessage_ = BstrToWstring(text);
  return S_OK;
}
HRESULT StatusBar::get_Message(BSTR* text) { return OutText(text, progressMessage_); }
HRESULT StatusBar::Show() {
  shown_ = true;
  return S_OK;
}
HRESULT StatusBar::Hide() {
  shown_ = false;
  return S_OK;
}
HRESULT StatusBar::get_Visible(VARIANT_BOOL* visible) {
  return Out(visible, ToVariantBool(shown_));
}

}  // namespace velk::host
