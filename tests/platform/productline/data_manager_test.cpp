// The catalog data manager: which kind of catalog a table is, told from small GeoPackage and
// shapefile catalogs made here; the events of the operations it does not offer.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/productline/data_manager.h"
#include "platform/registry/activation.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/tool_output.h"

using namespace velk;
using namespace velk::host;
using namespace velk::productline;
using namespace velk::test;

namespace {

// Creates the manager directly through its factory function with no outer unknown. A failure is
// only recorded, and the possibly empty pointer is returned.
ComPtr<IDataManager> NewDataManager() {
  ComPtr<IDataManager> manager;
  EXPECT_EQ(CreateDataManagerObject(nullptr, IidOf<IDataManager>(), manager.put_void()), S_OK);
  return manager;
}

// These are the only kinds KindsOf asks about, so a kind missing from this list can never appear
// in a test's answer.
const velkZelCatalogTypeEnum kAllKinds[] = {velkZelCatalogVPF, velkZelCatalogDTED,
                                            velkZelCatalogRPF, velkZelCatalogGDBVPF,
                                            velkZelCatalogReferencedRPF};

// The kinds the data manager accepts the table as.
std::set<LONG> KindsOf(IDataManager* manager, ITable* table) {
  std::set<LONG> kinds;
  for (auto kind : kAllKinds) {
    // Preset to 7, which is neither VARIANT_TRUE nor VARIANT_FALSE, so the next check shows the
    // method wrote a proper boolean.
    VARIANT_BOOL valid = 7;
    EXPECT_EQ(manager->IsCatalogValid(kind, table, &valid), S_OK) << "kind " << kind;
    EXPECT_TRUE(valid == VARIANT_TRUE || valid == VARIANT_FALSE) << "kind " << kind;
    // Collecting every true answer into a set lets a table that is several kinds at once, such as
    // rpf_ref, be compared in full.
    if (valid == VARIANT_TRUE) kinds.insert(kind);
  }
  return kinds;
}

// Records each event's message and type in arrival order, storing a null message as empty text.
// Tests clear events before each call they check.
class EventSink : public ComObjectRoot<EventSink, IDataManagerEvents> {
 public:
  HRESULT OnEvent(BSTR message, LONG eventType) override {
    events.emplace_back(message ? message : L"", eventType);
    return S_OK;
  }
  std::vector<std::pair<std::wstring, LONG>> events;
};

}  // namespace

