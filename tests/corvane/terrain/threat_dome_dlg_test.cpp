// The threat dome command and dialog in a running globe host: one dialog however often it is
// clicked, points of the coordinate tool (ignored without the window), the input type's
// controls, the observer list that opens and closes, rows renumbered after a removal.
#include "corvane/terrain/threat_dome/threat_dome_command.h"

#include <gtest/gtest.h>

#include "platform/com/text.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/globe_layer_kind.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/shell/command.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/common_controls.h"
#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/scoped_responder.h"
#include "tests/fixtures/tool_output.h"
#include "tests/fixtures/host_session_fixture.h"

namespace velk::corvane {
namespace {

// Builds a globe session whose focus map holds one DEM raster named "heights", tagged as a globe
// elevation layer, then creates the threat dome command and hands it the session hook. The helpers
// below reach the command's dialog and drive its controls with window messages.
struct Globe {
  test::HostSessionFixture fixture{host::HostKind::Globe};
  test::ScratchDir dir;
  ComPtr<ICommand> command;

  Globe() {
    EXPECT_TRUE(test::MakeGeoTiffDem(dir / "dem.tif", {}));
    auto raster = CreateHostObject<IRasterLayer>(host::CLSID_RasterLayer);
    EXPECT_EQ(raster->CreateFromFilePath(Bstr(FromUtf8(dir / "dem.tif"))), S_OK);
    auto layer = raster.Query<ILayer>();
    layer->put_Name(Bstr(L"heights"));
    auto kind = CreateHostObject<IGlobeLayerKind>(host::CLSID_GlobeLayerKind);
    // The elevation kind extension is what the dialog's base layer list is checked against later:
    // with it, that list holds exactly one entry.
    kind->put_Kind(kGlobeLayerElevation);
    RequireInterface<ILayerExtensions>(layer.get())->AddExtension(kind.get());
    ComPtr<IBasicMap> map;
    CHookImpl<Globe> hook;
    hook.SetHook(fixture.Session().Hook());
    hook.GetBasicFocusMap(map.put());
    map->AddLayer(layer.get());
    // CreateThreatDome gets no outer object and the ICommand IID; Check stops the setup on a
    // failing HRESULT, so OnCreate only runs on a created command.
    Check(CreateThreatDome(nullptr, IidOf<ICommand>(), command.put_void()));
    Check(command->OnCreate(fixture.Session().Hook()));
  }
  // The static_cast relies on the object having come from CreateThreatDome.
  ThreatDome& Cmd() { return *static_cast<ThreatDome*>(command.get()); }
  ThreatDomeDlg& Dlg() { return Cmd().Dialog(); }
  // Returns the control's window by dialog id, or null while no dialog window exists.
  HWND Item(int id) { return ::GetDlgItem(Dlg().m_hWnd, id); }
  std::wstring Text(int id) {
    // GetDlgItemTextW truncates to 63 characters plus the terminator, which is enough for the
    // short numbers and captions compared here.
    wchar_t text[64] = {};
    ::GetDlgItemTextW(Dlg().m_hWnd, id, text, 64);
    return text;
  }
  // Sends the BN_CLICKED notice the dialog would get from a real click, with the control's handle
  // as lParam. SendMessageW returns after the dialog has handled it, so its effects can be checked
  // at once. It does not toggle a check box, so callers set the check state first.
  void Press(int id) {
    ::SendMessageW(Dlg().m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Item(id)));
  }
  // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE notice
  // is sent by hand.
  void ChooseInputType(int index) {
    ::SendMessageW(Item(tdd::kInputType), CB_SETCURSEL, index, 0);
    ::SendMessageW(Dlg().m_hWnd, WM_COMMAND, MAKEWPARAM(tdd::kInputType, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Item(tdd::kInputType)));
  }
  // The point is in WGS 84 degrees (EPSG 4326), and the same point is passed as all three
  // arguments of ActivePointChanged.
  void Pick(double lon, double lat) {
    auto p = host::NewPoint(lon, lat, test::SpatialReference(4326).get());
    Cmd().ActivePointChanged(p.get(), p.get(), p.get());
  }
  int Rows() { return static_cast<int>(::SendMessageW(Item(tdd::kList), LVM_GETITEMCOUNT, 0, 0)); }
};

TEST(ThreatDomeCommand, OneDialogAndThePointsOfTheCoordinateTool) {
  Globe g;
  g.Pick(12.5, 48.25);  // no window yet: nothing happens
  ASSERT_EQ(g.command->OnClick(), S_OK);
  HWND first = g.Dlg().m_hWnd;
  ASSERT_TRUE(::IsWindow(first));
  ASSERT_EQ(g.command->OnClick(), S_OK);
  EXPECT_EQ(g.Dlg().m_hWnd, first);
  // The raster that gives the globe its heights is the base; no observer layer, so OK waits.
  EXPECT_EQ(::SendMessageW(g.Item(tdd::kBaseLayer), CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(::SendMessageW(g.Item(tdd::kObserverLayer), CB_GETCOUNT, 0, 0), 0);
  EXPECT_FALSE(::IsWindowEnabled(g.Item(IDOK)));
  EXPECT_EQ(g.Text(tdd::kHeightOffset), L"200");
  EXPECT_EQ(g.Text(tdd::kRadius), L"10");
  // The picked point fills the longitude and latitude boxes ("12.5", "48.25"), and only then does
  // OK become enabled.
  g.Pick(12.5, 48.25);
  EXPECT_EQ(g.Text(tdd::kLongitude), L"12.5");
  EXPECT_EQ(g.Text(tdd::kLatitude), L"48.25");
  EXPECT_TRUE(::IsWindowEnabled(g.Item(IDOK)));
  // Cancel closes the window; a later click makes it again.
  ::SendMessageW(g.Dlg().m_hWnd, WM_COMMAND, IDCANCEL, 0);
  // Cancel destroys the window, so the old handle is no longer valid and the next OnClick has to
  // create a new one.
  EXPECT_FALSE(::IsWindow(first));
  ASSERT_EQ(g.command->OnClick(), S_OK);
  EXPECT_TRUE(::IsWindow(g.Dlg().m_hWnd));
}

TEST(ThreatDomeDialog, InputTypeListAndRows) {
  Globe g;
  ASSERT_EQ(g.command->OnClick(), S_OK);
  // Input type 0 works from an observer layer, so the height offset is off. Type 1 reverses this,
  // and the elevation box stays off until its check box is ticked.
  EXPECT_EQ(g.Dlg().InputType(), 0);
  EXPECT_FALSE(::IsWindowEnabled(g.Item(tdd::kHeightOffset)));
  EXPECT_TRUE(::IsWindowEnabled(g.Item(tdd::kObserverLayer)));
  g.ChooseInputType(1);
  EXPECT_EQ(g.Dlg().InputType(), 1);
  EXPECT_TRUE(::IsWindowEnabled(g.Item(tdd::kHeightOffset)));
  EXPECT_FALSE(::IsWindowEnabled(g.Item(tdd::kObserverLayer)));
  EXPECT_FALSE(::IsWindowEnabled(g.Item(tdd::kLatitude)));  // from the coordinate tool only
  EXPECT_FALSE(::IsWindowEnabled(g.Item(tdd::kElevation)));
  ::CheckDlgButton(g.Dlg().m_hWnd, tdd::kUseElevation, BST_CHECKED);
  g.Press(tdd::kUseElevation);
  EXPECT_TRUE(::IsWindowEnabled(g.Item(tdd::kElevation)));
  ::CheckDlgButton(g.Dlg().m_hWnd, tdd::kUseElevation, BST_UNCHECKED);
  g.Press(tdd::kUseElevation);
  EXPECT_FALSE(::IsWindowEnabled(g.Item(tdd::kElevationUnit)));

  // The list part: full height open, the button's bottom plus 10 pixels closed.
  RECT r{};
  ::GetWindowRect(g.Dlg().m_hWnd, &r);
  // The dialog opens collapsed; the toggle switches it to the full height and changes the button's
  // caption.
  EXPECT_EQ(r.bottom - r.top, g.Dlg().CollapsedHeight());
  g.Press(tdd::kToggleList);
  ::GetWindowRect(g.Dlg().m_hWnd, &r);
  EXPECT_EQ(r.bottom - r.top, g.Dlg().FullHeight());
  EXPECT_EQ(g.Text(tdd::kToggleList), L"<< Single Observer");
  EXPECT_TRUE(g.Dlg().ListOpen());

  // Each pick followed by Add appends one row, giving rows with longitudes 1, 2 and 3.
  for (double lon : {1.0, 2.0, 3.0}) {
    g.Pick(lon, 5.0);
    g.Press(tdd::kAdd);
  }
  ASSERT_EQ(g.Rows(), 3);
  // LVM_SETITEMSTATE reads only stateMask and state from the item, so this selects the row at
  // index 1, the one with longitude 2.
  LVITEMW state;
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  ::SendMessageW(g.Item(tdd::kList), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  // After the removal the second row holds longitude 3.0, but its first column reads "2": rows are
  // numbered by position, not by when they were added.
  g.Press(tdd::kRemove);
  ASSERT_EQ(g.Rows(), 2);
  ASSERT_EQ(g.Dlg().ObserverList().size(), 2u);
  EXPECT_EQ(g.Dlg().ObserverList()[1].longitude, 3.0);
  wchar_t text[16] = {};
  LVITEMW item;
  item.iSubItem = 0;
  item.pszText = text;
  item.cchTextMax = 16;
  ::SendMessageW(g.Item(tdd::kList), LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, L"2");
  g.Press(tdd::kToggleList);
  EXPECT_EQ(g.Text(tdd::kToggleList), L"Multiple Observers >>");
}

// Records the message boxes the dialog shows.
class BoxRecorder : public win::Responder {
 public:
  // Records the text and answers IDOK, so the dialog goes on without showing a real box.
  int OnMessageBox(HWND, const std::wstring& text, const std::wstring&, UINT) override {
    texts.push_back(text);
    return IDOK;
  }
  std::vector<std::wstring> texts;
};

// A new observer whose typed fields hold texts that are no numbers is refused by OK and by
// the add button with a message naming the first such field; nothing runs or is listed. The
// elevation counts only while its box is checked.
TEST(ThreatDomeDialog, TextsThatAreNoNumbersAreRefusedNamingTheirField) {
  struct Case {
    int id;
    const wchar_t* text;
    bool useElevation;
    const wchar_t* field;  // null: no refusal
  };
  // "1e999" lies outside the double range and "nan" is refused as well. A bad elevation text is
  // refused only while its check box is ticked.
  const Case cases[] = {
      {tdd::kHeightOffset, L"abc", false, L"Height Offset"},
      {tdd::kHeightOffset, L"1e999", false, L"Height Offset"},
      {tdd::kRadius, L"3 km", false, L"Dome Radius"},
      {tdd::kRadius, L"nan", false, L"Dome Radius"},
      {tdd::kElevation, L"x", true, L"Elevation"},
      {tdd::kElevation, L"x", false, nullptr},
  };
  // Each case gets a fresh globe, so no rows or recorded boxes carry over from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    Globe g;
    ASSERT_EQ(g.command->OnClick(), S_OK);
    g.ChooseInputType(1);
    g.Pick(0.5, 0.5);
    ::CheckDlgButton(g.Dlg().m_hWnd, tdd::kUseElevation,
                     c.useElevation ? BST_CHECKED : BST_UNCHECKED);
    g.Press(tdd::kUseElevation);
    ::SetDlgItemTextW(g.Dlg().m_hWnd, tdd::kHeightOffset, L"10");
    ::SetDlgItemTextW(g.Dlg().m_hWnd, tdd::kRadius, L"1");
    ::SetDlgItemTextW(g.Dlg().m_hWnd, tdd::kElevation, L"0");
    ::SetDlgItemTextW(g.Dlg().m_hWnd, c.id, c.text);
    BoxRecorder user;
    test::ScopedResponder scope(&user);
    const std::wstring said =
        c.field ? std::wstring(L"The field \"") + c.field + L"\" does not hold a number." : L"";
    // Opening the list shows Add; the texts are checked when a row is added.
    g.Press(tdd::kToggleList);
    g.Press(tdd::kAdd);
    if (c.field) {
      ASSERT_EQ(user.texts.size(), 1u);
      EXPECT_EQ(user.texts[0], said);
      EXPECT_EQ(g.Rows(), 0);
    } else {
      EXPECT_TRUE(user.texts.empty());
      EXPECT_EQ(g.Rows(), 1);
      continue;
    }
    // Closing the list makes OK run for the single observer. It must show the same message again,
    // and the run reports not done with no messages of its own.
    g.Press(tdd::kToggleList);
    g.Press(IDOK);
    ASSERT_EQ(user.texts.size(), 2u);
    EXPECT_EQ(user.texts[1], said);
    EXPECT_FALSE(g.Dlg().LastOutcome().report.done);
    EXPECT_TRUE(g.Dlg().LastOutcome().report.messages.empty());
  }
}

}  // namespace
}  // namespace velk::corvane
