/*
 * Window-side wrappers over the text readers of coordinate_pair_reader: each reader takes at most
 * the first 23 characters of its edit through EditText and passes them on. Finish turns a refusal
 * into the error message and refocuses the edit, but only when showError is set. Grid notations go
 * through the COM coordinate engine in ReadGridCoordinateText, which ReadCoordinatePairEdits also
 * hands to ReadCoordinatePairTexts as its GridTextReader.
 */
#include "corvane/coordinates/edits/coordinate_edit_readers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/library_module.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/host/geometry/geometry.h"
#include "platform/productline/coordinate_tool.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/responder.h"
#include "platform/win/window.h"

namespace velk::corvane {

namespace {

// The edit's text as far as the readers look: a buffer of 23 characters and the terminator.
std::wstring EditText(HWND edit) {
  // A zeroed buffer of 24 characters: a 30-character text comes back as its first 23.
  wchar_t buffer[kEditReadLength + 1] = {};
  GetWindowTextW(edit, buffer, static_cast<int>(kEditReadLength + 1));
  buffer[kEditReadLength] = L'\0';
  return std::wstring(buffer);
}

bool Finish(bool ok, HWND edit, bool showError) {
  // The message is shown only for a refusal with showError set; the result passes through
  // unchanged.
  if (!ok && showError) ShowEditReadError(edit);
  return ok;
}

}  // namespace

void ShowEditReadError(HWND edit) {
  const std::wstring text = LoadResString(kEditReadErrorTextId);
  // No owner window; task-modal so the whole thread's windows wait, and only then does the edit
  // get the focus.
  MessageBoxW(nullptr, text.c_str(), nullptr, MB_ICONERROR | MB_TASKMODAL);
  SetFocus(edit);
}

bool ReadEditLong(HWND edit, int skip, LONG min, LONG max, bool showError, LONG* value) {
  // A null output gives false without any message, even with showError set.
  if (!value) return false;
  // A negative skip is refused here, with the value set to 0 as the text readers do, before it is
  // cast to std::size_t.
  if (skip < 0) {
    *value = 0;
    return Finish(false, edit, showError);
  }
  const std::wstring text = EditText(edit);
  return Finish(ReadLongText(text, static_cast<std::size_t>(skip), min, max, value), edit,
                showError);
}

bool ReadEditDouble(HWND edit, double min, double max, bool showError, double* value) {
  if (!value) return false;
  const std::wstring text = EditText(edit);
  return Finish(ReadDoubleText(text, min, max, value), edit, showError);
}

bool ReadEditDms(HWND edit, double min, double max, bool showError, double* value) {
  if (!value) return false;
  const std::wstring text = EditText(edit);
  return Finish(ReadDmsText(text, min, max, value), edit, showError);
}

bool ReadGridCoordinateText(std::wstring_view text, LONG notation, double* x, double* y) {
  if (!x || !y) return false;
  *x = 0.0;
  *y = 0.0;
  // Other notations are refused before the engine is created, so they never reach COM.
  if (notation != kNotationUtm && notation != kNotationMgrs) return false;

  ComPtr<ICoordinateTool> engine =
      CreateHostObject<ICoordinateTool>(productline::CLSID_CoordinateTool);
  // Only the first 23 characters reach the engine.
  const Variant value(text.substr(0, std::min(text.size(), kEditReadLength)));
  // The same LONG 0 datum is passed for both datum arguments.
  const Variant wgs84Datum(LONG{0});
  ComPtr<IPoint> wgs84, onDatum;
  Bstr dms, utm, mgrs;
  const HRESULT hr =
      engine->ConvertLocation(value, static_cast<INT>(notation), wgs84Datum, wgs84Datum,
                              wgs84.put(), onDatum.put(), &dms, &utm, &mgrs);
  // A refused text is the user's error; anything else is the engine's.
  if (hr == E_INVALIDARG) return false;
  // Any failure other than E_INVALIDARG raises a COM error instead of returning.
  Check(hr);
  // A success without a point is treated as an engine failure.
  if (!wgs84) ThrowComError(E_POINTER);
  double px = 0.0, py = 0.0;
  Check(wgs84->QueryCoords(&px, &py));
  // Non-finite coordinates are refused like a bad text, and x and y stay 0.
  if (!std::isfinite(px) || !std::isfinite(py)) return false;
  *x = px;
  *y = py;
  return true;
}

bool ReadGridCoordinateEdit(HWND edit, LONG notation, bool showError, double* x, double* y) {
  if (!x || !y) return false;
  const std::wstring text = EditText(edit);
  return Finish(ReadGridCoordinateText(text, notation, x, y), edit, showError);
}

bool ReadCoordinatePairEdits(HWND xEdit, HWND yEdit, LONG notation, bool showError, double* x,
                             double* y) {
  if (!x || !y) return false;
  const std::wstring xText = EditText(xEdit);
  // The grid notations read the x edit alone.
  const bool pair = notation == kNotationMapUnits || notation == kNotationDecimalDegrees ||
                    notation == kNotationDms;
  // Grid notations never read the y edit; an unknown notation also leaves yText empty and is
  // refused with refusedEdit -1.
  const std::wstring yText = pair ? EditText(yEdit) : std::wstring();
  const PairReadResult r =
      ReadCoordinatePairTexts(xText, yText, notation, ReadGridCoordinateText, x, y);
  // refusedEdit -1 (an unknown notation) gives false with no message.
  if (!r.ok && showError && r.refusedEdit >= 0)
    ShowEditReadError(r.refusedEdit == 0 ? xEdit : yEdit);
  return r.ok;
}

}  // namespace velk::corvane
