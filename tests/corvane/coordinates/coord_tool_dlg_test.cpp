// The coordinate tool dialog inside its dockable window: the live readout on the test clock
// (checked against the coordinate engine itself), map clicks with the marker, typed locations
// and Convert, datum changes, bad input, projected maps, the engine missing, and the window's
// own interface.
#include <gtest/gtest.h>

#include <GeographicLib/UTMUPS.hpp>

#include "corvane/coordinates/table_conversion/conversion_output.h"
#include "corvane/coordinates/table_conversion/table_conversion_run.h"
#include "corvane/framework/host_queries/object_copies.h"
#include "corvane/framework/host_queries/map_graphics.h"
#include "corvane/framework/messages/display_numbers.h"
#include "platform/com/safearray.h"
#include "platform/com/text.h"
#include "platform/productline/coordinate_engine.h"
#include "platform/win/control_wrappers.h"
#include "platform/win/locale_source.h"
#include "platform/win/user_input.h"
#include "tests/corvane/coordinates/coord_tool_test_support.h"
#include "tests/corvane/coordinates/coordinate_test_support.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/tool_output.h"

namespace velk::corvane {
namespace {

using productline::ConvertedLocation;
using productline::CoordinateEngine;
using productline::GeoPoint;
using testing::EventLog;
using testing::MakeEventLog;

// The product line's engine seen through a wrapper that counts conversions, remembers the
// datums asked for, and can offer a datum list of its own.
class WrappedEngine : public ComObjectRoot<WrappedEngine, ICoordinateTool> {
 public:
  // Static so the tests can read the count without holding the instance that the registered
  // creator makes; SetUp sets it to zero before each test. It counts every ConvertLocation call,
  // including calls the real engine then refuses, because the increment comes before forwarding.
  static inline int conversions = 0;
  // Datum numbers of the latest ConvertLocation, taken from the lVal of the from and to variants.
  // They are -1 until the first call and SetUp does not reset them, so a test reads them only
  // after a conversion of its own.
  static inline LONG lastFrom = -1, lastTo = -1;
  // First index of the array that GetDatumList builds from names. For example, bound 5 with three
  // names gives indexes 5, 6 and 7, which checks that the dialog counts entries from the array's
  // own bound.
  static inline LONG lowerBound = 0;
  static inline std::vector<std::wstring> names;  // empty: the engine's own list

  // Makes the real engine through the product line's creation function rather than through
  // CLSID_CoordinateTool, which during a test is registered to this wrapper. A failing HRESULT
  // here makes the creation of the wrapper fail.
  HRESULT FinalConstruct() {
    return productline::CreateCoordinateToolObject(nullptr, IidOf<ICoordinateTool>(),
                                                   real_.put_void());
  }
  // With names set, builds a one-dimensional BSTR vector where name i goes to index lowerBound +
  // i. SafeArrayPutElement copies a BSTR, so each temporary Bstr can free its own string at the
  // end of its iteration.
  HRESULT GetDatumList(SAFEARRAY** datums) override {
    if (names.empty()) return real_->GetDatumList(datums);
    *datums = SafeArrayCreateVector(VT_BSTR, lowerBound, static_cast<ULONG>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
      LONG index = lowerBound + static_cast<LONG>(i);
      Bstr name(names[i]);
      SafeArrayPutElement(*datums, &index, name.get());
    }
    return S_OK;
  }
  HRESULT GetDatumEllipsoid(VARIANT datum, BSTR* ellipsoid) override {
    return real_->GetDatumEllipsoid(datum, ellipsoid);
  }
  // Records the call and its datums, then passes every argument on unchanged, so the dialog gets
  // exactly the real engine's results.
  HRESULT ConvertLocation(VARIANT value, INT format, VARIANT from, VARIANT to, IPoint** w,
                          IPoint** d, BSTR* dms, BSTR* utm, BSTR* mgrs) override {
    ++conversions;
    lastFrom = from.lVal;
    lastTo = to.lVal;
    return real_->ConvertLocation(value, format, from, to, w, d, dms, utm, mgrs);
  }

