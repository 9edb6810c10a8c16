/*
 * Turns window mouse events into the host's envelope rubber band. Each down or move maps the
 * window point to a map point through the hook's active view, then starts or moves the feedback.
 * Mouse-up stops the feedback, which yields the dragged shape.
 */
#include "corvane/framework/host_queries/area_tracker.h"

#include "platform/host/display/display_class_ids.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

TrackerHelper::TrackerHelper(HookStruct* hook) : hook_(hook) {
  // The creation's result is not looked at; if no feedback came about, PrepareAt or OnMouseUp
  // later raises E_POINTER.
  CoCreateInstance(host::CLSID_NewEnvelopeFeedback, nullptr, kHostCreationContext,
                   IidOf<IDisplayFeedback>(), feedback_.put_void());
}

TrackerHelper::~TrackerHelper() = default;

ComPtr<IPoint> TrackerHelper::PrepareAt(LONG x, LONG y) {
  ComPtr<IActiveView> view;
  hook_->GetActiveView(view.put());
  if (!view) ThrowComError(E_POINTER);
  ComPtr<IScreenDisplay> display;
  view->get_ScreenDisplay(display.put());
  if (!display) ThrowComError(E_POINTER);
  ComPtr<IDisplayTransformation> transformation;
  display->get_DisplayTransformation(transformation.put());
  if (!transformation) ThrowComError(E_POINTER);
  ComPtr<IPoint> point;
  transformation->ToMapPoint(x, y, point.put());
  if (!point || !feedback_) ThrowComError(E_POINTER);
  // The display is set again on every event, so the feedback always draws on the view's current
  // display.
  feedback_->putref_Display(display.get());
  return point;
}

HRESULT TrackerHelper::OnMouseDown(LONG, LONG, LONG x, LONG y) {
  if (!hook_) return E_FAIL;
  ComPtr<IPoint> point = PrepareAt(x, y);
  feedback_->Start(point.get());
  return S_OK;
}

HRESULT TrackerHelper::OnMouseMove(LONG, LONG, LONG x, LONG y) {
  if (!hook_) return E_FAIL;
  ComPtr<IPoint> point = PrepareAt(x, y);
  feedback_->MoveTo(point.get());
  return S_OK;
}

HRESULT TrackerHelper::OnMouseUp(LONG, LONG, LONG, LONG, IGeometry** geometry) {
  if (!hook_) return E_FAIL;
  if (!feedback_) ThrowComError(E_POINTER);
  return feedback_->Stop(geometry);
}

}  // namespace velk::corvane
