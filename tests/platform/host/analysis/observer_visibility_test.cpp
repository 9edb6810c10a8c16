// Visibility from an observer file over a surface file, as the host's analysis object runs it.
#include "platform/host/analysis/observer_visibility.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include "platform/host/analysis/viewshed.h"
#include "platform/host/analysis/visibility_raster.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/raster_analysis_environment.h"
#include "platform/host/operations/surface_analysis.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/viewshed_oracle.h"

namespace velk::host::analysis {
namespace {

namespace fs = std::filesystem;

// A grid of 90 by 70 cells of 30 m whose top-left corner is (600000, 60000) in UTM zone 32 north.
// The engine's view and the point positions below use the same numbers.
constexpr int kColumns = 90, kRows = 70;
constexpr double kCell = 30.0, kX0 = 600000, kY0 = 60000;

// The hills terrain, as a UTM GeoTIFF.
std::string MakeSurface(const std::string& folder, int epsg = 32632) {
  // The terrain is built once. The lambda below can read it without a capture because it is a
  // static local.
  static const auto hills = test::MakeTerrain("hills", kColumns, kRows, kCell);
  test::DemSpec spec;
  spec.columns = kColumns;
  spec.rows = kRows;
  // For EPSG 4326 the same values sit on 0.0003 degree cells from (9.9, 0.55). That surface is
  // only used to test the refusal of a geographic surface.
  spec.cellX = spec.cellY = epsg == 32632 ? kCell : 0.0003;
  spec.originX = epsg == 32632 ? kX0 : 9.9;
  spec.originY = epsg == 32632 ? kY0 : 0.55;
  spec.epsg = epsg;
  spec.value = [](int c, int r) { return hills.values[r * kColumns + c]; };
  // The EPSG code is part of the file name, so a UTM surface and a geographic surface can share
  // one folder.
  std::string path = folder + "/surface" + std::to_string(epsg) + ".tif";
  EXPECT_TRUE(test::MakeGeoTiffDem(path, spec));
  return path;
}

// A point's position in the shapefile's own system, plus the field values that point sets.
struct Point {
  double x, y;
  std::vector<std::pair<const char*, double>> fields;
};

// A point shapefile with the observer fields named, in the given system.
std::string MakeObservers(const std::string& folder, const std::vector<Point>& points,
                          int epsg = 32632, const char* name = "losloc0000") {
  GDALAllRegister();
  std::string path = folder + "/" + name + ".shp";
  GDALDatasetUniquePtr ds(GetGDALDriverManager()
                              ->GetDriverByName("ESRI Shapefile")
                              ->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRSpatialReference sr;
  sr.importFromEPSG(epsg);
  sr.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRLayer* layer = ds->CreateLayer(name, &sr, wkbPoint, nullptr);
  // A field is created only when some point sets it. A file without OFFSETA, for example, tests
  // the default eye height.
  for (const char* f :
       {"OFFSETA", "OFFSETB", "AZIMUTH1", "AZIMUTH2", "RADIUS1", "RADIUS2", "SPOT"}) {
    bool used = false;
    for (const auto& p : points)
      for (const auto& [n, v] : p.fields) used = used || std::string(n) == f;
    if (!used) continue;
    OGRFieldDefn d(f, OFTReal);
    d.SetWidth(16);
    d.SetPrecision(6);
    layer->CreateField(&d);
  }
  for (const auto& p : points) {
    OGRFeature f(layer->GetLayerDefn());
    // Fields this point does not name stay unset in its feature.
    for (const auto& [n, v] : p.fields) f.SetField(n, v);
    OGRPoint pt(p.x, p.y);
    f.SetGeometry(&pt);
    EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
  }
  return path;
}

// Reads band 1 as 32-bit counts, row by row. If the file cannot be opened the vector is empty, so
// any comparison with an expected grid fails.
std::vector<std::int32_t> ReadCounts(const std::string& path) {
  std::vector<std::int32_t> v;
  GDALDatasetUniquePtr ds(GDALDataset::FromHandle(GDALOpen(path.c_str(), GA_ReadOnly)));
  if (!ds) return v;
  v.resize(static_cast<std::size_t>(ds->GetRasterXSize()) * ds->GetRasterYSize());
  EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, ds->GetRasterXSize(),
                                           ds->GetRasterYSize(), v.data(), ds->GetRasterXSize(),
                                           ds->GetRasterYSize(), GDT_Int32, 0, 0),
            CE_None);
  return v;
}

// Observers whose reach is a part of the grid: the file's counts equal the engine's over the
// whole grid, out of reach (0, or void where the surface is) as well as within, observers near
// an edge and two observers with separate reaches included.
TEST(ObserverVisibility, ShortReachCountsAsTheWholeGrid) {
  test::TempRoot root;
  const auto hills = test::MakeTerrain("hills", kColumns, kRows, kCell);
  // Voids in a stripe crossing the reaches and in a corner out of every reach.
  const auto isVoid = [](int c, int r) { return (c >= 30 && c < 33) || (c > 80 && r > 60); };
  // The engine sees the voids as NaN; the file below gets -32767 as its no-data value instead.
  std::vector<float> values = hills.values;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      if (isVoid(c, r)) values[r * kColumns + c] = NAN;
  test::DemSpec spec;
  spec.columns = kColumns;
  spec.rows = kRows;
  spec.cellX = spec.cellY = kCell;
  spec.originX = kX0;
  spec.originY = kY0;
  spec.epsg = 32632;
  spec.noData = -32767.0;
  spec.value = [&](int c, int r) { return isVoid(c, r) ? -32767.0 : values[r * kColumns + c]; };
  const std::string surface = root.path() + "/voids.tif";
  ASSERT_TRUE(test::MakeGeoTiffDem(surface, spec));
  // The view keeps the terrain's geometry but points at the voided copy, so values must outlive
  // every use of the view.
  GridView<float> view = hills.view;
  view.values = values.data();

  struct Case {
    std::vector<std::pair<int, int>> cells;
    double radius;
  };
  // Radii are in metres: 600 m is 20 cells, and 30 m is one cell.
  const Case cases[] = {{{{25, 30}}, 600},         // a window inside the grid
                        {{{2, 3}}, 450},           // at a corner: clipped by the grid
                        {{{25, 30}, {60, 20}}, 400},  // two reaches apart
                        {{{45, 35}}, 30}};         // within a cell or two
  int index = 0;
  for (const auto& k : cases) {
    std::vector<Point> points;
    std::vector<ViewshedObserver> observers;
    for (const auto& [c, r] : k.cells) {
      // A cell's centre is x0 + (c + 0.5) * cell east and y0 - (r + 0.5) * cell north, because
      // rows run south. Cell (25, 30) gives (600765, 59085).
      points.push_back({kX0 + (c + 0.5) * kCell, kY0 - (r + 0.5) * kCell,
                        {{"OFFSETA", 3}, {"RADIUS2", k.radius}}});
      ObserverLimits l;
      l.eyeHeight = 3;
      l.radius2 = k.radius;
      // OFFSETA becomes eyeHeight and RADIUS2 becomes radius2. The last member, left empty here,
      // is where the SPOT value goes in the next test.
      observers.push_back({c, r, l, {}});
    }
    ObserverVisibilityOptions options;
    // Curvature is on, with 0.13 as the refraction value, the same pair the host-object test
    // passes as two VARIANTs.
    options.curvature = {true, 0.13};
    // A separate name for each case gives it its own shapefile and its own count raster.
    const std::string name = "short" + std::to_string(index++);
    const std::string out = root.path() + "/" + name + ".tif";
    const auto made = ComputeObserverVisibility(
        surface, MakeObservers(root.path(), points, 32632, name.c_str()), out, options);
    ASSERT_EQ(made.error, "") << name;
    ViewshedOptions engineOptions;
    engineOptions.curvature = options.curvature;
    const auto expected = ComputeViewshed(view, observers, engineOptions);
    ASSERT_EQ(expected.error, "");
    const auto counts = ReadCounts(out);
    ASSERT_EQ(counts.size(), expected.counts.size()) << name;
    int seen = 0, voids = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      // The engine's void marker becomes the file's count no-data value; every other count must
      // match as it is.
      const std::int32_t want =
          expected.counts[i] == kVoidCount ? kCountNoData : std::int32_t{expected.counts[i]};
      ASSERT_EQ(counts[i], want) << name << " cell " << i;
      seen += counts[i] > 0;
      voids += counts[i] == kCountNoData;
    }
    EXPECT_GT(seen, 0) << name;
    // The void count does not depend on reach. The corner lies outside every reach, yet its 81
    // cells must come out void rather than 0.
    EXPECT_EQ(voids, 3 * kRows + 9 * 9) << name;
  }
}

