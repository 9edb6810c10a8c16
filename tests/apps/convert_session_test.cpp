// The host program converts the coordinates of a table as a user would: a session script run
// by trevik, with the results read back by GDAL's ogrinfo.
#include <gtest/gtest.h>

#include <ogrsf_frmts.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <regex>

#include "platform/host/formats/gdal_drivers.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

struct Site {
  const char* name;
  bool empty;  // no coordinates
  double lat, lon;
};
// Ten places, three of them without coordinates.
const Site kSites[] = {
    {"London", false, 51.5074, -0.1278}, {"Unknown 1", true, 0, 0},
    {"Quito", false, -0.1807, -78.4678}, {"Bergen", false, 60.3913, 5.3221},
    {"Unknown 2", true, 0, 0},           {"McMurdo", false, -77.8463, 166.6682},
    {"Alert", false, 82.5018, -62.3481}, {"Suva", false, -18.1248, 178.4501},
    {"Unknown 3", true, 0, 0},           {"North Pole", false, 90.0, 0.0},
};

// A point shapefile (shapes and LAT/LON fields) or a dBASE table (LAT/LON fields only) of the
// sites, or a table of them in a GeoPackage ("FILE.gpkg/TABLE", added to the file when it is
// there); the empty ones (every one when none has coordinates) have no shape and null fields.
void WriteSites(const std::string& path, bool shapes, bool noneHasCoordinates = false) {
  velk::host::EnsureGdalDrivers();
  const std::size_t db = path.find(".gpkg/");
  const std::string file = db == std::string::npos ? path : path.substr(0, db + 5);
  const std::string table = db == std::string::npos ? "sites" : path.substr(db + 6);
  GDALDatasetUniquePtr ds;
  if (db != std::string::npos && std::filesystem::exists(file)) {
    ds.reset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  } else {
    GDALDriver* driver = db == std::string::npos
                             ? velk::host::DriverForExtension("shp", velk::host::DataKind::kVector, true)
                             : GetGDALDriverManager()->GetDriverByName("GPKG");
    ds.reset(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  }
  ASSERT_NE(ds, nullptr);
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRLayer* layer = ds->CreateLayer(table.c_str(), shapes ? &wgs84 : nullptr,
                                    shapes ? wkbPoint : wkbNone, nullptr);
  OGRFieldDefn name("NAME", OFTString);
  name.SetWidth(20);
  ASSERT_EQ(layer->CreateField(&name), OGRERR_NONE);
  for (const char* f : {"LAT", "LON"}) {
    OGRFieldDefn d(f, OFTReal);
    d.SetWidth(14);
    d.SetPrecision(7);
    ASSERT_EQ(layer->CreateField(&d), OGRERR_NONE);
  }
  for (const Site& s : kSites) {
    OGRFeature f(layer->GetLayerDefn());
    f.SetField("NAME", s.name);
    if (!s.empty && !noneHasCoordinates) {
      f.SetField("LAT", s.lat);
      f.SetField("LON", s.lon);
      if (shapes) {
        OGRPoint p(s.lon, s.lat);
        f.SetGeometry(&p);
      }
    }
    ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  }
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ogrinfo's summary of a dataset ("FILE.gpkg/TABLE" for a table of a GeoPackage).
std::string Summary(const std::string& path) {
  const std::size_t db = path.find(".gpkg/");
  if (db == std::string::npos) return ToolOutput("ogrinfo -so -al " + ShellQuote(path));
  return ToolOutput("ogrinfo -so " + ShellQuote(path.substr(0, db + 5)) + " " +
                    ShellQuote(path.substr(db + 6)));
}

// ogrinfo's feature count of a dataset.
int FeatureCount(const std::string& path) {
  std::smatch m;
  std::string info = Summary(path);
  return std::regex_search(info, m, std::regex("Feature Count: (\\d+)")) ? std::stoi(m[1]) : -1;
}

const char* kAllFields = "check 3527\ncheck 3514\ncheck 3526\ncheck 3519\n";

TEST(ConvertSession, PointsWithThreeEmptyShapesGoToANewShapefileAndIntoTheInput) {
  TempRoot root;
  ScratchDir dir;
  std::filesystem::create_directories(dir / "out");
  WriteSites(dir / "sites.shp", true);
  CommandResult r = RunSession(root, dir.path(), "convert.session", std::string(R"S(host map
register {lib}
extension Tarvos on
click velkTarvosUI.ConvertCoords
press 3023
file {dir}/sites.shp
check 3524
)S") + kAllFields + R"S(check 3720
press 3032
file {dir}/out/converted.shp
press OK
print layers
click velkTarvosUI.ConvertCoords
press 3023
file {dir}/sites.shp
check 3524
)S" + kAllFields + "press OK\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(Count(r.out, "\"7 of 10 record(s) converted successfully\""), 2) << r.out;
  EXPECT_NE(r.out.find("1. \"converted\""), std::string::npos)
      << r.out;  // the new shapefile is on the map

  // The new shapefile: the seven converted places with every field.
  ASSERT_EQ(FeatureCount(dir / "out/converted.shp"), 7);
  std::string converted = ToolOutput("ogrinfo -q -al " + ShellQuote(dir / "out/converted.shp"));
  EXPECT_EQ(Count(converted, "MGRS (String) = "), 7);
  EXPECT_NE(converted.find("NAME (String) = Bergen"), std::string::npos);
  EXPECT_NE(converted.find("MGRS (String) = 32V KN 9735300648"), std::string::npos) << converted;
  EXPECT_NE(converted.find("UTM (String) = 2000000 2000000 Z"), std::string::npos) << converted;
  EXPECT_NE(converted.find("DMS (String) = 900000.00N 0000000.00E"), std::string::npos)
      << converted;
  EXPECT_EQ(converted.find("Unknown"), std::string::npos);
  EXPECT_NE(converted.find("POINT (5.3221 60.3913)"), std::string::npos);

  // In place: the input keeps its ten rows and values and gains the fields, empty where it
  // had no coordinates.
  ASSERT_EQ(FeatureCount(dir / "sites.shp"), 10);
  std::string input = ToolOutput("ogrinfo -q -al " + ShellQuote(dir / "sites.shp"));
  EXPECT_EQ(Count(input, "NAME (String) = "), 10);
  EXPECT_EQ(Count(input, "MGRS (String) = (null)"), 3) << input;
  EXPECT_EQ(Count(input, "X (Real) = (null)"), 3) << input;
  EXPECT_NE(input.find("MGRS (String) = 32V KN 9735300648"), std::string::npos) << input;
  EXPECT_NE(input.find("LAT (Real) = 60.3913000"), std::string::npos) << input;
}

// The sites table's LON and LAT fields converted to MGRS into a new file, up to its name.
const std::string kSitesTableToANewFile = R"S(host map
register {lib}
extension Tarvos on
click velkTarvosUI.ConvertCoords
press 3023
file {dir}/sites.dbf
pick 3547 LON
pick 3548 LAT
check 3519
check 3720
press 3032
)S";

// A run that converted none of its records failed: the session exits 1 with the closing
// message on stderr, as after an error box; a script that means it says `expect error`.
TEST(ConvertSession, ASessionThatConvertedNothingFails) {
  TempRoot root;
  ScratchDir dir;
  WriteSites(dir / "sites.dbf", false, true);
  const std::string run = kSitesTableToANewFile;
  CommandResult r =
      RunSession(root, dir.path(), "convert.session", run + "file {dir}/a.dbf\npress OK\n");
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  // The closing text as always, in a warning box.
  EXPECT_NE(r.out.find("\"0 of 10 record(s) converted successfully\" (exclamation, OK)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("0 of 10 record(s) converted successfully"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the session ended in an error"), std::string::npos) << r.err;

  r = RunSession(root, dir.path(), "convert.session",
                 run + "file {dir}/b.dbf\npress OK\nexpect error \"0 of 10\"\n");
  EXPECT_EQ(r.status, 0) << r.err << r.out;
}

TEST(ConvertSession, DecimalDegreeFieldsOfATableGoToANewTable) {
  TempRoot root;
  ScratchDir dir;
  WriteSites(dir / "sites.dbf", false);
  CommandResult r = RunSession(root, dir.path(), "convert.session",
                               kSitesTableToANewFile + "file {dir}/converted.dbf\npress OK\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // Some records converted: the closing box carries no warning.
  EXPECT_NE(r.out.find("\"7 of 10 record(s) converted successfully\" (no icon, OK)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(FeatureCount(dir / "converted.dbf"), 7);
  EXPECT_EQ(FeatureCount(dir / "sites.dbf"), 10);
  std::string input = ToolOutput("ogrinfo -so -al " + ShellQuote(dir / "sites.dbf"));
  EXPECT_EQ(input.find("MGRS"), std::string::npos)
      << input;  // a new file leaves the input as it was
}

// A table whose own text field is named like an output field (MGRS, DMS, UTM: the dialog's
// default names) converted into a new table: the new output copies the input's fields, so the
// output field cannot be added; the reason names the input's field, and nothing is left. In
// place the same refusal says the table has the field already, and nothing is changed.
TEST(ConvertSession, AnInputFieldNamedLikeAnOutputFieldIsNamedAsTheInputsOwn) {
  struct Case {
    const char* field;  // the input's own field
    const char* check;  // the output field the user asks for
  };
  const Case cases[] = {{"MGRS", "check 3519\n"}, {"DMS", "check 3514\n"}, {"UTM", "check 3526\n"}};
  for (const Case& c : cases) {
    TempRoot root;
    ScratchDir dir;
    {
      velk::host::EnsureGdalDrivers();
      GDALDriver* driver =
          velk::host::DriverForExtension("shp", velk::host::DataKind::kVector, true);
      GDALDatasetUniquePtr ds(
          driver->Create((dir / "sites.dbf").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
      ASSERT_NE(ds, nullptr);
      OGRLayer* layer = ds->CreateLayer("sites", nullptr, wkbNone, nullptr);
      OGRFieldDefn own(c.field, OFTString);
      own.SetWidth(20);
      ASSERT_EQ(layer->CreateField(&own), OGRERR_NONE);
      for (const char* f : {"LAT", "LON"}) {
        OGRFieldDefn d(f, OFTReal);
        d.SetWidth(14);
        d.SetPrecision(7);
        ASSERT_EQ(layer->CreateField(&d), OGRERR_NONE);
      }
      OGRFeature f(layer->GetLayerDefn());
      f.SetField(c.field, "the user's own");
      f.SetField("LAT", 60.3913);
      f.SetField("LON", 5.3221);
      ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
    const std::string before = ReadFileText(dir / "sites.dbf");
    std::filesystem::create_directories(dir / "out");
    CommandResult r =
        RunSession(root, dir.path(), "convert.session",
                   std::string("host map\nregister {lib}\nextension Tarvos on\n"
                               "click velkTarvosUI.ConvertCoords\npress 3023\n"
                               "file {dir}/sites.dbf\npick 3547 LON\npick 3548 LAT\n") +
                       c.check +
                       "check 3720\npress 3032\nfile {dir}/out/converted.dbf\n"
                       "press OK\nprint windows\n");
    EXPECT_NE(r.out.find("Unable to add field"), std::string::npos) << c.field << "\n" << r.out;
    const std::string why =
        "the input " + (dir / "sites") + " has a field " + c.field + " of its own";
    // The host shows the reason beside the box (on stderr).
    EXPECT_NE(r.err.find(why), std::string::npos) << why << "\n" << r.err;
    EXPECT_EQ(r.err.find("earlier conversion"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("_partial"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << "nothing left of the output";
    EXPECT_EQ(ReadFileText(dir / "sites.dbf"), before) << "the input is untouched";
    // In place the reason says what is there and what to do, without guessing how it came.
    r = RunSession(root, dir.path(), "convert.session",
                   std::string("host map\nregister {lib}\nextension Tarvos on\n"
                               "click velkTarvosUI.ConvertCoords\npress 3023\n"
                               "file {dir}/sites.dbf\npick 3547 LON\npick 3548 LAT\n") +
                       c.check + "press OK\nprint windows\n");
    EXPECT_NE(r.out.find("Unable to add field"), std::string::npos) << c.field << "\n" << r.out;
    const std::string inPlace = "has a field " + std::string(c.field) +
                                " already: give the output field " + c.field + " another name";
    EXPECT_NE(r.err.find(inPlace), std::string::npos) << inPlace << "\n" << r.err;
    EXPECT_EQ(r.err.find("earlier conversion"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileText(dir / "sites.dbf"), before) << "the input is untouched in place";
  }
}

// A table as careless writers leave it: LON and LAT are N(10,0) fields (GDAL reads them as
// 64-bit integers) holding "12.5", "+3.25", "1.25e1". Converted in place, every record keeps
// its bytes, whatever else the table is (a shapefile of any shape, with a spatial index, a
// logical field among its own) and whether all its rows or a selection are converted; only the
// new fields' bytes are added after them, and the shape and index files stay byte for byte as
// they were.
TEST(ConvertSession, InPlaceTheFieldsOnlyReadKeepTheirBytes) {
  enum class Index { kNone, kQix, kSbn };
  struct Case {
    const char* what;
    OGRwkbGeometryType shapes;  // wkbNone: a dBASE table alone
    bool logical;               // an L(1) field after LAT
    Index index;
    bool selection = false;     // from the map, the rows of "site 1..." selected
  };
  // "site 1", "site 10" to "site 19", "site 100" to "site 199".
  auto selected = [](int record) {
    const std::string n = std::to_string(record);
    return n[0] == '1';
  };
  const Case cases[] = {
      {"a dBASE table", wkbNone, false, Index::kNone},
      {"a dBASE table with a logical field", wkbNone, true, Index::kNone},
      {"a point shapefile", wkbPoint, false, Index::kNone},
      {"a point shapefile with GDAL's spatial index", wkbPoint, false, Index::kQix},
      {"a point shapefile with .sbn/.sbx index files", wkbPoint, false, Index::kSbn},
      {"a point shapefile with a logical field", wkbPoint, true, Index::kNone},
      {"a 3-D point shapefile", wkbPoint25D, false, Index::kNone},
      {"a multipoint shapefile", wkbMultiPoint, false, Index::kNone},
      {"a line shapefile", wkbLineString, false, Index::kQix},
      {"a polygon shapefile", wkbPolygon, false, Index::kNone},
      {"a selection of a dBASE table's rows", wkbNone, false, Index::kNone, true},
      {"a selection of a point shapefile's features", wkbPoint, false, Index::kQix, true},
      {"a selection of a line shapefile's rows", wkbLineString, true, Index::kNone, true},
  };
  const char* const kForms[][2] = {{"12.5", "+3.25"}, {"1.25e1", "7"},   {"-3", "45.75"},
                                   {"+100", "-0.5"},  {"8", "1.5e1"},    {"  33.", "-12"}};
  constexpr int kRecords = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot root;
    ScratchDir dir;
    if (c.shapes != wkbNone) {
      // The shapes by GDAL; the records below replace its .dbf.
      velk::host::EnsureGdalDrivers();
      GDALDriver* driver =
          velk::host::DriverForExtension("shp", velk::host::DataKind::kVector, true);
      GDALDatasetUniquePtr ds(
          driver->Create((dir / "careless.shp").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
      ASSERT_NE(ds, nullptr);
      OGRSpatialReference wgs84;
      wgs84.importFromEPSG(4326);
      OGRLayer* layer = ds->CreateLayer("careless", &wgs84, c.shapes, nullptr);
      ASSERT_NE(layer, nullptr);
      OGRFieldDefn id("ID", OFTInteger);
      ASSERT_EQ(layer->CreateField(&id), OGRERR_NONE);
      for (int i = 0; i < kRecords; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        const double x = -170 + i, y = -60 + 0.25 * i;
        std::unique_ptr<OGRGeometry> g;
        switch (wkbFlatten(c.shapes)) {
          case wkbPoint:
            g = c.shapes == wkbPoint25D ? std::make_unique<OGRPoint>(x, y, 100.0 + i)
                                        : std::make_unique<OGRPoint>(x, y);
            break;
          case wkbMultiPoint: {
            auto m = std::make_unique<OGRMultiPoint>();
            m->addGeometryDirectly(new OGRPoint(x, y));
            m->addGeometryDirectly(new OGRPoint(x + 0.5, y));
            g = std::move(m);
            break;
          }
          case wkbLineString: {
            auto l = std::make_unique<OGRLineString>();
            l->addPoint(x, y);
            l->addPoint(x + 0.5, y + 0.5);
            g = std::move(l);
            break;
          }
          default: {
            auto ring = new OGRLinearRing();
            for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {0.0, 0.5}, {0.5, 0.5}, {0.0, 0.0}})
              ring->addPoint(x + dx, y + dy);
            auto p = std::make_unique<OGRPolygon>();
            p->addRingDirectly(ring);
            g = std::move(p);
            break;
          }
        }
        if (i % 50 != 7) f.SetGeometry(g.get());  // a few rows without a shape
        ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
      }
      if (c.index == Index::kQix) {
        ds->ExecuteSQL("CREATE SPATIAL INDEX ON careless", nullptr, nullptr);
        ASSERT_TRUE(fs::exists(dir / "careless.qix"));
      }
    }
    if (c.index == Index::kSbn)
      for (const char* ext : {".sbn", ".sbx"})
        std::ofstream(dir / (std::string("careless") + ext), std::ios::binary)
            << std::string(100, '\0') << "index bytes another program wrote";
    // The records written byte by byte: NAME C(20), LON N(10,0), LAT N(10,0) [, OK L(1)].
    std::string table;
    {
      const int fieldCount = c.logical ? 4 : 3;
      const int recordLength = 1 + 20 + 10 + 10 + (c.logical ? 1 : 0);
      const int headerLength = 32 + 32 * fieldCount + 1;
      std::string h(32, '\0');
      h[0] = 3;
      h[1] = 126;
      h[2] = 1;
      h[3] = 1;
      for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((kRecords >> (8 * i)) & 0xFF);
      h[8] = static_cast<char>(headerLength & 0xFF);
      h[9] = static_cast<char>(headerLength >> 8);
      h[10] = static_cast<char>(recordLength);
      auto field = [&](const char* name, char type, int width) {
        std::string f(32, '\0');
        std::copy(name, name + std::strlen(name), f.begin());
        f[11] = type;
        f[16] = static_cast<char>(width);
        h += f;
      };
      field("NAME", 'C', 20);
      field("LON", 'N', 10);
      field("LAT", 'N', 10);
      if (c.logical) field("OK", 'L', 1);
      h += '\r';
      table = h;
      for (int i = 0; i < kRecords; ++i) {
        const auto& form = kForms[i % std::size(kForms)];
        char record[64];
        std::snprintf(record, sizeof record, " %-20s%10s%10s%s",
                      ("site " + std::to_string(i)).c_str(), form[0], form[1],
                      c.logical ? (i % 3 == 0 ? "T" : i % 3 == 1 ? "?" : "f") : "");
        table += record;
      }
      table += '\x1a';
      std::ofstream(dir / "careless.dbf", std::ios::binary) << table;
    }
    // Every other file of the table, as it was.
    std::map<std::string, std::string> others;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().extension() != ".dbf")
        others[e.path().filename().string()] = ReadFileText(e.path().string());

    const std::string input = c.shapes == wkbNone ? "careless.dbf" : "careless.shp";
    std::string script = "host map\nregister {lib}\n";
    if (c.selection)
      // Points as a feature layer; other tables as standalone tables (the dialog offers both).
      script += std::string(c.shapes == wkbPoint ? "add-features" : "add-table") + " {dir}/" +
                input + " careless\nselect careless \"NAME LIKE 'site 1%'\"\n"
                "click velkTarvosUI.ConvertCoords\ncheck 3560\npick 3754 careless\ncheck 3756\n";
    else
      script += "click velkTarvosUI.ConvertCoords\npress 3023\nfile {dir}/" + input + "\n";
    script += "pick 3547 LON\npick 3548 LAT\ncheck 3519\ncheck 3514\npress OK\n";
    CommandResult r = RunSession(root, dir.path(), "convert.session", script);
    int expected = 0;
    for (int i = 0; i < kRecords; ++i) expected += !c.selection || selected(i);
    if (r.status != 0) {
      ADD_FAILURE() << r.err << r.out;
      continue;
    }
    EXPECT_NE(r.out.find(std::to_string(expected) + " of " + std::to_string(expected) +
                         " record(s) converted successfully"),
              std::string::npos)
        << r.out;
    const std::string after = ReadFileText(dir / "careless.dbf");
    auto u16 = [](const std::string& b, int at) {
      return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
    };
    ASSERT_GT(after.size(), 32u);
    const int oldHeader = u16(table, 8), oldLength = u16(table, 10);
    const int newHeader = u16(after, 8), newLength = u16(after, 10);
    ASSERT_GT(newLength, oldLength) << "the new fields are there";
    ASSERT_GE(after.size(), static_cast<std::size_t>(newHeader + kRecords * newLength));
    int changed = 0, wrong = 0;
    for (int i = 0; i < kRecords; ++i) {
      const std::string before = table.substr(oldHeader + i * oldLength, oldLength);
      const std::string now = after.substr(newHeader + i * newLength, oldLength);
      if (before != now && changed++ < 3)
        ADD_FAILURE() << "record " << i << ": \"" << before << "\" became \"" << now << "\"";
      const std::string added =
          after.substr(newHeader + i * newLength + oldLength, newLength - oldLength);
      const bool blank = added.find_first_not_of(' ') == std::string::npos;
      if (blank == (!c.selection || selected(i)) && wrong++ < 3)
        ADD_FAILURE() << "record " << i << "'s new fields: \"" << added << "\"";
    }
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(wrong, 0) << "the new fields of every record converted, and of no other";
    for (const auto& [name, bytes] : others) {
      EXPECT_TRUE(fs::exists(dir / name)) << name;
      EXPECT_TRUE(ReadFileText(dir / name) == bytes) << name << " changed";
    }
  }
}

// One answer for a DMS text wherever it is typed or stored: the coordinate tool offers Convert
// exactly for the texts whose records the table conversion converts. A fraction of degrees or
// minutes of any length is rounded to hundredths of a second; a fraction of seconds is kept as
// typed, and a display text that would pass 39 characters is refused in both, as is a text that
// names no place (60 minutes, beyond 90 or 180 degrees).
TEST(ConvertSession, TheCoordinateToolAndTheTableConversionReadADmsTextAlike) {
  const std::string digits42(42, '7');
  struct Case {
    std::string text;
    bool read;
  };
  const std::vector<Case> cases = {
      {"403015.11N 0731520W", true},
      {"40." + digits42 + "N 73.25W", true},
      {"4030." + digits42 + "N 07315W", true},
      {"40.5N 07315." + digits42 + "W", true},
      {"40." + digits42 + " 73." + digits42, true},
      {"403015." + digits42 + "N 0731520W", false},
      {"40.5N 0731520." + digits42 + "W", false},
      {"403015.1234567890123456789N 0731520.12W", true},    // 39 characters once formatted
      {"403015.12345678901234567890N 0731520.12W", false},  // 40
      // No place: the field refuses what the conversion refuses.
      {"40 181", false},     // 1 degree 81 minutes
      {"4060N 73W", false},  // 60 minutes
      {"91N 73W", false},
      {"40N 180.5W", false},
      {"90S 180W", true},
  };
  TempRoot root;
  ScratchDir dir;
  {
    velk::host::EnsureGdalDrivers();
    GDALDriver* driver = velk::host::DriverForExtension("shp", velk::host::DataKind::kVector, true);
    GDALDatasetUniquePtr ds(
        driver->Create((dir / "dms.dbf").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_NE(ds, nullptr);
    OGRLayer* layer = ds->CreateLayer("dms", nullptr, wkbNone, nullptr);
    OGRFieldDefn id("ID", OFTInteger);
    OGRFieldDefn pos("POS", OFTString);
    pos.SetWidth(120);
    ASSERT_EQ(layer->CreateField(&id), OGRERR_NONE);
    ASSERT_EQ(layer->CreateField(&pos), OGRERR_NONE);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      OGRFeature f(layer->GetLayerDefn());
      f.SetField("ID", static_cast<int>(i));
      f.SetField("POS", cases[i].text.c_str());
      ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
  }
  std::string tool =
      "host map\nregister {lib}\nmap-reference 4326\nmap-extent -75 40 -73 41.6\n"
      "click velkTarvosUI.CoordTool\ndialog 3047\n";
  for (const Case& c : cases) tool += "set 3074 \"" + c.text + "\"\nprint 3670\n";
  CommandResult typed = RunSession(root, dir.path(), "tool.session", tool);
  ASSERT_EQ(typed.status, 0) << typed.err << typed.out;
  CommandResult table = RunSession(
      root, dir.path(), "table.session",
      "host map\nregister {lib}\nextension Tarvos on\nclick velkTarvosUI.ConvertCoords\n"
      "press 3023\nfile {dir}/dms.dbf\npick 3544 \"Degrees Minutes Seconds\"\npick 3547 POS\n"
      "check 3527\ncheck 3720\npress 3032\nfile {dir}/out.dbf\npress OK\n");
  ASSERT_EQ(table.status, 0) << table.err << table.out;
  const std::string converted = ToolOutput("ogrinfo -q -al " + ShellQuote(dir / "out.dbf"));
  std::size_t at = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    at = typed.out.find("> print 3670\n", at);
    ASSERT_NE(at, std::string::npos) << typed.out;
    at += 14;
    const std::string button = typed.out.substr(at, typed.out.find('\n', at) - at);
    const bool offered = button.find("disabled") == std::string::npos;
    const bool written =
        converted.find("ID (Integer) = " + std::to_string(i) + "\n") != std::string::npos;
    EXPECT_EQ(offered, cases[i].read) << cases[i].text << ": " << button;
    EXPECT_EQ(written, cases[i].read) << cases[i].text << "\n" << converted;
  }
}

// A new output goes onto the map, a feature class as a layer and a table as a standalone table
// of the map, unless the user's host preference keeps results off the map; the preference is
// the host's and outlives the session.
TEST(ConvertSession, TheAddResultsPreferenceDecidesWhetherTheOutputGoesOnTheMap) {
  struct Case {
    const char* preference;  // the add-results line, or none
    bool table;              // a dBASE table instead of a point shapefile
    const char* expected;    // what print layers shows after the run
  };
  const Case cases[] = {
      {"", false, "> print layers\n  1. \"converted\"\n>"},
      {"add-results on\n", true, "> print layers\n  no layers\n  table \"converted\"\n>"},
      {"add-results off\n", false, "> print layers\n  no layers\n>"},
      {"add-results off\n", true, "> print layers\n  no layers\n>"},
  };
  for (const Case& c : cases) {
    TempRoot root;
    ScratchDir dir;
    WriteSites(dir / (c.table ? "sites.dbf" : "sites.shp"), !c.table);
    std::string input = c.table ? "file {dir}/sites.dbf\npick 3547 LON\npick 3548 LAT\n"
                                : "file {dir}/sites.shp\ncheck 3524\n";
    std::string output = c.table ? "converted.dbf" : "converted.shp";
    CommandResult r = RunSession(root, dir.path(), "convert.session",
                                 std::string("host map\nregister {lib}\n") + c.preference +
                                     "click velkTarvosUI.ConvertCoords\npress 3023\n" + input +
                                     "check 3519\ncheck 3720\npress 3032\nfile {dir}/" + output +
                                     "\npress OK\nprint layers\nprint status\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.preference << c.table << "\n"
                                                         << r.out;
    EXPECT_EQ(FeatureCount(dir / output), 7) << "the output is written either way";
  }

  // The preference stays with the host: a later session keeps results off the map.
  TempRoot root;
  ScratchDir dir;
  WriteSites(dir / "sites.shp", true);
  ASSERT_EQ(RunSession(root, dir.path(), "convert.session", "host map\nadd-results off\n").status,
            0);
  CommandResult r = RunSession(root, dir.path(), "convert.session", R"S(host map
register {lib}
click velkTarvosUI.ConvertCoords
press 3023
file {dir}/sites.shp
check 3524
check 3519
check 3720
press 3032
file {dir}/converted.shp
press OK
print layers
)S");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("> print layers\n  no layers\n"), std::string::npos) << r.out;
}



// The dialog's lines that choose the input: the shape field of a shapefile or GeoPackage
// table, the LON and LAT fields of a dBASE table.
std::string InputLines(const std::string& input) {
  const bool table = input.size() > 4 && input.compare(input.size() - 4, 4, ".dbf") == 0;
  return "file " + input + "\n" +
         (table ? std::string("pick 3547 LON\npick 3548 LAT\n") : std::string("check 3524\n"));
}

// One conversion of input into a new output (MGRS only), answering the overwrite question
// with Yes when there is one.
std::string IntoNewOutput(const std::string& input, const std::string& output, bool answerYes) {
  return "click velkTarvosUI.ConvertCoords\npress 3023\n" + InputLines(input) +
         "uncheck 3527\nuncheck 3514\nuncheck 3526\ncheck 3519\ncheck 3720\npress 3032\nfile " +
         output + "\npress OK\n" + (answerYes ? "answer Yes\n" : "");
}

// One conversion of input in place, into a field the new outputs do not have.
std::string InPlace(const std::string& input) {
  return "click velkTarvosUI.ConvertCoords\npress 3023\n" + InputLines(input) +
         "uncheck 3519\nuncheck 3514\nuncheck 3526\ncheck 3527\npress OK\n";
}

// Replacing an output moves and deletes the old dataset's own parts (its files, indexes and
// metadata) and leaves every other entry of the folder that shares its name as it was; without
// an old output those entries refuse nothing.
TEST(ConvertSession, AReplacedOutputTakesItsOwnPartsAndNothingBeside) {
  struct Case {
    bool table;  // a dBASE table instead of a shapefile
    bool older;  // an older output of that name is there
  };
  const char* const kNeighbours[] = {"out.csv", "out.pdf", "out.txt", "out.xlsx", "out.kml",
                                     "out.xml", "out.tif"};
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.table ? "table" : "shapefile") + (c.older ? ", older" : ""));
    TempRoot root;
    ScratchDir dir;
    const std::string ext = c.table ? ".dbf" : ".shp";
    WriteSites(dir / ("places" + ext), !c.table);
    const fs::path out = fs::path(dir / "out");
    fs::create_directories(out);
    for (const char* n : kNeighbours) std::ofstream(out / n) << "the user's own " << n;
    fs::create_directories(dir / "out/out.d");
    std::ofstream(dir / "out/out.d/inside") << "kept";
    // The older output with companions a GIS keeps beside it: they describe the old data.
    std::vector<std::string> oldParts;
    if (c.older) {
      WriteSites(dir / ("out/out" + ext), !c.table);
      oldParts = c.table ? std::vector<std::string>{"out.dbf.xml", "out.NAME.atx"}
                         : std::vector<std::string>{"out.sbn", "out.sbx", "out.shp.xml"};
      for (const auto& p : oldParts) std::ofstream(out / p) << "old";
    }
    CommandResult r = RunSession(
        root, dir.path(), "s.session",
        "host map\nregister {lib}\n" +
            IntoNewOutput(dir / ("places" + ext), dir / ("out/out" + ext), c.older));
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("7 of 10 record(s) converted successfully"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be removed"), std::string::npos) << r.out;
    EXPECT_EQ(FeatureCount(dir / ("out/out" + ext)), 7);
    for (const char* n : kNeighbours)
      EXPECT_EQ(ReadFileText(out / n), std::string("the user's own ") + n) << n;
    EXPECT_EQ(ReadFileText(dir / "out/out.d/inside"), "kept");
    for (const auto& p : oldParts) EXPECT_FALSE(fs::exists(out / p)) << p;
    for (const auto& e : fs::directory_iterator(out)) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.find("_replaced"), std::string::npos) << name;
      EXPECT_EQ(name.find("_partial"), std::string::npos) << name;
    }
  }
}

// In one session: a conversion into a new output, the same conversion again into that output
// (the user answers Yes), then that output converted in place. Each run works on the dataset it
// names, in a folder (shapefile, dBASE table) and in a GeoPackage.
TEST(ConvertSession, TheSameOutputTwiceInOneSessionThenInPlace) {
  struct Case {
    const char* input;   // in the scratch folder
    const char* output;  // likewise
  };
  const Case cases[] = {
      {"places.shp", "out/conv.shp"},
      {"places.dbf", "out/conv.dbf"},
      {"db.gpkg/places", "db.gpkg/conv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempRoot root;
    ScratchDir dir;
    fs::create_directories(dir / "out");
    const std::string input = dir / c.input, output = dir / c.output;
    WriteSites(input, std::string(c.input) != "places.dbf");
    CommandResult r =
        RunSession(root, dir.path(), "s.session",
                   "host map\nregister {lib}\n" + IntoNewOutput(input, output, false) +
                       IntoNewOutput(input, output, true) + InPlace(output) + "print layers\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(Count(r.out, "7 of 10 record(s) converted successfully"), 2) << r.out;
    EXPECT_EQ(Count(r.out, "7 of 7 record(s) converted successfully"), 1) << r.out;
    EXPECT_EQ(r.out.find("schema lock"), std::string::npos) << r.out;
    EXPECT_EQ(FeatureCount(output), 7);
    const std::string info = Summary(output);
    EXPECT_NE(info.find("MGRS"), std::string::npos) << info;
    EXPECT_NE(info.find("NAME"), std::string::npos) << info;
    const std::string folder = fs::path(output).parent_path();
    if (fs::is_directory(folder)) {
      for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_EQ(e.path().filename().string().find("conv_"), std::string::npos)
            << e.path().filename();
      }
    }
    if (fs::exists(dir / "db.gpkg")) {
      const std::string tables = ToolOutput("ogrinfo -q " + ShellQuote(dir / "db.gpkg"));
      EXPECT_EQ(tables.find("conv_"), std::string::npos) << tables;
    }
  }
}

}  // namespace
}  // namespace velk::test
