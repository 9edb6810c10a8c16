/*
 * Builds the options property sheet from its seven page members and runs it modally from the
 * Options command, without an Apply button. F1 on a control opens a context popup from the help
 * file, keyed by that control's id.
 */
#include "corvane/catalog/options/options_sheet.h"

#include "corvane/framework/commands/basic_window_impl.h"
#include "corvane/framework/resources/resource_ids.h"
#include "platform/win/responder.h"

namespace velk::corvane {

// The order of the AddPage calls sets the tab order. The pages are members, so they are fully
// built before the constructor body adds them.
OptionsDlgSheet::OptionsDlgSheet() : CPropertySheetImpl<OptionsDlgSheet>(L"Tarvos Options", 0) {
  AddPage(m_general);
  AddPage(m_coordTool);
  AddPage(m_geodesy);
  AddPage(m_dataMan);
  AddPage(m_terrain);
  AddPage(m_3d);
  AddPage(m_conversion);
}

LRESULT OptionsDlgSheet::OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&) {
  std::wstring file = LoadResString(kHelpFileId).substr(0, 260);
  auto* info = reinterpret_cast<const HELPINFO*>(lParam);
  ::WinHelpW(m_hWnd, file.c_str(), HELP_CONTEXTPOPUP,
             info ? static_cast<ULONG_PTR>(info->iCtrlId) : 0);
  return TRUE;
}

HRESULT Options2::OnClick() {
  OptionsDlgSheet sheet;
  // The sheet lives on the stack while DoModal blocks, so its pages exist for the whole run.
  // OnClick returns S_OK whatever button closed the sheet.
  sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
  sheet.DoModal(::GetActiveWindow());
  return S_OK;
}

HRESULT CreateOptions2(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<Options2>(outer, riid, ppv);
}

}  // namespace velk::corvane
