// The coordinate tool: its connection point (slots, cookies, firing), and the tool at the host —
// showing its window, the visibility poll, snapping to point features, the events of clicks,
// drags, deactivation and typed points, and callbacks that meet no window.
#include <gtest/gtest.h>

#include "corvane/framework/host_queries/object_copies.h"
#include "corvane/framework/host_queries/map_graphics.h"
#include "corvane/framework/commands/command_images.h"
#include "tests/corvane/coordinates/coord_tool_test_support.h"

namespace velk::corvane {
namespace {

using testing::CoordToolHost;
using testing::EventLog;
using testing::MakeEventLog;

ComPtr<ICommand> MakeLooseTool() {
  ComPtr<ICommand> tool;
  Check(CreateCoordTool(nullptr, IidOf<ICommand>(), tool.put_void()));
  return tool;
}

ComPtr<IConnectionPoint> PointOf(IUnknown* tool) {
  ComPtr<IConnectionPoint> cp;
  Check(QueryAs<IConnectionPointContainer>(tool)->FindConnectionPoint(IidOf<IZelCoordToolEvents>(),
                                                                      cp.put()));
  return cp;
}

ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

class CoordToolConnectionTest : public testing::CoordToolTestBase {};

// Cookies are slot index plus one, so the five sinks get cookies 1 to 5. The slot list starts at
// four slots and grows to eight only when the fifth Advise finds every slot full. A freed slot is
// handed out again before any slot further on.
TEST_F(CoordToolConnectionTest, SlotsStartAtFourDoubleWhenFullAndAreUsedAgain) {
  auto tool = MakeLooseTool();
  auto cp = PointOf(tool.get());
  auto& events = static_cast<CoordTool*>(tool.get())->Events();

  IID iid{};
  EXPECT_EQ(cp->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, IidOf<IZelCoordToolEvents>());
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(cp->GetConnectionPointContainer(container.put()), S_OK);
  EXPECT_TRUE(IsSameObject(container.get(), tool.get()));
  ComPtr<IConnectionPoint> other;
  EXPECT_EQ(container->FindConnectionPoint(IidOf<IZelExtensionEvents>(), other.put()),
            CONNECT_E_NOCONNECTION);

  std::vector<ComPtr<ComObject<EventLog>>> sinks;
  for (int i = 0; i < 5; ++i) sinks.push_back(MakeEventLog());
  for (int i = 0; i < 5; ++i) {
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(static_cast<IZelCoordToolEvents*>(sinks[i].get()), &cookie), S_OK);
    EXPECT_EQ(cookie, static_cast<DWORD>(i + 1));
    // For i from 0 to 3 the four initial slots suffice; at i == 4 they are full and the count must
    // have doubled to 8.
    EXPECT_EQ(events.SlotCount(), i < 4 ? 4u : 8u) << "after sink " << i + 1;
  }
  // This empties the slot at index 1, which the refusals below and the late Advise rely on.
  EXPECT_EQ(cp->Unadvise(2), S_OK);
  struct Refused {
    DWORD cookie;
    const char* why;
  };
  // Zero is never a cookie, 2 names the slot just emptied, 8 lies inside the grown list but was
  // never filled, and 9 lies past its end; each must be refused the same way.
  for (const Refused& r : {Refused{0, "cookie 0"}, Refused{2, "emptied slot"},
                           Refused{8, "empty slot at the end"}, Refused{9, "beyond the list"}}) {
    EXPECT_EQ(cp->Unadvise(r.cookie), CONNECT_E_NOCONNECTION) << r.why;
  }
  auto late = MakeEventLog();
  DWORD cookie = 0;
  ASSERT_EQ(cp->Advise(static_cast<IZelCoordToolEvents*>(late.get()), &cookie), S_OK);
  EXPECT_EQ(cookie, 2u) << "the first empty slot";

  // The enumerator lists only filled slots, in slot order. Asking for 8 when 5 are live answers
  // S_FALSE with fetched set to 5, and index 1 now holds the late sink.
  ComPtr<IEnumConnections> e;
  ASSERT_EQ(cp->EnumConnections(e.put()), S_OK);
  std::vector<DWORD> cookies;
  CONNECTDATA data[8];
  ULONG fetched = 0;
  EXPECT_EQ(e->Next(8, data, &fetched), S_FALSE);
  for (ULONG i = 0; i < fetched; ++i) {
    cookies.push_back(data[i].dwCookie);
    EXPECT_TRUE(IsSameObject(data[i].pUnk, i == 1 ? late.get() : sinks[i].get()));
    // Each pUnk handed out by Next carries a reference for the caller; without this Release the
    // sink count compared at the end would be off by one.
    data[i].pUnk->Release();
  }
  EXPECT_EQ(cookies, (std::vector<DWORD>{1, 2, 3, 4, 5}));