 private:
  // The engine made in FinalConstruct. Every override forwards to it, except GetDatumList while
  // names holds entries.
  ComPtr<ICoordinateTool> real_;
};

// A creator that always fails with a null object, so the dialog finds no engine. The test of
// disabled controls passes it to Open.
HRESULT NoEngine(IUnknown*, REFIID, void** ppv) {
  *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The texts the dialog shows for a location, as the engine and the parsers make them.
struct Expected {
  // In the order Shown reads the five edits, so ExpectShown can compare them field by field.
  std::wstring lat, lon, dms, utm, mgrs;
};

// Six decimals, as the latitude and longitude edits show them; for example 41.4 becomes
// "41.400000".
std::wstring Fixed6(double v) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.6f", v);
  return buf;
}

// Latitude and longitude come from the datum-relative result, not the WGS 84 one, because the
// edits show the chosen datum. The three notations go through the same test parsers that give the
// display forms the dialog uses.
Expected FromEngine(const ConvertedLocation& r) {
  testing::DmsParser dms;
  testing::UtmParser utm;
  testing::MgrsParser mgrs;
  bool valid = false;
  Expected e;
  e.lat = Fixed6(r.datum.lat);
  e.lon = Fixed6(r.datum.lon);
  e.dms = dms.Parse(r.dms, valid);
  e.utm = utm.Parse(r.utm, valid);
  e.mgrs = mgrs.Parse(r.mgrs, valid);
  return e;
}

class CoordToolDlgTest : public testing::CoordToolTestBase {
 protected:
  // The wrapper's statics outlive each test, so they are reset here. A test that wants its own
  // datum list sets names and lowerBound after SetUp and before Open.
  void SetUp() override {
    CoordToolTestBase::SetUp();
    WrappedEngine::conversions = 0;
    WrappedEngine::lowerBound = 0;
    WrappedEngine::names.clear();
  }
  void TearDown() override {
    CoordToolTestBase::TearDown();
    // A zero cookie means Open never registered a class, so there is nothing to revoke.
    if (engineCookie_) RevokeProcessClass(engineCookie_);
  }
  // A map host whose coordinate tool has been clicked (its window shown).
  testing::CoordToolHost& Open(CreatorFn engine = &CreateInstance<WrappedEngine>,
                               host::HostKind kind = host::HostKind::Map) {
    // The class is registered after the host starts and before the tool is created and executed,
    // so the engine the tool asks for under CLSID_CoordinateTool comes from the given creator.
    auto& h = StartHost(kind);
    engineCookie_ = RegisterProcessClass(productline::CLSID_CoordinateTool, engine);
    auto item = h.CreateTool();
    // EXPECT rather than ASSERT, so a failed Execute is reported while the host is still returned.
    EXPECT_EQ(item->Execute(), S_OK);
    return h;
  }
  CoordToolDlg& Dlg() { return host->Dialog(); }
  HWND Item(int id) { return Dlg().GetDlgItem(id); }
  std::wstring Text(int id) { return win::WindowText(Item(id)); }
  Expected Shown() {
    return {Text(CoordToolDlg::kLatitudeEdit), Text(CoordToolDlg::kLongitudeEdit),
            Text(CoordToolDlg::kDmsEdit), Text(CoordToolDlg::kUtmEdit),
            Text(CoordToolDlg::kMgrsEdit)};
  }
  void ExpectShown(const Expected& e, const std::string& what) {
    Expected s = Shown();
    EXPECT_EQ(s.lat, e.lat) << what;
    EXPECT_EQ(s.lon, e.lon) << what;
    EXPECT_EQ(s.dms, e.dms) << what;
    EXPECT_EQ(s.utm, e.utm) << what;
    EXPECT_EQ(s.mgrs, e.mgrs) << what;
  }
  bool ConvertEnabled() { return ::IsWindowEnabled(Item(CoordToolDlg::kConvertButton)); }
  void Type(int id, const std::wstring& text) {
    // The win::user helpers return an empty text on success and an error text otherwise. A fatal
    // assertion inside a helper ends only that helper, not the calling test.
    ASSERT_EQ(win::user::SetEditText(Item(id), text), L"");
  }
  void Press(int id) { ASSERT_EQ(win::user::ClickButton(Item(id)), L""); }
  void PickDatum(int index) {
    ASSERT_EQ(win::user::SelectComboItem(Item(CoordToolDlg::kDatumList), index), L"");
  }
  ComPtr<ComObject<EventLog>> Listen() {
    auto log = MakeEventLog();
    DWORD cookie = 0;
    // The cookie is dropped and no Unadvise follows, so the log keeps receiving the tool's events
    // for the rest of the test.
    Check(host->Tool().Events().Advise(static_cast<IZelCoordToolEvents*>(log.get()), &cookie));
    return log;
  }
  LONG GraphicsCount() {
    LONG n = 0;
    // The result of get_ElementCount is not checked, so a failed call reads as 0. The marker tests
    // expect either 0 or 1.
    QueryAs<IGraphicsContainer>(host->Map().get())->get_ElementCount(&n);
    return n;
  }

