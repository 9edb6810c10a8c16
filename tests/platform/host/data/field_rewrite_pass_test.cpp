// A pass over a GeoPackage table, or a point shapefile's records, in an edit that reads one or two
// fields of every row and writes others: what it reads is checked against the table's own rows,
// what it writes against the table's own row path on a copy, and everything else in the files
// against the files before. Among the GeoPackage's rows: one without a shape, a shape stored
// with an envelope, a three-dimensional point, a text in a real column and an integer beyond 32
// bits; among the shapefile's, values planted past GDAL.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <ogrsf_frmts.h>

#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/field_rewrite_pass.h"
#include "platform/host/data/gdal_dataset_handle.h"
#include "platform/host/data/table_core.h"
#include "platform/host/formats/dbase_record.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/geometry/geometry.h"
#include "tests/fixtures/tool_output.h"
#include "tests/fixtures/wgs84_layers.h"

using namespace velk;
using namespace velk::host;
using namespace velk::test;

namespace {

constexpr int kRows = 7;

// Runs a statement on the file through GDAL (whose connection has the spatial index's
// functions); {blob} in it stands for the blob as a literal.
void Exec(const std::string& path, std::string sql, const std::vector<unsigned char>& blob = {}) {
  if (const std::size_t at = sql.find("{blob}"); at != std::string::npos) {
    std::string hex = "X'";
    char buf[3];
    for (unsigned char b : blob) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      hex += buf;
    }
    sql.replace(at, 6, hex + "'");
  }
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  ASSERT_TRUE(ds);
  CPLErrorReset();
  ds->ExecuteSQL(sql.c_str(), nullptr, "SQLITE");
  EXPECT_EQ(CPLGetLastErrorType(), CE_None) << sql << ": " << CPLGetLastErrorMsg();
}

// A GeoPackage point blob in little-endian order, with an xy envelope when asked, of a 2-D point
// or (with z) a 3-D one.
std::vector<unsigned char> Blob(double x, double y, bool envelope, const double* z = nullptr) {
  std::vector<unsigned char> b = {'G', 'P', 0, static_cast<unsigned char>(envelope ? 0x03 : 0x01)};
  auto add = [&](const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    b.insert(b.end(), c, c + n);
  };
  const std::int32_t srs = 4326;
  add(&srs, 4);
  if (envelope)
    for (double v : {x, x, y, y}) add(&v, 8);
  b.push_back(1);
  const std::uint32_t type = z ? 1001 : 1;
  add(&type, 4);
  add(&x, 8);
  add(&y, 8);
  if (z) add(z, 8);
  return b;
}

// pts: points with LAT/LON, a name and a number, and the empty fields X, DMS (12 characters) and
// K that runs fill; odd rows planted past GDAL.
void MakeFixture(const std::string& path) {
  {
    GDALDatasetUniquePtr ds = CreateVectorFile("GPKG", path);
    ASSERT_TRUE(ds);
    OGRLayer* layer = CreateWgs84Layer(*ds, "pts",
                                       {{"NAME", OFTString, 20},
                                        {"LAT", OFTReal},
                                        {"LON", OFTReal},
                                        {"N", OFTInteger},
                                        {"X", OFTReal},
                                        {"DMS", OFTString, 12},
                                        {"K", OFTInteger}});
    ASSERT_TRUE(layer);
    for (int i = 1; i <= kRows; ++i) {
      OGRFeature f(layer->GetLayerDefn());
      f.SetField("NAME", ("place " + std::to_string(i)).c_str());
      f.SetField("N", i);
      if (i != 2) {
        f.SetField("LAT", -0.5 * i);
        f.SetField("LON", 10.0 + i);
        OGRPoint p(10.0 + i, -0.5 * i);
        f.SetGeometry(&p);
      }
      ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
  }
  Exec(path, "UPDATE pts SET LAT = 'abc' WHERE fid = 3");
  Exec(path, "UPDATE pts SET geom = {blob} WHERE fid = 4", Blob(14.0, -2.0, true));
  const double z = 250.0;
  Exec(path, "UPDATE pts SET geom = {blob} WHERE fid = 5", Blob(15.0, -2.5, false, &z));
  Exec(path, "UPDATE pts SET N = 5000000000, NAME = 'Zürich ✓' WHERE fid = 6");
}

// The rows of a query as "type:value" texts, blobs in hex.
std::vector<std::string> Dump(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const int type = sqlite3_column_type(s, i);
      row += std::to_string(type) + ":";
      if (type == SQLITE_BLOB) {
        const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
        for (int k = 0; k < sqlite3_column_bytes(s, i); ++k) row += std::to_string(b[k]) + ".";
      } else if (type == SQLITE_FLOAT) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(s, i));
        row += buf;
      } else if (type != SQLITE_NULL) {
        row += reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      }
      row += " | ";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

