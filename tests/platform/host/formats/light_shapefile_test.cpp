// Point shapefiles read light (the attribute file through GDAL, each shape from its record by the
// host, nothing read whole): the rows are GDAL's own, damaged records give no crash, and what the
// host does not do light (spatial filters, new fields, writes) works through GDAL.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <ogrsf_frmts.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/formats/light_shapefile.h"
#include "platform/host/formats/shapefile_records.h"
#include "platform/host/data/table_objects.h"
#include "platform/host/formats/working_copies.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/geometry_objects.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/tool_output.h"

using namespace velk;
using namespace velk::host;
using namespace velk::test;

namespace {

// A point shapefile made by GDAL: row i is at (i + 0.25, -i / 3), but row 2 has no shape and
// row 3 no values; names carry non-ASCII letters.
std::string MakePlaces(const ScratchDir& dir, int rows) {
  EnsureGdalDrivers();
  std::string path = dir / "places.shp";
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  const char* options[] = {"ENCODING=UTF-8", nullptr};
  OGRLayer* layer = ds->CreateLayer("places", &wgs84, wkbPoint, const_cast<char**>(options));
  OGRFieldDefn name("NAME", OFTString);
  name.SetWidth(20);
  layer->CreateField(&name);
  OGRFieldDefn count("CNT", OFTInteger);
  layer->CreateField(&count);
  OGRFieldDefn value("VAL", OFTReal);
  value.SetWidth(18);
  value.SetPrecision(6);
  layer->CreateField(&value);
  for (int i = 0; i < rows; ++i) {
    OGRFeature f(layer->GetLayerDefn());
    if (i != 3) {
      f.SetField("NAME", ("Zürich " + std::to_string(i)).c_str());
      f.SetField("CNT", i * 7);
      f.SetField("VAL", i / 8.0);
    }
    if (i != 2) f.SetGeometry(std::make_unique<OGRPoint>(i + 0.25, -i / 3.0).get());
    EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  }
  return path;
}

ComPtr<IFeatureClass> OpenPlaces(const ScratchDir& dir) {
  auto ws = OpenWorkspace(ShapefileFactory().get(), dir.path());
  ComPtr<IFeatureClass> fc;
  EXPECT_EQ(ws.Query<IFeatureWorkspace>()->OpenFeatureClass(Bstr(L"places"), fc.put()), S_OK);
  return fc;
}

// Every host row against GDAL's reading of the same file: the OID, the shape (or none) and the
// attribute values (or none).
void ExpectRowsAsGdal(IFeatureClass* fc, const std::string& path) {
  GDALDatasetUniquePtr gdal(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  ASSERT_TRUE(gdal);
  OGRLayer* layer = gdal->GetLayer(0);
  ComPtr<IFeatureCursor> cursor;
  ASSERT_EQ(fc->Search(nullptr, VARIANT_FALSE, cursor.put()), S_OK);
  ComPtr<IFeature> row;
  long rows = 0;
  while (SUCCEEDED(cursor->NextFeature(row.put())) && row) {
    LONG oid = -1;
    row->get_OID(&oid);
    std::unique_ptr<OGRFeature> f(layer->GetFeature(oid));
    ASSERT_TRUE(f) << oid;
    ++rows;
    ComPtr<IGeometry> shape;
    row->get_Shape(shape.put());
    const auto* point = dynamic_cast<const OGRPoint*>(f->GetGeometryRef());
    ASSERT_EQ(shape != nullptr, point != nullptr) << oid;
    if (point) {
      double x = 0, y = 0;
      shape.Query<IPoint>()->QueryCoords(&x, &y);
      EXPECT_EQ(x, point->getX()) << oid;
      EXPECT_EQ(y, point->getY()) << oid;
    }
    for (const char* field : {"NAME", "CNT", "VAL"}) {
      LONG index = -1;
      fc->FindField(Bstr(FromUtf8(field)), &index);
      ASSERT_GE(index, 0);
      Variant v;
      row->get_Value(index, &v);
      const int k = f->GetFieldIndex(field);
      ASSERT_EQ(v.vt == VT_NULL, !f->IsFieldSetAndNotNull(k)) << oid << " " << field;
      if (v.vt == VT_NULL) continue;
      Variant text;
      ASSERT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), S_OK);
      if (std::strcmp(field, "NAME") == 0)
        EXPECT_EQ(BstrToWstring(text.bstrVal), FromUtf8(f->GetFieldAsString(k)));
      else if (std::strcmp(field, "CNT") == 0)
        EXPECT_EQ(v.lVal, f->GetFieldAsInteger(k));
      else
        EXPECT_EQ(v.dblVal, f->GetFieldAsDouble(k));
    }
  }
  EXPECT_EQ(rows, layer->GetFeatureCount());
}

