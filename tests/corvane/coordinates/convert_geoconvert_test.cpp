// The MGRS field of a converted table against GeographicLib's GeoConvert: 100,000 random points
// over the whole globe, the polar caps included, at GeoConvert's default precision (1 m); and the
// same points converted in place against a new output of them.
#include <gtest/gtest.h>

#include <ogrsf_frmts.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/coordinates/table_conversion/conversion_output.h"
#include "corvane/coordinates/table_conversion/table_conversion_run.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/registry/activation.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/responder.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/scoped_responder.h"
#include "tests/fixtures/tool_output.h"
#include "tests/fixtures/host_session_fixture.h"

namespace velk::corvane {
namespace {

constexpr int kPoints = 100000;

// The input: points with their latitude and longitude in decimal-degree fields (and as point
// shapes when asked).
void WriteRandomPoints(const std::string& path, bool shapes = false) {
  velk::host::EnsureGdalDrivers();
  GDALDriver* driver = velk::host::DriverForExtension("shp", velk::host::DataKind::kVector, true);
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  ASSERT_NE(ds, nullptr);
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  OGRLayer* layer = ds->CreateLayer("random", shapes ? &wgs84 : nullptr,
                                    shapes ? wkbPoint : wkbNone, nullptr);
  for (const char* f : {"LAT", "LON"}) {
    OGRFieldDefn d(f, OFTReal);
    d.SetWidth(16);
    d.SetPrecision(9);
    ASSERT_EQ(layer->CreateField(&d), OGRERR_NONE);
  }
  std::mt19937_64 rng(20240917);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), lon(-180.0, 180.0);
  for (int i = 0; i < kPoints; ++i) {
    OGRFeature f(layer->GetLayerDefn());
    const double y = std::asin(unit(rng)) * 180.0 / M_PI, x = lon(rng);
    f.SetField(0, y);
    f.SetField(1, x);
    OGRPoint p(x, y);
    if (shapes) f.SetGeometry(&p);
    ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  }
}

class PickFolder : public win::Responder {
 public:
  explicit PickFolder(std::wstring path) : path_(std::move(path)) {}
  bool OnFileDialog(const win::FileDialogRequest&, std::wstring* path) override {
    *path = path_;
    return true;
  }