  // Every other holder of the tool (enumerator, container, connection point) is dropped before the
  // tool itself, since the connection point keeps its container alive. Only then is the tool
  // destroyed, so the sink's count must end one lower than while it was connected.
  e.Reset();
  container.Reset();
  ULONG held = RefCount(static_cast<IZelCoordToolEvents*>(sinks[0].get()));
  cp.Reset();
  tool.Reset();
  EXPECT_EQ(RefCount(static_cast<IZelCoordToolEvents*>(sinks[0].get())), held - 1)
      << "the tool let its sinks go";
}

// Each refusal leaves SlotCount at zero, so the slot list is only allocated by a successful
// Advise.
TEST_F(CoordToolConnectionTest, AdviseRefusesWhatIsNoSink) {
  auto tool = MakeLooseTool();
  auto cp = PointOf(tool.get());
  // The cookie starts at 77 so that zeroing it on refusal is visible.
  DWORD cookie = 77;
  EXPECT_EQ(cp->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  auto sink = MakeEventLog();
  EXPECT_EQ(cp->Advise(static_cast<IZelCoordToolEvents*>(sink.get()), nullptr), E_POINTER);
  cookie = 77;
  auto point = host::NewPoint(1, 2);
  // A point object is not a coordinate-tool event sink, so the connection is refused rather than
  // taken as a pointer error.
  EXPECT_EQ(cp->Advise(point.get(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(static_cast<CoordTool*>(tool.get())->Events().SlotCount(), 0u) << "nothing was taken";
}

// Firing calls every sink in turn and answers the result of the last one. With {S_OK, E_FAIL,
// S_FALSE} it answers S_FALSE, so an earlier failure neither stops the round nor is reported.
TEST_F(CoordToolConnectionTest, FiringReachesEverySinkAndAnswersTheLastOnesResult) {
  struct Case {
    HRESULT results[3];
    HRESULT expected;
  };
  const Case cases[] = {
      {{S_OK, E_FAIL, S_FALSE}, S_FALSE},
      {{E_FAIL, S_OK, E_UNEXPECTED}, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    auto tool = MakeLooseTool();
    auto& events = static_cast<CoordTool*>(tool.get())->Events();
    // Fired before any Advise: with no sinks the answer is S_OK.
    EXPECT_EQ(events.Fire_ToolActivated(), S_OK) << "no sinks";
    std::vector<ComPtr<ComObject<EventLog>>> sinks;
    for (HRESULT r : c.results) {
      sinks.push_back(MakeEventLog());
      sinks.back()->result = r;
      DWORD cookie = 0;
      Check(PointOf(tool.get())
                ->Advise(static_cast<IZelCoordToolEvents*>(sinks.back().get()), &cookie));
    }
    EXPECT_EQ(events.Fire_ToolActivated(), c.expected);
    for (auto& s : sinks) EXPECT_EQ(s->Names(), std::vector<std::string>{"ToolActivated"});
  }
}

// The first sink removes itself from inside its own ToolActivated. The second sink, in a later
// slot, must still be called in the same round. SinkCount counts filled slots, unlike SlotCount,
// which counts allocated ones.
TEST_F(CoordToolConnectionTest, ASinkMayUnadviseItselfWhileTheEventGoesRound) {
  auto tool = MakeLooseTool();
  auto cp = PointOf(tool.get());
  auto first = MakeEventLog(), second = MakeEventLog();
  DWORD a = 0, b = 0;
  Check(cp->Advise(static_cast<IZelCoordToolEvents*>(first.get()), &a));
  Check(cp->Advise(static_cast<IZelCoordToolEvents*>(second.get()), &b));
  // The lambda captures cp and a by reference; both outlive the firing below.
  first->onActivated = [&] { cp->Unadvise(a); };
  EXPECT_EQ(static_cast<CoordTool*>(tool.get())->Events().Fire_ToolActivated(), S_OK);
  EXPECT_EQ(first->Names().size(), 1u);
  EXPECT_EQ(second->Names().size(), 1u) << "the later sink still hears it";
  EXPECT_EQ(static_cast<CoordTool*>(tool.get())->Events().SinkCount(), 1u);
}

// After the test's only tool pointer is dropped, the connection point must still reach its
// container, so it holds a reference to the tool.
TEST_F(CoordToolConnectionTest, TheConnectionPointKeepsItsToolAlive) {
  auto tool = MakeLooseTool();
  auto cp = PointOf(tool.get());
  tool.Reset();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(cp->GetConnectionPointContainer(container.put()), S_OK);
  EXPECT_TRUE(container);
}

// ---- at the host ----

class CoordToolHostTest : public testing::CoordToolTestBase {
 protected:
  // Advises a fresh log on the tool the host created. The cookie is thrown away, so the log stays
  // connected as long as the tool lives. CreateTool must have run first, because Tool() reads the
  // remembered item.
  ComPtr<ComObject<EventLog>> Listen() {
    auto log = MakeEventLog();
    DWORD cookie = 0;
    Check(PointOf(static_cast<ICommand*>(&host->Tool()))
              ->Advise(static_cast<IZelCoordToolEvents*>(log.get()), &cookie));
    return log;
  }
};

TEST_F(CoordToolHostTest, ClickShowsTheWindowThenTellsTheListeners) {
  VARIANT_BOOL checked = VARIANT_TRUE;
  EXPECT_EQ(MakeLooseTool()->get_Checked(&checked), S_OK);
  // A tool never given a hook has no window and so reports itself unchecked.
  EXPECT_EQ(checked, VARIANT_FALSE) << "no window before the hook";

  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_TRUE(h.Tool().DockableWindow());
  EXPECT_FALSE(h.WindowVisible());
  h.Tool().get_Checked(&checked);
  EXPECT_EQ(checked, VARIANT_FALSE);

  auto log = Listen();
  bool visibleWhenTold = false;
  // This records visibility at the moment the event arrives, which shows whether the window is
  // shown before or after the listeners are told.
  log->onActivated = [&] { visibleWhenTold = h.WindowVisible(); };
  ASSERT_EQ(item->Execute(), S_OK);
  EXPECT_EQ(log->Names(), std::vector<std::string>{"ToolActivated"});
  EXPECT_TRUE(visibleWhenTold) << "the window is shown first";
  EXPECT_TRUE(IsSameObject(h.CurrentTool().get(), item.get()));
  h.Tool().get_Checked(&checked);
  // Checked follows the window: false while it is hidden, true once Execute has shown it.
  EXPECT_EQ(checked, VARIANT_TRUE);
}

TEST_F(CoordToolHostTest, WithoutListenersAClickStillShowsTheWindow) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  EXPECT_EQ(item->Execute(), S_OK);
  EXPECT_TRUE(h.WindowVisible());
  // Each getter answers E_POINTER for a null out-pointer instead of writing through it.
  EXPECT_EQ(h.Tool().get_Cursor(nullptr), E_POINTER);
  EXPECT_EQ(h.Tool().get_Checked(nullptr), E_POINTER);
  EXPECT_EQ(h.Tool().get_Enabled(nullptr), E_POINTER);
}

// The click at pixel (500, 400) gives latitude 41.6 - 400 * 0.002 = 40.8. Hiding the window
// changes nothing until the host polls get_Enabled. That poll takes the tool off the host, fires
// ToolDeactivated and clears the edit.
TEST_F(CoordToolHostTest, HidingTheWindowLeavesTheHostWithoutTheToolAtTheNextPoll) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_EQ(item->Execute(), S_OK);
  h.MoveMouse(500, 400);
  h.Click(500, 400);
  EXPECT_EQ(win::WindowText(h.Dialog().GetDlgItem(CoordToolDlg::kLatitudeEdit)), L"40.800000");
  auto log = Listen();
  // A poll while the window is still visible keeps the tool current and answers enabled.
  EXPECT_EQ(h.PollEnabled(), VARIANT_TRUE);
  Check(h.Tool().DockableWindow()->Show(VARIANT_FALSE));
  EXPECT_TRUE(h.CurrentTool()) << "nothing happens before the host asks";
  h.PollEnabled();
  EXPECT_FALSE(h.CurrentTool());
  EXPECT_EQ(log->Names(), std::vector<std::string>{"ToolDeactivated"});
  EXPECT_EQ(win::WindowText(h.Dialog().GetDlgItem(CoordToolDlg::kLatitudeEdit)), L"NONE")
      << "the hidden window is cleared";
}

// Another tool of the host (a plain tool that lets itself be deactivated).
class OtherTool : public CToolImpl<OtherTool> {
 public:
  static constexpr UINT kCaptionId = 3222, kTooltipId = 3225, kMessageId = 3223;
  OtherTool() : CToolImpl(3041) {}
  // This tool reports itself enabled on every poll.
  HRESULT get_Enabled(VARIANT_BOOL* e) override {
    *e = VARIANT_TRUE;
    return S_OK;
  }
};

// The poll removes the coordinate tool from the host only while it is the current tool. Once
// another tool has been chosen, hiding the window and polling must leave that other tool current.
TEST_F(CoordToolHostTest, HidingTheWindowLeavesAnotherCurrentToolAlone) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_EQ(item->Execute(), S_OK);
  auto log = Listen();
  h.PollEnabled();
  ComPtr<ICommandItem> other;
  Check(h.Session().App().Document().Bars().AddItem(
      L"velkTest.Other", 0, MakeObjectPtr<OtherTool, ICommand>().get(), other.put()));
  // Choosing the other tool makes the host deactivate the coordinate tool, which tells the
  // listeners.
  ASSERT_EQ(other->Execute(), S_OK);
  EXPECT_EQ(log->Names(), std::vector<std::string>{"ToolDeactivated"})
      << "the host deactivated the coordinate tool";
  Check(h.Tool().DockableWindow()->Show(VARIANT_FALSE));
  h.PollEnabled();
  EXPECT_TRUE(IsSameObject(h.CurrentTool().get(), other.get()));
}

// On each move the tool looks for a feature of a visible point layer under the mouse. A polyline
// or a point in a hidden layer is never a snap target. The cursor is the snap cursor exactly when
// a target was found.
TEST_F(CoordToolHostTest, APointFeatureUnderTheMouseBecomesTheSnapTarget) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_EQ(item->Execute(), S_OK);
  h.AddLayer(L"road", kGeometryPolyline, {{-74.6, 40.2, -74.4, 40.2}});
  h.AddLayer(L"hidden", kGeometryPoint, {{-74.8, 40.6}}, false);
  h.AddLayer(L"towns", kGeometryPoint, {{-74.0, 40.5}});
  auto log = Listen();
  HCURSOR cursor = nullptr;
  struct Case {
    double x, y;  // map location of the mouse (plus 1 pixel)
    bool found;
    const char* what;
  };
  const Case cases[] = {
      {-74.0, 40.5, true, "a visible point layer's feature"},
      {-74.5, 40.2, false, "a polyline"},
      {-74.8, 40.6, false, "a hidden layer's point"},
      {-73.2, 41.4, false, "nothing"},
  };
  for (const Case& c : cases) {
    POINT p = h.PixelOf(c.x, c.y);
    // The host's current location is set before the callback, as the host would set it. The extra
    // pixel shows the search has some tolerance around the mouse.
    h.MoveMouse(p.x + 1, p.y);
    // A button value of 0 means no button is held, so the move only updates the snap state.
    ASSERT_EQ(h.ToolInterface()->OnMouseMove(0, 0, p.x + 1, p.y), S_OK);
    EXPECT_EQ(h.Tool().SnapFound(), c.found) << c.what;
    h.Tool().get_Cursor(&cursor);
    EXPECT_EQ(cursor, c.found ? h.Tool().SnapCursor() : h.Tool().ToolCursor()) << c.what;
    ASSERT_NE(DescribeToolCursor(h.Tool().SnapCursor()), nullptr);
    EXPECT_EQ(DescribeToolCursor(h.Tool().SnapCursor())->id, 3245u);
  }
  EXPECT_TRUE(log->events.empty()) << "moves without the left button tell nobody";
  // The last case found nothing, yet the feature from the first case is still held: a move that
  // finds nothing does not release it.
  EXPECT_TRUE(h.Tool().SnapFeature()) << "the feature found last stays held";
}

// A click within a few pixels of a point feature reports the feature's own coordinates and beeps.
// A miss reports the mouse position without a beep, so three clicks give three events but only two
// beeps.
TEST_F(CoordToolHostTest, AClickNearAPointSnapsToItWithABeep) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_EQ(item->Execute(), S_OK);
  h.AddLayer(L"towns", kGeometryPoint, {{-74.0, 40.5}});
  h.AddLayer(L"wells", kGeometryMultipoint, {{-73.5, 41.0, -73.4, 41.0}});
  auto log = Listen();
  // Clearing here means only beeps from the three clicks below are counted.
  win::ClearUserEvents();
  POINT p = h.PixelOf(-74.0, 40.5);
  h.Click(p.x + 2, p.y - 1);
  POINT q = h.PixelOf(-73.4, 41.0);
  h.Click(q.x - 1, q.y + 1);
  h.Click(50, 50);
  ASSERT_EQ(log->Names(), (std::vector<std::string>{"ActivePointChanged", "ActivePointChanged",
                                                    "ActivePointChanged"}));
  EXPECT_EQ(UserEvents(), (std::vector<win::UserEvent::Kind>{win::UserEvent::Kind::Beep,
                                                             win::UserEvent::Kind::Beep}));
  const auto& snapped = log->events[0];
  EXPECT_DOUBLE_EQ(snapped.map[0], -74.0);
  EXPECT_DOUBLE_EQ(snapped.map[1], 40.5);
  // The map is in WGS 84, so the WGS 84, datum and map points of a snap all agree.
  EXPECT_NEAR(snapped.wgs84[0], -74.0, 1e-9);
  EXPECT_NEAR(snapped.datum[1], 40.5, 1e-9);
  // Of the multipoint's two vertices, -73.5 and -73.4, the click lies nearer -73.4, so that vertex
  // is reported rather than the first one.
  EXPECT_DOUBLE_EQ(log->events[1].map[0], -73.4) << "the multipoint's vertex nearest the mouse";
  EXPECT_DOUBLE_EQ(log->events[1].map[1], 41.0);
  // Pixel x 50 gives -75.0 + 50 * 0.002 = -74.9, where no feature lies.
  EXPECT_NEAR(log->events[2].map[0], -75.0 + 50 * 0.002, 1e-9)
      << "no feature there: the mouse position";
  EXPECT_FALSE(h.Tool().SnapFeature()) << "a click without a snap lets the feature go";
}

// With button 1 held, every move fires ActivePointChanged at the mouse. x = 100, 200 and 300 give
// -74.8, -74.6 and -74.4, and y = 400 gives 41.6 - 0.8 = 40.8.
TEST_F(CoordToolHostTest, MovesWithTheLeftButtonHeldReportTheLocationUnderTheMouse) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_EQ(item->Execute(), S_OK);
  auto log = Listen();
  for (LONG x : {100, 200, 300}) {
    h.MoveMouse(x, 400);
    ASSERT_EQ(h.ToolInterface()->OnMouseMove(1, 0, x, 400), S_OK);
  }
  ASSERT_EQ(log->events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(log->events[i].wgs84[0], -75.0 + (i + 1) * 100 * 0.002, 1e-9);
    EXPECT_NEAR(log->events[i].wgs84[1], 40.8, 1e-9);
  }
}

