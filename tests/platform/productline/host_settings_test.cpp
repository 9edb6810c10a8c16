// The settings environment behind the extension object: declared defaults, values written
// through it surviving a restart of the host (read back from the registry file), and stored
// values of the wrong type or an unreadable registry file losing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/com/text.h"
#include "platform/host/display/symbol.h"
#include "platform/host/application/host_session.h"
#include "platform/productline/product_line_classes.h"
#include "platform/productline/symbol_text.h"
#include "platform/productline/tarvos_environment.h"
#include "platform/productline/zel_extension.h"
#include "platform/registry/registry.h"
#include "tests/fixtures/temp_root.h"

namespace velk::productline {
namespace {

using reg::Hive;

// A host program run: the product line's classes and a 2-D host with the extension object.
class HostRun {
 public:
  // Registers the product line's classes before starting a session that is asked to load
  // CLSID_ZelExtension. A failed start throws ComError with the session's error text, so no
  // HostRun exists without a live session.
  HostRun() {
    cookies_ = RegisterProductLineClasses();
    host::HostSessionOptions options;
    options.extensions.push_back(CLSID_ZelExtension);
    std::wstring error;
    session_ = host::HostSession::Start(options, &error);
    if (!session_) throw ComError(E_FAIL, error);
  }
  // Ends the session before revoking the classes, the reverse of the constructor's order, so the
  // extension is released while its classes are still registered.
  ~HostRun() {
    session_.reset();
    RevokeProductLineClasses(cookies_);
  }
  // Looks up the extension loaded under the name Tarvos and asks it for its IZelSettings. Check
  // receives get_Settings' HRESULT, so a failed call does not pass silently.
  ComPtr<IZelSettings> Settings() {
    auto zel = QueryAs<IZelExtension>(session_->FindExtension(L"Tarvos").get());
    ComPtr<IZelSettings> s;
    Check(zel->get_Settings(s.put()));
    return s;
  }