  DWORD engineCookie_ = 0;
  // A separate engine instance that computes the expected texts, independent of the dialog and its
  // wrapper.
  CoordinateEngine engine_;
};

TEST_F(CoordToolDlgTest, TheReadoutFollowsTheMouseEvery50msAndAgreesWithTheEngine) {
  auto& h = Open();
  // Before the mouse moves there is no location, so the edit shows NONE.
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"NONE");
  struct Case {
    LONG x, y;
    int datum;
  };
  // Pixels over 75 W - 73 W, 40 N - 41.6 N; datum 0 WGS 84, 110 a North American 1927 entry.
  const Case cases[] = {{0, 0, 0}, {500, 400, 0}, {999, 799, 0}, {123, 456, 110}, {877, 31, 1}};
  for (const Case& c : cases) {
    // Selecting a datum converts the shown location, so the list is only changed when the case
    // needs a different datum.
    if (c.datum != Dlg().CurrentDatumIndex()) PickDatum(c.datum);
    h.MoveMouse(c.x, c.y);
    // At 49 ms the readout must still show the old values, and at 50 ms the new ones. The check on
    // the next lines proves the update comes on the timer tick.
    win::RunFor(49);
    Expected before = Shown();
    win::RunFor(1);
    // The test map spans 0.002 degrees a pixel from 75 W and 41.6 N. For example, pixel (500, 400)
    // gives -75 + 1.0 = -74.0 and 41.6 - 0.8 = 40.8.
    GeoPoint p{-75.0 + c.x * 0.002, 41.6 - c.y * 0.002};
    p.lon = RoundToDecimals(p.lon, 6);
    p.lat = RoundToDecimals(p.lat, 6);
    ConvertedLocation r;
    // Converted from datum 0 to the case's datum, as the readout does for a map on WGS 84.
    ASSERT_EQ(engine_.ConvertPoint(p, 0, c.datum, &r), S_OK);
    Expected e = FromEngine(r);
    ExpectShown(e, "pixel " + std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_NE(before.lat + before.lon, e.lat + e.lon) << "shown on the tick, not before";
  }
  // The last case left datum 1 selected, so the ellipsoid edit shows that datum's ellipsoid.
  EXPECT_EQ(Text(CoordToolDlg::kEllipsoidEdit), L"WGS 72");
}

TEST_F(CoordToolDlgTest, ALocationThatStaysWhereItWasShownConvertsNothing) {
  auto& h = Open();
  h.MoveMouse(321, 123);
  win::RunFor(50);
  int after = WrappedEngine::conversions;
  // One tick after the move gives exactly one conversion.
  EXPECT_EQ(after, 1);
  win::RunFor(500);
  EXPECT_EQ(WrappedEngine::conversions, after) << "the rounded location equals the one shown";
  // One pixel is 0.002 degrees, which changes the rounded location, so exactly one more conversion
  // follows.
  h.MoveMouse(322, 123);
  win::RunFor(50);
  EXPECT_EQ(WrappedEngine::conversions, after + 1);
}

TEST_F(CoordToolDlgTest, DrawingPointsPausesTheReadoutAndKeepsOneMarker) {
  auto& h = Open();
  Press(CoordToolDlg::kDrawPointCheck);
  ASSERT_EQ(::SendMessageW(Item(CoordToolDlg::kDrawPointCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
  h.MoveMouse(100, 100);
  // While drawing is on, 200 ms of ticks must leave the readout unchanged.
  win::RunFor(200);
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"NONE") << "the readout holds still";
  h.Click(100, 100);
  // Pixel row 100 gives 41.6 - 0.2 = 41.4.
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"41.400000");
  EXPECT_EQ(GraphicsCount(), 1);
  ComPtr<IElement> first(Dlg().Marker());
  h.Click(300, 300);
  EXPECT_EQ(GraphicsCount(), 1) << "the marker moves";
  ComPtr<IGeometry> g;
  Dlg().Marker()->get_Geometry(g.put());
  double x = 0, y = 0;
  g.Query<IPoint>()->QueryCoords(&x, &y);
  EXPECT_NEAR(x, -74.4, 1e-9);
  // Pixel (300, 300) gives -75 + 0.6 = -74.4 and 41.6 - 0.6 = 41.0, so the single marker now sits
  // at the second click.
  EXPECT_NEAR(y, 41.0, 1e-9);
  ComPtr<IElement> second(Dlg().Marker());
  int conversions = WrappedEngine::conversions;
  h.Click(300, 300);
  // A repeated click at the same pixel keeps the same marker object and converts nothing.
  EXPECT_EQ(Dlg().Marker(), second.get()) << "a click where the last one was draws nothing";
  EXPECT_EQ(WrappedEngine::conversions, conversions);
  Press(CoordToolDlg::kDrawPointCheck);
  // Unchecking the draw-point box removes the marker from the map and from the dialog.
  EXPECT_EQ(GraphicsCount(), 0);
  EXPECT_FALSE(Dlg().Marker());
  h.MoveMouse(600, 600);
  win::RunFor(50);
  // Pixel row 600 gives 41.6 - 1.2 = 40.4.
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"40.400000") << "the readout runs again";
}

TEST_F(CoordToolDlgTest, ConvertingATypedMgrsTextFillsEveryNotationAndTellsTheListeners) {
  auto& h = Open();
  auto log = Listen();
  Type(CoordToolDlg::kMgrsEdit, L"18TWL85X");
  EXPECT_FALSE(ConvertEnabled()) << "no reference";
  Type(CoordToolDlg::kMgrsEdit, L"18TWL8562811322");
  EXPECT_TRUE(ConvertEnabled());
  // The dialog remembers which edit was typed into last, and Convert reads that field.
  EXPECT_EQ(Dlg().LastEditedField(), CoordToolDlg::kMgrsEdit);
  Press(CoordToolDlg::kConvertButton);
  ConvertedLocation r;
  // Format 4 is the one the MGRS case of the next test uses; the datums 0 to 0 keep the result on
  // WGS 84.
  ASSERT_EQ(engine_.ConvertText(L"18TWL8562811322", 4, 0, 0, &r), S_OK);
  ExpectShown(FromEngine(r), "MGRS 18TWL8562811322");
  // Convert is disabled again once the typed text has been converted.
  EXPECT_FALSE(ConvertEnabled());
  ASSERT_EQ(log->Names(), std::vector<std::string>{"NewPointEntered"});
  EXPECT_NEAR(log->events[0].wgs84[0], r.wgs84.lon, 1e-12);
  EXPECT_NEAR(log->events[0].wgs84[1], r.wgs84.lat, 1e-12);
  EXPECT_NEAR(log->events[0].map[0], r.wgs84.lon, 1e-12) << "the map is on WGS 84";
  ComPtr<IStatusBar> bar;
  h.App()->get_StatusBar(bar.put());
  Bstr status;
  bar->get_Message(0, &status);
  // After a conversion, the status bar shows the MGRS text the engine returned.
  EXPECT_EQ(status.str(), r.mgrs);
}

TEST_F(CoordToolDlgTest, ConvertReadsEachNotationOnTheChosenDatum) {
  Open();
  // Every conversion from here on must use datum 110 both for reading the typed text and for
  // showing the result.
  PickDatum(110);
  // The engine's own texts of three places on that datum (its MGRS uses the older row letters).
  ConvertedLocation places[3];
  // The places are (-73.9, 40.7), (-73.6, 40.5) and (-73.3, 40.3), each with its texts made on
  // datum 110.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(engine_.ConvertPoint(GeoPoint{-73.9 + i * 0.3, 40.7 - i * 0.2}, 110, 110, &places[i]),
              S_OK);
  struct Case {
    int field;
    std::wstring text;
    int format;
  };
  // Each notation is paired with the engine format number that reads it: 2 for DMS, 3 for UTM and
  // 4 for MGRS.
  const Case cases[] = {
      {CoordToolDlg::kDmsEdit, places[0].dms, 2},
      {CoordToolDlg::kUtmEdit, places[1].utm, 3},
      {CoordToolDlg::kMgrsEdit, places[2].mgrs, 4},
  };
  for (const Case& c : cases) {
    Type(c.field, c.text);
    Press(CoordToolDlg::kConvertButton);
    ConvertedLocation r;
    ASSERT_EQ(engine_.ConvertText(c.text, c.format, 110, 110, &r), S_OK) << c.format;
    ExpectShown(FromEngine(r), std::string(c.text.begin(), c.text.end()));
    // The wrapper confirms that the dialog passed datum 110 both as the source and as the target.
    EXPECT_EQ(WrappedEngine::lastFrom, 110);
    EXPECT_EQ(WrappedEngine::lastTo, 110);
  }
  // Padded with spaces; it must still be read as 40.25.
  Type(CoordToolDlg::kLatitudeEdit, L" 40.25 ");
  Type(CoordToolDlg::kLongitudeEdit, L"-73.5");
  Press(CoordToolDlg::kConvertButton);
  ConvertedLocation r;
  ASSERT_EQ(engine_.ConvertPoint(GeoPoint{-73.5, 40.25}, 110, 110, &r), S_OK);
  ExpectShown(FromEngine(r), "degrees");
}

TEST_F(CoordToolDlgTest, LatitudeOrLongitudeThatIsNoNumberIsAnInputError) {
  Open();
  auto log = Listen();
  struct Case {
    std::wstring lat, lon;
    int flagged;
  };
  const Case cases[] = {
      {L"NONE", L"-74",
       CoordToolDlg::kLatitudeEdit},  // what Clear leaves (the edits are upper case)
      {L"40.5", L"12ABC", CoordToolDlg::kLongitudeEdit},
      {L"4O.5", L"NONE", CoordToolDlg::kLongitudeEdit},  // the longitude is read first
  };
  for (const Case& c : cases) {
    Type(CoordToolDlg::kLatitudeEdit, c.lat);
    Type(CoordToolDlg::kLongitudeEdit, c.lon);
    // Typing enables Convert whether or not the text is a number; the check happens only on the
    // press.
    ASSERT_TRUE(ConvertEnabled());
    // Events left from typing are cleared, so the list below holds only what this press caused.
    win::ClearUserEvents();
    int conversions = WrappedEngine::conversions;
    Press(CoordToolDlg::kConvertButton);
    EXPECT_EQ(WrappedEngine::conversions, conversions) << "nothing undefined is converted";
    // A refused input stays in its edit as typed.
    EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), c.lat);
    ASSERT_FALSE(win::UserEvents().empty());
    EXPECT_EQ(win::UserEvents()[0].kind, win::UserEvent::Kind::Flash);
    EXPECT_EQ(GetDlgCtrlID(win::UserEvents()[0].window), c.flagged);
    // Each case's events begin with a flash of the refused edit and end with a beep.
    EXPECT_EQ(win::UserEvents().back().kind, win::UserEvent::Kind::Beep);
  }
  EXPECT_TRUE(log->events.empty());
}