// What a pass must leave as it was: the rows' other columns, the spatial index, the extents.
std::vector<std::string> Untouched(const std::string& path) {
  std::vector<std::string> all;
  for (const char* sql :
       {"SELECT fid, geom, NAME, LAT, LON, N FROM pts ORDER BY fid",
        "SELECT * FROM rtree_pts_geom ORDER BY id",
        "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents", "SELECT * FROM gpkg_ogr_contents"})
    for (auto& row : Dump(path, sql)) all.push_back(std::move(row));
  return all;
}

std::unique_ptr<TableCore> OpenCore(const std::string& path, DatasetPtr& ds) {
  EXPECT_EQ(OpenGdalDataset(path, DataKind::kVector, ds), OpenResult::kOk);
  if (!ds) return nullptr;
  return std::make_unique<TableCore>(ds, ds->get()->GetLayerByName("pts"), L"pts", path + "|pts",
                                     false);
}

// A row value as text with its type ("<null>", "point x y", "8:text").
std::string Describe(const VARIANT& v) {
  if (v.vt == VT_NULL || v.vt == VT_EMPTY) return "<null>";
  if (v.vt == VT_UNKNOWN) {
    auto point = QueryAs<IPoint>(v.punkVal);
    if (!point) return "<not a point>";
    double x = 0, y = 0, z = 0;
    point->QueryCoords(&x, &y);
    point->get_Z(&z);
    char buf[96];
    std::snprintf(buf, sizeof buf, "point %.17g %.17g %.17g", x, y, z);
    return buf;
  }
  Variant text;
  if (FAILED(VariantChangeTypeEx(&text, &v, 1033, 0, VT_BSTR))) return "<?>";
  return std::to_string(v.vt) + ":" + ToUtf8(BstrToWstring(text.bstrVal));
}

// What a pass over core reading the fields read (and writing the field written) gives, row by
// row, is what the table's own rows hold; the rows come in the order fids.
void ExpectReadsAsTheTable(TableCore& core, const std::vector<LONG>& read, LONG written,
                           const std::vector<std::int64_t>& fids) {
  auto pass = FieldRewritePass::Open(core, read, {written});
  ASSERT_TRUE(pass);
  std::vector<std::int64_t> seen;
  for (;;) {
    FieldRewritePass::Row row;
    bool end = false;
    ASSERT_EQ(pass->Next(row, end), S_OK);
    if (end) break;
    seen.push_back(row.fid);
    Variant values[2];
    ASSERT_EQ(pass->Values(row, values), S_OK);
    std::vector<Variant> whole;
    ASSERT_EQ(core.Read(row.fid, nullptr, whole), S_OK);
    for (std::size_t i = 0; i < read.size(); ++i)
      EXPECT_EQ(Describe(values[i]), Describe(whole[static_cast<std::size_t>(read[i])]))
          << "row " << row.fid << " field " << read[i];
  }
  EXPECT_EQ(seen, fids);
}

}  // namespace

// What the pass reads of each row, from the shape, from two number fields, from a text and from
// an integer field, is what the table's own rows hold, row by row in the table's order.
TEST(FieldRewritePass, ReadsWhatTheTablesRowsHold) {
  ScratchDir dir;
  MakeFixture(dir / "db.gpkg");
  DatasetPtr ds;
  auto core = OpenCore(dir / "db.gpkg", ds);
  ASSERT_TRUE(core && core->Valid());
  core->BeginBatch();
  const LONG shape = core->ShapeIndex(), lat = core->FindField(L"LAT"),
             lon = core->FindField(L"LON"), name = core->FindField(L"NAME"),
             n = core->FindField(L"N"), x = core->FindField(L"X");
  for (const std::vector<LONG>& read :
       std::vector<std::vector<LONG>>{{shape}, {lon, lat}, {name}, {n}, {name, shape}}) {
    SCOPED_TRACE(read.size() == 1 ? read[0] : read[0] * 100 + read[1]);
    ExpectReadsAsTheTable(*core, read, x, {1, 2, 3, 4, 5, 6, 7});
  }
  core->AbandonBatch();
}