 private:
  // Cookies returned by RegisterProductLineClasses; the destructor hands them back to
  // RevokeProductLineClasses.
  std::vector<DWORD> cookies_;
  // Held by unique_ptr so the destructor can end the session explicitly, ahead of revoking the
  // classes.
  std::unique_ptr<host::HostSession> session_;
};

// Casts the interface pointer straight to the concrete class; these tests use it only on pointers
// made by MakeObjectPtr<TarvosEnvironment, IZelSettings>.
TarvosEnvironment& Env(IZelSettings* s) { return *static_cast<TarvosEnvironment*>(s); }

// Walks the declarations from 0 to kSettingCount - 1. Each out value is preset to something other
// than the default, so a getter that returns S_OK without writing fails the comparison.
TEST(TarvosSettings, EveryDeclaredSettingStartsAtItsDefault) {
  test::TempRoot root;
  auto settings = MakeObjectPtr<TarvosEnvironment, IZelSettings>();
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    auto id = static_cast<SettingId>(i);
    const SettingDecl& d = Decl(id);
    // Copies each wide character of the declared name into a char, so a failure message names the
    // setting being checked.
    SCOPED_TRACE(std::string(d.name, d.name + wcslen(d.name)));
    switch (d.type) {
      case SettingType::Bool: {
        // VARIANT_TRUE is -1 and VARIANT_FALSE is 0, so the preset 1 fails the last check whenever
        // GetBool leaves it untouched.
        VARIANT_BOOL v = 1;
        ASSERT_EQ(Env(settings.get()).GetBool(id, &v), S_OK);
        // Bool defaults are declared in d.number; together with the next check, a declared bool
        // default must be -1 or 0.
        EXPECT_EQ(v, static_cast<VARIANT_BOOL>(d.number));
        EXPECT_TRUE(v == VARIANT_TRUE || v == VARIANT_FALSE);
        break;
      }
      case SettingType::Long: {
        LONG v = -12345;
        ASSERT_EQ(Env(settings.get()).GetLong(id, &v), S_OK);
        EXPECT_EQ(v, static_cast<LONG>(d.number));
        break;
      }
      case SettingType::Double: {
        double v = -1;
        ASSERT_EQ(Env(settings.get()).GetDouble(id, &v), S_OK);
        EXPECT_EQ(v, d.number);
        break;
      }
      case SettingType::String: {
        Bstr v;
        ASSERT_EQ(Env(settings.get()).GetString(id, &v), S_OK);
        EXPECT_EQ(v.str(), d.text);
        break;
      }
      // Symbol defaults are compared through their text form: the symbol GetSymbolSetting hands
      // out must turn back into exactly d.text.
      case SettingType::Symbol: {
        ComPtr<IUnknown> symbol;
        ASSERT_EQ(Env(settings.get()).GetSymbolSetting(id, symbol.put()), S_OK);
        std::wstring text;
        ASSERT_TRUE(SymbolToText(symbol.get(), text));
        EXPECT_EQ(text, d.text);
        break;
      }
    }
  }
  // Nothing is written until a setting is.
  EXPECT_FALSE(reg::KeyExists(Hive::CurrentUser, kTarvosSettingsKey));
}

// Uses a bare TarvosEnvironment with no host. All eight area interfaces must be answered by
// QueryInterface on the same settings object.
TEST(TarvosSettings, EveryAreaInterfaceIsAnsweredByTheSettingsObject) {
  test::TempRoot root;
  auto settings = MakeObjectPtr<TarvosEnvironment, IZelSettings>();
  EXPECT_TRUE(settings.As<IGeneralSettings>());
  EXPECT_TRUE(settings.As<ICoordToolSettings>());
  EXPECT_TRUE(settings.As<IConversionFieldsSettings>());
  EXPECT_TRUE(settings.As<IConversionSettings>());
  EXPECT_TRUE(settings.As<IGeodesySettings>());
  EXPECT_TRUE(settings.As<ITerrainSettings>());
  EXPECT_TRUE(settings.As<IDDDSettings>());
  EXPECT_TRUE(settings.As<IDataManSettings>());
  // IsSameObject compares COM identity, so the terrain and DDD interfaces must come from one
  // object rather than from two.
  EXPECT_TRUE(
      IsSameObject(settings.As<ITerrainSettings>().get(), settings.As<IDDDSettings>().get()));
}

// The first HostRun lives only inside the block. Its session has ended before the registry file is
// read and before the second HostRun starts.
TEST(TarvosSettings, ValuesWrittenSurviveARestartOfTheHost) {
  test::TempRoot root;
  {
    HostRun run;
    auto s = run.Settings();
    ASSERT_EQ(s.Query<ICoordToolSettings>()->put_MGRSStatusBar(VARIANT_TRUE), S_OK);
    ASSERT_EQ(s.Query<ITerrainSettings>()->put_TerrainRefraction(0.25), S_OK);
    ASSERT_EQ(s.Query<IDDDSettings>()->put_DDDFlyThruDefaultHt(-40), S_OK);
    // The \x00e9 character is non-ASCII, checking that text which is not plain ASCII survives the
    // file and comes back unchanged.
    Bstr field(L"Easting \x00e9");
    ASSERT_EQ(s.Query<IConversionFieldsSettings>()->put_ConversionFieldsXField(field), S_OK);
    // Read back after the restart as 1, not as VARIANT_TRUE, so a bool setting stores what it is
    // handed without normalizing it.
    ASSERT_EQ(s.Query<IDataManSettings>()->put_DataManRPFUseBestMapSet(1), S_OK);  // kept as given
    Bstr factory(L"velkHost.ShapefileWorkspaceFactory"), path(L"/data/out");
    // Takes a factory and a path together; only the path is checked after the restart.
    ASSERT_EQ(s.Query<IGeneralSettings>()->SetGeneralOutputWorkspace(factory, path), S_OK);
  }
  // The registry file on disk holds them.
  std::string file = test::ReadFileText(root.path() + "/registry.txt");
  EXPECT_NE(file.find("TerrainRefraction"), std::string::npos);
  EXPECT_NE(file.find("0.25"), std::string::npos);

  reg::SetHostRoot(root.path());  // a new host program reads the file again
  HostRun again;
  auto s = again.Settings();
  // Getter results are not checked here. Each out value is preset to something other than what is
  // expected, so an untouched value fails.
  VARIANT_BOOL b = 0;
  s.Query<ICoordToolSettings>()->get_MGRSStatusBar(&b);
  EXPECT_EQ(b, VARIANT_TRUE);
  double refraction = 0;
  s.Query<ITerrainSettings>()->get_TerrainRefraction(&refraction);
  EXPECT_EQ(refraction, 0.25);
  LONG height = 0;
  s.Query<IDDDSettings>()->get_DDDFlyThruDefaultHt(&height);
  EXPECT_EQ(height, -40);
  Bstr field;
  s.Query<IConversionFieldsSettings>()->get_ConversionFieldsXField(&field);
  EXPECT_EQ(field.str(), L"Easting \x00e9");
  s.Query<IDataManSettings>()->get_DataManRPFUseBestMapSet(&b);
  EXPECT_EQ(b, 1);
  Bstr path;
  s.Query<IGeneralSettings>()->get_GeneralOutputWorkspacePath(&path);
  EXPECT_EQ(path.str(), L"/data/out");
  // Untouched settings keep their defaults.
  LONG units = 0;
  s.Query<IGeneralSettings>()->get_GeneralAzimuthUnits(&units);
  EXPECT_EQ(units, 11);
}

TEST(TarvosSettings, RealsAreStoredInTheCLocaleAndReadBackExactly) {
  test::TempRoot root;
  auto s = MakeObjectPtr<TarvosEnvironment, IZelSettings>();
  // 0.1 + 0.2 is 0.30000000000000004, so reading back an equal double requires the stored text to
  // carry all seventeen significant digits.
  const double value = 0.1 + 0.2;  // not a short decimal
  ASSERT_EQ(s.Query<IDDDSettings>()->put_DDDRadials(value), S_OK);
  std::wstring text;
  // Reads the raw registry string from the DDD subkey of kTarvosSettingsKey, not through the
  // settings object.
  ASSERT_TRUE(reg::ReadString(Hive::CurrentUser, std::wstring(kTarvosSettingsKey) + L"\\DDD",
                              L"DDDRadials", text));
  // A comma would mean the decimal separator of a locale other than C had been used.
  EXPECT_EQ(text.find(L','), std::wstring::npos);
  // A second object has to take the value from the registry, since it never saw the put.
  auto fresh = MakeObjectPtr<TarvosEnvironment, IZelSettings>();
  double back = 0;
  fresh.Query<IDDDSettings>()->get_DDDRadials(&back);
  EXPECT_EQ(back, value);
  // NaN is refused with E_INVALIDARG rather than being stored.
  EXPECT_EQ(s.Query<IDDDSettings>()->put_DDDRadials(std::numeric_limits<double>::quiet_NaN()),
            E_INVALIDARG);
}

// Plants three bad values under the Terrain subkey before any settings object exists: text for a
// bool, a decimal comma for a real, and a DWORD wider than a VARIANT_BOOL.
TEST(TarvosSettings, AStoredValueOfTheWrongTypeGivesTheDefaultAndIsKept) {
  test::TempRoot root;
  std::wstring terrain = std::wstring(kTarvosSettingsKey) + L"\\Terrain";
  ASSERT_EQ(reg::WriteString(Hive::CurrentUser, terrain, L"TerrainCalculateZ", L"yes"),
            ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteString(Hive::CurrentUser, terrain, L"TerrainRefraction", L"0,5"),
            ERROR_SUCCESS);
  // 0xFFFF read as a 16-bit signed VARIANT_BOOL is -1, which is VARIANT_TRUE.
  ASSERT_EQ(reg::WriteDword(Hive::CurrentUser, terrain, L"TerrainUseCurveRefraction", 0xFFFF),
            ERROR_SUCCESS);
  auto s = MakeObjectPtr<TarvosEnvironment, IZelSettings>().Query<ITerrainSettings>();
  VARIANT_BOOL b = 0;
  s->get_TerrainCalculateZ(&b);
  EXPECT_EQ(b, VARIANT_TRUE);  // the default
  double r = 0;
  s->get_TerrainRefraction(&r);
  // The text "0,5" is not read as a number, so the getter returns 0.13, the default, rather than
  // 0.5.
  EXPECT_EQ(r, 0.13);
  s->get_TerrainUseCurveRefraction(&b);
  EXPECT_EQ(b, VARIANT_TRUE);  // the low 16 bits of the stored number
  std::wstring text;
  // Reading the bad value fell back to the default without overwriting it in the registry.
  EXPECT_TRUE(reg::ReadString(Hive::CurrentUser, terrain, L"TerrainCalculateZ", text));
  EXPECT_EQ(text, L"yes");
}

TEST(TarvosSettings, OptionFileRoundTrip) {
  // Saving writes every setting into the key, which is copied to a file; loading restores the
  // key and reads it back, replacing what was changed in between.
  test::TempRoot root;
  auto s = MakeObjectPtr<TarvosEnvironment, IZelSettings>();
  s.Query<IGeodesySettings>()->put_GeodesyLineType(2);
  // RegisterAllSettings writes every setting, defaults included, which is why GeneralDistanceUnits
  // is restored to 9 at the end.
  ASSERT_EQ(s->RegisterAllSettings(), S_OK);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kTarvosSettingsKey, 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  std::wstring file = FromUtf8(root.path() + "/options.dat");
  // RegSaveKeyW copies the key to the file, after which both values are changed, to 0 and 5.
  ASSERT_EQ(RegSaveKeyW(key, file.c_str(), nullptr), ERROR_SUCCESS);
  s.Query<IGeodesySettings>()->put_GeodesyLineType(0);
  s.Query<IGeneralSettings>()->put_GeneralDistanceUnits(5);
  // RegRestoreKeyW overwrites the key from the file. The test expects the object to report the
  // saved values only after LoadAllSettings re-reads that key.
  ASSERT_EQ(RegRestoreKeyW(key, file.c_str(), 0), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(s->LoadAllSettings(), S_OK);
  LONG v = -1;
  s.Query<IGeodesySettings>()->get_GeodesyLineType(&v);
  EXPECT_EQ(v, 2);
  s.Query<IGeneralSettings>()->get_GeneralDistanceUnits(&v);
  // Worked through: the default 9 was saved, changed to 5, restored to 9 in the key, and then
  // loaded.
  EXPECT_EQ(v, 9);  // every setting was saved, defaults too
}

// A garbage file stands in as the registry file. The object still builds, reports the bad file
// from LoadAllSettings, and refuses to persist writes while keeping them in memory.
TEST(TarvosSettings, AnUnreadableRegistryFileIsReportedAndLeftAlone) {
  test::TempRoot root;
  std::string file = root.path() + "/registry.txt";
  { std::ofstream(file) << "this is not a registry file\n"; }
  // Points the registry at the root holding the garbage file before the settings object is made.
  reg::SetHostRoot(root.path());
  auto s = MakeObjectPtr<TarvosEnvironment, IZelSettings>();  // still usable, with defaults
  EXPECT_EQ(s->LoadAllSettings(), REGDB_E_READREGDB);
  HRESULT hr = s.Query<IGeodesySettings>()->put_GeodesyLineType(3);
  EXPECT_TRUE(FAILED(hr));  // the write is refused, and said so
  LONG v = 0;
  s.Query<IGeodesySettings>()->get_GeodesyLineType(&v);
  EXPECT_EQ(v, 3);  // the session keeps the value it was given
  // The file's text is byte-for-byte what was written, so neither the load nor the refused put
  // rewrote it.
  EXPECT_EQ(test::ReadFileText(file), "this is not a registry file\n");
}

// The colour and size (or width) of a host symbol, and its sort.
struct SymbolLook {
  // Empty for anything that is not a marker, line or fill symbol.
  std::wstring sort;
  // Stays -1 when no colour object comes back.
  LONG rgb = -1;
  // Stays -1 for fills, which Look gives no size or width.
  double size = -1;
};

// Tries marker, then line, then fill, and stops at the first interface the symbol answers. The
// colour is read once at the end, from whichever branch set it.
SymbolLook Look(IUnknown* symbol) {
  SymbolLook l;
  ComPtr<IColor> c;
  if (auto m = QueryAs<IMarkerSymbol>(symbol)) {
    l.sort = L"marker";
    m->get_Color(c.put());
    m->get_Size(&l.size);
  } else if (auto line = QueryAs<ILineSymbol>(symbol)) {
    l.sort = L"line";
    line->get_Color(c.put());
    line->get_Width(&l.size);
  } else if (auto f = QueryAs<IFillSymbol>(symbol)) {
    l.sort = L"fill";
    f->get_Color(c.put());
  }
  if (c) c->get_RGB(&l.rgb);
  return l;
}

// Uses EXPECT rather than ASSERT, so text that does not parse is reported with the text itself
// while the test goes on with a null symbol.
ComPtr<IUnknown> NewSymbol(const wchar_t* text) {
  auto s = SymbolFromText(text);
  EXPECT_TRUE(s) << text;
  return s;
}

// Each symbol is a copy in both directions. A caller's later change to the symbol it stored, or to
// the symbol it was handed, never reaches the stored value, as the restart shows.
TEST(TarvosSettings, SymbolsAreStoredAsCopiesAndSurviveARestart) {
  test::TempRoot root;
  {
    HostRun run;
    auto s = run.Settings();
    auto path = NewSymbol(L"line 0x00FF00 3.5 0");
    ASSERT_EQ(s.Query<IDDDSettings>()->DDDPutSymbol(13, path.get()), S_OK);
    // After the restart the width read back is 3.5, not 9.
    path.Query<ILineSymbol>()->put_Width(9.0);  // the stored copy does not follow
    ASSERT_EQ(s.Query<ICoordToolSettings>()->PutSymbol(NewSymbol(L"marker 0xFF0000 12 2").get()),
              S_OK);
    // What a reader changes on the symbol it got stays with it.
    ComPtr<IUnknown> got;
    ASSERT_EQ(s.Query<ICoordToolSettings>()->get_CoordToolSymbol(got.put()), S_OK);
    // After the restart the marker's size is still 12, not 1.
    got.Query<IMarkerSymbol>()->put_Size(1.0);
  }
  reg::SetHostRoot(root.path());
  HostRun again;
  auto s = again.Settings();
  ComPtr<IUnknown> path, marker, dome;
  ASSERT_EQ(s.Query<IDDDSettings>()->DDDGetSymbol(13, path.put()), S_OK);
  EXPECT_EQ(Look(path.get()).sort, L"line");
  EXPECT_EQ(Look(path.get()).rgb, 0x00FF00);
  EXPECT_EQ(Look(path.get()).size, 3.5);
  ASSERT_EQ(s.Query<ICoordToolSettings>()->get_CoordToolSymbol(marker.put()), S_OK);
  EXPECT_EQ(Look(marker.get()).rgb, 0xFF0000);
  EXPECT_EQ(Look(marker.get()).size, 12.0);
  LONG style = -1;
  // In the text "marker 0xFF0000 12 2" the last number is read back as the style.
  marker.Query<IMarkerSymbol>()->get_Style(&style);
  EXPECT_EQ(style, 2);
  // Untouched: the dome keeps its default, a red fill with a red outline.
  ASSERT_EQ(s.Query<IDDDSettings>()->get_DDDThreatDomeSymbol(dome.put()), S_OK);
  EXPECT_EQ(Look(dome.get()).sort, L"fill");
  EXPECT_EQ(Look(dome.get()).rgb, 0x0000FF);
  ComPtr<ILineSymbol> outline;
  dome.Query<IFillSymbol>()->get_Outline(outline.put());
  ASSERT_TRUE(outline);
  EXPECT_EQ(Look(outline.get()).rgb, 0x0000FF);
}

// One row of the DDD symbol table; kinds 3 and 13 hold line symbols, 9 holds a fill, and 1 and 4
// are refused.
struct DddSymbolCase {
  // Passed to both DDDGetSymbol and DDDPutSymbol.
  LONG kind;
  HRESULT get;          // DDDGetSymbol's answer
  const wchar_t* sort;  // the sort it hands out (null: none)
  const wchar_t* put;   // a symbol offered to DDDPutSymbol
  // Expected HRESULT from DDDPutSymbol for the symbol in put.
  HRESULT putResult;
};

class DddSymbols : public ::testing::TestWithParam<DddSymbolCase> {};

// Every offered symbol uses the colour 0x010203. A refused put that still replaced the stored
// symbol would show up as a change of colour against the symbol read before.
TEST_P(DddSymbols, EachKindHasItsSortOfSymbol) {
  test::TempRoot root;
  auto s = MakeObjectPtr<TarvosEnvironment, IZelSettings>().Query<IDDDSettings>();
  const DddSymbolCase& c = GetParam();
  ComPtr<IUnknown> before;
  EXPECT_EQ(s->DDDGetSymbol(c.kind, before.put()), c.get);
  // A symbol comes back exactly when the row names a sort, and nothing comes back for a refused
  // kind.
  EXPECT_EQ(static_cast<bool>(before), c.sort != nullptr);
  if (c.sort) {
    EXPECT_EQ(Look(before.get()).sort, c.sort);
  }
  EXPECT_EQ(s->DDDPutSymbol(c.kind, NewSymbol(c.put).get()), c.putResult);
  if (FAILED(c.putResult) && c.sort) {  // refused: the stored symbol stays
    ComPtr<IUnknown> after;
    s->DDDGetSymbol(c.kind, after.put());
    EXPECT_EQ(Look(after.get()).rgb, Look(before.get()).rgb);
    EXPECT_EQ(Look(after.get()).sort, c.sort);
  }
}

// Each accepted kind gets one symbol of its own sort, taken, and one of another sort, refused.
// Kinds 1 and 4 refuse both the get and the put.
INSTANTIATE_TEST_SUITE_P(
    Table, DddSymbols,
    ::testing::Values(DddSymbolCase{3, S_OK, L"line", L"line 0x010203 2 0", S_OK},
                      DddSymbolCase{3, S_OK, L"line", L"fill 0x010203 0", E_INVALIDARG},
                      DddSymbolCase{9, S_OK, L"fill", L"fill 0x010203 1", S_OK},
                      DddSymbolCase{9, S_OK, L"fill", L"marker 0x010203 4 0", E_INVALIDARG},
                      DddSymbolCase{13, S_OK, L"line", L"line 0x010203 1 0", S_OK},
                      DddSymbolCase{1, E_INVALIDARG, nullptr, L"marker 0x010203 4 0", E_INVALIDARG},
                      DddSymbolCase{4, E_INVALIDARG, nullptr, L"fill 0x010203 0", E_INVALIDARG}));

// Refuses a null pointer with E_POINTER, a line symbol offered to a marker setting, an object that
// is no symbol, and a null out pointer.
TEST(TarvosSettings, SymbolSettingsRefuseNothingAndOtherSorts) {
  test::TempRoot root;
  auto s = MakeObjectPtr<TarvosEnvironment, IZelSettings>();
  EXPECT_EQ(s.Query<ICoordToolSettings>()->PutSymbol(nullptr), E_POINTER);
  EXPECT_EQ(s.Query<ICoordToolSettings>()->PutSymbol(NewSymbol(L"line 0x000000 1 0").get()),
            E_INVALIDARG);
  // The settings object itself is offered; it answers none of the symbol interfaces.
  EXPECT_EQ(s.Query<ICoordToolSettings>()->PutSymbol(s.get()), E_INVALIDARG);  // not a symbol
  EXPECT_EQ(s.Query<IDDDSettings>()->DDDPutSymbol(9, nullptr), E_POINTER);
  EXPECT_EQ(s.Query<ICoordToolSettings>()->get_CoordToolSymbol(nullptr), E_POINTER);
  ComPtr<IUnknown> marker;
  s.Query<ICoordToolSettings>()->get_CoordToolSymbol(marker.put());
  EXPECT_EQ(Look(marker.get()).sort, L"marker");
  EXPECT_EQ(Look(marker.get()).rgb, 0x0000FF);
  // Nothing was written by the refused puts.
  EXPECT_FALSE(reg::KeyExists(Hive::CurrentUser, kTarvosSettingsKey));
}

// Plants bad stored symbols: a width given as "wide", a marker where a fill is kept, and a DWORD
// where text is kept. Reads must fall back to defaults and leave the raw values alone.
TEST(TarvosSettings, AStoredSymbolThatIsNotOneGivesTheDefaultAndIsKept) {
  test::TempRoot root;
  std::wstring ddd = std::wstring(kTarvosSettingsKey) + L"\\DDD";
  ASSERT_EQ(
      reg::WriteString(Hive::CurrentUser, ddd, L"DDDWireframeSymbol", L"line 0x00FF00 wide 0"),
      ERROR_SUCCESS);
  ASSERT_EQ(
      reg::WriteString(Hive::CurrentUser, ddd, L"DDDThreatDomeSymbol", L"marker 0x00FF00 4 0"),
      ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteDword(Hive::CurrentUser, ddd, L"DDDFlyThruSymbol", 7), ERROR_SUCCESS);
  auto s = MakeObjectPtr<TarvosEnvironment, IZelSettings>().Query<IDDDSettings>();
  for (LONG kind : {3, 9, 13}) {
    ComPtr<IUnknown> symbol;
    ASSERT_EQ(s->DDDGetSymbol(kind, symbol.put()), S_OK);
    // Both textual bad values use 0x00FF00, so that colour coming back would mean a bad value was
    // used.
    EXPECT_NE(Look(symbol.get()).rgb, 0x00FF00) << kind;
  }
  std::wstring text;
  EXPECT_TRUE(reg::ReadString(Hive::CurrentUser, ddd, L"DDDWireframeSymbol", text));
  EXPECT_EQ(text, L"line 0x00FF00 wide 0");
}

}  // namespace
}  // namespace velk::productline

