/*
 * Shared part of the host documents. It creates the document's command bars when it is constructed
 * and holds a plain pointer to the parent application, set later by SetParent, which also hooks
 * the command bars to that application.
 */
#include "platform/host/documents/document_base.h"

#include "platform/com/out_param.h"

namespace velk::host {

DocumentBase::DocumentBase() {
  ComObject<CommandBars>* bars = nullptr;
  Check(ComObject<CommandBars>::Create(&bars));
  bars_ = ComPtr<CommandBars>::Attach(bars);
}

void DocumentBase::SetParent(IApplication* application) {
  parent_ = application;
  bars_->SetHook(application);
}

HRESULT DocumentBase::GetTitle(BSTR* title) const { return OutText(title, title_); }

// Hands out the parent with a reference added, or null before SetParent.
HRESULT DocumentBase::GetParent(IApplication** application) const {
  if (!application) return E_POINTER;
  *application = parent_;
  if (parent_) parent_->AddRef();
  return S_OK;
}

HRESULT DocumentBase::GetCommandBars(ICommandBars** bars) const {
  if (!bars) return E_POINTER;
  *bars = bars_.get();
  (*bars)->AddRef();
  return S_OK;
}

}  // namespace velk::host