// Bytes of a file, changed and written back.
void Patch(const std::string& path, std::size_t at, const std::vector<unsigned char>& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
std::vector<unsigned char> BigEndian(std::uint32_t v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

}  // namespace

TEST(LightShapefile, RowsAreGdals) {
  ScratchDir dir;
  const std::string path = MakePlaces(dir, 50);
  // The file is one read light: every row below comes through that path.
  ASSERT_TRUE(LightShapefile::Open(path));
  auto fc = OpenPlaces(dir);
  ASSERT_TRUE(fc);
  ExpectRowsAsGdal(fc.get(), path);
  // A row by its OID, the last one and one past it.
  ComPtr<IFeature> f;
  ASSERT_EQ(fc->GetFeature(49, f.put()), S_OK);
  const HRESULT past = fc->GetFeature(50, f.put());
  EXPECT_TRUE(FAILED(past));
  // The extent of the shapes (the row without one is not at the origin).
  ComPtr<IEnvelope> env;
  ASSERT_EQ(fc.Query<IGeoDataset>()->get_Extent(env.put()), S_OK);
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  env->QueryCoords(&xmin, &ymin, &xmax, &ymax);
  EXPECT_EQ(xmin, 0.25);
  EXPECT_EQ(xmax, 49.25);
  EXPECT_EQ(ymin, -49 / 3.0);
  EXPECT_EQ(ymax, 0.0);
}

// An index entry or a record that does not fit the files: the record reader says so (no read
// past the files, nothing allocated from the bad length), and the table reads the row as GDAL
// does, the other rows as before.
TEST(LightShapefile, DamagedRecordsAreNoCrash) {
  struct Case {
    const char* what;
    const char* file;
    std::size_t at;
    std::vector<unsigned char> bytes;
  };
  // Row 5's index entry is at 100 + 8 * 5 of the .shx; its record (28 bytes, GDAL writes them in
  // order after a null shape's 12) at 100 + 28 * 4 + 12 of the .shp.
  const std::size_t entry = 100 + 8 * 5, record = 100 + 28 * 4 + 12;
  const std::vector<Case> cases = {
      {"offset past the end", "shx", entry, BigEndian(0x7ffffff0)},
      {"length past the end", "shx", entry + 4, BigEndian(0x7ffffff0)},
      {"offset into the header", "shx", entry, BigEndian(10)},
      {"record's own length differs", "shp", record + 4, BigEndian(400)},
      {"not a point", "shp", record + 8, {8, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = MakePlaces(dir, 10);
    Patch(dir / (std::string("places.") + c.file), c.at, c.bytes);
    std::string why;
    auto records = ShapefileRecords::Open(path, dir / "places.shx", why);
    ASSERT_TRUE(records) << c.what << ": " << why;
    std::vector<unsigned char> content;
    const ShapeRecordStatus status = records->Read(5, content);
    double x = 0, y = 0;
    EXPECT_TRUE(status == ShapeRecordStatus::kDamaged || !PointOfRecord(content, x, y)) << c.what;
    EXPECT_LE(content.size(), 28u) << c.what;
    EXPECT_EQ(records->Read(4, content), ShapeRecordStatus::kOk) << c.what;
    ASSERT_TRUE(PointOfRecord(content, x, y)) << c.what;
    EXPECT_EQ(x, 4.25) << c.what;

    auto fc = OpenPlaces(dir);
    ASSERT_TRUE(fc) << c.what;
    ComPtr<IFeature> f;
    ASSERT_EQ(fc->GetFeature(4, f.put()), S_OK) << c.what;
    const HRESULT hr = fc->GetFeature(5, f.put());
    GDALDatasetUniquePtr gdal(Quietly(
        [&] { return GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY); }));
    std::unique_ptr<OGRFeature> theirs(
        gdal ? Quietly([&] { return gdal->GetLayer(0)->GetFeature(5); }) : nullptr);
    if (!gdal) {
      // GDAL refuses the whole file: the row is an error (no crash, no shape made up).
      EXPECT_TRUE(FAILED(hr)) << c.what;
      continue;
    }
    // Else the row is GDAL's, and so are the others.
    ASSERT_EQ(SUCCEEDED(hr), theirs != nullptr) << c.what;
    if (theirs) {
      ComPtr<IGeometry> shape;
      f->get_Shape(shape.put());
      EXPECT_EQ(shape != nullptr, theirs->GetGeometryRef() != nullptr) << c.what;
    }
    ASSERT_EQ(fc->GetFeature(4, f.put()), S_OK) << c.what;
    ComPtr<IGeometry> shape;
    f->get_Shape(shape.put());
    ASSERT_TRUE(shape) << c.what;
    shape.Query<IPoint>()->QueryCoords(&x, &y);
    EXPECT_EQ(x, 4.25) << c.what;
  }
}

// Files the host does not read light are opened through GDAL as before: a .shp whose header
// gives another length, another shape kind.
TEST(LightShapefile, OnlySoundPointFilesAreReadLight) {
  ScratchDir dir;
  const std::string path = MakePlaces(dir, 10);
  ASSERT_TRUE(LightShapefile::Open(path));
  Patch(path, 24, BigEndian((100 + 28 * 9 + 12) / 2 + 14));
  EXPECT_FALSE(LightShapefile::Open(path));
  auto fc = OpenPlaces(dir);
  ASSERT_TRUE(fc);
  ExpectRowsAsGdal(fc.get(), path);

  ScratchDir lines;
  auto ws = OpenWorkspace(ShapefileFactory().get(), lines.path());
  ComPtr<IFeatureClass> made;
  ASSERT_EQ(CreateClass(ws.get(), L"roads", {OidField(), ShapeField(kGeometryPolyline, 4326)},
                        made.put()),
            S_OK);
  EXPECT_FALSE(LightShapefile::Open(lines / "roads.shp"));
}

// What the light table does not do itself it does through GDAL over the whole shapefile: a
// spatial filter, a new field, new rows.
TEST(LightShapefile, OtherWorkOpensTheFileWhole) {
  ScratchDir dir;
  const std::string path = MakePlaces(dir, 20);
  auto fc = OpenPlaces(dir);
  ASSERT_TRUE(fc);
  ComPtr<IFeature> f;
  const HRESULT pastLight = fc->GetFeature(20, f.put());
  ComPtr<ISpatialFilter> sf;
  CreateSpatialFilterObject(nullptr, IidOf<ISpatialFilter>(), sf.put_void());
  sf->putref_Geometry(
      NewEnvelope(1.0, -3.0, 7.0, 0.0, SpatialReference(4326).get()).Query<IGeometry>().get());
  sf->put_SpatialRel(kSpatialRelIntersects);
  LONG n = 0;
  ASSERT_EQ(fc->FeatureCount(sf.get(), &n), S_OK);
  EXPECT_EQ(n, 5);  // rows 1, 3, 4, 5 and 6 (row 2 has no shape)
  EXPECT_EQ(fc->GetFeature(20, f.put()), pastLight);  // a row past the end, as GDAL reads it

  ASSERT_EQ(fc->AddField(MakeField(DoubleField(L"EXTRA", 12, 3)).get()), S_OK);
  LONG extra = -1;
  fc->FindField(Bstr(L"EXTRA"), &extra);
  ASSERT_GE(extra, 0);
  ComPtr<IFeatureCursor> update;
  ASSERT_EQ(fc->Update(nullptr, VARIANT_FALSE, update.put()), S_OK);
  ComPtr<IFeature> row;
  while (SUCCEEDED(update->NextFeature(row.put())) && row) {
    LONG oid = -1;
    row->get_OID(&oid);
    row->put_Value(extra, Variant(oid * 1.5));
    ASSERT_EQ(update->UpdateFeature(row.get()), S_OK);
  }
  update.Reset();
  ComPtr<IFeatureCursor> insert;
  ASSERT_EQ(fc->Insert(VARIANT_TRUE, insert.put()), S_OK);
  ComPtr<IFeatureBuffer> buffer;
  fc->CreateFeatureBuffer(buffer.put());
  buffer->putref_Shape(NewPoint(100.0, 10.0, SpatialReference(4326).get()).Query<IGeometry>().get());
  Variant oid;
  ASSERT_EQ(insert->InsertFeature(buffer.get(), &oid), S_OK);
  ASSERT_EQ(insert->Flush(), S_OK);
  insert.Reset();
  fc.Reset();

  const std::string info = ToolOutput("ogrinfo -ro -al -q " + ShellQuote(path) + " 2>&1");
  EXPECT_NE(info.find("EXTRA (Real) = 28.500"), std::string::npos) << info;  // row 19
  EXPECT_NE(info.find("POINT (100 10)"), std::string::npos) << info;
  ExpectRowsAsGdal(OpenPlaces(dir).get(), path);
}

// The scratch folder a process killed while opening a shapefile left is removed by the next
// process that opens one; a running process's stays.
TEST(LightShapefile, AbandonedScratchFoldersAreRemoved) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::filesystem::path dead = temp / ("velk-light-" + std::to_string(child) + "-1-test");
  const long parent = static_cast<long>(::getppid());
  const std::filesystem::path alive =
      temp / ("velk-light-" + std::to_string(parent) + "-" + ProcessStartTime(parent) + "-test");
  std::filesystem::create_directories(dead / "attributes");
  std::filesystem::create_directories(alive);
  ScratchDir dir;
  ASSERT_TRUE(LightShapefile::Open(MakePlaces(dir, 3)));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(alive));
  std::filesystem::remove_all(alive);
  std::filesystem::remove_all(dead);
}
