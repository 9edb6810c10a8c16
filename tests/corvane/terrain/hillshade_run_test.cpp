// The hillshade run in a running 2-D host: the result against gdaldem, its name and place in
// the map, the saved grid, and the refusals of bad input; the layer name series, the automatic
// z factor and the placement of a layer beside another.
#include "corvane/terrain/hillshade/hillshade_run.h"
#include "corvane/terrain/hillshade/relief_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "common/library_module.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/files/scratch_folder.h"
#include "platform/com/text.h"
#include "platform/host/data/track_cancel.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map_picture.h"
#include "platform/host/documents/map_document.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/shell/status_bar.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/responder.h"
#include "tests/fixtures/byte_raster.h"
#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/rgb_picture.h"
#include "tests/fixtures/tool_output.h"
#include "tests/fixtures/host_session_fixture.h"
#include "tests/corvane/terrain/terrain_doubles.h"

namespace velk::corvane {
namespace {

using test::ScratchDir;
using test::ShellQuote;
using test::ToolOutput;

// The name series starts with plain "Hillshade of <name>", then "Hillshade2 of <name>",
// "Hillshade3 of <name>"; the first form not already listed is taken. Listing only "Hillshade2 of
// Relief" gives back the plain form, because that form is still free. The match is case-sensitive,
// so "hillshade of relief" does not count as taken.
TEST(HillshadeLayerName, CountsUpPastNamesAlreadyListed) {
  struct Case {
    std::vector<std::wstring> listed;
    std::wstring expected;
  };
  const Case cases[] = {
      {{}, L"Hillshade of Relief"},
      {{L"Relief", L"Hillshade of Other"}, L"Hillshade of Relief"},
      {{L"Hillshade of Relief"}, L"Hillshade2 of Relief"},
      {{L"Hillshade2 of Relief", L"Hillshade of Relief"}, L"Hillshade3 of Relief"},
      {{L"Hillshade2 of Relief"}, L"Hillshade of Relief"},
      {{L"hillshade of relief"}, L"Hillshade of Relief"},  // exact text only
  };
  // Only the layer name and the listed names go in; the map is not consulted.
  for (const auto& c : cases) EXPECT_EQ(MakeHillshadeLayerName(L"Relief", c.listed), c.expected);
}

// For a geographic extent the factor is one over the metres in a unit of latitude's worth of
// longitude at the extent's middle, 1 / (cos(lat) * 111320), and it is shown with six decimals. At
// the equator this is 1/111320 = 0.00000898, shown as "0.000009". At 60 degrees cos is 0.5, giving
// 1/55660 = 0.0000180, shown as "0.000018". A projected extent, or one without a spatial
// reference, gives 1.
TEST(HillshadeZFactor, FollowsTheLatitudeOfAGeographicExtent) {
  test::HostSessionFixture host;
  auto geographic = test::SpatialReference(4326);
  auto projected = test::SpatialReference(32631);
  struct Case {
    const char* name;
    ComPtr<ISpatialReference> sr;
    double y0, y1;
    std::wstring text;
  };
  // The middle latitude is (y0 + y1) / 2, so 0 to 1 reads 0.5 degrees; that is close enough to the
  // equator to print the same text. 59 to 61 and -61 to -59 both read plus or minus 60, and the
  // cosine makes the sign irrelevant.
  const Case cases[] = {
      {"equator", geographic, -0.5, 0.5, L"0.000009"},
      {"the shared cell's middle", geographic, 0, 1, L"0.000009"},
      {"60 north", geographic, 59, 61, L"0.000018"},
      {"60 south", geographic, -61, -59, L"0.000018"},
      {"projected", projected, 4e6, 4.1e6, L"1.000000"},
      {"no spatial reference", nullptr, 0, 1, L"1.000000"},
  };
  for (const auto& c : cases) {
    auto e = host::NewEnvelope(5, c.y0, 6, c.y1, c.sr.get());
    EXPECT_EQ(FormatZFactor(ZFactorForExtent(e.get())), c.text) << c.name;
  }
  // Checks the unrounded value behind the "0.000018" text, with a tolerance far below the printed
  // precision.
  EXPECT_NEAR(ZFactorForExtent(host::NewEnvelope(5, 59, 6, 61, geographic.get()).get()),
              1.0 / (0.5 * 111320.0), 1e-12);
  // The text offered before any surface is chosen is a fixed string; it is not computed from an
  // extent here.
  EXPECT_EQ(DefaultZFactorText(), L"0.000030");
}

// A surface in a geographic system whose unit is not the degree reads its latitude in that
// unit: 50 grads (EPSG:4807, NTF Paris) is 45 degrees, not 50. The grids are small GeoTIFFs
// whose middle row lies at 50 units north; the factor is worked out here from each unit's size.
TEST(HillshadeZFactor, ReadsTheLatitudeInTheSurfacesAngularUnit) {
  // Each grid is 4 by 4 cells of 0.25 units from a top edge at 50.5, so it spans 49.5 to 50.5 and
  // its middle is 50. In degrees, cos(50 degrees) = 0.6428, giving 1/71556 = 0.0000140, shown as
  // "0.000014". In grads, 50 grads is 45 degrees, cos = 0.7071, giving 1/78715 = 0.0000127, shown
  // as "0.000013".
  test::HostSessionFixture host;
  ScratchDir dir;
  constexpr double kPi = 3.14159265358979323846;
  struct Case {
    const char* name;
    int epsg;
    double radiansPerUnit;
    std::wstring text;
  };
  const Case cases[] = {
      {"degrees", 4326, kPi / 180.0, L"0.000014"},
      {"grads", 4807, kPi / 200.0, L"0.000013"},
  };
  for (const auto& c : cases) {
    test::DemSpec spec;
    spec.columns = 4;
    spec.rows = 4;
    spec.originX = 2.0;
    spec.originY = 50.5;
    spec.cellX = spec.cellY = 0.25;
    spec.epsg = c.epsg;
    // Each case writes its own file, named after the case, so the two surfaces never share a path.
    const std::string path = dir / (std::string(c.name) + ".tif");
    ASSERT_TRUE(test::MakeGeoTiffDem(path, spec)) << c.name;
    // The extent is read back through the host's raster layer, not taken from the spec, so the
    // spatial reference, and its angular unit, comes from the GeoTIFF as the host opens it.
    auto layer = CreateHostObject<IRasterLayer>(host::CLSID_RasterLayer);
    ASSERT_EQ(layer->CreateFromFilePath(Bstr(FromUtf8(path))), S_OK) << c.name;
    ComPtr<IRaster> raster;
    layer->get_Raster(raster.put());
    ComPtr<IRasterDataset> dataset;
    raster->get_RasterDataset(dataset.put());
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(dataset.Query<IGeoDataset>()->get_Extent(extent.put()), S_OK) << c.name;

    // The expectation is rebuilt from each unit's size in radians, so a factor that read 50 grads
    // as 50 degrees would miss by about 10 percent.
    const double expected = 1.0 / (std::cos(50.0 * c.radiansPerUnit) * 111320.0);
    EXPECT_NEAR(ZFactorForExtent(extent.get()), expected, expected * 1e-9) << c.name;
    EXPECT_EQ(FormatZFactor(ZFactorForExtent(extent.get())), c.text) << c.name;
  }
}

// A map of named layers; a name in brackets is a group holding the names after it up to "]".
struct LayerTree {
  // The map owns the tree. byName gives the test a handle on any layer by its spec name, group
  // names without the bracket.
  ComPtr<IMap> map;
  std::map<std::wstring, ComPtr<ILayer>> byName;