// Texts the DMS pattern accepts but the formatter cannot show as a location (degrees with too
// many digits, seconds that carry the degrees to 100, a display text past 39 characters): the
// edit shows its mask and nothing is converted, drawn or announced.
TEST_F(CoordToolDlgTest, ATextTheParserCannotReadIsNeverConverted) {
  Open();
  auto log = Listen();
  // The draw-point click is sent straight to the dialog. The final GraphicsCount of 0 then shows
  // that no refused text led to drawing.
  Dlg().SendMessage(WM_COMMAND, MAKEWPARAM(CoordToolDlg::kDrawPointCheck, BN_CLICKED), 0);
  // The text an emptied DMS edit shows, which is the text expected once a refused text is cleared
  // away.
  const std::wstring mask = Dlg().m_dms.m_formatter.Template();
  const std::wstring cases[] = {
      L"12345678 1",                                 // degrees 1234 in a latitude
      L"99.99999999N 1E",                            // the seconds carry the degrees to 100
      L"010203.123456789012345678901234N 0010203E",  // past 39 characters
  };
  for (const std::wstring& text : cases) {
    testing::DmsParser parser;
    bool valid = true;
    // Each case is first confirmed as refused by the parser, so the test checks what it claims to
    // check.
    parser.Parse(text, valid);
    ASSERT_FALSE(valid) << "not a refused text: " << ToUtf8(text);
    Type(CoordToolDlg::kDmsEdit, text);
    EXPECT_FALSE(ConvertEnabled()) << "Convert is not offered for an unreadable text";
    EXPECT_EQ(Dlg().LastEditedField(), CoordToolDlg::kDmsEdit);
    // A datum change offers Convert again with the DMS field still the last edited one.
    PickDatum(1);
    ASSERT_TRUE(ConvertEnabled());
    int conversions = WrappedEngine::conversions;
    std::wstring latitude = Text(CoordToolDlg::kLatitudeEdit);
    win::ClearUserEvents();
    Press(CoordToolDlg::kConvertButton);
    EXPECT_EQ(WrappedEngine::conversions, conversions) << "the mask is no location";
    EXPECT_EQ(Text(CoordToolDlg::kDmsEdit), mask);
    // The other fields keep the values they had before the press.
    EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), latitude);
    EXPECT_FALSE(ConvertEnabled());
    ASSERT_FALSE(win::UserEvents().empty());
    EXPECT_EQ(win::UserEvents()[0].kind, win::UserEvent::Kind::Flash);
    EXPECT_EQ(GetDlgCtrlID(win::UserEvents()[0].window), CoordToolDlg::kDmsEdit);
    // Switches back to datum 0, so the next case's PickDatum(1) is a real change that offers
    // Convert again.
    PickDatum(0);
  }
  EXPECT_TRUE(log->events.empty());
  EXPECT_EQ(GraphicsCount(), 0);
}

TEST_F(CoordToolDlgTest, ALocationTheEngineRefusesIsNotPassedOn) {
  Open();
  auto log = Listen();
  // A latitude of 95 parses as a number, so it reaches the engine, which refuses it.
  Type(CoordToolDlg::kLatitudeEdit, L"95");
  Type(CoordToolDlg::kLongitudeEdit, L"10");
  win::ClearUserEvents();
  Press(CoordToolDlg::kConvertButton);
  // After the refusal, the fields show NONE instead of a location.
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"NONE");
  EXPECT_TRUE(log->events.empty());
  ASSERT_FALSE(win::UserEvents().empty());
  EXPECT_EQ(win::UserEvents()[0].kind, win::UserEvent::Kind::Flash);
}