// The fields reach the engine: the file's counts equal the engine's on the same observers,
// written negative radius and wrapped sector included; points in WGS 84 land on their cells.
TEST(ObserverVisibility, FieldsAndPointsReachTheEngine) {
  test::TempRoot root;
  const std::string surface = MakeSurface(root.path());
  const auto hills = test::MakeTerrain("hills", kColumns, kRows, kCell);
  // Cell (20, 30) and (70, 50): centres in UTM.
  auto centre = [](int c, int r) {
    return Point{kX0 + (c + 0.5) * kCell, kY0 - (r + 0.5) * kCell, {}};
  };
  Point a = centre(20, 30), b = centre(70, 50);
  a.fields = {
      {"OFFSETA", 5}, {"OFFSETB", 1}, {"AZIMUTH1", 300}, {"AZIMUTH2", 60}, {"RADIUS2", -1500}};
  // lb leaves its azimuths at their defaults, so a sector from 0 to 360 must count the same as no
  // sector. SPOT 180 becomes the engine observer's last member.
  b.fields = {{"OFFSETA", 2}, {"SPOT", 180}, {"AZIMUTH1", 0}, {"AZIMUTH2", 360}, {"RADIUS2", 2000}};
  ObserverVisibilityOptions options;
  options.curvature = {true, 0.13};
  const std::string out = root.path() + "/viz0000.tif";
  const auto r =
      ComputeObserverVisibility(surface, MakeObservers(root.path(), {a, b}), out, options);
  ASSERT_EQ(r.error, "");
  // Both points are read from the file.
  EXPECT_EQ(r.observers, 2);

  ObserverLimits la, lb;
  la.eyeHeight = 5, la.offsetB = 1, la.azimuth1 = 300, la.azimuth2 = 60, la.radius2 = -1500;
  lb.eyeHeight = 2, lb.radius2 = 2000;
  ViewshedOptions engineOptions;
  engineOptions.curvature = options.curvature;
  const auto expected =
      ComputeViewshed(hills.view, {{20, 30, la, {}}, {70, 50, lb, 180.0}}, engineOptions);
  ASSERT_EQ(expected.error, "");
  const auto counts = ReadCounts(out);
  ASSERT_EQ(counts.size(), expected.counts.size());
  int seenByTwo = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    ASSERT_EQ(counts[i], expected.counts[i]) << i;
    // Cells seen by both observers show that overlapping reaches add up to 2.
    seenByTwo += counts[i] == 2;
  }
  EXPECT_GT(seenByTwo, 0);

  // The same observers given in WGS 84 degrees.
  OGRSpatialReference utm, wgs;
  utm.importFromEPSG(32632);
  wgs.importFromEPSG(4326);
  // With traditional GIS order, x is longitude and y is latitude for EPSG 4326 as well; without it
  // that system's axes would come in latitude, longitude order.
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> ct(OGRCreateCoordinateTransformation(&utm, &wgs));
  // The points are transformed in place, so the second shapefile holds the same places in degrees.
  for (Point* p : {&a, &b}) ASSERT_TRUE(ct->Transform(1, &p->x, &p->y));
  const std::string out2 = root.path() + "/viz0001.tif";
  ASSERT_EQ(ComputeObserverVisibility(
                surface, MakeObservers(root.path(), {a, b}, 4326, "losloc0001"), out2, options)
                .error,
            "");
  // Equal counts show that points in degrees are brought into the surface's system and land on the
  // same cells.
  EXPECT_EQ(ReadCounts(out2), counts);
}

