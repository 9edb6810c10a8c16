// Context help across Corvane's dialogs: F1 on a control gives the help popup and a right-click
// gives the context-help menu in every dialog, except that the fly-through and threat dome
// dialogs answer no right-click and the selected-layer control answers neither.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "corvane/catalog/data/load_data.h"
#include "corvane/catalog/data/new_catalog.h"
#include "corvane/catalog/layer_commands/selected_layer.h"
#include "corvane/catalog/mosaic/mosaic_dlg.h"
#include "corvane/catalog/vpf_export/vpf_export_dlg.h"
#include "corvane/coordinates/coord_tool/coord_tool_dlg.h"
#include "corvane/coordinates/table_conversion/table_conversion_dlg.h"
#include "corvane/terrain/fly_through/fly_through_dlg.h"
#include "corvane/terrain/hillshade/hillshade_dlg.h"
#include "corvane/terrain/linear_los/linear_los_dlg.h"
#include "corvane/terrain/radial/radial_los_dlg.h"
#include "corvane/terrain/threat_dome/threat_dome_dlg.h"
#include "corvane/terrain/viewer3d/ddd_view_select_dlg.h"
#include "corvane/terrain/viewer3d/ddd_viewer_dlg.h"
#include "platform/host/application/host_application.h"
#include "platform/win/responder.h"
#include "tests/fixtures/host_session_fixture.h"

namespace velk::corvane {
namespace {

// The help requests a dialog made: whether F1 gave the popup and a right-click the menu.
struct HelpSeen {
  bool popup = false;
  bool menu = false;
};

// The first visible child with a positive control id: the control F1 and the right-click are on.
HWND FirstControl(HWND dialog) {
  for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    int id = ::GetDlgCtrlID(c);
    if (id > 0 && ::IsWindowVisible(c)) return c;
  }
  return nullptr;
}

// Opens the dialog under the main window, sends it the help request and the context menu of
// one of its controls, and reports which help calls were made.
template <class D>
HelpSeen Ask(D& dlg, HWND main) {
  HelpSeen seen;
  if (!dlg.Create(main)) {
    ADD_FAILURE() << "the dialog's window was not made";
    return seen;
  }
  dlg.ShowWindow(SW_SHOWNORMAL);
  HWND control = FirstControl(dlg.m_hWnd);
  if (!control) {
    ADD_FAILURE() << "no visible control";
    dlg.DestroyWindow();
    return seen;
  }
  win::ClearUserEvents();
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = ::GetDlgCtrlID(control);
  info.hItemHandle = control;
  ::SendMessageW(dlg.m_hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  ::SendMessageW(dlg.m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), MAKELPARAM(5, 5));
  for (const auto& e : win::UserEvents()) {
    if (e.kind != win::UserEvent::Kind::Help) continue;
    if (e.type == HELP_CONTEXTPOPUP && e.help.data == static_cast<ULONG_PTR>(info.iCtrlId))
      seen.popup = true;
    if (e.type == HELP_CONTEXTMENU && e.window == control) seen.menu = true;
  }
  dlg.DestroyWindow();
  return seen;
}

struct Row {
  const char* dialog;
  std::function<HelpSeen(IUnknown* hook, HWND main)> ask;
  bool popup;
  bool menu;
};

template <class D>
std::function<HelpSeen(IUnknown*, HWND)> Plain() {
  return [](IUnknown* hook, HWND main) {
    auto dlg = std::make_unique<D>();
    dlg->SetHook(hook);
    return Ask(*dlg, main);
  };
}

TEST(DialogContextHelp, EachDialogAnswersTheHelpMessagesItsMapNames) {
  test::HostSessionFixture host;
  win::ResetWindows();
  HWND main = ::CreateWindowExW(0, WC_PLAINWINDOW, L"Trevik", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  static_cast<host::Application&>(host.Session().App()).SetMainWindow(main);
  IUnknown* hook = host.Session().Hook();

  const Row rows[] = {
      {"ExportVpfFeaturesDlg", Plain<ExportVpfFeaturesDlg>(), true, true},
      {"HillshadeDlg", Plain<HillshadeDlg>(), true, true},
      {"MosaicRastersDlg", Plain<MosaicRastersDlg>(), true, true},
      {"LinearLosDlg", Plain<LinearLosDlg>(), true, true},
      {"RadialLosDlg", Plain<RadialLosDlg>(), true, true},
      {"FlyThroughDlg", Plain<FlyThroughDlg>(), true, false},
      {"ThreatDomeDlg", Plain<ThreatDomeDlg>(), true, false},
      {"CnvCoordsDlg", Plain<CnvCoordsDlg>(), true, true},
      {"CoordToolDlg", Plain<CoordToolDlg>(), true, true},
      {"DDDViewerDlg",
       [](IUnknown* hostHook, HWND owner) {
         HookStructImpl caller;
         caller.SetHook(hostHook);
         DDDViewerDlg dlg(caller, nullptr);
         HelpSeen seen = Ask(dlg, owner);
         dlg.DiscardWorkFolder();
         return seen;
       },
       true, true},
      {"DDDViewSelectDlg", Plain<DDDViewSelectDlg>(), true, true},
      {"ExportVpfDatasetsDlg", Plain<ExportVpfDatasetsDlg>(), true, true},
      {"LoadDataDlg", Plain<LoadDataDlg>(), true, true},
      {"NewZelLayerDlg", Plain<NewZelLayerDlg>(), true, true},
      {"SelectedLayerDlg", Plain<SelectedLayerDlg>(), false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dialog);
    HelpSeen seen = row.ask(hook, main);
    EXPECT_EQ(seen.popup, row.popup) << "F1 on a control";
    EXPECT_EQ(seen.menu, row.menu) << "a right-click on a control";
  }
  win::ResetWindows();
}

}  // namespace
}  // namespace velk::corvane