TEST_F(CoordToolDlgTest, ADatumChangeConvertsTheShownLatitudeAndLongitude) {
  auto& h = Open();
  // With the map on WGS 84, a datum change converts this location from datum 0 to datum 110.
  h.MoveMouse(500, 400);  // 74 W, 40.8 N
  win::RunFor(50);
  PickDatum(110);
  ConvertedLocation r;
  ASSERT_EQ(engine_.ConvertPoint(GeoPoint{-74.0, 40.8}, 0, 110, &r), S_OK);
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), Fixed6(r.datum.lat));
  EXPECT_EQ(Text(CoordToolDlg::kLongitudeEdit), Fixed6(r.datum.lon));
  std::wstring ellipsoid;
  engine_.GetDatumEllipsoid(110, &ellipsoid);
  EXPECT_EQ(Text(CoordToolDlg::kEllipsoidEdit), ellipsoid);
  EXPECT_EQ(Dlg().CurrentDatumIndex(), 110);
  // The datum list's tooltip shows the full name of the chosen datum.
  EXPECT_EQ(WTL::CToolTipCtrl(Dlg().ToolTipWindow()).GetText(Item(CoordToolDlg::kDatumList)),
            Dlg().DatumNames()[110]);
  EXPECT_TRUE(ConvertEnabled());

  // Back to WGS 84 from the shown (NAD 27) values.
  PickDatum(0);
  ConvertedLocation back;
  // The return trip starts from the six-decimal texts the edits show, not from the full-precision
  // values, because those texts are what the dialog reads.
  ASSERT_EQ(
      engine_.ConvertPoint(GeoPoint{std::stod(Fixed6(r.datum.lon)), std::stod(Fixed6(r.datum.lat))},
                           110, 0, &back),
      S_OK);
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), Fixed6(back.datum.lat));
}

TEST_F(CoordToolDlgTest, ADatumChangeAfterClearConvertsNothingUndefined) {
  Open();
  Press(CoordToolDlg::kClearButton);
  win::ClearUserEvents();
  PickDatum(5);
  // With NONE in the fields there is nothing defined to convert, so the engine is never called.
  EXPECT_EQ(WrappedEngine::conversions, 0);
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"NONE");
  EXPECT_EQ(Dlg().CurrentDatumIndex(), 5) << "the datum applies to what is typed next";
  ASSERT_FALSE(win::UserEvents().empty());
  EXPECT_EQ(win::UserEvents()[0].kind, win::UserEvent::Kind::Flash);

  // Empty fields are the point (0, 0).
  Type(CoordToolDlg::kLatitudeEdit, L"");
  Type(CoordToolDlg::kLongitudeEdit, L"");
  PickDatum(6);
  // Empty edits are read as 0, so exactly one conversion runs, from datum 5 to datum 6.
  EXPECT_EQ(WrappedEngine::conversions, 1);
  ConvertedLocation r;
  ASSERT_EQ(engine_.ConvertPoint(GeoPoint{0, 0}, 5, 6, &r), S_OK);
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), Fixed6(r.datum.lat));
}

TEST_F(CoordToolDlgTest, TheDatumListKeepsTheEnginesOrderWhateverItsLowerBound) {
  WrappedEngine::lowerBound = 5;
  WrappedEngine::names = {L"Zeta datum", L"Alpha datum", L"WGS 72"};
  auto& h = Open();
  WTL::CComboBox list(Item(CoordToolDlg::kDatumList));
  ASSERT_EQ(list.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    std::wstring text;
    list.GetLBText(i, text);
    EXPECT_EQ(text, WrappedEngine::names[i]);
  }
  // Entry 0 is selected after the list is filled.
  EXPECT_EQ(list.GetCurSel(), 0);
  PickDatum(2);
  h.MoveMouse(10, 10);
  win::RunFor(50);
  // Entry 2 is datum number 2, not the array index 5 + 2 = 7.
  EXPECT_EQ(WrappedEngine::lastTo, 2) << "entry i is datum number i";
}

TEST_F(CoordToolDlgTest, ClearShowsNoneAndTheMasksAndTakesTheMarkerAway) {
  auto& h = Open();
  Press(CoordToolDlg::kDrawPointCheck);
  h.Click(500, 400);
  ASSERT_EQ(GraphicsCount(), 1);
  Press(CoordToolDlg::kClearButton);
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"NONE");
  EXPECT_EQ(Text(CoordToolDlg::kLongitudeEdit), L"NONE");
  // Clear fills each notation edit with the template text of its formatter.
  EXPECT_EQ(Text(CoordToolDlg::kMgrsEdit), Dlg().m_mgrs.m_formatter.Template());
  EXPECT_EQ(Text(CoordToolDlg::kDmsEdit), Dlg().m_dms.m_formatter.Template());
  EXPECT_EQ(Text(CoordToolDlg::kUtmEdit), Dlg().m_utm.m_formatter.Template());
  EXPECT_EQ(GraphicsCount(), 0);
  // After Clear there is nothing typed to convert, so Convert is disabled.
  EXPECT_FALSE(ConvertEnabled());
}

TEST_F(CoordToolDlgTest, WithoutTheEngineEveryControlIsDisabled) {
  auto& h = Open(&NoEngine);
  for (int id : {3670, 3006, 3515, 3513, 3556, 3074, 3089, 3106, 3109, 3110, 3080})
    EXPECT_FALSE(::IsWindowEnabled(Item(id))) << id;
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"NONE");
  // Without an engine, the MGRS edit still shows its mask text.
  EXPECT_EQ(Text(CoordToolDlg::kMgrsEdit), L"00I II 0000000000");
  auto log = Listen();
  h.Click(500, 400);
  EXPECT_TRUE(log->events.empty()) << "the window has no location to tell";
  auto point = host::NewPoint();
  // With no location, the query fails and reports no point.
  EXPECT_EQ(h.Dockable().QueryCurrentLocation(point.get(), point.get(), point.get()), E_FAIL);
}