// One table per case: the fields (and, for VPF, where the table lies) decide the kinds.
TEST(DataManager, TellsCatalogKindsFromFieldsAndWorkspace) {
  // A GeoPackage is created in the scratch directory, and the same directory is also opened as a
  // shapefile folder for the shp_vpf case.
  ScratchDir dir;
  ComPtr<IWorkspace> db;
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"catalogs.gpkg"), nullptr,
                                      nullptr, db.put()),
            S_OK);
  auto folder = OpenWorkspace(ShapefileFactory().get(), dir.path());
  ASSERT_TRUE(folder);
  auto manager = NewDataManager();

  const auto shape = ShapeField(kGeometryPolygon, 4326);
  const auto product = TextField(L"PRODUCT", 60), series = TextField(L"SERIES", 10),
             library = TextField(L"LIBRARY", 20), dted = TextField(L"DTED_TYPE", 20);
  const auto scale = IntegerField(L"SCALE");
  const auto name = TextField(L"NAME", 40), fullName = TextField(L"FULL_NAME", 200);

  // The expected kinds follow the fields. DTED_TYPE must be text. RPF needs PRODUCT, a numeric
  // SCALE (integer or double) and SERIES, with field names matched in any case. NAME plus
  // FULL_NAME adds ReferencedRPF. DTED wins over RPF, and RPF together with LIBRARY is no kind at
  // all. PRODUCT with LIBRARY on a feature class is VPF when a "<name>_features" table exists,
  // GDBVPF in the database when none does, and nothing in a shapefile folder without one.
  struct Case {
    const wchar_t* name;
    bool featureClass;
    std::vector<FieldSpec> fields;
    std::set<LONG> kinds;
    IWorkspace* where = nullptr;  // null: the GeoPackage
  } cases[] = {
      {L"dted", true, {OidField(), shape, dted}, {velkZelCatalogDTED}},
      {L"rpf", true, {OidField(), shape, product, scale, series}, {velkZelCatalogRPF}},
      {L"rpf_table",
       false,
       {OidField(), product, DoubleField(L"SCALE"), series},
       {velkZelCatalogRPF}},
      {L"rpf_ref",
       true,
       {OidField(), shape, product, scale, series, name, fullName},
       {velkZelCatalogRPF, velkZelCatalogReferencedRPF}},
      {L"rpf_lower",
       true,
       {OidField(), shape, TextField(L"product", 60), IntegerField(L"scale"),
        TextField(L"series", 10)},
       {velkZelCatalogRPF}},
      {L"vpf", true, {OidField(), shape, product, library}, {velkZelCatalogVPF}},
      {L"managed", true, {OidField(), shape, product, library}, {velkZelCatalogGDBVPF}},
      // Not catalogs, or not of the kind their fields half suggest.
      {L"vpf_plain", false, {OidField(), product, library}, {}},
      {L"dted_and_rpf",
       true,
       {OidField(), shape, dted, product, scale, series},
       {velkZelCatalogDTED}},
      {L"rpf_and_vpf", true, {OidField(), shape, product, scale, series, library}, {}},
      {L"text_scale", true, {OidField(), shape, product, TextField(L"SCALE", 10), series}, {}},
      {L"number_dted", true, {OidField(), shape, IntegerField(L"DTED_TYPE")}, {}},
      {L"rpf_no_series", true, {OidField(), shape, product, scale}, {}},
      {L"names_only", true, {OidField(), shape, name, fullName}, {}},
      {L"roads", true, {OidField(), shape, TextField(L"LABEL", 20)}, {}},
      // VPF fields in a folder of shapefiles, without a feature table: no geodatabase.
      {L"shp_vpf", true, {OidField(L"FID"), shape, product, library}, {}, folder.get()},
  };
  // The feature tables that mark the two VPF catalogs of the folder kind.
  for (const wchar_t* features : {L"vpf_features", L"vpf_plain_features"}) {
    // These tables give "vpf" and "vpf_plain" their feature tables. vpf_plain still gets no kind
    // because it is not a feature class.
    ComPtr<ITable> t;
    ASSERT_EQ(
        CreateTable(db.get(), features, {OidField(), product, TextField(L"COVERAGE", 20)}, t.put()),
        S_OK);
  }

  for (auto& c : cases) {
    IWorkspace* ws = c.where ? c.where : db.get();
    ComPtr<ITable> table;
    if (c.featureClass) {
      ComPtr<IFeatureClass> fc;
      ASSERT_EQ(CreateClass(ws, c.name, c.fields, fc.put()), S_OK) << ToUtf8(c.name);
      // The feature class is queried as a table because IsCatalogValid takes a table.
      table = fc.As<ITable>();
    } else {
      ASSERT_EQ(CreateTable(ws, c.name, c.fields, table.put()), S_OK) << ToUtf8(c.name);
    }
    ASSERT_TRUE(table) << ToUtf8(c.name);
    EXPECT_EQ(KindsOf(manager.get(), table.get()), c.kinds) << ToUtf8(c.name);
  }
}