// Deactivate always allows the change and fires ToolDeactivated. The call with a null out-pointer
// answers E_POINTER without firing a second time.
TEST_F(CoordToolHostTest, ChoosingAnotherToolTellsTheListenersTheToolWasDeactivated) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_EQ(item->Execute(), S_OK);
  auto log = Listen();
  VARIANT_BOOL may = VARIANT_FALSE;
  EXPECT_EQ(h.Tool().Deactivate(&may), S_OK);
  EXPECT_EQ(may, VARIANT_TRUE);
  EXPECT_EQ(h.Tool().Deactivate(nullptr), E_POINTER);
  EXPECT_EQ(log->Names(), std::vector<std::string>{"ToolDeactivated"});
}

// NewPointEntered reports the location the window shows last. Before any conversion it fires
// nothing but still answers S_OK; after the click at (500, 400) it reports -74.0, 40.8.
TEST_F(CoordToolHostTest, ATypedPointIsReportedWithTheWindowsLocation) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_EQ(item->Execute(), S_OK);
  auto log = Listen();
  EXPECT_EQ(h.Tool().NewPointEntered(), S_OK);
  EXPECT_TRUE(log->events.empty()) << "nothing converted yet: nothing to report";
  h.MoveMouse(500, 400);
  h.Click(500, 400);
  EXPECT_EQ(h.Tool().NewPointEntered(), S_OK);
  ASSERT_EQ(log->Names(), (std::vector<std::string>{"ActivePointChanged", "NewPointEntered"}));
  EXPECT_NEAR(log->events[1].wgs84[0], -74.0, 1e-9);
  EXPECT_NEAR(log->events[1].map[1], 40.8, 1e-9);
}