 private:
  std::wstring path_;
};

// Converts every record of input into a new dataset at path (a feature class or a table), as the
// dialog does: the output location from the save dialog, the output made, its fields added, the
// records run and the output finished.
void ConvertIntoNew(ITable* input, const std::wstring& path, bool featureClass,
                    const OutputFieldNames& names, const RecordLayout& layout,
                    ICoordinateTool* engine, ConversionParsers& parsers,
                    TableConversionCounts& counts) {
  PickFolder user(path);
  auto browse = CreateHostObject<IBrowseDialog>(host::CLSID_BrowseDialog);
  VARIANT_BOOL ok = VARIANT_FALSE;
  {
    test::ScopedResponder responder(&user);
    browse->DoModalSave(nullptr, &ok);
  }
  ComPtr<IBrowseObject> location;
  browse->get_FinalLocation(location.put());
  Bstr typed;
  browse->get_Name(&typed);
  std::wstring name = typed.str();
  NewOutput out;
  ASSERT_TRUE(CreateOutput(location.get(), name, input, featureClass, false, out).ok);
  ASSERT_TRUE(AddOutputFields(out.table.get(), true, names).ok);
  RecordTarget target;
  target.input = input;
  target.output = out.table;
  target.newFile = true;
  target.fieldMap = out.fieldMap;
  const TableConversionOutcome run =
      RunRecords(engine, parsers, {.target = target, .names = names, .layout = layout});
  counts = run.counts;
  ASSERT_EQ(run.status, TableConversionStatus::kCompleted);
  target = RecordTarget{};
  ASSERT_TRUE(FinishOutput(out).ok);
}

ComPtr<ICoordinateTool> Engine() {
  ComPtr<ICoordinateTool> engine;
  EXPECT_EQ(CoCreateInstance(productline::CLSID_CoordinateTool, nullptr, CLSCTX_ALL,
                             IidOf<ICoordinateTool>(), engine.put_void()),
            S_OK);
  return engine;
}

// The host's workspace over a folder of shapefiles and dBASE tables; null when it cannot open.
ComPtr<IFeatureWorkspace> FolderWorkspace(const std::wstring& folder) {
  ComPtr<IWorkspaceFactory> factory =
      CreateHostObject<IWorkspaceFactory>(host::CLSID_ShapefileWorkspaceFactory);
  ComPtr<IWorkspace> ws;
  if (!factory || FAILED(factory->OpenFromFile(Bstr(folder), nullptr, ws.put()))) return nullptr;
  return ws.As<IFeatureWorkspace>();
}

TEST(ConvertAgainstGeoConvert, MgrsOfOneHundredThousandRandomPointsMatches) {
  test::HostSessionFixture host;
  test::ScratchDir dir;
  WriteRandomPoints(dir / "random.dbf");

  // The table and the output location as the dialog would have them.
  ComPtr<IFeatureWorkspace> ws = FolderWorkspace(dir.wpath());
  ASSERT_TRUE(ws);
  ComPtr<ITable> input;
  ASSERT_EQ(ws->OpenTable(Bstr(L"random"), input.put()), S_OK);
  OutputFieldNames names;
  names.mgrs = L"MGRS";
  ConversionParsers parsers;
  RecordLayout layout;
  input->FindField(Bstr(L"LON"), &layout.xIndex);
  input->FindField(Bstr(L"LAT"), &layout.yIndex);
  TableConversionCounts counts;
  ConvertIntoNew(input.get(), dir.wpath() + L"/mgrs.dbf", false, names, layout, Engine().get(),
                 parsers, counts);
  EXPECT_EQ(counts.total, kPoints);
  EXPECT_EQ(counts.failed, 0);

  // The stored latitude and longitude of every row, and its MGRS field.
  std::vector<std::string> mgrs;
  {
    GDALDatasetUniquePtr ds(
        GDALDataset::Open((dir / "mgrs.dbf").c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_NE(ds, nullptr);
    OGRLayer* layer = ds->GetLayer(0);
    std::ofstream positions(dir / "positions.txt");
    for (auto& f : *layer) {
      char line[96];
      std::snprintf(line, sizeof line, "%.17g %.17g\n", f->GetFieldAsDouble("LAT"),
                    f->GetFieldAsDouble("LON"));
      positions << line;
      std::string m = f->GetFieldAsString("MGRS");
      std::erase(m, ' ');
      mgrs.push_back(m);
    }
  }
  ASSERT_EQ(mgrs.size(), static_cast<std::size_t>(kPoints));
  int status = -1;
  std::istringstream oracle(
      test::ToolOutput("GeoConvert -m < " + test::ShellQuote(dir / "positions.txt"), &status));
  ASSERT_EQ(status, 0);
  int differ = 0, polar = 0;
  std::string expected;
  for (std::size_t i = 0; i < mgrs.size() && std::getline(oracle, expected); ++i) {
    if (mgrs[i] != expected && ++differ <= 5)
      ADD_FAILURE() << "row " << i << ": " << mgrs[i] << " != " << expected;
    if (!expected.empty() && std::isalpha(static_cast<unsigned char>(expected[0]))) ++polar;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(polar, 100);  // the polar caps were part of it
}

// MGRS references of 1 to 5 digit pairs read from a table land on the centre of the cell each
// names, as GeoConvert reads them: north and south, odd and even zones, and both poles.
TEST(ConvertAgainstGeoConvert, MgrsOfEveryPrecisionIsReadAsTheCentreOfItsCell) {
  const std::string geoConvert = test::ProgramOnPath("GeoConvert");
  VELK_REQUIRE(!geoConvert.empty(), "GeoConvert (geographiclib-tools) is not installed");
  test::HostSessionFixture host;
  test::ScratchDir dir;
  const std::vector<std::string> full = {"18TWL8562811322", "33XWH0633281151", "55HFA1234898766",
                                         "06VUN4417388521", "ZAC7206295442",   "BCN4961893328"};
  std::vector<std::string> refs;
  for (const std::string& ref : full) {
    const std::size_t letters = ref.size() - 10;
    for (int pairs = 1; pairs <= 5; ++pairs)
      refs.push_back(ref.substr(0, letters) + ref.substr(letters, pairs) +
                     ref.substr(letters + 5, pairs));
  }
  {
    velk::host::EnsureGdalDrivers();
    GDALDriver* driver = velk::host::DriverForExtension("shp", velk::host::DataKind::kVector, true);
    GDALDatasetUniquePtr ds(
        driver->Create((dir / "refs.dbf").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_NE(ds, nullptr);
    OGRLayer* layer = ds->CreateLayer("refs", nullptr, wkbNone, nullptr);
    OGRFieldDefn d("REF", OFTString);
    d.SetWidth(20);
    ASSERT_EQ(layer->CreateField(&d), OGRERR_NONE);
    for (const std::string& ref : refs) {
      OGRFeature f(layer->GetLayerDefn());
      f.SetField(0, ref.c_str());
      ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
  }
  ComPtr<IFeatureWorkspace> ws = FolderWorkspace(dir.wpath());
  ASSERT_TRUE(ws);
  ComPtr<ITable> input;
  ASSERT_EQ(ws->OpenTable(Bstr(L"refs"), input.put()), S_OK);
  OutputFieldNames names;
  names.x = L"X";
  names.y = L"Y";
  ConversionParsers parsers;
  RecordLayout layout;
  layout.format = productline::kFormatMgrs;
  input->FindField(Bstr(L"REF"), &layout.xIndex);
  TableConversionCounts counts;
  ConvertIntoNew(input.get(), dir.wpath() + L"/centres.dbf", false, names, layout,
                 Engine().get(), parsers, counts);
  EXPECT_EQ(counts.total, static_cast<LONG>(refs.size()));
  EXPECT_EQ(counts.failed, 0);

  {
    std::ofstream list(dir / "refs.txt");
    for (const std::string& ref : refs) list << ref << '\n';
  }
  int status = -1;
  std::istringstream oracle(
      test::ToolOutput(geoConvert + " -p 6 < " + test::ShellQuote(dir / "refs.txt"), &status));
  ASSERT_EQ(status, 0);
  GDALDatasetUniquePtr ds(
      GDALDataset::Open((dir / "centres.dbf").c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  ASSERT_NE(ds, nullptr);
  std::size_t i = 0;
  for (auto& f : *ds->GetLayer(0)) {
    double lat = 0, lon = 0;
    ASSERT_TRUE(oracle >> lat >> lon) << refs[i];
    EXPECT_EQ(f->GetFieldAsString("REF"), refs[i]);
    // The fields hold 8 decimals; GeoConvert writes 11 here.
    EXPECT_NEAR(f->GetFieldAsDouble("Y"), lat, 2e-8) << refs[i];
    EXPECT_NEAR(f->GetFieldAsDouble("X"), lon, 2e-8) << refs[i];
    ++i;
  }
  EXPECT_EQ(i, refs.size());
}

// Every row of a dataset as GDAL reads it back: its shape and every field as text.
std::vector<std::string> RowsOf(const std::string& path) {
  std::vector<std::string> rows;
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds) return rows;
  for (auto& f : *ds->GetLayer(0)) {
    std::string row = f->GetGeometryRef() ? f->GetGeometryRef()->exportToWkt() : "no shape";
    for (int i = 0; i < f->GetFieldCount(); ++i)
      row += std::string("|") + f->GetFieldDefnRef(i)->GetNameRef() + "=" +
             (f->IsFieldSetAndNotNull(i) ? f->GetFieldAsString(i) : "(null)");
    rows.push_back(std::move(row));
  }
  return rows;
}

// The same 100,000 random points converted in place (the input's working copy, its fields
// added and each row read and written back by one cursor) and into a new shapefile read back
// through GDAL the same: every shape and every field of every row, in the same order.
TEST(ConvertAgainstGeoConvert, InPlaceGivesTheRowsOfANewOutput) {
  test::HostSessionFixture host;
  test::ScratchDir dir;
  WriteRandomPoints(dir / "random.shp", true);
  ComPtr<IFeatureWorkspace> ws = FolderWorkspace(dir.wpath());
  ASSERT_TRUE(ws);
  ComPtr<IFeatureClass> points;
  ASSERT_EQ(ws->OpenFeatureClass(Bstr(L"random"), points.put()), S_OK);
  ComPtr<ITable> input = points.As<ITable>();
  ComPtr<ICoordinateTool> engine = Engine();
  ConversionParsers parsers;
  const OutputFieldNames names{L"X", L"Y", L"DMS", L"", L"UTM", L"MGRS"};
  RecordLayout layout;
  input->FindField(Bstr(L"LON"), &layout.xIndex);
  input->FindField(Bstr(L"LAT"), &layout.yIndex);
  TableConversionCounts fresh;
  ConvertIntoNew(input.get(), dir.wpath() + L"/new.shp", true, names, layout, engine.get(),
                 parsers, fresh);
  EXPECT_EQ(fresh.total, kPoints);
  {  // in place, as the dialog does it
    auto swap = QueryAs<IDatasetSwap>(input.get());
    ASSERT_TRUE(swap);
    ComPtr<ITable> working;
    ASSERT_EQ(swap->StartEdit(working.put()), S_OK);
    ASSERT_TRUE(AddOutputFields(working.get(), true, names).ok);
    RecordTarget target;
    target.input = working;
    target.output = working;
    const TableConversionOutcome run =
        RunRecords(engine.get(), parsers, {.target = target, .names = names, .layout = layout});
    ASSERT_EQ(run.status, TableConversionStatus::kCompleted);
    const TableConversionCounts& counts = run.counts;
    target = RecordTarget{};
    working = nullptr;
    ASSERT_EQ(swap->StopEdit(VARIANT_TRUE), S_OK);
    EXPECT_EQ(counts.total, kPoints);
    EXPECT_EQ(counts.failed, 0);
  }
  input = nullptr;
  points = nullptr;
  ws = nullptr;

  const std::vector<std::string> newRows = RowsOf(dir / "new.shp");
  const std::vector<std::string> inPlace = RowsOf(dir / "random.shp");
  ASSERT_EQ(newRows.size(), static_cast<std::size_t>(kPoints));
  ASSERT_EQ(inPlace.size(), newRows.size());
  EXPECT_NE(inPlace[0].find("|MGRS="), std::string::npos) << inPlace[0];
  int differ = 0;
  for (std::size_t i = 0; i < newRows.size(); ++i)
    if (inPlace[i] != newRows[i] && ++differ <= 5)
      ADD_FAILURE() << "row " << i << ":\n  " << inPlace[i] << "\n  " << newRows[i];
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace velk::corvane