// A catalog opened again from its file answers as when it was made, rows or none.
TEST(DataManager, ReopenedCatalogWithRowsKeepsItsKind) {
  ScratchDir dir;
  ComPtr<IWorkspace> db;
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"charts.gpkg"), nullptr,
                                      nullptr, db.put()),
            S_OK);
  {
    ComPtr<IFeatureClass> fc;
    ASSERT_EQ(
        CreateClass(db.get(), L"charts",
                    {OidField(), ShapeField(kGeometryPolygon, 4326), TextField(L"PRODUCT", 60),
                     IntegerField(L"SCALE"), TextField(L"SERIES", 10)},
                    fc.put()),
        S_OK);
    ComPtr<IRow> row;
    auto table = fc.As<ITable>();
    // One stored row with SCALE 250000 shows that rows do not change the kind; the other fields
    // are left unset.
    ASSERT_EQ(table->CreateRow(row.put()), S_OK);
    LONG index = -1;
    table->FindField(Bstr(L"SCALE"), &index);
    ASSERT_EQ(row->put_Value(index, Variant(250000)), S_OK);
    ASSERT_EQ(row->Store(), S_OK);
  }
  // Assigning the reopened workspace releases the one that made the catalog, so the answer comes
  // from the file alone.
  db = OpenWorkspace(DatabaseFactory().get(), dir / "charts.gpkg");
  ASSERT_TRUE(db);
  ComPtr<ITable> table;
  ASSERT_EQ(db.As<IFeatureWorkspace>()->OpenTable(Bstr(L"charts"), table.put()), S_OK);
  // Only RPF is expected, not ReferencedRPF, because the table has no NAME or FULL_NAME field.
  EXPECT_EQ(KindsOf(NewDataManager().get(), table.get()), (std::set<LONG>{velkZelCatalogRPF}));
}

TEST(DataManager, BadArgumentsFailAndAnswerFalse) {
  ScratchDir dir;
  ComPtr<IWorkspace> db;
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"x.gpkg"), nullptr, nullptr,
                                      db.put()),
            S_OK);
  ComPtr<ITable> table;
  ASSERT_EQ(CreateTable(db.get(), L"t", {OidField(), TextField(L"DTED_TYPE", 20)}, table.put()),
            S_OK);
  auto manager = NewDataManager();

  // valid is reset to VARIANT_TRUE before each refusal, so each check shows the method sets it to
  // VARIANT_FALSE even when it fails.
  VARIANT_BOOL valid = VARIANT_TRUE;
  EXPECT_EQ(manager->IsCatalogValid(velkZelCatalogDTED, nullptr, &valid), E_INVALIDARG);
  EXPECT_EQ(valid, VARIANT_FALSE);
  valid = VARIANT_TRUE;
  // 5 and -1 are both outside the kind enumeration and are refused like a null table.
  EXPECT_EQ(manager->IsCatalogValid(static_cast<velkZelCatalogTypeEnum>(5), table.get(), &valid),
            E_INVALIDARG);
  EXPECT_EQ(valid, VARIANT_FALSE);
  valid = VARIANT_TRUE;
  EXPECT_EQ(manager->IsCatalogValid(static_cast<velkZelCatalogTypeEnum>(-1), table.get(), &valid),
            E_INVALIDARG);
  EXPECT_EQ(valid, VARIANT_FALSE);
  EXPECT_EQ(manager->IsCatalogValid(velkZelCatalogDTED, table.get(), nullptr), E_POINTER);
  // A plain table with only an object id and a text DTED_TYPE field is accepted as DTED.
  EXPECT_EQ(manager->IsCatalogValid(velkZelCatalogDTED, table.get(), &valid), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
}

// sink points at the object behind the returned interface. It stays usable only while the returned
// reference is held.
ComPtr<IDataManagerEvents> NewSink(EventSink** sink) {
  ComPtr<IDataManagerEvents> ref;
  EXPECT_EQ(CreateInstance<EventSink>(nullptr, IidOf<IDataManagerEvents>(), ref.put_void()), S_OK);
  *sink = static_cast<EventSink*>(ref.get());
  return ref;
}