// Once the map's system cannot be converted, the click at (600, 300) is not reported at its own
// position, which would be -73.8. It is reported at -74.0 from the earlier click, and an error box
// is shown.
TEST_F(CoordToolHostTest, AClickTheWindowCannotShowReportsTheLocationShownLast) {
  auto& h = StartHost();
  auto item = h.CreateTool();
  ASSERT_EQ(item->Execute(), S_OK);
  h.Click(500, 400);
  auto log = Listen();
  h.SetMapReference(4258);  // a geographic system the datum table does not hold
  win::ClearUserEvents();
  h.Click(600, 300);
  ASSERT_EQ(log->Names(), std::vector<std::string>{"ActivePointChanged"});
  EXPECT_NEAR(log->events[0].wgs84[0], -74.0, 1e-9);
  ASSERT_EQ(UserEvents(), std::vector<win::UserEvent::Kind>{win::UserEvent::Kind::MessageBox});
  const auto& box = win::UserEvents()[0];
  EXPECT_EQ(box.caption, L"Error");
  EXPECT_NE(
      box.text.find(L"this Geographic Coordinate System which is in the map is not \n supported"),
      std::wstring::npos)
      << ToUtf8(box.text);
  // The box text starts with the name ETRS89 and carries the unsupported-system sentence after it.
  EXPECT_EQ(box.text.find(L"ETRS89"), 0u) << ToUtf8(box.text);
}