  // The spec is read in order. "[x" opens a group named x, and "]" closes the most recent open
  // group. Any other entry becomes a raster layer inside the innermost open group, or at the top
  // level when no group is open. A group is itself added to its parent before it is pushed, so it
  // takes its place among its siblings.
  explicit LayerTree(const std::vector<std::wstring>& spec) {
    map = CreateHostObject<IMap>(host::CLSID_Map);
    std::vector<ComPtr<ILayer>> open;
    for (const auto& s : spec) {
      if (s == L"]") {
        open.pop_back();
        continue;
      }
      const bool group = s.front() == L'[';
      const std::wstring name = group ? s.substr(1) : s;
      auto layer = group ? CreateHostObject<ILayer>(host::CLSID_GroupLayer)
                         : CreateHostObject<ILayer>(host::CLSID_RasterLayer);
      layer->put_Name(Bstr(name));
      byName[name] = layer;
      // Top-level layers are inserted at the current count, so the map's order, index 0 first,
      // follows the spec's order.
      if (open.empty()) {
        LONG n = 0;
        map->get_LayerCount(&n);
        map.Query<IMapLayers>()->InsertLayer(layer.get(), VARIANT_FALSE, n);
      } else {
        open.back().Query<IGroupLayer>()->Add(layer.get());
      }
      if (group) open.push_back(layer);
    }
  }
  // Writes a plain layer as its name, and a group as "[name child child]" with its children in
  // index order, recursing through nested groups. Any layer that answers to ICompositeLayer counts
  // as a group.
  static std::wstring Describe(ILayer* layer) {
    Bstr name;
    layer->get_Name(&name);
    auto group = QueryAs<ICompositeLayer>(layer);
    if (!group) return name.str();
    std::wstring s = L"[" + name.str();
    LONG n = 0;
    group->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ILayer> child;
      group->get_Layer(i, child.put());
      s += L" " + Describe(child.get());
    }
    return s + L"]";
  }
  // Joins the top-level descriptions with single spaces, index 0 first, so "N a" means N sits
  // above a in the map.
  std::wstring Describe() const {
    std::wstring s;
    LONG n = 0;
    map->get_LayerCount(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ILayer> l;
      map->get_Layer(i, l.put());
      s += (i ? L" " : L"") + Describe(l.get());
    }
    return s;
  }
};

// The rule under test depends on where the reference sits. A reference at the top level, whether a
// plain layer or a group, gets the new layer directly above it. A reference inside a group gets it
// directly below, within the same group. No reference, or a reference the map does not hold, puts
// it at the very top.
TEST(HillshadeLayerPlacement, AboveAtTheTopLevelBelowInsideAGroupOnTopOtherwise) {
  test::HostSessionFixture host;
  const std::vector<std::wstring> spec = {L"a", L"[g", L"b", L"[h", L"c", L"]", L"d", L"]", L"e"};
  struct Case {
    const wchar_t* reference;  // null: none; "?" a layer the map does not hold
    std::wstring expected;
  };
  const Case cases[] = {
      {L"a", L"N a [g b [h c] d] e"}, {L"e", L"a [g b [h c] d] N e"},
      {L"b", L"a [g b N [h c] d] e"}, {L"d", L"a [g b [h c] d N] e"},
      {L"c", L"a [g b [h c N] d] e"}, {L"g", L"a N [g b [h c] d] e"},
      {L"h", L"a [g b [h c] N d] e"}, {nullptr, L"N a [g b [h c] d] e"},
      {L"?", L"N a [g b [h c] d] e"},
  };
  // A fresh tree for each case keeps one insertion from shifting the next case's expectations.
  for (const auto& c : cases) {
    LayerTree tree(spec);
    auto added = CreateHostObject<ILayer>(host::CLSID_RasterLayer);
    added->put_Name(Bstr(L"N"));
    ComPtr<ILayer> reference;
    // "?" stands for a real layer that was never put in the map, to reach the "not found" branch.
    if (c.reference && std::wstring(c.reference) == L"?") {
      reference = CreateHostObject<ILayer>(host::CLSID_RasterLayer);
    } else if (c.reference) {
      reference = tree.byName[c.reference];
    }
    AddLayerNextTo(tree.map.get(), added.get(), reference.get());
    EXPECT_EQ(tree.Describe(), c.expected) << (c.reference ? c.reference : L"none");
  }
  // An empty map with the added layer as its own reference still gets the layer at the top.
  LayerTree empty({});
  auto added = CreateHostObject<ILayer>(host::CLSID_RasterLayer);
  added->put_Name(Bstr(L"N"));
  AddLayerNextTo(empty.map.get(), added.get(), added.get());
  EXPECT_EQ(empty.Describe(), L"N");
  AddLayerNextTo(nullptr, added.get(), nullptr);  // nothing to do, no crash
  // These two call shapes of the lower-level insert are refused with E_INVALIDARG rather than
  // inserting.
  EXPECT_EQ(InsertLayerBeside(empty.map.get(), nullptr, 0, added.get(), added.get(), nullptr),
            E_INVALIDARG);
  EXPECT_EQ(InsertLayerBeside(nullptr, nullptr, 0, added.get(), added.get(), added.get()),
            E_INVALIDARG);
}

// A running host with a DEM in a raster layer of the focus map.
struct Host {
  // The fixture gives a running session and its focus map. The hook is what RunHillshade talks to,
  // and the scratch directory holds the relief and any tool output for one test.
  test::HostSessionFixture fixture;
  CHookImpl<Host> hook;
  ScratchDir dir;
  ComPtr<ILayer> dem;