TEST_F(CoordToolDlgTest, AProjectedMapIsReadAndWrittenInItsOwnUnits) {
  auto& h = Open();
  h.SetMapReference(32618);                               // UTM zone 18 N on WGS 84
  // The extent is 100000 m across 1000 pixels and 80000 m down 800 pixels, so each pixel is 100 m
  // either way.
  h.SetExtent(500000.0, 4400000.0, 600000.0, 4480000.0);  // 100 m a pixel
  auto log = Listen();
  // 500000 + 250 × 100 = 525000 and 4480000 - 400 × 100 = 4440000.
  h.Click(250, 400);  // 525000 E, 4440000 N
  double lat = 0, lon = 0;
  GeographicLib::UTMUPS::Reverse(18, true, 525000.0, 4440000.0, lat, lon);
  ASSERT_EQ(log->events.size(), 1u);
  EXPECT_NEAR(log->events[0].wgs84[0], lon, 1e-6);
  EXPECT_NEAR(log->events[0].wgs84[1], lat, 1e-6);
  // The event's map point is in the map's own metres, while its WGS 84 point comes from the
  // inverse UTM projection.
  EXPECT_DOUBLE_EQ(log->events[0].map[0], 525000.0);

  // With centring on, Convert also moves the display to the converted point.
  Press(CoordToolDlg::kCenterCheck);
  Type(CoordToolDlg::kMgrsEdit, L"18TWL8562811322");
  Press(CoordToolDlg::kConvertButton);
  ASSERT_EQ(log->events.size(), 2u);
  int zone = 0;
  bool north = false;
  double x = 0, y = 0;
  // The expected map point is the forward UTM projection of the location the event reports.
  GeographicLib::UTMUPS::Forward(log->events[1].wgs84[1], log->events[1].wgs84[0], zone, north, x,
                                 y);
  EXPECT_NEAR(log->events[1].map[0], x, 1e-3);
  EXPECT_NEAR(log->events[1].map[1], y, 1e-3);
  ComPtr<IEnvelope> view;
  h.Transformation()->get_VisibleBounds(view.put());
  ComPtr<IPoint> centre;
  view->get_Center(centre.put());
  double cx = 0, cy = 0;
  centre->QueryCoords(&cx, &cy);
  EXPECT_NEAR(cx, x, 1e-6) << "the display is centred on the converted point";
  EXPECT_NEAR(cy, y, 1e-6);
}

TEST_F(CoordToolDlgTest, AProjectionOnADatumTheTableLacksStillGivesAProjectedMapPoint) {
  auto& h = Open();
  h.SetMapReference(25832);  // UTM zone 32 N on ETRS89, a datum the table does not hold
  auto log = Listen();
  Type(CoordToolDlg::kLatitudeEdit, L"50");
  Type(CoordToolDlg::kLongitudeEdit, L"9");
  Press(CoordToolDlg::kConvertButton);
  ASSERT_EQ(log->events.size(), 1u);
  int zone = 0;
  bool north = false;
  double x = 0, y = 0;
  // The zone is forced to 32, the zone of the map's projection.
  GeographicLib::UTMUPS::Forward(50.0, 9.0, zone, north, x, y, 32);
  EXPECT_NEAR(log->events[0].map[0], x, 2.0) << "metres, not degrees taken for metres";
  EXPECT_NEAR(log->events[0].map[1], y, 2.0);
}

TEST_F(CoordToolDlgTest, DecimalCommaAndLocalizedLettersReachTheEngineAsItReadsThem) {
  win::ScopedUserLocale locale(testing::DecimalCommaLocale());
  testing::LocalizedLetters letters;  // "O" for east
  auto& h = Open();
  h.MoveMouse(500, 400);
  win::RunFor(50);
  // The readout uses the locale's decimal comma.
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"40,800000");
  EXPECT_EQ(Text(CoordToolDlg::kDmsEdit), L"404800,00N 0740000,00W");
  // Typed in the user's form: a decimal comma and the localized letter for east.
  Type(CoordToolDlg::kDmsEdit, L"101530,5N 0200000O");
  ASSERT_TRUE(ConvertEnabled());
  Press(CoordToolDlg::kConvertButton);
  ConvertedLocation r;
  // The same location written with '.' and 'E', the form the engine reads.
  ASSERT_EQ(engine_.ConvertText(L"101530.50N 0200000.00E", 2, 0, 0, &r), S_OK);
  EXPECT_EQ(Text(CoordToolDlg::kLongitudeEdit), L"20,000000");
  // The shown DMS text is given two decimals, for example "101530,5" becomes "101530,50", and the
  // east letter is localized again.
  EXPECT_EQ(Text(CoordToolDlg::kDmsEdit), L"101530,50N 0200000,00O");
  // 10 + 15/60 + 30.5/3600 = 10.2584722..., which rounds to the 10,258472 shown.
  EXPECT_NEAR(r.datum.lat, 10.0 + 15.0 / 60 + 30.5 / 3600, 1e-9);
  EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit), L"10,258472");
}

// DMS text between the user's form and the engine's, the tool's way and the table conversion's:
// the same locations give the same DMS text, and the same DMS text the same location, whatever
// the user's letters and decimal symbol.
class DmsBothWaysTest : public CoordToolDlgTest {
 protected:
  struct Case {
    const char* what;
    std::wstring lat, lon;  // decimal degrees with "."
    std::wstring dms;       // as the user sees it with English letters and "."
  };
  // Returned for a null, empty or unconvertible field, so a missing value shows up as a plain
  // mismatch in the comparison.
  static constexpr const wchar_t* kNoValue = L"<none>";