namespace velk::productline {
namespace {

// One by-name case; readBack is compared against the GetText result after SetText.
struct TextCase {
  const wchar_t* name;
  const wchar_t* text;
  HRESULT hr;
  const wchar_t* readBack;  // null: unchanged from the default
};

class SettingsByName : public ::testing::TestWithParam<TextCase> {};

// The text read before the change is the expected value when readBack is null. When the name is
// unknown, GetText fails and the comparison is skipped.
TEST_P(SettingsByName, TakesTextOfTheSettingsType) {
  test::TempRoot root;
  auto s = MakeObjectPtr<TarvosEnvironment, IZelSettings>();
  auto& env = *static_cast<TarvosEnvironment*>(s.get());
  const TextCase& c = GetParam();
  std::wstring before;
  env.GetText(c.name, before);
  EXPECT_EQ(env.SetText(c.name, c.text), c.hr);
  std::wstring after;
  if (SUCCEEDED(env.GetText(c.name, after))) {
    EXPECT_EQ(after, c.readBack ? c.readBack : before.c_str());
  }
}

// Worked cases: "true" is stored as -1 while "1" is kept as 1, and 70000 is past 65535, beyond any
// 16-bit value. Reals refuse a comma and "inf", symbols need their sort and every field, and
// "0x12345" has five hex digits where accepted colours have six.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsByName,
    ::testing::Values(
        TextCase{L"MGRSStatusBar", L"true", S_OK, L"-1"},
        TextCase{L"MGRSStatusBar", L"1", S_OK, L"1"},
        TextCase{L"MGRSStatusBar", L"70000", E_INVALIDARG, nullptr},
        TextCase{L"CoordToolMGRSPrec", L"3", S_OK, L"3"},
        TextCase{L"CoordToolMGRSPrec", L"3.5", E_INVALIDARG, nullptr},
        TextCase{L"CoordToolMGRSPrec", L"", E_INVALIDARG, nullptr},
        TextCase{L"TerrainRefraction", L"0.5", S_OK, L"0.5"},
        TextCase{L"TerrainRefraction", L"0,5", E_INVALIDARG, nullptr},
        TextCase{L"TerrainRefraction", L"inf", E_INVALIDARG, nullptr},
        TextCase{L"ConversionFieldsMGRSField", L"GRID REF", S_OK, L"GRID REF"},
        TextCase{L"CoordToolSymbol", L"marker 0x00FF00 6 1", S_OK, L"marker 0x00FF00 6 1"},
        TextCase{L"CoordToolSymbol", L"line 0x00FF00 6 1", E_INVALIDARG, nullptr},
        TextCase{L"CoordToolSymbol", L"marker 0x00FF00 6", E_INVALIDARG, nullptr},
        TextCase{L"DDDThreatDomeSymbol", L"fill 0x123456 0", S_OK, L"fill 0x123456 0"},
        TextCase{L"DDDWireframeSymbol", L"line 0x12345 1 0", E_INVALIDARG, nullptr},
        TextCase{L"DDDFlyThruSymbol", L"line 0x00FF00 -1 0", E_INVALIDARG, nullptr},
        TextCase{L"DDDFlyThruSymbol", L"line 0x00FF00 1,5 0", E_INVALIDARG, nullptr},
        TextCase{L"NoSuchSetting", L"1", E_INVALIDARG, nullptr}));

}  // namespace
}  // namespace velk::productline