// A point without OFFSETA stands 1 m above the ground; the progress callback reaches the
// engine, and a stop writes nothing and says so.
TEST(ObserverVisibility, DefaultEyeHeightAndProgressReachTheEngine) {
  test::TempRoot root;
  const std::string surface = MakeSurface(root.path());
  const auto hills = test::MakeTerrain("hills", kColumns, kRows, kCell);
  // The centre of cell (40, 30). The file has no OFFSETA field, so the expected observer stands 1
  // m above the ground.
  const Point bare{kX0 + 40.5 * kCell, kY0 - 30.5 * kCell, {{"RADIUS2", -1200}}};
  const std::string observers = MakeObservers(root.path(), {bare});
  ObserverVisibilityOptions options;
  int calls = 0;
  // Returning true keeps the run going; the computation is expected to report progress at least
  // twice, and far fewer than 1000 times.
  options.progress = [&](double) { return ++calls < 1000; };
  const std::string out = root.path() + "/viz0000.tif";
  const auto r = ComputeObserverVisibility(surface, observers, out, options);
  ASSERT_EQ(r.error, "");
  EXPECT_FALSE(r.cancelled);
  EXPECT_GE(calls, 2);
  ObserverLimits oneMetre;
  oneMetre.eyeHeight = 1.0;
  oneMetre.radius2 = -1200;
  // Default engine options are compared with default file-level options, so the test relies on the
  // two sets of defaults agreeing.
  const auto expected = ComputeViewshed(hills.view, {{40, 30, oneMetre, {}}});
  ASSERT_EQ(expected.error, "");
  const auto counts = ReadCounts(out);
  ASSERT_EQ(counts.size(), expected.counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i], expected.counts[i]) << i;

  // This callback stops the run at its first report.
  options.progress = [](double) { return false; };
  const std::string stopped = root.path() + "/viz0001.tif";
  const auto s = ComputeObserverVisibility(surface, observers, stopped, options);
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(s.error, "cancelled");
  EXPECT_FALSE(fs::exists(stopped));
}