  // The user's form of an English "." text: the decimal symbol and the letters given.
  static std::wstring UserForm(std::wstring text, wchar_t decimal, wchar_t east) {
    // Replaces every '.' and every 'E' in the text; the case texts use 'E' only as the east
    // letter.
    for (wchar_t& c : text) {
      if (c == L'.') c = decimal;
      if (c == L'E') c = east;
    }
    return text;
  }
  static std::wstring FieldText(IRow* row, ITable* table, const wchar_t* field) {
    LONG index = -1;
    // If the field is missing, index stays -1.
    table->FindField(Bstr(field), &index);
    Variant v;
    row->get_Value(index, &v);
    Variant text;
    if (v.vt == VT_NULL || v.vt == VT_EMPTY ||
        FAILED(VariantChangeTypeEx(&text, &v, 1033, 0, VT_BSTR)))
      return kNoValue;
    return BstrToWstring(text.bstrVal);
  }

  // The table conversion of the cases' locations (LAT, LON) and DMS texts (POS) in place, the
  // rows in the cases' order.
  std::vector<ComPtr<IRow>> ConvertTable(const std::vector<Case>& cases, wchar_t decimal,
                                         wchar_t east, ComPtr<ITable>& table) {
    // A shapefile table in the fixture's scratch directory, with LAT and LON as doubles and POS as
    // text of up to 40 characters.
    ComPtr<IWorkspace> ws = test::OpenWorkspace(test::ShapefileFactory().get(), dir.path());
    Check(test::CreateTable(ws.get(), L"places",
                            {test::OidField(), test::DoubleField(L"LAT", 19, 11),
                             test::DoubleField(L"LON", 19, 11), test::TextField(L"POS", 40)},
                            table.put()));
    LONG lat = -1, lon = -1, pos = -1;
    table->FindField(Bstr(L"LAT"), &lat);
    table->FindField(Bstr(L"LON"), &lon);
    table->FindField(Bstr(L"POS"), &pos);
    for (const Case& c : cases) {
      ComPtr<IRow> row;
      Check(table->CreateRow(row.put()));
      Check(row->put_Value(lat, Variant(std::stod(c.lat))));
      Check(row->put_Value(lon, Variant(std::stod(c.lon))));
      // POS holds the case's DMS text in the user's form, the input of the second conversion.
      Check(row->put_Value(pos, Variant(UserForm(c.dms, decimal, east))));
      Check(row->Store());
    }
    ComPtr<ICoordinateTool> engine;
    // Called after Open, so this creation also goes through the registered wrapper.
    Check(CoCreateInstance(productline::CLSID_CoordinateTool, nullptr, CLSCTX_ALL,
                           IidOf<ICoordinateTool>(), engine.put_void()));
    ConversionParsers parsers;
    RecordTarget target;
    target.input = table;
    target.output = table;
    // From the numbers to DMS, then from the DMS texts to numbers.
    auto convert = [&](const OutputFieldNames& names, const RecordLayout& layout) {
      EXPECT_TRUE(AddOutputFields(table.get(), true, names).ok);
      EXPECT_EQ(
          RunRecords(engine.get(), parsers, {.target = target, .names = names, .layout = layout})
              .status,
          TableConversionStatus::kCompleted);
    };
    RecordLayout numbers;
    numbers.xIndex = lon;
    numbers.yIndex = lat;
    // Only the DMS name is set, so the first pass writes a DMS text from LON and LAT.
    convert({L"", L"", L"DMS", L"", L"", L""}, numbers);
    RecordLayout texts;
    texts.format = productline::kFormatDms;
    texts.xIndex = pos;
    // The second pass reads the POS texts as DMS and writes the results to X and Y.
    convert({L"X", L"Y", L"", L"", L"", L""}, texts);
    std::vector<ComPtr<IRow>> rows;
    ComPtr<ICursor> cursor;
    Check(table->Search(nullptr, VARIANT_FALSE, cursor.put()));
    // The row is reset to null each time round, so every NextRow fills a fresh pointer; the loop
    // ends on failure or on a null row.
    for (ComPtr<IRow> row; SUCCEEDED(cursor->NextRow(row.put())) && row; row = nullptr)
      rows.push_back(row);
    return rows;
  }

  void ExpectBothWaysAgree(wchar_t decimal, wchar_t east) {
    const std::vector<Case> cases = {
        {"seconds rounding to 60 carry into the degrees", L"40.9999999", L"-73.9999999",
         L"410000.00N 0740000.00W"},
        {"a longitude rounding to 180", L"-12.25", L"179.9999999", L"121500.00S 1800000.00E"},
        {"negative zero", L"-0", L"-0", L"000000.00N 0000000.00E"},
        {"below zero by less than a hundredth of a second", L"-0.000001", L"-0.000001",
         L"000000.00N 0000000.00E"},
        {"south and east", L"-33.5", L"151.25", L"333000.00S 1511500.00E"},
        {"north and west with hundredths", L"52.508333", L"-13.4", L"523030.00N 0132400.00W"},
    };
    Open();
    ComPtr<ITable> table;
    const std::vector<ComPtr<IRow>> rows = ConvertTable(cases, decimal, east, table);
    ASSERT_EQ(rows.size(), cases.size());
    // Turns the user's decimal symbol back into '.' so std::stod can read the text.
    auto number = [&](std::wstring text) {
      for (wchar_t& c : text)
        if (c == decimal) c = L'.';
      return std::stod(text);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.what);
      const std::wstring dms = UserForm(c.dms, decimal, east);
      // The tool: the location typed, its DMS text shown.
      Type(CoordToolDlg::kLatitudeEdit, UserForm(c.lat, decimal, east));
      Type(CoordToolDlg::kLongitudeEdit, UserForm(c.lon, decimal, east));
      Press(CoordToolDlg::kConvertButton);
      EXPECT_EQ(Text(CoordToolDlg::kDmsEdit), dms);
      // The tool and the table conversion must give the same DMS text.
      EXPECT_EQ(FieldText(rows[i].get(), table.get(), L"DMS"), dms);
      // The DMS text typed (after Clear: a text already shown converts nothing), its location
      // shown.
      Press(CoordToolDlg::kClearButton);
      Type(CoordToolDlg::kDmsEdit, dms);
      Press(CoordToolDlg::kConvertButton);
      const double lat = number(Text(CoordToolDlg::kLatitudeEdit));
      const double lon = number(Text(CoordToolDlg::kLongitudeEdit));
      // The tool shows six decimals, so 5e-7 is half a unit of the last shown digit.
      EXPECT_NEAR(std::stod(FieldText(rows[i].get(), table.get(), L"Y")), lat, 5e-7);
      EXPECT_NEAR(std::stod(FieldText(rows[i].get(), table.get(), L"X")), lon, 5e-7);
      // 3e-6 degrees is 0.0108 seconds.
      EXPECT_NEAR(lat, std::stod(c.lat), 3e-6);  // within a hundredth of a second
      EXPECT_NEAR(lon, std::stod(c.lon), 3e-6);
    }
  }

  // Holds the table that ConvertTable creates for the test.
  test::ScratchDir dir;
};