// New values written by the pass and by the table's own row path (on a copy) leave the same
// values in the written fields, and refuse the same values (a text too long for its field); the
// pass leaves every other column, the shapes and the spatial index byte for byte as stored,
// among them a text in a real column, which the table's path would write back as a number.
TEST(FieldRewritePass, WritesTheFieldsAsTheTableDoesAndLeavesTheRestAsStored) {
  ScratchDir dir;
  MakeFixture(dir / "template.gpkg");
  std::filesystem::copy_file(dir / "template.gpkg", dir / "pass.gpkg");
  std::filesystem::copy_file(dir / "template.gpkg", dir / "table.gpkg");
  // Row i's new X, DMS and K; row 2 gets nulls, row 4 a DMS too long for its 12 characters.
  auto newValues = [](std::int64_t fid) {
    std::vector<Variant> v(3);
    if (fid == 2) {
      for (auto& x : v) x.vt = VT_NULL;
      return v;
    }
    v[0] = Variant(fid * 1.5);
    v[1] = Variant(fid == 4 ? std::wstring(L"0123456789abc") : L"é " + std::to_wstring(fid));
    v[2] = Variant(static_cast<LONG>(fid * 10));
    return v;
  };
  std::vector<HRESULT> passResults, tableResults;
  {
    DatasetPtr ds;
    auto core = OpenCore(dir / "pass.gpkg", ds);
    ASSERT_TRUE(core);
    core->BeginBatch();
    const std::vector<LONG> written = {core->FindField(L"X"), core->FindField(L"DMS"),
                                       core->FindField(L"K")};
    auto pass = FieldRewritePass::Open(*core, {core->FindField(L"LAT")}, written);
    ASSERT_TRUE(pass);
    for (;;) {
      FieldRewritePass::Row row;
      bool end = false;
      ASSERT_EQ(pass->Next(row, end), S_OK);
      if (end) break;
      const std::vector<Variant> v = newValues(row.fid);
      FieldRewritePass::Prepared prepared;
      HRESULT hr = pass->Prepare(v.data(), prepared);
      if (SUCCEEDED(hr)) hr = pass->Write(row.fid, prepared);
      passResults.push_back(hr);
    }
    pass.reset();
    ASSERT_EQ(core->CommitBatch(), S_OK);
  }
  {
    DatasetPtr ds;
    auto core = OpenCore(dir / "table.gpkg", ds);
    ASSERT_TRUE(core);
    core->BeginBatch();
    for (std::int64_t fid = 1; fid <= kRows; ++fid) {
      std::vector<Variant> values;
      ASSERT_EQ(core->Read(fid, nullptr, values), S_OK);
      const std::vector<Variant> v = newValues(fid);
      HRESULT hr = S_OK;
      std::size_t k = 0;
      for (const wchar_t* field : {L"X", L"DMS", L"K"}) {
        const LONG i = core->FindField(field);
        if (SUCCEEDED(hr)) hr = core->Coerce(i, v[k++], values[static_cast<std::size_t>(i)]);
      }
      if (SUCCEEDED(hr)) hr = core->Write(fid, values);
      tableResults.push_back(hr);
    }
    ASSERT_EQ(core->CommitBatch(), S_OK);
  }
  EXPECT_EQ(passResults, tableResults);
  EXPECT_EQ(passResults[3], E_DATA_VALUE_TOO_LONG);
  const char* writtenSql = "SELECT fid, X, DMS, K FROM pts ORDER BY fid";
  EXPECT_EQ(Dump(dir / "pass.gpkg", writtenSql), Dump(dir / "table.gpkg", writtenSql));
  EXPECT_EQ(Dump(dir / "pass.gpkg", writtenSql)[0], "1:1 | 2:1.5 | 3:é 1 | 1:10 | ");
  EXPECT_EQ(Untouched(dir / "pass.gpkg"), Untouched(dir / "template.gpkg"));
  EXPECT_EQ(Dump(dir / "pass.gpkg", "SELECT typeof(LAT), LAT FROM pts WHERE fid = 3"),
            (std::vector<std::string>{"3:text | 3:abc | "}));
  // GDAL reads the written values back.
  GDALDatasetUniquePtr ds(GDALDataset::Open((dir / "pass.gpkg").c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(ds);
  std::unique_ptr<OGRFeature> f(ds->GetLayerByName("pts")->GetFeature(6));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetFieldAsDouble("X"), 9.0);
  EXPECT_STREQ(f->GetFieldAsString("DMS"), "é 6");
  EXPECT_EQ(f->GetFieldAsInteger("K"), 60);
}

// The pass is offered only where it reads and writes as the table would: in an edit, over
// fields of the kinds it writes, on a table whose triggers are GeoPackage's own.
TEST(FieldRewritePass, OpensOnlyWhereItWritesAsTheTableWould) {
  ScratchDir dir;
  MakeFixture(dir / "db.gpkg");
  {
    DatasetPtr ds;
    auto core = OpenCore(dir / "db.gpkg", ds);
    ASSERT_TRUE(core);
    const LONG lat = core->FindField(L"LAT"), x = core->FindField(L"X");
    EXPECT_FALSE(FieldRewritePass::Open(*core, {lat}, {x})) << "outside an edit";
    core->BeginBatch();
    EXPECT_TRUE(FieldRewritePass::Open(*core, {lat}, {x}));
    EXPECT_FALSE(FieldRewritePass::Open(*core, {lat}, {core->ShapeIndex()})) << "the shape";
    EXPECT_FALSE(FieldRewritePass::Open(*core, {lat}, {0})) << "the object id";
    EXPECT_FALSE(FieldRewritePass::Open(*core, {lat}, {})) << "nothing written";
    core->AbandonBatch();
  }
  // A trigger of the user's might see the rows change.
  Exec(dir / "db.gpkg", "CREATE TRIGGER audit AFTER UPDATE ON pts BEGIN SELECT 1; END");
  DatasetPtr ds;
  auto core = OpenCore(dir / "db.gpkg", ds);
  ASSERT_TRUE(core);
  core->BeginBatch();
  EXPECT_FALSE(FieldRewritePass::Open(*core, {core->FindField(L"LAT")}, {core->FindField(L"X")}));
  core->AbandonBatch();
}

namespace {

constexpr int kShapefileRows = 9;

// A field of record `row` of a dBASE file set to bytes (padded with blanks to its width), or
// the record marked deleted; past GDAL.
void PlantInRecord(const std::string& dbf, int row, int field, std::string bytes) {
  const int fd = ::open(dbf.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  DbaseLayout layout;
  std::string why;
  ASSERT_TRUE(ReadDbaseLayout(fd, layout, why)) << why;
  const off_t record = layout.headerLength + static_cast<off_t>(row) * layout.recordLength;
  if (field < 0) {
    ASSERT_EQ(::pwrite(fd, "*", 1, record), 1);
  } else {
    const DbaseField& f = layout.fields[static_cast<std::size_t>(field)];
    bytes.resize(static_cast<std::size_t>(f.width), ' ');
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), record + f.offset),
              static_cast<ssize_t>(bytes.size()));
  }
  ::close(fd);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// pts.shp: points with NAME, LAT, LON, N and the empty fields X, DMS (12 characters) and K that
// runs fill (ogr field indexes 0 to 6). Planted past GDAL: a deleted record, a name with blanks
// around it and one in Latin-1, a latitude as text, one with an exponent and one of asterisks,
// an integer with a fraction; row 2 has no shape.
void MakeShapefile(const std::string& path) {
  {
    GDALDatasetUniquePtr ds = CreateVectorFile("ESRI Shapefile", path);
    ASSERT_TRUE(ds);
    OGRLayer* layer = CreateWgs84Layer(*ds, "pts",
                                       {{"NAME", OFTString, 20},
                                        {"LAT", OFTReal, 14, 6},
                                        {"LON", OFTReal, 14, 6},
                                        {"N", OFTInteger, 9},
                                        {"X", OFTReal, 18, 8},
                                        {"DMS", OFTString, 12},
                                        {"K", OFTInteger, 9}});
    ASSERT_TRUE(layer);
    for (int i = 0; i < kShapefileRows; ++i) {
      OGRFeature f(layer->GetLayerDefn());
      f.SetField("NAME", ("place " + std::to_string(i)).c_str());
      f.SetField("N", i);
      f.SetField("LAT", -0.5 * i);
      f.SetField("LON", 10.25 + i);
      OGRPoint p(10.25 + i, -0.5 * i);
      if (i != 2) f.SetGeometry(&p);
      ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
  }
  const std::string dbf = path.substr(0, path.size() - 4) + ".dbf";
  PlantInRecord(dbf, 1, -1, "");
  PlantInRecord(dbf, 3, 0, "   blanks around  ");
  PlantInRecord(dbf, 4, 0, "Z\xFCrich");
  PlantInRecord(dbf, 4, 1, "north");
  PlantInRecord(dbf, 5, 1, "  1.5e1");
  PlantInRecord(dbf, 6, 1, "**************");
  PlantInRecord(dbf, 7, 3, "     7.5");
  PlantInRecord(dbf, 8, 1, "         -0.25");
}

std::unique_ptr<TableCore> OpenShapefileCore(const std::string& path, DatasetPtr& ds) {
  EXPECT_EQ(OpenGdalDataset(path, DataKind::kVector, ds), OpenResult::kOk);
  if (!ds || !ds->writable()) return nullptr;
  return std::make_unique<TableCore>(ds, ds->get()->GetLayer(0), L"pts", path, true);
}

}  // namespace

// Over a point shapefile in an edit, what the pass reads straight from the records (the shape,
// two number fields, a text, an integer) is what the table's own rows hold, row by row in the
// table's order, a deleted record left out; values that are not plain are read by the table.
TEST(FieldRewritePass, ReadsADbaseFileAsTheTablesRowsHoldIt) {
  ScratchDir dir;
  MakeShapefile(dir / "pts.shp");
  DatasetPtr ds;
  auto core = OpenShapefileCore(dir / "pts.shp", ds);
  ASSERT_TRUE(core && core->Valid());
  core->BeginBatch();
  FidList all;
  ASSERT_EQ(core->Select(nullptr, all), S_OK);
  const std::vector<std::int64_t> rows(all.begin(), all.end());
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kShapefileRows - 1));
  const LONG shape = core->ShapeIndex(), lat = core->FindField(L"LAT"),
             lon = core->FindField(L"LON"), name = core->FindField(L"NAME"),
             n = core->FindField(L"N"), x = core->FindField(L"X");
  for (const std::vector<LONG>& read :
       std::vector<std::vector<LONG>>{{shape}, {lon, lat}, {name}, {n}, {name, shape}}) {
    SCOPED_TRACE(read.size() == 1 ? read[0] : read[0] * 100 + read[1]);
    ExpectReadsAsTheTable(*core, read, x, rows);
  }
  core->AbandonBatch();
}