// A tool without a window fails the click and mouse callbacks, yet NewPointEntered still answers
// S_OK. OnCreate given a map document instead of the application succeeds but leaves the tool with
// no window.
TEST_F(CoordToolHostTest, CallbacksThatMeetNoWindowAnswerAFailure) {
  auto tool = MakeLooseTool();
  auto asTool = QueryAs<ITool>(tool.get());
  EXPECT_TRUE(FAILED(tool->OnClick()));
  EXPECT_TRUE(FAILED(asTool->OnMouseMove(1, 0, 5, 5)));
  EXPECT_TRUE(FAILED(asTool->OnMouseUp(1, 0, 5, 5)));
  EXPECT_EQ(QueryAs<IZelCoordTool>(tool.get())->NewPointEntered(), S_OK);
  auto& h = StartHost();
  // A hook without a dockable-window manager: the tool is created and has no window.
  ComPtr<ICommand> loose = MakeLooseTool();
  EXPECT_EQ(loose->OnCreate(h.MapDocument().get()), S_OK);
  EXPECT_FALSE(static_cast<CoordTool*>(loose.get())->DockableWindow());
}

// On a globe host no extent or map reference is set. The draw-point option is disabled, moves find
// no snap target, and a left-button mouse-up still fires ActivePointChanged. Listen comes before
// Execute so that ToolActivated is recorded too.
TEST_F(CoordToolHostTest, TheGlobeHostShowsTheWindowAndSnapsToNothing) {
  auto& h = StartHost(host::HostKind::Globe);
  auto item = h.CreateTool();
  auto log = Listen();
  ASSERT_EQ(item->Execute(), S_OK);
  EXPECT_TRUE(h.WindowVisible());
  EXPECT_TRUE(h.Dialog().IsGlobeHost());
  EXPECT_FALSE(::IsWindowEnabled(h.Dialog().GetDlgItem(CoordToolDlg::kDrawPointCheck)))
      << "nothing is drawn on a globe";
  EXPECT_EQ(h.ToolInterface()->OnMouseMove(0, 0, 10, 10), S_OK);
  EXPECT_FALSE(h.Tool().SnapFound());
  EXPECT_EQ(h.ToolInterface()->OnMouseUp(1, 0, 10, 10), S_OK);
  EXPECT_EQ(log->Names(), (std::vector<std::string>{"ToolActivated", "ActivePointChanged"}))
      << "the window locates the click on the globe itself";
}

}  // namespace
}  // namespace velk::corvane