TEST(ObserverVisibility, BadInputIsRefusedAndWritesNothing) {
  test::TempRoot root;
  const std::string surface = MakeSurface(root.path());
  const std::string geographic = MakeSurface(root.path(), 4326);
  const std::string bare = root.path() + "/bare.tif";
  {
    // A GeoTIFF with no spatial reference. It is closed at the end of the block, so it is on disk
    // before the cases open it.
    GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        bare.c_str(), 10, 10, 1, GDT_Float32, nullptr));
  }
  ASSERT_TRUE(test::MakeCorruptFile(root.path() + "/corrupt.tif"));
  // 300 m east and south of the corner: inside cell (10, 10).
  const Point inside{kX0 + 300, kY0 - 300, {{"OFFSETA", 2}}};
  const std::string good = MakeObservers(root.path(), {inside}, 32632, "good");
  // 500 m west of the grid's west edge.
  const std::string outside = MakeObservers(root.path(), {{kX0 - 500, kY0, {}}}, 32632, "outside");
  const std::string inverted =
      MakeObservers(root.path(), {{kX0 + 300, kY0 - 300, {{"RADIUS1", -500}, {"RADIUS2", -100}}}},
                    32632, "inverted");
  // A layer with no features; since no point sets any field, it has no observer fields either.
  const std::string empty = MakeObservers(root.path(), {}, 32632, "empty");
  struct Case {
    const char* name;
    std::string surface, observers;
    const char* says;
  };
  const Case cases[] = {
      {"no spatial reference", bare, good, "no spatial reference"},
      {"geographic surface", geographic, good, "not in a projected system"},
      {"corrupt surface", root.path() + "/corrupt.tif", good, "cannot read the surface"},
      {"missing observers", surface, root.path() + "/none.shp", "cannot read the observers"},
      {"observer outside", surface, outside, "outside the surface"},
      {"no observers", surface, empty, "no observers"},
      {"near beyond far", surface, inverted, "near distance is beyond"},
  };
  for (const auto& c : cases) {
    // Every case writes to the same name, so an output left behind by any case fails the check
    // that follows it.
    const std::string out = root.path() + "/vizBAD.tif";
    const auto r = ComputeObserverVisibility(c.surface, c.observers, out);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.name << ": " << r.error;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

}  // namespace
}  // namespace velk::host::analysis

// The same through the host's operation objects, as a tool calls them.
namespace velk::host::analysis {
namespace {

// The folder's surface and observer files as the host's objects, and a surface operator whose
// results go into folder/out.
struct HostObjects {
  ComPtr<IRasterDataset> dem;
  ComPtr<IWorkspace> shapes;
  ComPtr<ISurfaceOp> op;

