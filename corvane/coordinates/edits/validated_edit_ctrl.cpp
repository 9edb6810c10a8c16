#include "corvane/coordinates/edits/validated_edit_ctrl.h"

namespace velk::corvane {

// Parses the edit's text, writes back whatever text the parser leaves, and colours the normal
// text: red when invalid, default when valid.
bool ValidatedEditCtrl::ParseWindowText() {
  if (!m_hWnd || !m_parser.GetValidator() || !m_parser.GetFormatter()) return false;
  std::wstring text = GetWindowText();
  bool valid = m_parser.ParseText(&text);
  // The text is written back even when invalid.
  SetWindowText(text.c_str());
  SetNormalColors(valid ? kDefaultColor : kInvalidTextColor, kDefaultColor);
  return valid;
}

}  // namespace velk::corvane
