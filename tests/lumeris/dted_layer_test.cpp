// The DTED layer over a catalog loaded from cells made in code: the level chosen at Setup and
// applied at the first draw, the footprint queries, the common stretch against gdalinfo's
// statistics and its cache, persistence through the document container, and the clip against
// gdalwarp.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "lumeris/zel_dted_layer.h"
#include "platform/com/text.h"
#include "platform/host/display/color_ramp.h"
#include "platform/host/data/dataset.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/documents/map_document_file.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/geometry/spatial_reference_data.h"
#include "platform/registry/activation.h"
#include "tests/fixtures/catalog_fixture.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/rgb_picture.h"
#include "tests/fixtures/tool_output.h"
#include "tests/lumeris/catalog_layer_test_support.h"

namespace velk::test {
namespace {

using lumeris::ZelDtedLayer;
namespace fs = std::filesystem;

// Reads the definition expression through the feature-layer interface; the query result is
// dereferenced without a check.
std::wstring Definition(IUnknown* layer) {
  Bstr text;
  EXPECT_EQ(QueryAs<IFeatureLayerDefinition>(layer)->get_DefinitionExpression(&text), S_OK);
  return text.str();
}

// Lists the use flag of each dataset (level) in index order, sized by the count the layer reports.
std::vector<VARIANT_BOOL> Flags(IZelDtedLayer* layer) {
  auto d = QueryAs<IZelDatasets>(layer);
  LONG n = 0;
  d->get_DatasetCount(&n);
  std::vector<VARIANT_BOOL> flags(static_cast<std::size_t>(n));
  for (LONG i = 0; i < n; ++i) d->get_UseDataset(i, &flags[static_cast<std::size_t>(i)]);
  return flags;
}

// Three cells: level 0 at 6 and 7 east on the equator, level 1 at 6 east, 1 north.
class DtedLayerTest : public ::testing::Test {
 protected:
  // Cells A and B are both level 0, side by side; B's posts follow 500 + 3c - r so its statistics
  // differ from A's. The third cell is level 1.
  void SetUp() override {
    ASSERT_TRUE(MakeDtedCell(cellA_, 6, 0, 0));
    ASSERT_TRUE(MakeDtedCell(cellB_, 7, 0, 0, [](int c, int r) { return 500 + c * 3 - r; }));
    ASSERT_TRUE(MakeDtedCell(DtedCellPath(data_.path(), 6, 1, 1), 6, 1, 1));
    // The catalog is loaded only after all three cells exist on disk, so it lists every one of
    // them.
    ASSERT_EQ(catalog_.Load(data_.path()), S_OK);
  }