// Each comparison adds 1 when the event has the error type, so the result is the count of error
// events.
LONG ErrorsIn(const EventSink& sink) {
  LONG n = 0;
  for (const auto& e : sink.events) n += e.second == kDataManagerEventError;
  return n;
}

// A catalog made new is, before any data, a catalog of the kind it was made as.
TEST(DataManager, CreatesEmptyCatalogsOfEachKind) {
  ScratchDir dir;
  ComPtr<IWorkspace> db;
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"zel.gpkg"), nullptr,
                                      nullptr, db.put()),
            S_OK);
  auto folder = OpenWorkspace(ShapefileFactory().get(), dir.path());
  auto manager = NewDataManager();
  EventSink* sink = nullptr;
  auto sinkRef = NewSink(&sink);
  DWORD cookie = 0;
  // Events reach sink only while it is connected. The cookie disconnects it at the end of the
  // test.
  ASSERT_EQ(ConnectSink(manager.get(), sinkRef.get(), IidOf<IDataManagerEvents>(), &cookie), S_OK);

  struct Case {
    IWorkspace* where;
    const wchar_t* name;
    velkZelCatalogTypeEnum kind;
    std::set<LONG> kinds;
  } cases[] = {
      {db.get(), L"elevation", velkZelCatalogDTED, {velkZelCatalogDTED}},
      {db.get(), L"charts", velkZelCatalogRPF, {velkZelCatalogRPF, velkZelCatalogReferencedRPF}},
      {db.get(), L"vmap", velkZelCatalogVPF, {velkZelCatalogVPF}},
      {db.get(), L"managed", velkZelCatalogGDBVPF, {velkZelCatalogGDBVPF}},
      {folder.get(), L"shpvpf", velkZelCatalogVPF, {velkZelCatalogVPF}},
  };
  for (const auto& c : cases) {
    sink->events.clear();
    EXPECT_EQ(manager->CreateCatalog(c.where, c.kind, Bstr(L""), Bstr(c.name), VARIANT_FALSE,
                                     VARIANT_TRUE, nullptr),
              S_OK)
        << ToUtf8(c.name);
    EXPECT_EQ(ErrorsIn(*sink), 0) << ToUtf8(c.name);
    // A successful creation fires exactly one event, and it is not an error.
    EXPECT_EQ(sink->events.size(), 1u) << ToUtf8(c.name);
    ComPtr<ITable> table;
    // The raw workspace is wrapped so it can be queried for IFeatureWorkspace and then released at
    // the end of the statement.
    ASSERT_EQ(
        ComPtr<IWorkspace>(c.where).As<IFeatureWorkspace>()->OpenTable(Bstr(c.name), table.put()),
        S_OK)
        << ToUtf8(c.name);
    // A newly made RPF catalog already answers as ReferencedRPF too. The shapefile catalog answers
    // as VPF, like the one in the database.
    EXPECT_EQ(KindsOf(manager.get(), table.get()), c.kinds) << ToUtf8(c.name);
  }
  EXPECT_EQ(DisconnectSink(manager.get(), IidOf<IDataManagerEvents>(), cookie), S_OK);
}