TEST_F(DmsBothWaysTest, TheToolAndTheTableConversionGiveTheSameTexts) {
  // With '.' and 'E', the user's form is the same as the case texts.
  ExpectBothWaysAgree(L'.', L'E');
}

TEST_F(DmsBothWaysTest, TheyAgreeWithLocalizedLettersAndADecimalComma) {
  win::ScopedUserLocale locale(testing::DecimalCommaLocale());
  testing::LocalizedLetters letters;  // "O" for east
  ExpectBothWaysAgree(L',', L'O');
}

TEST_F(CoordToolDlgTest, TheMgrsTextGoesToTheStatusBarWhenTheSettingSaysSo) {
  auto& h = Open();
  ComPtr<IZelSettings> settings;
  h.Fixture().Zel()->get_Settings(settings.put());
  // The setting is turned on before the readout runs, so the first tick writes to the status bar.
  settings.Query<ICoordToolSettings>()->put_MGRSStatusBar(VARIANT_TRUE);
  h.MoveMouse(500, 400);
  win::RunFor(50);
  ComPtr<IStatusBar> bar;
  h.App()->get_StatusBar(bar.put());
  Bstr status;
  bar->get_Message(0, &status);
  ConvertedLocation r;
  ASSERT_EQ(engine_.ConvertPoint(GeoPoint{-74.0, 40.8}, 0, 0, &r), S_OK);
  EXPECT_EQ(status.str(), r.mgrs);
}

// ---- the dockable window's own interface ----

TEST_F(CoordToolDlgTest, TheWindowTellsItsNameDialogAndLocation) {
  auto& h = Open();
  auto& dock = h.Dockable();
  Bstr name, caption;
  dock.get_Name(&name);
  dock.get_Caption(&caption);
  EXPECT_EQ(name.str(), L"Coordinate Tool");
  EXPECT_EQ(caption.str(), L"Coordinate Tool");
  HWND child = nullptr;
  ASSERT_EQ(dock.get_ChildHWND(&child), S_OK);
  EXPECT_EQ(child, Dlg().m_hWnd);
  // The child window is the dialog itself, made from the expected template.
  EXPECT_EQ(win::DialogTemplateId(child), 3047);
  // A null output pointer is refused with E_POINTER.
  EXPECT_EQ(dock.get_ChildHWND(nullptr), E_POINTER);

  Variant a, b;
  dock.get_UserData(&a);
  dock.get_UserData(&b);
  EXPECT_EQ(a.vt, VT_UNKNOWN);
  // Each call returns the same object.
  EXPECT_EQ(a.punkVal, b.punkVal) << "the same interface every time, each with a reference";

  auto w = host::NewPoint(), d = host::NewPoint(), m = host::NewPoint();
  EXPECT_EQ(dock.QueryCurrentLocation(w.get(), d.get(), m.get()), E_FAIL)
      << "nothing converted yet";
  h.Click(500, 400);
  // A null map point is refused, and the world point passed along is left empty.
  EXPECT_EQ(dock.QueryCurrentLocation(w.get(), d.get(), nullptr), E_INVALIDARG);
  double x = 0;
  VARIANT_BOOL empty = VARIANT_FALSE;
  w->get_IsEmpty(&empty);
  EXPECT_EQ(empty, VARIANT_TRUE) << "a refused query writes nothing";
  ASSERT_EQ(dock.QueryCurrentLocation(w.get(), d.get(), m.get()), S_OK);
  m->get_X(&x);
  // The map is on WGS 84, so the map X of pixel 500 is -74.0.
  EXPECT_NEAR(x, -74.0, 1e-9);
}

TEST_F(CoordToolDlgTest, OnlyAFalseVisibilityClearsTheFields) {
  auto& h = Open();
  h.Click(500, 400);
  struct Case {
    LONG value;
    bool clears;
  };
  for (const Case& c : {Case{-1, false}, Case{65535, false}, Case{0x7FFFFFFF, false}, Case{1, true},
                        Case{0, true}}) {
    // The low three bits choose the row offset: 7 for -1, 65535 and 0x7FFFFFFF, 1 for 1 and 0 for
    // 0.
    h.Click(500, 400 + (c.value & 7));  // a fresh location each time
    ASSERT_NE(Text(CoordToolDlg::kLatitudeEdit), L"NONE");
    EXPECT_EQ(h.Dockable().OnVisibilityChanged(c.value), S_OK);
    // Of the listed values, only 1 and 0 leave NONE in the latitude edit.
    EXPECT_EQ(Text(CoordToolDlg::kLatitudeEdit) == L"NONE", c.clears) << c.value;
  }
}

TEST_F(CoordToolDlgTest, DestroyingTheWindowWhileTheToolIsCurrentLeavesNoCurrentTool) {
  auto& h = Open();
  ASSERT_TRUE(h.CurrentTool());
  HWND dialog = Dlg().m_hWnd;
  ::DestroyWindow(dialog);
  // Destroying the dialog window leaves the host with no current tool.
  EXPECT_FALSE(h.CurrentTool());
  EXPECT_FALSE(::IsWindow(dialog));
}

}  // namespace
}  // namespace velk::corvane