// New values written by the pass and by the table's own row path (on a copy) read back the same
// through GDAL and refuse the same values (a text too long for its field); the pass leaves every
// other byte of the records as stored, and the shape and index files as they were.
TEST(FieldRewritePass, WritesADbaseFileAsTheTableDoesAndLeavesTheRestAsStored) {
  ScratchDir dir;
  MakeShapefile(dir / "template.shp");
  for (const char* copy : {"pass", "table"})
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
      std::filesystem::copy_file(dir / (std::string("template") + ext),
                                 dir / (std::string(copy) + ext));
  // Row i's new X, DMS and K; row 3 gets nulls, row 4 a DMS too long for its 12 characters.
  auto newValues = [](std::int64_t fid) {
    std::vector<Variant> v(3);
    if (fid == 3) {
      for (auto& x : v) x.vt = VT_NULL;
      return v;
    }
    v[0] = Variant(fid * -1.5 - 0.125);
    v[1] = Variant(fid == 4 ? std::wstring(L"0123456789abc") : L"é " + std::to_wstring(fid));
    v[2] = Variant(static_cast<LONG>(fid * 10));
    return v;
  };
  auto fields = [](TableCore& core) {
    return std::vector<LONG>{core.FindField(L"X"), core.FindField(L"DMS"), core.FindField(L"K")};
  };
  std::vector<HRESULT> passResults, tableResults;
  {
    DatasetPtr ds;
    auto core = OpenShapefileCore(dir / "pass.shp", ds);
    ASSERT_TRUE(core);
    core->BeginBatch();
    auto pass = FieldRewritePass::Open(*core, {core->FindField(L"LAT")}, fields(*core));
    ASSERT_TRUE(pass);
    for (;;) {
      FieldRewritePass::Row row;
      bool end = false;
      ASSERT_EQ(pass->Next(row, end), S_OK);
      if (end) break;
      const std::vector<Variant> v = newValues(row.fid);
      FieldRewritePass::Prepared prepared;
      HRESULT hr = pass->Prepare(v.data(), prepared);
      if (SUCCEEDED(hr)) hr = pass->Write(row.fid, prepared);
      passResults.push_back(hr);
    }
    ASSERT_EQ(pass->Finish(), S_OK);
    pass.reset();
    ASSERT_EQ(core->CommitBatch(), S_OK);
    core->Invalidate();
  }
  {
    DatasetPtr ds;
    auto core = OpenShapefileCore(dir / "table.shp", ds);
    ASSERT_TRUE(core);
    core->BeginBatch();
    FidList all;
    ASSERT_EQ(core->Select(nullptr, all), S_OK);
    for (std::int64_t fid : all) {
      std::vector<Variant> values;
      ASSERT_EQ(core->Read(fid, nullptr, values), S_OK);
      const std::vector<Variant> v = newValues(fid);
      HRESULT hr = S_OK;
      std::size_t k = 0;
      for (LONG i : fields(*core))
        if (SUCCEEDED(hr)) hr = core->Coerce(i, v[k++], values[static_cast<std::size_t>(i)]);
      if (SUCCEEDED(hr)) hr = core->Write(fid, values);
      tableResults.push_back(hr);
    }
    ASSERT_EQ(core->CommitBatch(), S_OK);
    core->Invalidate();
  }
  EXPECT_EQ(passResults, tableResults);
  EXPECT_EQ(passResults[3], E_DATA_VALUE_TOO_LONG);  // row 4 (row 1 is deleted)

  // The written fields, as GDAL reads them.
  auto written = [&](const std::string& path) {
    std::vector<std::string> rows;
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
    EXPECT_TRUE(ds);
    if (!ds) return rows;
    for (auto& f : ds->GetLayer(0)) {
      std::string row = std::to_string(f->GetFID());
      for (const char* name : {"X", "DMS", "K"})
        row += std::string(" | ") + (f->IsFieldSetAndNotNull(f->GetFieldIndex(name))
                                         ? f->GetFieldAsString(name)
                                         : "<null>");
      rows.push_back(row);
    }
    return rows;
  };
  EXPECT_EQ(written(dir / "pass.shp"), written(dir / "table.shp"));
  EXPECT_EQ(written(dir / "pass.shp")[1], "2 | -3.12500000 | é 2 | 20");

  // Every byte but the written fields' as in the template; the shapes untouched.
  for (const char* ext : {".shp", ".shx", ".prj"})
    EXPECT_EQ(FileBytes(dir / (std::string("pass") + ext)),
              FileBytes(dir / (std::string("template") + ext)))
        << ext;
  std::string before = FileBytes(dir / "template.dbf"), after = FileBytes(dir / "pass.dbf");
  ASSERT_EQ(before.size(), after.size());
  const int fd = ::open((dir / "template.dbf").c_str(), O_RDONLY);
  DbaseLayout layout;
  std::string why;
  ASSERT_TRUE(ReadDbaseLayout(fd, layout, why)) << why;
  ::close(fd);
  for (int row = 0; row < kShapefileRows; ++row)
    for (int field : {4, 5, 6}) {
      const DbaseField& f = layout.fields[static_cast<std::size_t>(field)];
      const std::size_t at = static_cast<std::size_t>(layout.headerLength) +
                             static_cast<std::size_t>(row) * layout.recordLength +
                             static_cast<std::size_t>(f.offset);
      std::fill_n(before.begin() + static_cast<std::ptrdiff_t>(at), f.width, '#');
      std::fill_n(after.begin() + static_cast<std::ptrdiff_t>(at), f.width, '#');
    }
  std::fill_n(before.begin() + 1, 3, '#');  // the date of the last update
  std::fill_n(after.begin() + 1, 3, '#');
  EXPECT_TRUE(before == after);
}

