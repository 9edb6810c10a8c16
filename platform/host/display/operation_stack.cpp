/*
 * Keeps an undo history as two stacks. Do runs an operation and pushes it on done_, Undo moves the
 * top of done_ to undone_, and Redo moves it back. Count and Item see only the done stack, with
 * index 0 the oldest.
 */
#include "platform/host/display/operation_stack.h"

#include "platform/com/out_param.h"

namespace velk::host {

HRESULT OperationStack::get_Count(LONG* count) {
  return Out(count, static_cast<LONG>(done_.size()));
}

HRESULT OperationStack::get_Item(LONG index, IOperation** operation) {
  if (!operation) return E_POINTER;
  *operation = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= done_.size()) return E_INVALIDARG;
  return done_[static_cast<std::size_t>(index)].CopyTo(operation);
}

HRESULT OperationStack::Do(IOperation* operation) {
  if (!operation) return E_POINTER;
  ComPtr<IOperation> op(operation);
  HRESULT hr = op->Do();
  // A failed operation is not recorded, and the redo stack stays as it was.
  if (FAILED(hr)) return hr;
  done_.push_back(op);
  // A new operation drops everything that could be redone, so Redo never replays a step from a
  // branch left behind.
  undone_.clear();
  return S_OK;
}

HRESULT OperationStack::Undo() {
  if (done_.empty()) return S_FALSE;
  ComPtr<IOperation> op = done_.back();
  VARIANT_BOOL can = VARIANT_FALSE;
  // An operation that refuses, or cannot answer, stays on top and the call gives S_FALSE, the same
  // answer as an empty stack.
  if (FAILED(op->get_CanUndo(&can)) || can == VARIANT_FALSE) return S_FALSE;
  HRESULT hr = op->Undo();
  if (FAILED(hr)) return hr;
  // The operation moves only after its Undo succeeds; a failure leaves both stacks untouched.
  done_.pop_back();
  undone_.push_back(op);
  return S_OK;
}

HRESULT OperationStack::Redo() {
  if (undone_.empty()) return S_FALSE;
  ComPtr<IOperation> op = undone_.back();
  VARIANT_BOOL can = VARIANT_FALSE;
  if (FAILED(op->get_CanRedo(&can)) || can == VARIANT_FALSE) return S_FALSE;
  HRESULT hr = op->Redo();
  if (FAILED(hr)) return hr;
  undone_.pop_back();
  done_.push_back(op);
  return S_OK;
}

HRESULT OperationStack::Reset() {
  done_.clear();
  undone_.clear();
  return S_OK;
}

HRESULT CreateOperationStack(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<OperationStack>(outer, riid, ppv);
}

}  // namespace velk::host