  // The relief is 40 columns by 30 rows of 30 m cells from (300000, 4000000), so it covers 1200 m
  // by 900 m. The 2*c term tilts the whole surface eastward, so no cell is flat. The layer is
  // created but not added to the map; each test decides where it goes.
  Host() {
    hook.SetHook(fixture.Session().Hook());
    test::DemSpec spec;
    spec.columns = 40;
    spec.rows = 30;
    spec.originX = 300000;
    spec.originY = 4000000;
    spec.cellX = spec.cellY = 30;
    spec.epsg = 32631;
    spec.value = [](int c, int r) {
      return 300 + 80 * std::sin(c * 0.3) * std::cos(r * 0.25) + 2 * c;
    };
    EXPECT_TRUE(test::MakeGeoTiffDem(dir / "relief.tif", spec));
    auto raster = CreateHostObject<IRasterLayer>(host::CLSID_RasterLayer);
    EXPECT_EQ(raster->CreateFromFilePath(Bstr(FromUtf8(dir / "relief.tif"))), S_OK);
    dem = raster.Query<ILayer>();
    dem->put_Name(Bstr(L"Relief"));
  }
  ComPtr<IMap> FocusMap() { return fixture.FocusMap(); }
  // The defaults are the temporary-output marker and the name the series would give first, so a
  // test only sets what it checks.
  HillshadeRunParameters Parameters(const std::wstring& output = L"<TEMPORARY>") {
    HillshadeRunParameters p;
    p.input = dem;
    p.output = output;
    p.layerName = L"Hillshade of Relief";
    return p;
  }
  // A catalog layer over the relief in two tiles, west and east.
  ComPtr<ILayer> TiledCatalog() {
    std::filesystem::create_directory(dir / "tiles");
    const std::string relief = ShellQuote(dir / "relief.tif");
    ToolOutput("gdal_translate -q -srcwin 0 0 20 30 " + relief + " " +
               ShellQuote(dir / "tiles/west.tif"));
    ToolOutput("gdal_translate -q -srcwin 20 0 20 30 " + relief + " " +
               ShellQuote(dir / "tiles/east.tif"));
    auto catalog = CreateHostObject<IRasterCatalog>(host::CLSID_WorkspaceRasterCatalog);
    catalog.Query<IWorkspaceRasterCatalog>()->putref_Workspace(
        test::OpenWorkspace(test::RasterFactory().get(), dir / "tiles").get());
    // The layer double carries the catalog, so the run sees a catalog-backed surface rather than a
    // single raster.
    auto layer = MakeObjectPtr<DtedLayerDouble, ILayer>();
    static_cast<DtedLayerDouble*>(layer.get())->catalog = catalog;
    return layer;
  }
  // Index 0 is the topmost layer of the focus map; this assumes the map is not empty.
  std::wstring Top() {
    ComPtr<ILayer> l;
    FocusMap()->get_Layer(0, l.put());
    Bstr n;
    l->get_Name(&n);
    return n.str();
  }
};

// The byte values of band one in row-major order, so cell (c, r) of a W-wide grid is at r*W + c.
std::vector<unsigned char> Bytes(const std::string& path) {
  return test::ReadByteRaster(path).values;
}

TEST(HillshadeRun, TemporaryOverlayLandsAboveItsInputHalfTransparentAndMatchesGdaldem) {
  VELK_REQUIRE(ToolOutput("command -v gdaldem") != "", "gdaldem is not installed");
  Host host;
  host.FocusMap()->AddLayer(host.dem.get());
  auto p = host.Parameters();
  p.azimuth = 250;
  p.altitude = 35;
  p.zFactor = 1.5;
  // Azimuth 250, altitude 35 and z 1.5 are passed the same way to gdaldem below, so both shade one
  // surface under one light.
  const auto out = RunHillshade(host.hook, p);
  ASSERT_TRUE(out.report.done);
  EXPECT_TRUE(out.report.messages.empty());
  EXPECT_EQ(host.Top(), L"Hillshade of Relief");
  SHORT t = 0;
  out.layer.Query<ILayerEffects>()->get_Transparency(&t);
  EXPECT_EQ(t, 50);
  ComPtr<IRasterRenderer> renderer;
  out.layer.Query<IRasterLayerRenderer>()->get_Renderer(renderer.put());
  ASSERT_TRUE(renderer);
  LONG option = 0;
  renderer->get_DisplayOption(&option);
  // The expected display option is checked as the raw number the renderer reports.
  EXPECT_EQ(option, 5);
  // The result is in the scratch folder's "Hillshade", alone: the claimed temporary name's
  // marker went when the run ended.
  const std::string work = ToUtf8(GetScratchFolder().str()) + "Hillshade";
  // The temporary result must sit directly in the scratch folder's "Hillshade" subfolder, and be
  // the only file there.
  EXPECT_EQ(std::filesystem::path(ToUtf8(out.resultPath)).parent_path(), work);
  EXPECT_EQ(test::FilesIn(work),
            std::vector<std::string>{std::filesystem::path(ToUtf8(out.resultPath)).filename()});

  ToolOutput("gdaldem hillshade -q -az 250 -alt 35 -z 1.5 " + ShellQuote(host.dir / "relief.tif") +
             " " + ShellQuote(host.dir / "ref.tif"));
  const auto ours = Bytes(ToUtf8(out.resultPath)), ref = Bytes(host.dir / "ref.tif");
  // 40 by 30 cells gives 1200 bytes for both grids.
  ASSERT_EQ(ours.size(), 1200u);
  ASSERT_EQ(ref.size(), 1200u);
  // The outer ring of cells is skipped, since gdaldem leaves it unshaded by default. Inside it,
  // one grey level of rounding difference is allowed.
  for (int r = 1; r < 29; ++r)
    for (int c = 1; c < 39; ++c)
      EXPECT_LE(std::abs(ours[r * 40 + c] - ref[r * 40 + c]), 1) << c << "," << r;

  // On the map (the DEM hidden) the result shows its grey levels as they are, unstretched,
  // half over the white below.
  host.dem->put_Visible(VARIANT_FALSE);
  // 1200 m across 400 pixels is 3 m per pixel, so each 30 m cell is a 10 by 10 pixel block, and
  // cell (c, r) has its centre at pixel (c*10+5, r*10+5).
  host::PictureView view;
  view.xmin = 300000;
  view.xmax = 301200;
  view.ymin = 4000000 - 900;
  view.ymax = 4000000;
  view.width = 400;
  view.height = 300;
  const std::string png = host.dir / "map.png";
  ASSERT_EQ(host::SaveMapPicture(host.FocusMap().get(), view, png), S_OK);
  const test::RgbPicture picture = test::ReadRgbPicture(png);
  ASSERT_EQ(picture.width, 400);
  // Samples rows 2, 11, 20 and 29 and columns 3, 15, 27 and 39, spread over the grid.
  for (int r = 2; r < 30; r += 9)
    for (int c = 3; c < 40; c += 12) {
      // Half transparency over white blends the grey value v with 255, so v = 100 should show as
      // 177.5. The low byte is one colour channel; a grey result has all three equal.
      const double level = (ours[r * 40 + c] + 255) / 2.0;
      EXPECT_NEAR(static_cast<double>(picture.At(c * 10 + 5, r * 10 + 5) & 0xFF), level, 1.0)
          << c << "," << r;
    }
}

TEST(HillshadeRun, ACatalogSurfaceIsPutTogetherFromItsTilesCutToTheAreaAndShaded) {
  VELK_REQUIRE(ToolOutput("command -v gdaldem") != "", "gdaldem is not installed");
  Host host;
  auto layer = host.TiledCatalog();
  const std::string relief = ShellQuote(host.dir / "relief.tif");
  host.FocusMap()->AddLayer(layer.get());

  // Only the input changes; the output stays temporary.
  auto p = host.Parameters();
  p.input = layer;
  // Columns 5 to 34 and rows 5 to 24: across both tiles.
  p.area = host::NewEnvelope(300150, 4000000 - 750, 301050, 4000000 - 150,
                             test::SpatialReference(32631).get());
  const auto out = RunHillshade(host.hook, p);
  // On failure, shows the first message's id to point at the refusal.
  ASSERT_TRUE(out.report.done) << (out.report.messages.empty() ? 0 : out.report.messages[0].textId);
  EXPECT_EQ(host.Top(), L"Hillshade of Relief");

  ToolOutput("gdal_translate -q -srcwin 5 5 30 20 " + relief + " " +
             ShellQuote(host.dir / "window.tif"));
  ToolOutput("gdaldem hillshade -q " + ShellQuote(host.dir / "window.tif") + " " +
             ShellQuote(host.dir / "ref.tif"));
  const auto ours = Bytes(ToUtf8(out.resultPath)), ref = Bytes(host.dir / "ref.tif");
  // 30 by 20 cells gives 600 bytes; as before, the outer ring is left out.
  ASSERT_EQ(ours.size(), 600u);
  ASSERT_EQ(ref.size(), 600u);
  for (int r = 1; r < 19; ++r)
    for (int c = 1; c < 29; ++c)
      EXPECT_LE(std::abs(ours[r * 30 + c] - ref[r * 30 + c]), 1) << c << "," << r;
  // The grid the tiles were put into is gone; the claim and the result stay.
  const std::string work = ToUtf8(GetScratchFolder().str()) + "Hillshade";
  // Each remaining file must be either a ".claim" marker or start with "hillshd", the result's
  // prefix; any other name means the mosaic grid stayed behind.
  for (const auto& f : test::FilesIn(work))
    EXPECT_TRUE(f.ends_with(".claim") || f.rfind("hillshd", 0) == 0) << f;

  // An area that no tile covers: no input, said so.
  p.area = host::NewEnvelope(0, 0, 10, 10, test::SpatialReference(32631).get());
  const auto none = RunHillshade(host.hook, p);
  EXPECT_FALSE(none.report.done);
  ASSERT_EQ(none.report.messages.size(), 1u);
  EXPECT_EQ(none.report.messages[0].textId, kIdsCannotHillshade);
}

TEST(HillshadeRun, OverlayInsideAGroupGoesJustBelowTheInput) {
  Host host;
  auto group = CreateHostObject<ILayer>(host::CLSID_GroupLayer);
  auto other = CreateHostObject<ILayer>(host::CLSID_RasterLayer);
  // The group holds the relief at index 0 and another layer after it. The overlay must land at
  // index 1, between them.
  group.Query<IGroupLayer>()->Add(host.dem.get());
  group.Query<IGroupLayer>()->Add(other.get());
  host.FocusMap()->AddLayer(group.get());
  const auto out = RunHillshade(host.hook, host.Parameters());
  ASSERT_TRUE(out.report.done);
  ComPtr<ILayer> second;
  group.Query<ICompositeLayer>()->get_Layer(1, second.put());
  EXPECT_TRUE(IsSameObject(second.get(), out.layer.get()));
  LONG count = 0;
  host.FocusMap()->get_LayerCount(&count);
  // The group is still the map's only top-level layer, so nothing was added beside it.
  EXPECT_EQ(count, 1);
}

TEST(HillshadeRun, ABrowsedSurfaceNotInTheMapStillGetsItsOverlayOnTop) {
  Host host;
  auto other = CreateHostObject<ILayer>(host::CLSID_RasterLayer);
  host.FocusMap()->AddLayer(other.get());
  // The relief was never added to this map, so it cannot be a reference, and the overlay goes to
  // the top.
  const auto out = RunHillshade(host.hook, host.Parameters());
  ASSERT_TRUE(out.report.done);
  EXPECT_EQ(host.Top(), L"Hillshade of Relief");
}

TEST(HillshadeRun, WithoutOverlayTheLayerGoesOnTopOpaque) {
  Host host;
  host.FocusMap()->AddLayer(host.dem.get());
  auto other = CreateHostObject<ILayer>(host::CLSID_RasterLayer);
  host.FocusMap()->AddLayer(other.get());
  auto p = host.Parameters();
  p.overlay = false;
  // With overlay off the layer still goes to the top, even above the layer added after the relief,
  // and its transparency is 0.
  const auto out = RunHillshade(host.hook, p);
  ASSERT_TRUE(out.report.done);
  EXPECT_EQ(host.Top(), L"Hillshade of Relief");
  SHORT t = -1;
  out.layer.Query<ILayerEffects>()->get_Transparency(&t);
  EXPECT_EQ(t, 0);
}

TEST(HillshadeRun, ANamedOutputIsSavedAsAGridReplacingAnEarlierOne) {
  Host host;
  host.FocusMap()->AddLayer(host.dem.get());
  std::filesystem::create_directory(host.dir / "out");
  // The output is named without an extension; the run adds ".tif" and names the layer after the
  // file's stem.
  const std::wstring output = FromUtf8(host.dir / "out") + L"/shade1";
  auto first = RunHillshade(host.hook, host.Parameters(output));
  ASSERT_TRUE(first.report.done);
  EXPECT_EQ(ToUtf8(first.resultPath), host.dir / "out/shade1.tif");
  Bstr name;
  first.layer->get_Name(&name);
  EXPECT_EQ(name.str(), L"shade1");
  const auto before = Bytes(host.dir / "out/shade1.tif");
  // Nothing of the run stays in the work folder: neither the relief it saved from nor its claim.
  const std::string work = ToUtf8(GetScratchFolder().str()) + "Hillshade";
  EXPECT_EQ(test::FilesIn(work), std::vector<std::string>{});
  auto p = host.Parameters(output);
  p.azimuth = 90;
  // Without the user's yes the raster of that name is not touched, and nothing runs.
  auto asked = RunHillshade(host.hook, p);
  EXPECT_FALSE(asked.report.done);
  EXPECT_TRUE(asked.outputExists);
  EXPECT_TRUE(asked.report.messages.empty());
  EXPECT_EQ(Bytes(host.dir / "out/shade1.tif"), before);
  EXPECT_EQ(test::FilesIn(work), std::vector<std::string>{});

  // A save that cannot be finished (its working name taken by a folder) keeps the old raster.
  std::filesystem::create_directories(host.dir / "out/~shade1.tif/inside");
  p.replaceExisting = true;
  auto failed = RunHillshade(host.hook, p);
  EXPECT_FALSE(failed.report.done);
  // One message: the file and why, inside the text of its string.
  ASSERT_EQ(failed.report.messages.size(), 1u);
  const RunMessage& notSaved = failed.report.messages[0];
  EXPECT_EQ(notSaved.textId, kIdsHillshadeNotSaved);
  // The message text must start with the fixed lead, name the file followed by ": the " and a
  // reason, and end with the sentence saying the old raster was left.
  EXPECT_EQ(notSaved.text.rfind(L"The hillshade could not be saved as ", 0), 0u)
      << ToUtf8(notSaved.text);
  EXPECT_NE(notSaved.text.find(L"shade1.tif: the "), std::wstring::npos) << ToUtf8(notSaved.text);
  EXPECT_NE(notSaved.text.find(L". Any raster of that name was left as it was."),
            std::wstring::npos)
      << ToUtf8(notSaved.text);
  EXPECT_EQ(Bytes(host.dir / "out/shade1.tif"), before);
  EXPECT_EQ(test::FilesIn(work), std::vector<std::string>{});
  // With the folder removed, the same parameters must succeed. The changed azimuth makes the new
  // bytes differ, and only the target file is left in "out".
  std::filesystem::remove_all(host.dir / "out/~shade1.tif");

  auto second = RunHillshade(host.hook, p);
  ASSERT_TRUE(second.report.done);
  EXPECT_NE(Bytes(host.dir / "out/shade1.tif"), before);
  EXPECT_EQ(test::FilesIn(host.dir / "out"), std::vector<std::string>{"shade1.tif"});
  EXPECT_EQ(test::FilesIn(work), std::vector<std::string>{});
}

TEST(HillshadeRun, BadInputIsRefusedWithTheMessagesAndAddsNothing) {
  Host host;
  host.FocusMap()->AddLayer(host.dem.get());
  std::filesystem::create_directory(host.dir / "out");
  // The trailing slash lets each case append just a file name.
  const std::wstring out = FromUtf8(host.dir / "out") + L"/";
  struct Case {
    const char* name;
    std::wstring output;
    double azimuth, altitude, zFactor;
    std::vector<UINT> messages;
    UINT reason = 0;  // the last-error record's text beside the box, when the output is refused
  };
  // The first three cases are refused for their output path, and the expected last-error text is
  // loaded from the resource id given. The range cases give one warning per bad value, azimuth
  // before altitude. The mixed-case "<Temporary>" yields only the altitude message, so it draws no
  // output refusal.
  const Case cases[] = {
      {"name of 14 characters", out + L"abcdefghijklmn", 315, 45, 1, {kIdsCannotHillshade}, 3595},
      {"name with a space", out + L"a b", 315, 45, 1, {kIdsCannotHillshade}, 3644},
      {"folder that is not there",
       FromUtf8(host.dir / "none/x"),
       315,
       45,
       1,
       {kIdsCannotHillshade},
       kIdsInvalidOutputWorkspace},
      {"azimuth and altitude out of range",
       L"<TEMPORARY>",
       360.5,
       -1,
       1,
       {kIdsAzimuthOutOfRange, kIdsAltitudeOutOfRange}},
      {"altitude above 90", L"<Temporary>", 0, 90.5, 1, {kIdsAltitudeOutOfRange}},
      {"azimuth not a number", L"<TEMPORARY>", NAN, 45, 1, {kIdsAzimuthOutOfRange}},
      {"z factor 0", L"<TEMPORARY>", 315, 45, 0, {kIdsCannotHillshade}},
  };
  for (const auto& c : cases) {
    auto p = host.Parameters(c.output);
    p.azimuth = c.azimuth;
    p.altitude = c.altitude;
    p.zFactor = c.zFactor;
    // Clearing the last-error record first ensures any reason read afterwards was set by this run.
    SetLastErrorInfo(0, Bstr(L""));
    const auto result = RunHillshade(host.hook, p);
    EXPECT_FALSE(result.report.done) << c.name;
    if (c.reason != 0) {
      const Bstr reason = Bstr::Attach(GetLastErrorMessage());
      EXPECT_EQ(reason.str(), LoadResString(c.reason)) << c.name;
    }
    std::vector<UINT> ids;
    for (const auto& m : result.report.messages) {
      ids.push_back(m.textId);
      // Every refusal message is a warning box.
      EXPECT_EQ(m.type, MB_ICONWARNING) << c.name;
    }
    EXPECT_EQ(ids, c.messages) << c.name;
    LONG count = 0;
    host.FocusMap()->get_LayerCount(&count);
    // The relief stays the only layer: a refused run adds none.
    EXPECT_EQ(count, 1) << c.name;
  }
  EXPECT_TRUE(test::FilesIn(host.dir / "out").empty());
  // The edge values are accepted.
  for (auto [az, alt] : {std::pair{0.0, 0.0}, {360.0, 90.0}}) {
    auto p = host.Parameters();
    p.azimuth = az;
    p.altitude = alt;
    EXPECT_TRUE(RunHillshade(host.hook, p).report.done) << az << "/" << alt;
  }
  // No input: nothing at all.
  HillshadeRunParameters none;
  const auto nothing = RunHillshade(host.hook, none);
  EXPECT_FALSE(nothing.report.done);
  EXPECT_TRUE(nothing.report.messages.empty());
  // A layer that is no raster layer.
  auto group = CreateHostObject<ILayer>(host::CLSID_GroupLayer);
  auto p = host.Parameters();
  p.input = group;
  const auto refused = RunHillshade(host.hook, p);
  ASSERT_EQ(refused.report.messages.size(), 1u);
  EXPECT_EQ(refused.report.messages[0].textId, kIdsCannotHillshade);
}

// Esc at each question the run asks in turn (before and after the input is prepared, while the
// relief is read, shaded and written), for a raster layer, a catalog layer whose tiles are put
// into a grid first, and a named output: "Operation cancelled", no layer, and the work folder
// and the output folder as they were; once Esc comes after the last question, the run is done
// and gives the relief a run without Esc gives.
TEST(HillshadeRun, EscAtEveryQuestionLeavesNothingOfTheRun) {
  Host host;
  std::filesystem::create_directories(host.dir / "out");
  auto tiled = host.TiledCatalog();
  host.FocusMap()->AddLayer(host.dem.get());
  host.FocusMap()->AddLayer(tiled.get());
  // The work folder's contents are recorded before each case, and every cancelled attempt must
  // leave them exactly as they were.
  const std::string work = ToUtf8(GetScratchFolder().str()) + "Hillshade";

  struct Case {
    const char* what;
    ComPtr<ILayer> input;
    std::wstring output;
  };
  const Case cases[] = {{"raster layer", host.dem, L"<TEMPORARY>"},
                        {"catalog layer", tiled, L"<TEMPORARY>"},
                        {"named output", host.dem, FromUtf8(host.dir / "out") + L"/shade1"}};
  for (const Case& c : cases) {
    auto p = host.Parameters(c.output);
    p.input = c.input;
    // The named output from an earlier pass is removed so that the output folder starts empty for
    // each case.
    std::filesystem::remove_all(host.dir / "out/shade1.tif");
    std::filesystem::create_directories(work);
    const auto before = test::FilesIn(work);
    LONG layers = 0;
    host.FocusMap()->get_LayerCount(&layers);
    // Question n gets Esc in the nth try. Counting up finds every point where the run checks for
    // Esc, and the loop ends at the first try where the scripted Esc was never reached.
    int question = 1;
    for (;; ++question) {
      // A bound of 500 stops a run that keeps asking, instead of looping for ever.
      ASSERT_LT(question, 500) << c.what << ": the run asks without end";
      host::ScriptEscape({L"", question});
      const auto out = RunHillshade(host.hook, p);
      const bool used = host::ScriptedEscapeUsed();
      // The script is disarmed right away so that nothing later in the test, or in another test,
      // is cancelled.
      host::ScriptEscape({L"", 0});
      if (!used) {
        ASSERT_TRUE(out.report.done) << c.what;
        EXPECT_FALSE(out.report.cancelled) << c.what;
        EXPECT_EQ(StatusText(host.hook), L"") << c.what << ": no progress text is left";
        // With no area set, even the catalog's two tiles give the full 40 by 30 grid of 1200
        // cells.
        EXPECT_EQ(Bytes(ToUtf8(out.resultPath)).size(), 1200u) << c.what;
        break;
      }
      const std::string at = std::string(c.what) + ", question " + std::to_string(question);
      EXPECT_TRUE(out.report.cancelled) << at;
      EXPECT_FALSE(out.report.done) << at;
      EXPECT_FALSE(out.layer) << at;
      EXPECT_TRUE(out.report.messages.empty()) << at;
      EXPECT_EQ(StatusText(host.hook), L"Operation cancelled") << at;
      LONG now = 0;
      host.FocusMap()->get_LayerCount(&now);
      EXPECT_EQ(now, layers) << at;
      // The files present before the try, including any claim or result left by earlier cases,
      // must be unchanged.
      EXPECT_EQ(test::FilesIn(work), before) << at;
      EXPECT_TRUE(std::filesystem::is_empty(host.dir / "out")) << at;
    }
    // Reaching past three questions shows that the reading, shading and writing of the relief each
    // check for Esc, not only the steps between them.
    EXPECT_GT(question, 3) << c.what << ": the relief asks as it goes, not only the steps";
  }
}

}  // namespace
}  // namespace velk::corvane