  // DisplayElevation is set before Setup, so Setup runs with the chosen visibility. A null layer
  // is returned after recording the failure, rather than dereferenced.
  ComPtr<IZelDtedLayer> NewLayer(VARIANT_BOOL displayElevation = VARIANT_TRUE) {
    auto layer = MakeObjectPtr<ZelDtedLayer, IZelDtedLayer>();
    EXPECT_TRUE(layer);
    if (!layer) return layer;
    EXPECT_EQ(layer->put_DisplayElevation(displayElevation), S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(layer->Setup(catalog_.table(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return layer;
  }
  // The interface pointer comes from MakeObjectPtr on ZelDtedLayer, so casting back reaches the
  // test-only accessors.
  static ZelDtedLayer& Impl(IZelDtedLayer* l) { return *static_cast<ZelDtedLayer*>(l); }

  HostClassesScope classes_;
  ScratchDir data_;
  // Members are initialised in declaration order, so data_ exists before its path is used here and
  // by catalog_.
  std::string cellA_ = DtedCellPath(data_.path(), 6, 0, 0);
  std::string cellB_ = DtedCellPath(data_.path(), 7, 0, 0);
  CatalogFixture catalog_{velkZelCatalogDTED, data_.path(), L"dted"};
};

// Setup marks only the first level in use, but with elevation hidden the definition filters out
// every raster. Once elevation is shown, the next draw writes the level 0 query and draws cells A
// and B.
TEST_F(DtedLayerTest, SetupKeepsTheFirstLevelAndTheFirstDrawAppliesIt) {
  auto layer = NewLayer(VARIANT_FALSE);
  EXPECT_EQ(Flags(layer.get()), (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_FALSE}));
  EXPECT_EQ(Definition(layer.get()), L"DTED_TYPE = 'No Rasters please'");
  LayerMap map;
  map.Add(layer.get());
  auto hidden = map.Draw(6, 0, 8, 1, 500000);
  EXPECT_EQ(hidden.counters.rastersDrawn, 0);
  EXPECT_EQ(layer->put_DisplayElevation(VARIANT_TRUE), S_OK);
  auto shown = map.Draw(6, 0, 8, 1, 500000);
  EXPECT_EQ(Definition(layer.get()), L"(DTED_TYPE = 'DTED Level 0' )");
  EXPECT_EQ(shown.counters.rastersDrawn, 2);
}

// The view reaches latitude 2, so all three footprints are inside it. None filters them all out (0
// drawn), Selected keeps the two level 0 cells (2), and All clears the query (3).
TEST_F(DtedLayerTest, FootprintQueryFollowsTheWireframeMode) {
  auto layer = NewLayer();
  auto wire = QueryAs<IWireframeDisplayProps>(layer.get());
  const std::pair<velkZelWireframeDisplayEnum, std::wstring> kCases[] = {
      {velkWireframeDisplayNone, L"DTED_TYPE = 'No Wireframe please'"},
      {velkWireframeDisplaySelected, L"(DTED_TYPE = 'DTED Level 0' )"},
      {velkWireframeDisplayAll, L""},
  };
  LayerMap map;
  map.Add(layer.get());
  for (const auto& [mode, query] : kCases) {
    ASSERT_EQ(wire->put_DisplayWireframe(mode), S_OK);
    auto drawn = map.Draw(6, 0, 8, 2, 500000);
    EXPECT_EQ(Definition(Impl(layer.get()).FootprintLayer()), query) << mode;
    EXPECT_EQ(drawn.counters.featuresDrawn, mode == velkWireframeDisplayNone    ? 0
                                            : mode == velkWireframeDisplayAll ? 3
                                                                              : 2)
        << mode;
  }
}

// The expected span is the smallest minimum and largest maximum of the cells in view, as gdalinfo
// reports them. The read count shows each cell's statistics are read once and then cached.
TEST_F(DtedLayerTest, StretchSpansGdalinfoStatisticsOfTheCellsInViewReadOnce) {
  VELK_REQUIRE(!ToolOutput("command -v gdalinfo").empty(), "gdalinfo is not installed");
  auto layer = NewLayer();
  LayerMap map;
  map.Add(layer.get());
  ScratchDir copies;  // gdalinfo -stats writes beside the file it reads
  // Each cell is copied and then removed with its .aux.xml, so gdalinfo never leaves files next to
  // the catalog's cells.
  auto oracle = [&](const std::string& cell) {
    const std::string copy = copies / fs::path(cell).filename().string();
    fs::copy_file(cell, copy, fs::copy_options::overwrite_existing);
    auto mm = GdalinfoMinMax(copy);
    fs::remove(copy);
    fs::remove(copy + ".aux.xml");
    return mm;
  };
  const auto a = oracle(cellA_);
  const auto b = oracle(cellB_);
  map.Draw(6.1, 0.1, 7.9, 0.9, 500000);
  EXPECT_EQ(Impl(layer.get()).LastStretch(),
            std::make_pair(std::min(a.first, b.first), std::max(a.second, b.second)));
  // One statistics read per cell: A and B.
  EXPECT_EQ(Impl(layer.get()).StatisticsReads(), 2);
  // This view covers only cell B, so the span is B's own. Its statistics are already cached, so
  // the count stays 2.
  map.Draw(7.1, 0.1, 7.9, 0.9, 250000);
  EXPECT_EQ(Impl(layer.get()).LastStretch(), b);
  EXPECT_EQ(Impl(layer.get()).StatisticsReads(), 2);  // from the cache
  // No cell in view: the default span.
  map.Draw(20, 20, 21, 21, 250000);
  // With no cell in view, the test expects a fixed default span of -1000 to 8500.
  EXPECT_EQ(Impl(layer.get()).LastStretch(), std::make_pair(-1000.0, 8500.0));

  // The stretch runs over the seven-part elevation ramp; switched off, the cells get their own
  // statistics and the ramp they had back (none).
  auto renderer = Impl(layer.get()).StretchRenderer();
  ASSERT_TRUE(renderer);
  ComPtr<IColorRamp> ramp;
  ASSERT_EQ(QueryAs<IRasterRendererColorRamp>(renderer.get())->get_ColorRamp(ramp.put()), S_OK);
  ASSERT_TRUE(ramp);
  Bstr rampName;
  ramp->get_Name(&rampName);
  EXPECT_EQ(rampName.str(), L"Zel DTED #1");
  LONG size = 0, first = 0, last = 0;
  ramp->get_Size(&size);
  EXPECT_EQ(size, 70);
  ramp->get_Color(0, &first);
  ramp->get_Color(size - 1, &last);
  EXPECT_EQ(first, 0xD3DB76);
  EXPECT_EQ(last, 0xFFFFFF);
  // Turning uniform colouring off removes the ramp from the stretch renderer and clears its custom
  // statistics.
  ASSERT_EQ(layer->put_UseUniformRenderer(VARIANT_FALSE), S_OK);
  ComPtr<IColorRamp> back;
  QueryAs<IRasterRendererColorRamp>(renderer.get())->get_ColorRamp(back.put());
  EXPECT_FALSE(back);
  VARIANT_BOOL custom = VARIANT_TRUE;
  QueryAs<IRasterStretchRenderer>(renderer.get())->get_UseCustomStatistics(&custom);
  EXPECT_EQ(custom, VARIANT_FALSE);
}

// The class is registered in this process so the document loader can create a ZelDtedLayer by its
// class id when it reads the record back.
TEST_F(DtedLayerTest, DocumentRoundTripKeepsSettingsAndLevels) {
  const DWORD cookie =
      RegisterProcessClass(ids::CLSID_ZelDtedLayer, &CreateInstance<ZelDtedLayer>);
  auto layer = NewLayer(VARIANT_FALSE);
  auto datasets = QueryAs<IZelDatasets>(layer.get());
  // These settings all differ from what Setup chose, so each one survives the round trip only if
  // it is saved and loaded.
  ASSERT_EQ(datasets->put_UseDataset(0, VARIANT_FALSE), S_OK);
  ASSERT_EQ(datasets->put_UseDataset(1, VARIANT_TRUE), S_OK);
  ASSERT_EQ(layer->put_UseUniformRenderer(VARIANT_FALSE), S_OK);
  ASSERT_EQ(QueryAs<IWireframeDisplayProps>(layer.get())->put_DisplayWireframe(
                velkWireframeDisplaySelected),
            S_OK);
  QueryAs<ILayer>(layer.get())->put_Name(Bstr(L"Elevation"));
  LayerMap map;
  map.Add(layer.get());
  ScratchDir docs;
  const std::wstring doc = FromUtf8(docs / "map.vmap");
  ASSERT_EQ(host::SaveMapLayers(QueryAs<IBasicMap>(map.map()).get(), doc), S_OK);

  LayerMap loaded;
  ASSERT_EQ(host::LoadMapLayers(doc, QueryAs<IBasicMap>(loaded.map()).get()), S_OK);
  ComPtr<ILayer> back;
  ASSERT_EQ(loaded.map()->get_Layer(0, back.put()), S_OK);
  auto dted = QueryAs<IZelDtedLayer>(back.get());
  ASSERT_TRUE(dted);
  VARIANT_BOOL uniform = VARIANT_TRUE, elevation = VARIANT_TRUE;
  dted->get_UseUniformRenderer(&uniform);
  dted->get_DisplayElevation(&elevation);
  EXPECT_EQ(uniform, VARIANT_FALSE);
  EXPECT_EQ(elevation, VARIANT_FALSE);
  velkZelWireframeDisplayEnum mode{};
  QueryAs<IWireframeDisplayProps>(dted.get())->get_DisplayWireframe(&mode);
  EXPECT_EQ(mode, velkWireframeDisplaySelected);
  EXPECT_EQ(Flags(dted.get()), (std::vector<VARIANT_BOOL>{VARIANT_FALSE, VARIANT_TRUE}));
  Bstr name;
  back->get_Name(&name);
  EXPECT_EQ(name.str(), L"Elevation");
  // Saved with the cells hidden, switched on after loading: the chosen level is drawn.
  ASSERT_EQ(dted->put_DisplayElevation(VARIANT_TRUE), S_OK);
  auto drawn = loaded.Draw(6, 1, 7, 2, 500000);
  EXPECT_EQ(Definition(dted.get()), L"(DTED_TYPE = 'DTED Level 1' )");
  EXPECT_EQ(drawn.counters.rastersDrawn, 1);

  // A document cut anywhere in the layer's record loads nothing.
  std::string bytes;
  {
    std::ifstream in(ToUtf8(doc), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The cuts fall one byte short, seven bytes short and halfway. Each must make loading fail and
  // leave the new map without layers.
  for (std::size_t cut : {bytes.size() - 1, bytes.size() - 7, bytes.size() / 2}) {
    const std::string path = docs / ("cut" + std::to_string(cut) + ".vmap");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
    LayerMap other;
    EXPECT_NE(host::LoadMapLayers(FromUtf8(path), QueryAs<IBasicMap>(other.map()).get()), S_OK)
        << cut;
    LONG count = -1;
    other.map()->get_LayerCount(&count);
    EXPECT_EQ(count, 0) << cut;
  }
  RevokeProcessClass(cookie);
}

// A cut at 3 bytes stops inside the leading 4-byte version. For every cut, Load must fail, seek
// the stream back to 0 and leave the layer with no datasets.
TEST_F(DtedLayerTest, TruncatedStreamLoadsNothingAndRewinds) {
  auto layer = NewLayer();
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
  ASSERT_EQ(QueryAs<IPersistStream>(layer.get())->Save(stream.get(), TRUE), S_OK);
  std::string bytes;
  ASSERT_EQ(ReadStreamContents(stream.get(), bytes), S_OK);
  for (std::size_t cut : {std::size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
    auto fresh = MakeObjectPtr<ZelDtedLayer, IZelDtedLayer>();
    ComPtr<IStream> part;
    ASSERT_EQ(CreateMemoryStream(std::string_view(bytes).substr(0, cut), part.put()), S_OK);
    EXPECT_EQ(QueryAs<IPersistStream>(fresh.get())->Load(part.get()), E_FAIL) << cut;
    ULARGE_INTEGER pos{};
    // A zero move relative to the current position only reports where the stream was left.
    part->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos.QuadPart, 0u) << cut;
    LONG n = -1;
    QueryAs<IZelDatasets>(fresh.get())->get_DatasetCount(&n);
    EXPECT_EQ(n, 0) << cut;
  }
}

// The clip against gdalwarp onto the same grid: in the catalog's system the cells' own grid
// over the envelope widened to whole cells, the posts as they are; reprojected, an azimuthal
// equidistant system centred on the envelope, interpolated.
TEST_F(DtedLayerTest, ClipEqualsGdalwarpOnTheSameGrid) {
  // Our clip is checked against gdalwarp run on the same output grid. The check runs once on the
  // catalog's own system and once on the reprojected system, then confirms that an envelope
  // outside the catalog yields nothing.
  VELK_REQUIRE(!ToolOutput("command -v gdalwarp").empty(), "gdalwarp is not installed");
  auto layer = NewLayer();
  auto helper = QueryAs<IInternalZelHelper>(layer.get());
  ASSERT_TRUE(helper);
  ScratchDir out;
  for (VARIANT_BOOL reproject : {VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(reproject ? "reprojected" : "own system");
    auto envelope =
        host::NewEnvelope(6.25, 0.2, 7.75, 0.8, host::SpatialReferenceFromCode(4326).get());
    const std::wstring name = reproject ? L"clip_aeqd" : L"clip_own";
    ComPtr<IGeoDataset> clipped;
    ASSERT_EQ(helper->ClipRegion(envelope.get(), Bstr(FromUtf8(out.path())), Bstr(name), reproject,
                                 clipped.put()),
              S_OK);
    ASSERT_TRUE(clipped);
    const std::string ours = out / (ToUtf8(name) + ".tif");
    GDALDatasetUniquePtr a(GDALDataset::Open(ours.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(a);
    double gt[6];
    ASSERT_EQ(a->GetGeoTransform(gt), CE_None);
    const int w = a->GetRasterXSize(), h = a->GetRasterYSize();
    // The far bounds come from the geotransform: gt[5] is negative, so h * gt[5] takes ymax down
    // to ymin.
    const double xmin = gt[0], ymax = gt[3], xmax = gt[0] + w * gt[1], ymin = gt[3] + h * gt[5];
    OGRSpatialReference srs(*a->GetSpatialRef());
    // 6.25 x 120 = 750, so a post lies on each envelope edge. The post's pixel reaches half a post
    // (1/240 degree) outside, so the grid is the envelope widened by half a post each side.
    if (!reproject) {
      // Level 0 posts every 30 seconds, the first on the cell's south-west corner.
      const double post = 1.0 / 120;
      EXPECT_NEAR(gt[1], post, 1e-12);
      EXPECT_NEAR(gt[5], -post, 1e-12);
      EXPECT_NEAR(xmin, 6.25 - post / 2, 1e-9);
      EXPECT_NEAR(xmax, 7.75 + post / 2, 1e-9);
      EXPECT_NEAR(ymin, 0.2 - post / 2, 1e-9);
      EXPECT_NEAR(ymax, 0.8 + post / 2, 1e-9);
      EXPECT_TRUE(srs.IsGeographic());
    } else {
      // The expected centre is the envelope's middle: (6.25 + 7.75) / 2 = 7 and (0.2 + 0.8) / 2 =
      // 0.5.
      EXPECT_TRUE(srs.IsProjected());
      EXPECT_NEAR(srs.GetProjParm(SRS_PP_CENTRAL_MERIDIAN), 7.0, 1e-9);
      EXPECT_NEAR(srs.GetProjParm(SRS_PP_LATITUDE_OF_ORIGIN), 0.5, 1e-9);
    }
    // Our output's system is written as WKT so gdalwarp targets exactly the same system. The
    // string is allocated by GDAL and freed with CPLFree.
    char* wkt = nullptr;
    srs.exportToWkt(&wkt);
    const std::string wktFile = out / (ToUtf8(name) + ".wkt");
    std::ofstream(wktFile) << wkt;
    CPLFree(wkt);
    const std::string theirs = out / (ToUtf8(name) + "_gdalwarp.tif");
    // 17 significant digits let each double pass through the command line and back without change.
    auto num = [](double v) {
      char b[64];
      std::snprintf(b, sizeof b, "%.17g", v);
      return std::string(b);
    };
    int status = -1;
    // The two level-0 cells are merged into one virtual mosaic at the finer of their resolutions,
    // as gdalwarp's single input.
    const std::string mosaic = out / (ToUtf8(name) + "_mosaic.vrt");
    ToolOutput("gdalbuildvrt -q -resolution highest " + ShellQuote(mosaic) + " " +
                   ShellQuote(cellA_) + " " + ShellQuote(cellB_),
               &status);
    ASSERT_EQ(status, 0);
    // Giving gdalwarp our extent (-te) and pixel size (-ts) makes its grid match ours pixel for
    // pixel. Nearest neighbour copies posts on the own grid; bilinear interpolates when
    // reprojecting.
    ToolOutput("gdalwarp -q -t_srs " + ShellQuote(wktFile) + " -te " + num(xmin) + " " +
                   num(ymin) + " " + num(xmax) + " " + num(ymax) + " -ts " + std::to_string(w) +
                   " " + std::to_string(h) + " -r " + (reproject ? "bilinear" : "near") +
                   " -ot Float32 " + ShellQuote(mosaic) +
                   " " + ShellQuote(theirs),
               &status);
    ASSERT_EQ(status, 0);
    GDALDatasetUniquePtr b(GDALDataset::Open(theirs.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(b);
    std::vector<float> va(static_cast<std::size_t>(w) * h), vb(va.size());
    ASSERT_EQ(a->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, va.data(), w, h, GDT_Float32, 0,
                                            0, nullptr),
              CE_None);
    ASSERT_EQ(b->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, vb.data(), w, h, GDT_Float32, 0,
                                            0, nullptr),
              CE_None);
    double worst = 0;
    for (std::size_t i = 0; i < va.size(); ++i)
      worst = std::max(worst, static_cast<double>(std::fabs(va[i] - vb[i])));
    // On the cells' own grid the posts are copied; reprojected they are interpolated.
    EXPECT_LE(worst, reproject ? 1e-3 : 0.0);
  }
  // Outside the catalog there is nothing to clip.
  ComPtr<IGeoDataset> none;
  // At 40..41 no cell lies under the envelope. The clip must fail, return no dataset and write no
  // file.
  auto far = host::NewEnvelope(40, 40, 41, 41, host::SpatialReferenceFromCode(4326).get());
  EXPECT_TRUE(FAILED(helper->ClipRegion(far.get(), Bstr(FromUtf8(out.path())), Bstr(L"far"),
                                        VARIANT_FALSE, none.put())));
  EXPECT_FALSE(none);
  EXPECT_FALSE(fs::exists(out / "far.tif"));
  // A folder that does not exist gives E_INVALIDARG, even with this envelope that is also outside
  // the catalog.
  EXPECT_EQ(helper->ClipRegion(far.get(), Bstr(L"/no/such/folder"), Bstr(L"x"), VARIANT_FALSE,
                               none.put()),
            E_INVALIDARG);
}

// The uniform colouring asks the inner stretch renderer for a minimum-to-maximum stretch spanning
// all cells; switched off, the stretch is left to each cell's statistics.
TEST_F(DtedLayerTest, UniformStretchSetsItsKind) {
  // The test expects stretch kind 5 both ways; only the setting changes, from 2 with uniform
  // colouring on to 1 with it off.
  auto layer = NewLayer();
  LayerMap map;
  map.Add(layer.get());
  auto stretch = QueryAs<IRasterStretchRenderer>(Impl(layer.get()).StretchRenderer().get());
  ASSERT_TRUE(stretch);
  // The first draw is what makes the layer set the uniform stretch on the renderer.
  map.Draw(6.1, 0.1, 7.9, 0.9, 500000);
  LONG kind = 0, setting = 0;
  stretch->get_StretchType(&kind);
  stretch->get_StretchSetting(&setting);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(setting, 2);
  ASSERT_EQ(layer->put_UseUniformRenderer(VARIANT_FALSE), S_OK);
  stretch->get_StretchType(&kind);
  stretch->get_StretchSetting(&setting);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(setting, 1);
}

// The cells are drawn with the stretch the renderer took at its last Update: a range put on it
// afterwards changes no pixel until the renderer is updated, and then every cell's.
TEST_F(DtedLayerTest, StretchSettingsAreDrawnFromTheRenderersUpdate) {
  // Uniform colouring is turned off first so the renderer keeps the custom range put on it below.
  auto layer = NewLayer();
  ASSERT_EQ(layer->put_UseUniformRenderer(VARIANT_FALSE), S_OK);
  LayerMap map;
  map.Add(layer.get());
  auto renderer = Impl(layer.get()).StretchRenderer();
  auto stretch = QueryAs<IRasterStretchRenderer>(renderer.get());
  auto raster = QueryAs<IRasterRenderer>(renderer.get());
  ASSERT_TRUE(stretch && raster);
  ScratchDir out;
  auto draw = [&](const char* name) {
    const std::string png = out / name;
    map.Draw(6.1, 0.1, 7.9, 0.9, 500000, 120, 60, png);
    return ReadRgbPicture(png);
  };
  const RgbPicture before = draw("before.png");
  ASSERT_FALSE(before.rgb.empty());
  // A range far below every elevation: once drawn, every cell at the ramp's top colour.
  ASSERT_EQ(stretch->put_UseCustomStatistics(VARIANT_TRUE), S_OK);
  ASSERT_EQ(stretch->put_Minimum(-20000), S_OK);
  ASSERT_EQ(stretch->put_Maximum(-10000), S_OK);
  // Without an Update the new range changes no pixel.
  EXPECT_EQ(draw("pending.png").rgb, before.rgb);
  ASSERT_EQ(raster->Update(), S_OK);
  const RgbPicture after = draw("after.png");
  ASSERT_EQ(after.rgb.size(), before.rgb.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < after.rgb.size(); ++i) changed += after.rgb[i] != before.rgb[i];
  // More than half of the colour bytes change after the Update, so the new range reached every
  // drawn cell, not just one.
  EXPECT_GT(changed, after.rgb.size() / 2);
  // The middle of a cell: the colour of the ramp's top (its light grey summits).
  EXPECT_EQ(after.At(30, 30), 0xE0E0E0u);
}

// The elevation layer hands its inner raster-catalog layer the level-coloured footprint renderer
// and has it put the cells in view together at their finest resolution, even when it was told
// otherwise before.
TEST_F(DtedLayerTest, SetupGivesTheInnerLayerTheLevelRendererAndFinestResolution) {
  // The inner layer is set away from the finest resolution before Setup, so the check below shows
  // that Setup turns it back on.
  auto layer = MakeObjectPtr<ZelDtedLayer, IZelDtedLayer>();
  ASSERT_TRUE(layer);
  IUnknown* inner = Impl(layer.get()).InnerUnknown();
  auto catalog = QueryAs<IRasterCatalogLayer>(inner);
  ASSERT_TRUE(catalog);
  ASSERT_EQ(catalog->put_FinestResolution(VARIANT_FALSE), S_OK);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(layer->Setup(catalog_.table(), &ok), S_OK);
  // The test expects resampling 1 and a footprint renderer keyed on DTED_TYPE.
  ExpectInnerFinestWithFootprintRenderer(inner, 1, L"DTED_TYPE");
}

}  // namespace
}  // namespace velk::test