namespace {

// wide.dbf's rows: twenty texts of 254 characters each, so that a few hundred records fill a
// window the pass reads at once, then LAT and the empty X that runs fill. The first record is
// deleted: the rows written start one past the records read.
constexpr int kWideRows = 5000;

void MakeWideTable(const std::string& path) {
  GDALDatasetUniquePtr ds = CreateVectorFile("ESRI Shapefile", path);
  ASSERT_TRUE(ds);
  std::vector<std::string> names;
  for (int k = 0; k < 20; ++k) names.push_back("T" + std::to_string(k));
  std::vector<OgrFieldSpec> fields;
  for (const std::string& name : names) fields.push_back({name.c_str(), OFTString, 254});
  fields.push_back({"LAT", OFTReal, 14, 6});
  fields.push_back({"X", OFTReal, 18, 8});
  OGRLayer* layer = CreateWgs84Layer(*ds, "wide", fields, false);
  ASSERT_TRUE(layer);
  for (int i = 0; i < kWideRows; ++i) {
    OGRFeature f(layer->GetLayerDefn());
    f.SetField("T0", ("row " + std::to_string(i)).c_str());
    f.SetField("LAT", i * 0.001 - 2);
    ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  }
  ds.reset();
  PlantInRecord(path, 0, -1, "");
}

// A pass over the table at path setting X to -LAT, each row written once `behind` more rows
// have been read (after every row is read when behind is the number of rows).
void RewriteBehind(const std::string& path, std::size_t behind) {
  DatasetPtr ds;
  ASSERT_EQ(OpenGdalDataset(path, DataKind::kVector, ds), OpenResult::kOk);
  TableCore core(ds, ds->get()->GetLayer(0), L"wide", path, true);
  core.BeginBatch();
  auto pass = FieldRewritePass::Open(core, {core.FindField(L"LAT")}, {core.FindField(L"X")});
  ASSERT_TRUE(pass);
  std::deque<FieldRewritePass::Row> read;
  auto writeFirst = [&] {
    Variant lat;
    EXPECT_EQ(pass->Values(read.front(), &lat), S_OK);
    const Variant x(-lat.dblVal);
    FieldRewritePass::Prepared prepared;
    EXPECT_EQ(pass->Prepare(&x, prepared), S_OK);
    EXPECT_EQ(pass->Write(read.front().fid, prepared), S_OK) << read.front().fid;
    read.pop_front();
  };
  for (;;) {
    FieldRewritePass::Row row;
    bool end = false;
    ASSERT_EQ(pass->Next(row, end), S_OK);
    if (end) break;
    read.push_back(std::move(row));
    if (read.size() > behind) writeFirst();
  }
  while (!read.empty()) writeFirst();
  ASSERT_EQ(pass->Finish(), S_OK);
  pass.reset();
  ASSERT_EQ(core.CommitBatch(), S_OK);
}

}  // namespace