// Every refusal fails, fires exactly one error event and leaves nothing behind.
TEST(DataManager, RefusedCreationsReportOneErrorEach) {
  ScratchDir dir;
  // A separate folder for shapefiles lets the check after the loop see only files that refused
  // creations may have left.
  ScratchDir shpDir;
  ComPtr<IWorkspace> db;
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"zel.gpkg"), nullptr,
                                      nullptr, db.put()),
            S_OK);
  auto folder = OpenWorkspace(ShapefileFactory().get(), shpDir.path());
  auto manager = NewDataManager();
  // "taken" is made before the sink is connected, so its event is not counted by any case.
  ASSERT_EQ(
      manager->CreateCatalog(db.get(), velkZelCatalogDTED, nullptr, Bstr(L"taken"), 0, 0, nullptr),
      S_OK);
  // With vpf_features already present, a VPF catalog named "vpf" clashes on its feature table and
  // is refused with E_DATA_EXISTS, even though the name "vpf" itself is free.
  ComPtr<ITable> features;
  ASSERT_EQ(CreateTable(db.get(), L"vpf_features", {OidField(), TextField(L"PRODUCT", 60)},
                        features.put()),
            S_OK);
  EventSink* sink = nullptr;
  auto sinkRef = NewSink(&sink);
  DWORD cookie = 0;
  ASSERT_EQ(ConnectSink(manager.get(), sinkRef.get(), IidOf<IDataManagerEvents>(), &cookie), S_OK);

  struct Case {
    const char* what;
    IWorkspace* where;
    velkZelCatalogTypeEnum kind;
    const wchar_t* name;
    HRESULT expected;
  } cases[] = {
      {"no workspace", nullptr, velkZelCatalogDTED, L"c", E_INVALIDARG},
      {"no name", db.get(), velkZelCatalogDTED, L"", E_INVALIDARG},
      {"null name", db.get(), velkZelCatalogDTED, nullptr, E_INVALIDARG},
      {"unknown kind", db.get(), static_cast<velkZelCatalogTypeEnum>(9), L"c", E_INVALIDARG},
      {"name taken", db.get(), velkZelCatalogRPF, L"taken", E_DATA_EXISTS},
      {"managed VPF outside a database", folder.get(), velkZelCatalogGDBVPF, L"m", E_INVALIDARG},
      {"feature table name taken", db.get(), velkZelCatalogVPF, L"vpf", E_DATA_EXISTS},
  };
  for (const auto& c : cases) {
    sink->events.clear();
    // A null name is passed as an empty Bstr.
    EXPECT_EQ(manager->CreateCatalog(c.where, c.kind, nullptr, c.name ? Bstr(c.name) : Bstr(), 0, 0,
                                     nullptr),
              c.expected)
        << c.what;
    // Each refusal must fire exactly one event, of the error type, with a non-empty message.
    ASSERT_EQ(sink->events.size(), 1u) << c.what;
    EXPECT_EQ(sink->events[0].second, kDataManagerEventError) << c.what;
    EXPECT_FALSE(sink->events[0].first.empty()) << c.what;
  }
  // The refused managed VPF catalog in the shapefile folder must leave no files behind.
  EXPECT_TRUE(FilesIn(shpDir.path()).empty());
  ComPtr<ITable> leftOver;
  EXPECT_EQ(db.As<IFeatureWorkspace>()->OpenTable(Bstr(L"vpf"), leftOver.put()), E_DATA_NOT_FOUND)
      << "a catalog without its feature table was left behind";
  EXPECT_EQ(DisconnectSink(manager.get(), IidOf<IDataManagerEvents>(), cookie), S_OK);
}