  // Opens the folder as a raster workspace and as a shapefile workspace, and folder/out as the
  // output workspace. On any failure dem or op stays null, and the tests assert both.
  explicit HostObjects(const std::string& folder) {
    auto rasters = test::OpenWorkspace(test::RasterFactory().get(), folder);
    shapes = test::OpenWorkspace(test::ShapefileFactory().get(), folder);
    auto out = test::OpenWorkspace(test::RasterFactory().get(), folder + "/out");
    if (!rasters || !shapes || !out) return;
    QueryAs<IRasterWorkspace>(rasters.get())
        ->OpenRasterDataset(Bstr(L"surface32632.tif"), dem.put());
    // The operator comes from the host's factory with no outer object.
    if (FAILED(host::CreateRasterSurfaceOpObject(nullptr, IidOf<ISurfaceOp>(),
                                                 reinterpret_cast<void**>(op.put()))))
      return;
    // The output workspace is set only if the operator offers the analysis environment interface.
    // Its rasters then go to folder/out as viz0000.tif, viz0001.tif and so on.
    if (auto env = QueryAs<IRasterAnalysisEnvironment>(op.get()))
      env->putref_OutWorkspace(out.get());
  }
  // Opens a shapefile feature class by name; the result is null when it cannot be opened.
  ComPtr<IFeatureClass> Observers(const wchar_t* name) {
    ComPtr<IFeatureClass> fc;
    if (auto fw = QueryAs<IFeatureWorkspace>(shapes.get()))
      fw->OpenFeatureClass(Bstr(name), fc.put());
    return fc;
  }
};

TEST(SurfaceOpObject, VisibilityAndPolygonsThroughTheHostObjects) {
  test::TempRoot root;
  const std::string surface = MakeSurface(root.path());
  auto centre = [](int c, int r) {
    return Point{kX0 + (c + 0.5) * kCell, kY0 - (r + 0.5) * kCell, {}};
  };
  // far lies 100 km east of the corner, outside the 2.7 km wide surface.
  Point a = centre(20, 30), b = centre(70, 50), far = Point{kX0 + 1e5, kY0, {}};
  a.fields = {{"OFFSETA", 5}, {"RADIUS2", -1500}};
  b.fields = {{"OFFSETA", 2}, {"RADIUS2", -2000}};
  MakeObservers(root.path(), {a, b});
  MakeObservers(root.path(), {a, far}, 32632, "losloc0001");
  // The output folder must exist before HostObjects opens it as a workspace.
  fs::create_directory(root.path() + "/out");

  HostObjects objects(root.path());
  ASSERT_TRUE(objects.op && objects.dem) << "the host objects came back";
  auto shapeWs = objects.shapes;
  auto& dem = objects.dem;
  auto& op = objects.op;
  ComPtr<IFeatureClass> observers = objects.Observers(L"losloc0000");
  ComPtr<IFeatureClass> outside = objects.Observers(L"losloc0001");
  ASSERT_TRUE(observers && outside);
  // Curvature 1.0 turns curvature on and refraction 0.13 is its value, the pair the file-level run
  // below gets as {true, 0.13}.
  VARIANT curvature, refraction;
  curvature.vt = VT_R8;
  curvature.dblVal = 1.0;
  refraction.vt = VT_R8;
  refraction.dblVal = 0.13;
  auto demGeo = QueryAs<IGeoDataset>(dem.get());
  auto obsGeo = QueryAs<IGeoDataset>(observers.get());
  ComPtr<IGeoDataset> viz, viz2, none;
  ASSERT_EQ(op->Visibility(demGeo.get(), obsGeo.get(), kVisibilityFrequency, &curvature,
                           &refraction, viz.put()),
            S_OK);
  // A second call gets the next free name, so the two runs give viz0000 and viz0001.
  ASSERT_EQ(op->Visibility(demGeo.get(), obsGeo.get(), kVisibilityFrequency, &curvature,
                           &refraction, viz2.put()),
            S_OK);
  EXPECT_TRUE(fs::exists(root.path() + "/out/viz0000.tif"));
  EXPECT_TRUE(fs::exists(root.path() + "/out/viz0001.tif"));
  // Equal to the file-level computation with curvature and that refraction.
  ObserverVisibilityOptions options;
  options.curvature = {true, 0.13};
  ASSERT_EQ(ComputeObserverVisibility(surface, root.path() + "/losloc0000.shp",
                                      root.path() + "/direct.tif", options)
                .error,
            "");
  EXPECT_EQ(ReadCounts(root.path() + "/out/viz0000.tif"), ReadCounts(root.path() + "/direct.tif"));

  // A visibility type other than kVisibilityFrequency, here 2, is rejected as an invalid argument.
  EXPECT_EQ(op->Visibility(demGeo.get(), obsGeo.get(), 2, nullptr, nullptr, none.put()),
            E_INVALIDARG);
  EXPECT_EQ(op->Visibility(demGeo.get(), QueryAs<IGeoDataset>(outside.get()).get(),
                           kVisibilityFrequency, nullptr, nullptr, none.put()),
            E_FAIL);
  // Neither failing call leaves a third raster.
  EXPECT_FALSE(fs::exists(root.path() + "/out/viz0002.tif"));

  ComPtr<IConversionOp> conversion;
  ASSERT_EQ(host::CreateConversionOpObject(nullptr, IidOf<IConversionOp>(),
                                           reinterpret_cast<void**>(conversion.put())),
            S_OK);
  ComPtr<IGeoDataset> polygons;
  // The polygons go into the shapefile workspace, which is the root folder, as loscov0000.shp.
  ASSERT_EQ(conversion->RasterDataToPolygonFeatureData(
                viz.get(), shapeWs.get(), Bstr(L"loscov0000.shp"), VARIANT_FALSE, polygons.put()),
            S_OK);
  auto fc = QueryAs<IFeatureClass>(polygons.get());
  ASSERT_TRUE(fc);
  LONG field = -1, shapeType = 0;
  fc->FindField(Bstr(L"GRIDCODE"), &field);
  fc->get_ShapeType(&shapeType);
  EXPECT_GE(field, 0);
  // 4 is the polygon shape type; ogrinfo below confirms the geometry is Polygon.
  EXPECT_EQ(shapeType, 4);
  // ogrinfo reads the polygons with their integer field.
  const auto info = test::RunCommand("ogrinfo -so -al " + root.path() + "/loscov0000.shp");
  VELK_REQUIRE(info.status == 0, "ogrinfo not available");
  EXPECT_NE(info.out.find("GRIDCODE: Integer"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Geometry: Polygon"), std::string::npos) << info.out;
}

// The operator's progress callback reaches the visibility: a stop gives E_ABORT and no count
// raster; a callback that lets it run sees shares rising to the end and changes nothing.
TEST(SurfaceOpObject, AProgressCallbackStopsTheVisibilityOrWatchesItUnchanged) {
  test::TempRoot root;
  const std::string surface = MakeSurface(root.path());
  Point a{kX0 + 20.5 * kCell, kY0 - 30.5 * kCell, {{"OFFSETA", 5}, {"RADIUS2", -1500}}};
  // b has no RADIUS2 field.
  Point b{kX0 + 70.5 * kCell, kY0 - 50.5 * kCell, {{"OFFSETA", 2}}};
  MakeObservers(root.path(), {a, b});
  fs::create_directory(root.path() + "/out");
  HostObjects objects(root.path());
  auto& op = objects.op;
  auto progress = QueryAs<IAnalysisProgress>(op.get());
  ASSERT_TRUE(progress);
  auto demGeo = QueryAs<IGeoDataset>(objects.dem.get());
  auto obsGeo = QueryAs<IGeoDataset>(objects.Observers(L"losloc0000").get());
  ASSERT_TRUE(demGeo && obsGeo);

  int calls = 0;
  // ++calls > 1 is false on the first report, so the run stops there. calls equal to 1 shows that
  // no report follows the stop.
  progress->SetProgress([&](double) { return ++calls > 1; });
  ComPtr<IGeoDataset> stopped;
  EXPECT_EQ(op->Visibility(demGeo.get(), obsGeo.get(), kVisibilityFrequency, nullptr, nullptr,
                           stopped.put()),
            E_ABORT);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(calls, 1);
  // An aborted run leaves the output folder empty.
  EXPECT_TRUE(fs::is_empty(root.path() + "/out"));

  std::vector<double> shares;
  progress->SetProgress([&](double done) {
    shares.push_back(done);
    return true;
  });
  ComPtr<IGeoDataset> watched;
  ASSERT_EQ(op->Visibility(demGeo.get(), obsGeo.get(), kVisibilityFrequency, nullptr, nullptr,
                           watched.put()),
            S_OK);
  ASSERT_GE(shares.size(), 2u);
  // The reported shares never go down, and the last one is at most 1.
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_LE(shares.back(), 1.0);
  const std::string direct = root.path() + "/direct.tif";
  // The operator's call with null curvature and refraction must match a file-level run with
  // default options.
  ASSERT_EQ(ComputeObserverVisibility(surface, root.path() + "/losloc0000.shp", direct, {}).error,
            "");
  EXPECT_EQ(ReadCounts(root.path() + "/out/viz0000.tif"), ReadCounts(direct));
}

}  // namespace
}  // namespace velk::host::analysis