// Rows written a few thousand behind the rows read (as a run's batches go), or only once every
// row has been read, leave the file byte for byte as rows written as soon as they are read, and
// GDAL reads the new values back on every row.
TEST(FieldRewritePass, RowsWrittenBehindTheRowsReadLeaveTheSameFile) {
  ScratchDir dir;
  MakeWideTable(dir / "at_once.dbf");
  for (const char* copy : {"behind.dbf", "after_all.dbf"})
    std::filesystem::copy_file(dir / "at_once.dbf", dir / copy);
  RewriteBehind(dir / "at_once.dbf", 0);
  RewriteBehind(dir / "behind.dbf", 1500);
  RewriteBehind(dir / "after_all.dbf", kWideRows);
  const std::string expected = FileBytes(dir / "at_once.dbf");
  EXPECT_TRUE(FileBytes(dir / "behind.dbf") == expected);
  EXPECT_TRUE(FileBytes(dir / "after_all.dbf") == expected);
  GDALDatasetUniquePtr ds(GDALDataset::Open((dir / "after_all.dbf").c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(ds);
  int rows = 0;
  for (auto& f : ds->GetLayer(0)) {
    EXPECT_EQ(f->GetFieldAsDouble("X"), -f->GetFieldAsDouble("LAT")) << f->GetFID();
    ++rows;
  }
  EXPECT_EQ(rows, kWideRows - 1);
}