// A folder given while creating has its data loaded into the new catalog. Loading refusals are
// one error event each.
TEST(DataManager, LoadingRefusalsAreErrorEvents) {
  ScratchDir dir;
  ComPtr<IWorkspace> db;
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"zel.gpkg"), nullptr,
                                      nullptr, db.put()),
            S_OK);
  auto manager = NewDataManager();
  EventSink* sink = nullptr;
  auto sinkRef = NewSink(&sink);
  DWORD cookie = 0;
  ASSERT_EQ(ConnectSink(manager.get(), sinkRef.get(), IidOf<IDataManagerEvents>(), &cookie), S_OK);

  // One DTED cell is written under "cells". Creating the catalog with that folder loads it, so the
  // catalog has one row afterwards.
  ASSERT_TRUE(MakeDtedCell(DtedCellPath(dir / "cells", 6, 0, 0), 6, 0, 0));
  EXPECT_EQ(manager->CreateCatalog(db.get(), velkZelCatalogDTED, Bstr(FromUtf8(dir / "cells")),
                                   Bstr(L"dted"), 0, -1, nullptr),
            S_OK);
  EXPECT_EQ(ErrorsIn(*sink), 0);
  ComPtr<ITable> table;
  ASSERT_EQ(db.As<IFeatureWorkspace>()->OpenTable(Bstr(L"dted"), table.put()), S_OK);
  LONG rows = 0;
  EXPECT_EQ(table->RowCount(nullptr, &rows), S_OK);
  EXPECT_EQ(rows, 1);

  // Each case is a refused LoadCatalog call: a null table, an empty folder path, a folder that
  // does not exist, and RPF asked of a DTED catalog. Each must return E_INVALIDARG and fire
  // exactly one error event.
  struct Case {
    const char* what;
    ITable* table;
    std::string folder;
    velkZelCatalogTypeEnum kind;
    HRESULT expected;
  } cases[] = {
      {"no table", nullptr, dir.path(), velkZelCatalogDTED, E_INVALIDARG},
      {"no folder", table.get(), "", velkZelCatalogDTED, E_INVALIDARG},
      {"missing folder", table.get(), dir / "nowhere", velkZelCatalogDTED, E_INVALIDARG},
      {"not of the kind", table.get(), dir.path(), velkZelCatalogRPF, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    sink->events.clear();
    EXPECT_EQ(manager->LoadCatalog(c.table, Bstr(FromUtf8(c.folder)), c.kind, nullptr), c.expected)
        << c.what;
    ASSERT_EQ(sink->events.size(), 1u) << c.what;
    EXPECT_EQ(sink->events[0].second, kDataManagerEventError) << c.what;
  }
  EXPECT_EQ(DisconnectSink(manager.get(), IidOf<IDataManagerEvents>(), cookie), S_OK);
}

TEST(DataManager, CreatedByClassIdentifier) {
  // Registration lasts until the cookie is revoked at the end of the test.
  const DWORD cookie = RegisterDataManagerClass();
  ComPtr<IDataManager> manager;
  EXPECT_EQ(CoCreateInstance(CLSID_DataManager, nullptr, CLSCTX_ALL, IidOf<IDataManager>(),
                             manager.put_void()),
            S_OK);
  EXPECT_TRUE(manager);
  // The created object must also offer IConnectionPointContainer, which ConnectSink uses in the
  // tests above.
  EXPECT_TRUE(manager.As<IConnectionPointContainer>());
  RevokeProcessClass(cookie);
}

// A VPF catalog whose feature table is there but unreadable: the failure, and no answer of true.
TEST(DataManager, UnreadableFeatureTableIsAFailure) {
  ScratchDir dir;
  auto folder = OpenWorkspace(ShapefileFactory().get(), dir.path());
  ASSERT_TRUE(folder);
  ComPtr<IFeatureClass> fc;
  ASSERT_EQ(CreateClass(folder.get(), L"libs",
                        {OidField(L"FID"), ShapeField(kGeometryPolygon, 4326),
                         TextField(L"PRODUCT", 60), TextField(L"LIBRARY", 20)},
                        fc.put()),
            S_OK);
  {
    // Junk text written where the feature table's file goes makes that table present on disk but
    // unreadable.
    std::FILE* f = std::fopen((dir / "libs_features.dbf").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not a table at all", f);
    std::fclose(f);
  }
  auto manager = NewDataManager();
  for (auto kind : {velkZelCatalogVPF, velkZelCatalogGDBVPF}) {
    VARIANT_BOOL valid = VARIANT_TRUE;
    // Any failure code is accepted here, but valid must still come back VARIANT_FALSE for both VPF
    // kinds.
    const HRESULT hr = manager->IsCatalogValid(kind, fc.As<ITable>().get(), &valid);
    EXPECT_TRUE(FAILED(hr)) << "kind " << kind << ": " << std::hex << hr;
    EXPECT_EQ(valid, VARIANT_FALSE);
  }
}
