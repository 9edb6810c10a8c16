// The map picture: a DTED catalog and a point layer drawn into a PNG, read back through GDAL's
// PNG driver pixel by pixel; the draw's counters say that only the rows in view were opened and
// that the catalog's statistics spared reading the rasters'. Single rasters against their cells
// as GDAL reads them, and graphics against their geometries.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gdal_priv.h>

#include "platform/com/object.h"
#include "platform/com/text.h"
#include "platform/host/display/cairo_symbols.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/graphics.h"
#include "platform/host/display/graphics_objects.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/com/stream.h"
#include "platform/host/display/layer_drawing.h"
#include "platform/host/display/layer_objects.h"
#include "platform/host/display/map.h"
#include "platform/host/documents/map_document_file.h"
#include "platform/host/display/map_picture.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/display/symbol.h"
#include "platform/host/display/symbol_objects.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/productline/data_manager.h"
#include "platform/productline/geosym_renderer.h"
#include "tests/fixtures/rgb_picture.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/fixed_layer.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/planted_links.h"
#include "tests/fixtures/tool_output.h"

using namespace velk;
using namespace velk::host;
using namespace velk::test;

namespace {

// Cells of one level-0 row along the equator, each a flat 100 + 100 * (lon - 6) metres but for
// a 1000 m post in its south-west corner, so the stretch spans 100 .. 1000.
double CellElevation(int lon, int column, int row) {
  return column == 0 && row == 120 ? 1000 : 100 + 100 * (lon - 6);
}

std::uint32_t Rgb(LONG bgr) {
  return static_cast<std::uint32_t>(bgr & 0xFF) << 16 | (bgr & 0xFF00) |
         static_cast<std::uint32_t>(bgr >> 16 & 0xFF);
}

// A layer that keeps no object stream.
class StreamlessLayer : public FixedLayer<StreamlessLayer, ComObjectRoot<StreamlessLayer, ILayer>> {
 public:
  static constexpr const wchar_t* kLayerName = L"streamless";
};

class MapPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int lon = 6; lon < 10; ++lon)
      ASSERT_TRUE(MakeDtedCell(DtedCellPath(data_.path(), lon, 0, 0), lon, 0, 0,
                               [lon](int c, int r) { return CellElevation(lon, c, r); }));
    ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(data_.path())), Bstr(L"zel.gpkg"), nullptr,
                                        nullptr, db_.put()),
              S_OK);
    ComPtr<IDataManager> manager;
    ASSERT_EQ(
        productline::CreateDataManagerObject(nullptr, IidOf<IDataManager>(), manager.put_void()),
        S_OK);
    ASSERT_EQ(manager->CreateCatalog(db_.get(), velkZelCatalogDTED, nullptr, Bstr(L"dted"), 0, 0,
                                     nullptr),
              S_OK);
    ASSERT_EQ(db_.As<IFeatureWorkspace>()->OpenTable(Bstr(L"dted"), catalog_.put()), S_OK);
    ASSERT_EQ(manager->LoadCatalog(catalog_.get(), Bstr(FromUtf8(data_.path())), velkZelCatalogDTED,
                                   nullptr),
              S_OK);
    ASSERT_EQ(
        CreateRasterCatalogLayerObject(nullptr, IidOf<IRasterCatalogLayer>(), rasters_.put_void()),
        S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(rasters_->Setup(catalog_.get(), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    // Two points: a red square at (6.5, 0.5) and a default marker at (8.5, 0.25).
    ComPtr<IFeatureClass> fc;
    ASSERT_EQ(
        CreateClass(db_.get(), L"towns", {OidField(), ShapeField(kGeometryPoint, 4326)}, fc.put()),
        S_OK);
    for (auto [x, y] : {std::pair{6.5, 0.5}, std::pair{8.5, 0.25}}) {
      ComPtr<IFeature> f;
      ASSERT_EQ(fc->CreateFeature(f.put()), S_OK);
      ASSERT_EQ(
          f->putref_Shape(NewPoint(x, y, SpatialReference(4326).get()).Query<IGeometry>().get()),
          S_OK);
      ASSERT_EQ(f->Store(), S_OK);
    }
    ASSERT_EQ(CreateFeatureLayerObject(nullptr, IidOf<IFeatureLayer>(), points_.put_void()), S_OK);
    ASSERT_EQ(points_->putref_FeatureClass(fc.get()), S_OK);
    ComPtr<IMarkerSymbol> square;
    ASSERT_EQ(CreateMarkerSymbolObject(nullptr, IidOf<IMarkerSymbol>(), square.put_void()), S_OK);
    square->put_Color(NewColor(0x0000FF).get());
    square->put_Size(10);
    square->put_Style(kMarkerSquare);
    ComPtr<IFeatureRenderer> renderer;
    points_.As<IGeoFeatureLayer>()->get_Renderer(renderer.put());
    ASSERT_TRUE(renderer);
    renderer.As<ISimpleRenderer>()->putref_Symbol(square.get());
    ASSERT_EQ(CreateMap(nullptr, IidOf<IMap>(), map_.put_void()), S_OK);
    map_->AddLayer(rasters_.As<ILayer>().get());
    map_->AddLayer(points_.As<ILayer>().get());  // on top
    view_.sr = SpatialReference(4326);
  }

  // Draws the view 6 .. 10 east, -0.5 .. 1.5 north at 400 x 200 pixels (100 a degree).
  RgbPicture Draw(DrawCounters* counters, double xmin = 6, double xmax = 10) {
    view_.xmin = xmin;
    view_.xmax = xmax;
    view_.ymin = -0.5;
    view_.ymax = 1.5;
    view_.width = static_cast<int>(std::lround((xmax - xmin) * 100));
    view_.height = 200;
    const std::string png = out_ / "map.png";
    EXPECT_EQ(SaveMapPicture(map_.get(), view_, png, counters), S_OK);
    return ReadRgbPicture(png);
  }

  // The map saved into a document at doc and opened into a new map (null when either fails).
  ComPtr<IMap> SavedAndReopened(const std::wstring& doc) {
    std::wstring problem;
    ComPtr<IMap> loaded;
    EXPECT_EQ(SaveMapLayers(map_.get(), doc, &problem), S_OK) << ToUtf8(problem);
    EXPECT_EQ(CreateMap(nullptr, IidOf<IMap>(), loaded.put_void()), S_OK);
    if (!loaded || FAILED(LoadMapLayers(doc, loaded.get(), &problem))) {
      ADD_FAILURE() << ToUtf8(problem);
      return nullptr;
    }
    return loaded;
  }

  // The document cut after keep bytes fails to open and adds neither layers nor graphics.
  void ExpectCutDocumentAddsNothing(const std::wstring& doc, std::uintmax_t keep) {
    std::filesystem::copy_file(ToUtf8(doc), out_ / "cut.vmapdoc",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(out_ / "cut.vmapdoc", keep);
    ComPtr<IMap> empty;
    ASSERT_EQ(CreateMap(nullptr, IidOf<IMap>(), empty.put_void()), S_OK);
    EXPECT_TRUE(FAILED(LoadMapLayers(FromUtf8(out_ / "cut.vmapdoc"), empty.get()))) << keep;
    LONG layers = -1, graphics = -1;
    empty->get_LayerCount(&layers);
    empty.As<IGraphicsContainer>()->get_ElementCount(&graphics);
    EXPECT_EQ(layers, 0) << keep;
    EXPECT_EQ(graphics, 0) << keep;
  }

  ScratchDir data_;
  ScratchDir out_;
  ComPtr<IWorkspace> db_;
  ComPtr<ITable> catalog_;
  ComPtr<IRasterCatalogLayer> rasters_;
  ComPtr<IFeatureLayer> points_;
  ComPtr<IMap> map_;
  PictureView view_;
};

}  // namespace

TEST_F(MapPictureTest, DrawsCellsOnTheRampAndPointsWithTheirSymbols) {
  DrawCounters counters;
  const RgbPicture p = Draw(&counters);
  ASSERT_EQ(p.width, 400);
  ASSERT_EQ(p.height, 200);
  // Each cell's flat elevation, on the ramp stretched over the catalog's 100 .. 1000.
  for (int lon = 6; lon < 10; ++lon) {
    const int x = (lon - 6) * 100 + 80;
    EXPECT_EQ(p.At(x, 80), Rgb(ElevationRampColour(CellElevation(lon, 60, 60), 100, 1000)))
        << "cell " << lon;
  }
  // Outside the cells (south of the equator) the background shows.
  EXPECT_EQ(p.At(200, 190), 0xFFFFFFu);
  // The red square marker at (6.5, 0.5), 10 pixels wide; the default marker at (8.5, 0.25).
  EXPECT_EQ(p.At(50, 100), 0xFF0000u);
  EXPECT_EQ(p.At(54, 96), 0xFF0000u);
  EXPECT_NE(p.At(58, 100), 0xFF0000u);
  EXPECT_NE(p.At(250, 125), Rgb(ElevationRampColour(300, 100, 1000)));
  EXPECT_EQ(counters.searches, 2);
  EXPECT_EQ(counters.frameOpens, 4);
  EXPECT_EQ(counters.rastersDrawn, 4);
  EXPECT_EQ(counters.statisticsReads, 0) << "the catalog's statistics are used";
  EXPECT_EQ(counters.featuresDrawn, 2);
}

// A renderer of an outside component (the product line's GeoSym) draws every feature with the
// default look of its kind: both towns, as the default red circle rather than the layer's
// square (whose corner the circle does not reach).
TEST_F(MapPictureTest, AnOutsideRendererDrawsTheDefaultLooks) {
  ComPtr<IFeatureRenderer> geoSym;
  ASSERT_EQ(productline::CreateGeoSymRendererObject(nullptr, IidOf<IFeatureRenderer>(),
                                                    geoSym.put_void()),
            S_OK);
  ASSERT_EQ(points_.As<IGeoFeatureLayer>()->putref_Renderer(geoSym.get()), S_OK);
  DrawCounters counters;
  const RgbPicture p = Draw(&counters);
  EXPECT_EQ(counters.featuresDrawn, 2);
  EXPECT_EQ(p.At(50, 100), 0xFF0000u);
  EXPECT_NE(p.At(54, 96), 0xFF0000u);
}

// Only the rows in view are opened; the definition query and the layer's visibility narrow
// what is drawn; a renderer's custom statistics replace the catalog's.
TEST_F(MapPictureTest, DrawsOnlyWhatTheViewAndLayerSelect) {
  DrawCounters counters;
  Draw(&counters, 7.2, 8.8);
  EXPECT_EQ(counters.frameOpens, 2);
  EXPECT_EQ(counters.featuresDrawn, 1);

  ASSERT_EQ(
      rasters_.As<IFeatureLayerDefinition>()->put_DefinitionExpression(Bstr(L"NAME = 'none'")),
      S_OK);
  RgbPicture p = Draw(&counters);
  EXPECT_EQ(counters.frameOpens, 0);
  EXPECT_EQ(p.At(180, 80), 0xFFFFFFu);
  ASSERT_EQ(rasters_.As<IFeatureLayerDefinition>()->put_DefinitionExpression(
                Bstr(L"FULL_NAME LIKE '%e007%'")),
            S_OK);
  p = Draw(&counters);
  EXPECT_EQ(counters.frameOpens, 1);
  EXPECT_NE(p.At(180, 80), 0xFFFFFFu);
  EXPECT_EQ(p.At(280, 80), 0xFFFFFFu);
  ASSERT_EQ(rasters_.As<IFeatureLayerDefinition>()->put_DefinitionExpression(Bstr(L"")), S_OK);

  ComPtr<IUnknown> renderer;
  ASSERT_EQ(rasters_->get_Renderer(0, renderer.put()), S_OK);
  auto stretch = QueryAs<IRasterStretchRenderer>(renderer.get());
  ASSERT_TRUE(stretch);
  stretch->put_UseCustomStatistics(VARIANT_TRUE);
  stretch->put_Minimum(200);
  stretch->put_Maximum(300);
  ASSERT_EQ(QueryAs<IRasterRenderer>(renderer.get())->Update(), S_OK);
  p = Draw(&counters);
  EXPECT_EQ(p.At(180, 80), Rgb(ElevationRampColour(200, 200, 300)));
  EXPECT_EQ(p.At(380, 80), Rgb(ElevationRampColour(400, 200, 300)));

  points_.As<ILayer>()->put_Visible(VARIANT_FALSE);
  rasters_.As<ILayer>()->put_Visible(VARIANT_FALSE);
  p = Draw(&counters);
  EXPECT_EQ(counters.searches, 0);
  EXPECT_EQ(p.At(50, 100), 0xFFFFFFu);
}

// Bad requests leave no picture behind.
// A feature layer saves where its feature class lies and its settings, and a new layer loaded
// from that stream opens the same class again; a stream cut short is refused.
TEST_F(MapPictureTest, FeatureLayerRoundTripsThroughAnObjectStream) {
  QueryAs<IFeatureLayerDefinition>(points_.get())->put_DefinitionExpression(Bstr(L"OBJECTID = 1"));
  QueryAs<ILayerScaleRange>(points_.get())->put_MinimumScale(5e6);
  QueryAs<ILayerScaleRange>(points_.get())->put_MaximumScale(1e4);
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
  ASSERT_EQ(QueryAs<IPersistStream>(points_.get())->Save(stream.get(), TRUE), S_OK);
  std::string bytes;
  ASSERT_EQ(ReadStreamContents(stream.get(), bytes), S_OK);

  ComPtr<IFeatureLayer> loaded;
  ASSERT_EQ(CreateFeatureLayerObject(nullptr, IidOf<IFeatureLayer>(), loaded.put_void()), S_OK);
  ComPtr<IStream> in;
  ASSERT_EQ(CreateMemoryStream(bytes, in.put()), S_OK);
  ASSERT_EQ(QueryAs<IPersistStream>(loaded.get())->Load(in.get()), S_OK);
  Bstr name, where;
  QueryAs<ILayer>(loaded.get())->get_Name(&name);
  EXPECT_EQ(name.str(), L"towns");
  QueryAs<IFeatureLayerDefinition>(loaded.get())->get_DefinitionExpression(&where);
  EXPECT_EQ(where.str(), L"OBJECTID = 1");
  double out = 0, inner = 0;
  QueryAs<ILayerScaleRange>(loaded.get())->get_MinimumScale(&out);
  QueryAs<ILayerScaleRange>(loaded.get())->get_MaximumScale(&inner);
  EXPECT_EQ(out, 5e6);
  EXPECT_EQ(inner, 1e4);
  ComPtr<IFeatureClass> fc;
  ASSERT_EQ(loaded->get_FeatureClass(fc.put()), S_OK);
  ASSERT_TRUE(fc);
  LONG count = 0;
  EXPECT_EQ(fc->FeatureCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 2);

  ComPtr<IStream> cut;
  ASSERT_EQ(CreateMemoryStream(bytes.substr(0, bytes.size() - 3), cut.put()), S_OK);
  EXPECT_EQ(QueryAs<IPersistStream>(loaded.get())->Load(cut.get()), E_FAIL);
}

// Links planted beside the picture in a shared folder are not followed: the picture is drawn
// whole and the user's file the links point to stays as it was.
TEST_F(MapPictureTest, LinksPlantedBesideThePictureAreNotFollowed) {
  const std::string png = out_ / "map.png";
  const PlantedLinks links(png);
  const RgbPicture p = Draw(nullptr);
  EXPECT_EQ(p.width, 400);
  EXPECT_EQ(p.At(50, 100), 0xFF0000u);
  links.ExpectUntouched();
}

TEST_F(MapPictureTest, RefusedDrawsWriteNothing) {
  const std::string png = out_ / "refused.png";
  PictureView empty = view_;
  empty.xmin = empty.xmax = 5;
  EXPECT_EQ(SaveMapPicture(map_.get(), empty, png), E_INVALIDARG);
  PictureView ok = view_;
  ok.xmin = 6;
  ok.xmax = 7;
  ok.ymin = 0;
  ok.ymax = 1;
  EXPECT_EQ(SaveMapPicture(map_.get(), ok, out_ / "no-folder/map.png"), E_FAIL);
  EXPECT_EQ(SaveMapPicture(nullptr, ok, png), E_POINTER);
  EXPECT_TRUE(FilesIn(out_.path()).empty());
}

// A map of a raster catalog saved to a document and loaded into a new map: the layer comes back
// with its settings and draws the same picture. A layer that cannot be saved, and a document
// cut short, fail without writing or adding anything.
TEST_F(MapPictureTest, RasterCatalogLayerRoundTripsThroughADocument) {
  map_->DeleteLayer(points_.As<ILayer>().get());
  rasters_.As<ILayer>()->put_Name(Bstr(L"Elevation"));
  rasters_->put_ResamplingType(1);
  rasters_.As<IFeatureLayerDefinition>()->put_DefinitionExpression(Bstr(L"NAME <> 'none'"));
  ComPtr<IUnknown> renderer;
  ASSERT_EQ(rasters_->get_Renderer(0, renderer.put()), S_OK);
  auto stretch = QueryAs<IRasterStretchRenderer>(renderer.get());
  stretch->put_UseCustomStatistics(VARIANT_TRUE);
  stretch->put_Minimum(150);
  stretch->put_Maximum(350);
  ASSERT_EQ(QueryAs<IRasterRenderer>(renderer.get())->Update(), S_OK);
  const RgbPicture before = Draw(nullptr);
  const std::wstring doc = FromUtf8(out_ / "map.vmapdoc");
  std::wstring problem;
  const ComPtr<IMap> loaded = SavedAndReopened(doc);
  ASSERT_TRUE(loaded);
  LONG count = 0;
  loaded->get_LayerCount(&count);
  ASSERT_EQ(count, 1);
  ComPtr<ILayer> layer;
  loaded->get_Layer(0, layer.put());
  Bstr name;
  layer->get_Name(&name);
  EXPECT_EQ(name.str(), L"Elevation");
  VARIANT_BOOL valid = VARIANT_FALSE;
  layer->get_Valid(&valid);
  EXPECT_EQ(valid, VARIANT_TRUE);
  auto catalog = QueryAs<IRasterCatalogLayer>(layer.get());
  ASSERT_TRUE(catalog);
  LONG resampling = 0;
  catalog->get_ResamplingType(&resampling);
  EXPECT_EQ(resampling, 1);
  Bstr where;
  QueryAs<IFeatureLayerDefinition>(layer.get())->get_DefinitionExpression(&where);
  EXPECT_EQ(where.str(), L"NAME <> 'none'");
  map_ = loaded;
  const RgbPicture after = Draw(nullptr);
  EXPECT_EQ(after.rgb, before.rgb);

  // The point layer comes back over its feature class, with its definition query.
  points_.As<IFeatureLayerDefinition>()->put_DefinitionExpression(Bstr(L"OID > 0"));
  ComPtr<IMap> withPoints;
  ASSERT_EQ(CreateMap(nullptr, IidOf<IMap>(), withPoints.put_void()), S_OK);
  withPoints->AddLayer(points_.As<ILayer>().get());
  const std::wstring pointsDoc = FromUtf8(out_ / "points.vmapdoc");
  ASSERT_EQ(SaveMapLayers(withPoints.get(), pointsDoc, &problem), S_OK);
  ComPtr<IMap> pointsBack;
  ASSERT_EQ(CreateMap(nullptr, IidOf<IMap>(), pointsBack.put_void()), S_OK);
  ASSERT_EQ(LoadMapLayers(pointsDoc, pointsBack.get()), S_OK);
  ComPtr<ILayer> pointsLayer;
  ASSERT_EQ(pointsBack->get_Layer(0, pointsLayer.put()), S_OK);
  ComPtr<IFeatureClass> pointsClass;
  QueryAs<IFeatureLayer>(pointsLayer.get())->get_FeatureClass(pointsClass.put());
  ASSERT_TRUE(pointsClass);
  LONG points = 0;
  pointsClass->FeatureCount(nullptr, &points);
  EXPECT_EQ(points, 2);
  Bstr pointsWhere;
  QueryAs<IFeatureLayerDefinition>(pointsLayer.get())->get_DefinitionExpression(&pointsWhere);
  EXPECT_EQ(pointsWhere.str(), L"OID > 0");

  // A group holding a layer that keeps no object stream: nothing is written.
  ComPtr<ILayer> group;
  ASSERT_EQ(CreateGroupLayerObject(nullptr, IidOf<ILayer>(), group.put_void()), S_OK);
  group->put_Name(Bstr(L"towns"));
  ASSERT_EQ(QueryAs<IGroupLayer>(group.get())->Add(MakeObjectPtr<StreamlessLayer, ILayer>().get()),
            S_OK);
  map_->AddLayer(group.get());
  const std::wstring refused = FromUtf8(out_ / "refused.vmapdoc");
  EXPECT_EQ(SaveMapLayers(map_.get(), refused, &problem), E_NOTIMPL);
  EXPECT_NE(problem.find(L"towns"), std::wstring::npos);
  EXPECT_FALSE(std::filesystem::exists(ToUtf8(refused)));

  // Cut anywhere, the document adds no layer.
  const auto size = std::filesystem::file_size(ToUtf8(doc));
  for (std::uintmax_t keep : {std::uintmax_t{0}, std::uintmax_t{5}, size / 2, size - 1})
    ExpectCutDocumentAddsNothing(doc, keep);
}

namespace {

std::wstring Text(BSTR text) { return BstrToWstring(text); }

// What a symbol of the host's kinds is: kind, colour, size or width, style, outline.
std::wstring DescribeSymbol(IUnknown* symbol) {
  if (!symbol) return L"none";
  std::wstring d;
  ComPtr<IColor> colour;
  double size = 0;
  LONG style = 0;
  if (auto fill = QueryAs<IFillSymbol>(symbol)) {
    fill->get_Color(colour.put());
    fill->get_Style(&style);
    ComPtr<ILineSymbol> outline;
    fill->get_Outline(outline.put());
    d = L"fill " + std::to_wstring(style) + L" outline " + DescribeSymbol(outline.get());
  } else if (auto line = QueryAs<ILineSymbol>(symbol)) {
    line->get_Color(colour.put());
    line->get_Width(&size);
    line->get_Style(&style);
    d = L"line " + std::to_wstring(size) + L" " + std::to_wstring(style);
  } else if (auto marker = QueryAs<IMarkerSymbol>(symbol)) {
    marker->get_Color(colour.put());
    marker->get_Size(&size);
    marker->get_Style(&style);
    d = L"marker " + std::to_wstring(size) + L" " + std::to_wstring(style);
  } else {
    return L"other";
  }
  return d + L" colour " + std::to_wstring(RgbOf(colour.get()));
}

// A layer as the table of contents and the drawing see it, members and elements included.
void DescribeLayer(ILayer* layer, const std::wstring& indent, std::wstring& out) {
  Bstr name;
  VARIANT_BOOL visible = VARIANT_FALSE;
  SHORT transparency = -1;
  layer->get_Name(&name);
  layer->get_Visible(&visible);
  if (auto effects = QueryAs<ILayerEffects>(layer)) effects->get_Transparency(&transparency);
  out += indent + Text(name.get()) + L" visible " + std::to_wstring(visible != 0) +
         L" transparency " + std::to_wstring(transparency);
  if (auto features = QueryAs<IGeoFeatureLayer>(layer)) {
    ComPtr<IFeatureRenderer> renderer;
    features->get_Renderer(renderer.put());
    if (auto simple = QueryAs<ISimpleRenderer>(renderer.get())) {
      ComPtr<IUnknown> symbol;
      simple->get_Symbol(symbol.put());
      out += L" single " + DescribeSymbol(symbol.get());
    } else if (auto unique = QueryAs<IUniqueValueRenderer>(renderer.get())) {
      Bstr field;
      unique->get_Field(0, &field);
      out += L" unique values of " + Text(field.get());
      LONG values = 0;
      unique->get_ValueCount(&values);
      for (LONG i = 0; i < values; ++i) {
        Bstr value, label;
        unique->get_Value(i, &value);
        unique->get_Label(value.get(), &label);
        ComPtr<IUnknown> symbol;
        unique->get_Symbol(value.get(), symbol.put());
        out += L"; " + Text(value.get()) + L" \"" + Text(label.get()) + L"\" " +
               DescribeSymbol(symbol.get());
      }
    }
  }
  if (auto graphics = QueryAs<IGraphicsContainer>(layer)) {
    graphics->Reset();
    ComPtr<IElement> e;
    while (graphics->Next(e.put()) == S_OK && e) {
      ComPtr<IGeometry> g;
      e->get_Geometry(g.put());
      ComPtr<IUnknown> symbol;
      e.As<IElementSymbol>()->get_Symbol(symbol.put());
      out += L"\n" + indent + L"  element of " + std::to_wstring(DataOf(g.get())->VertexCount()) +
             L" vertices " + DescribeSymbol(symbol.get());
    }
  }
  if (auto group = QueryAs<IGroupLayer>(layer)) {
    VARIANT_BOOL expanded = VARIANT_FALSE;
    group->get_Expanded(&expanded);
    out += L" expanded " + std::to_wstring(expanded != 0);
    auto members = QueryAs<ICompositeLayer>(layer);
    LONG count = 0;
    members->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ILayer> member;
      members->get_Layer(i, member.put());
      out += L"\n";
      DescribeLayer(member.get(), indent + L"  ", out);
    }
  }
}

std::wstring DescribeMap(IMap* map) {
  std::wstring out;
  LONG count = 0;
  map->get_LayerCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ILayer> layer;
    map->get_Layer(i, layer.put());
    DescribeLayer(layer.get(), L"", out);
    out += L"\n";
  }
  LONG graphics = 0;
  QueryAs<IGraphicsContainer>(map)->get_ElementCount(&graphics);
  return out + L"map graphics " + std::to_wstring(graphics);
}

template <class I>
ComPtr<I> Made(HRESULT (*create)(IUnknown*, REFIID, void**)) {
  ComPtr<I> made;
  EXPECT_EQ(create(nullptr, IidOf<I>(), made.put_void()), S_OK);
  return made;
}

ComPtr<IMarkerSymbol> Marker(LONG rgb, double size, LONG style) {
  auto marker = Made<IMarkerSymbol>(&CreateMarkerSymbolObject);
  marker->put_Color(NewColor(rgb).get());
  marker->put_Size(size);
  marker->put_Style(style);
  return marker;
}

}  // namespace

// A run's results as a group in a group: a hollow outline and a marker in a graphics layer of
// an inner group, the points by unique values through their transparency, a hidden member, the
// outer group shown closed; and a line among the map's own graphics. The document keeps them
// all, in order: reopened, the map reads the same and draws the same pixels.
TEST_F(MapPictureTest, GroupsKeepTheirMembersRenderersAndGraphicsThroughADocument) {
  auto unique = Made<IUniqueValueRenderer>(&CreateUniqueValueRendererObject);
  unique->put_FieldCount(1);
  unique->put_Field(0, Bstr(L"OID"));
  ASSERT_EQ(unique->AddValue(Bstr(L"1"), Bstr(L""), Marker(0x00FF00, 12, kMarkerSquare).get()),
            S_OK);
  ASSERT_EQ(unique->AddValue(Bstr(L"2"), Bstr(L""), Marker(0xFF0000, 16, 0).get()), S_OK);
  unique->put_Label(Bstr(L"1"), Bstr(L"seen"));
  ASSERT_EQ(points_.As<IGeoFeatureLayer>()->putref_Renderer(unique.As<IFeatureRenderer>().get()),
            S_OK);
  ASSERT_EQ(points_.As<ILayerEffects>()->put_Transparency(40), S_OK);
  auto hidden = Made<IFeatureLayer>(&CreateFeatureLayerObject);
  ComPtr<IFeatureClass> towns;
  points_->get_FeatureClass(towns.put());
  hidden->putref_FeatureClass(towns.get());
  hidden.As<ILayer>()->put_Name(Bstr(L"hidden towns"));
  hidden.As<ILayer>()->put_Visible(VARIANT_FALSE);

  // A hollow rectangle with a red outline about (8.5, 0.25) and a blue diamond at (7, 1).
  auto outline = Made<IElement>(&CreatePolygonElementObject);
  outline->put_Geometry(
      NewEnvelope(8.2, 0.0, 8.8, 0.6, SpatialReference(4326).get()).Query<IGeometry>().get());
  auto hollow = Made<IFillSymbol>(&CreateFillSymbolObject);
  hollow->put_Style(1);
  auto red = Made<ILineSymbol>(&CreateLineSymbolObject);
  red->put_Color(NewColor(0x0000FF).get());
  red->put_Width(2);
  hollow->put_Outline(red.get());
  ASSERT_EQ(outline.As<IElementSymbol>()->put_Symbol(hollow.get()), S_OK);
  auto diamond = Made<IElement>(&CreateMarkerElementObject);
  diamond->put_Geometry(NewPoint(7, 1, SpatialReference(4326).get()).Query<IGeometry>().get());
  ASSERT_EQ(diamond.As<IElementSymbol>()->put_Symbol(Marker(0xFF0000, 10, kMarkerDiamond).get()),
            S_OK);
  auto fieldOfView = Made<IGraphicsContainer>(&CreateGraphicsLayerObject);
  fieldOfView->AddElement(outline.get(), 0);
  fieldOfView->AddElement(diamond.get(), 1);
  fieldOfView.As<ILayer>()->put_Name(Bstr(L"Field of View"));
  auto inner = Made<IGroupLayer>(&CreateGroupLayerObject);
  inner.As<ILayer>()->put_Name(Bstr(L"inner"));
  inner->Add(fieldOfView.As<ILayer>().get());
  auto outer = Made<IGroupLayer>(&CreateGroupLayerObject);
  outer.As<ILayer>()->put_Name(Bstr(L"results"));
  outer->Add(inner.As<ILayer>().get());
  outer->Add(points_.As<ILayer>().get());
  outer->Add(hidden.As<ILayer>().get());
  outer->put_Expanded(VARIANT_FALSE);
  map_->ClearLayers();
  map_->AddLayer(rasters_.As<ILayer>().get());
  map_->AddLayer(outer.As<ILayer>().get());
  // The map's own graphics: a magenta line across the view.
  auto line = Made<IElement>(&CreateLineElementObject);
  GeomData path;
  path.type = kGeometryPolyline;
  path.parts = {{Vertex{6.2, 0.0}, Vertex{9.8, 1.0}}};
  path.sr = SpatialReference(4326);
  line->put_Geometry(MakeGeometry(path).get());
  auto magenta = Made<ILineSymbol>(&CreateLineSymbolObject);
  magenta->put_Color(NewColor(0xFF00FF).get());
  magenta->put_Width(3);
  ASSERT_EQ(line.As<IElementSymbol>()->put_Symbol(magenta.get()), S_OK);
  ASSERT_EQ(map_.As<IGraphicsContainer>()->AddElement(line.get(), 0), S_OK);

  const std::wstring before = DescribeMap(map_.get());
  const RgbPicture drawn = Draw(nullptr);
  const std::wstring doc = FromUtf8(out_ / "results.vmapdoc");
  const ComPtr<IMap> loaded = SavedAndReopened(doc);
  ASSERT_TRUE(loaded);
  const std::wstring after = DescribeMap(loaded.get());
  EXPECT_EQ(after, before);
  // What the description must hold, written out once.
  for (const wchar_t* expected :
       {L"results visible 1 transparency 0 expanded 0\n  inner visible 1 transparency 0 "
        L"expanded 1\n    Field of View visible 1 transparency 0\n      element of 2 vertices "
        L"fill 1 outline line 2.000000 0 colour 255 colour 0\n      element of 1 vertices "
        L"marker 10.000000 4 colour 16711680",
        L"\n  towns visible 1 transparency 40 unique values of OID; 1 \"seen\" marker 12.000000 1 "
        L"colour 65280; 2 \"2\" marker 16.000000 0 colour 16711680",
        L"\n  hidden towns visible 0 transparency 0 single marker 8.000000 0 colour 0\n",
        L"map graphics 1"})
    EXPECT_NE(after.find(expected), std::wstring::npos) << ToUtf8(expected) << "\n"
                                                        << ToUtf8(after);
  map_ = loaded;
  const RgbPicture reopened = Draw(nullptr);
  ASSERT_EQ(reopened.rgb.size(), drawn.rgb.size());
  EXPECT_EQ(reopened.rgb, drawn.rgb);
  // The group draws: its square at (6.5, 0.5) through 40% over the ramp, the outline's red, the
  // map's line.
  auto px = [](double x) { return static_cast<int>(std::lround((x - 6) * 100)); };
  auto py = [](double y) { return static_cast<int>(std::lround((1.5 - y) * 100)); };
  EXPECT_EQ(reopened.At(px(8.5), py(0.6)), 0xFF0000u) << "the outline's top edge";
  const std::uint32_t square = reopened.At(px(6.5) + 3, py(0.5) + 3);
  EXPECT_GT(square >> 8 & 0xFF, square >> 16 & 0xFF) << std::hex << square;
  EXPECT_NE(square, 0x00FF00u) << "drawn through its transparency";

  // Cut anywhere, the document adds neither layers nor graphics.
  const auto size = std::filesystem::file_size(ToUtf8(doc));
  for (std::uintmax_t keep = 0; keep < size; keep += keep < 64 ? 1 : 13)
    ExpectCutDocumentAddsNothing(doc, keep);
}

// A document as maps wrote it before they kept drawing and graphics (its bytes written out
// here): a feature layer's record ends after its scale range. It opens as it did, the layer
// drawn by the default single symbol.
TEST(MapDocument, AnEarlierDocumentOpensAsBefore) {
  std::string record;
  auto u32 = [](std::string& to, std::uint32_t v) { to.append(reinterpret_cast<char*>(&v), 4); };
  auto f64 = [](std::string& to, double v) { to.append(reinterpret_cast<char*>(&v), 8); };
  auto text = [&](std::string& to, const std::string& t) {
    u32(to, static_cast<std::uint32_t>(t.size()));
    to += t;
  };
  u32(record, 1);  // the layer record's version
  for (const char* t : {"towns", "OID > 1", "", "", ""}) text(record, t);
  u32(record, 0);  // hidden
  f64(record, 5e6);
  f64(record, 0);
  std::string framed;
  text(framed, record);
  std::string doc = "VMAPDOC1";
  u32(doc, 1);
  doc.append(reinterpret_cast<const char*>(&CLSID_FeatureLayer), sizeof(CLSID));
  text(doc, framed);
  ScratchDir dir;
  const std::string path = dir / "earlier.vmapdoc";
  std::ofstream(path, std::ios::binary) << doc;

  ComPtr<IMap> map;
  ASSERT_EQ(CreateMap(nullptr, IidOf<IMap>(), map.put_void()), S_OK);
  std::wstring problem;
  ASSERT_EQ(LoadMapLayers(FromUtf8(path), map.get(), &problem), S_OK) << ToUtf8(problem);
  EXPECT_EQ(DescribeMap(map.get()),
            L"towns visible 0 transparency 0 single marker 8.000000 0 colour 0\nmap graphics 0");
  ComPtr<ILayer> layer;
  ASSERT_EQ(map->get_Layer(0, layer.put()), S_OK);
  double zoomedOut = 0;
  QueryAs<ILayerScaleRange>(layer.get())->get_MinimumScale(&zoomedOut);
  EXPECT_EQ(zoomedOut, 5e6);
  Bstr where;
  QueryAs<IFeatureLayerDefinition>(layer.get())->get_DefinitionExpression(&where);
  EXPECT_EQ(where.str(), L"OID > 1");
  // A byte after the layers that is no whole list of graphics is damage.
  std::string longer = doc;
  longer.push_back('\0');
  ComPtr<IMap> other;
  ASSERT_EQ(CreateMap(nullptr, IidOf<IMap>(), other.put_void()), S_OK);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << longer;
  EXPECT_TRUE(FAILED(LoadMapLayers(FromUtf8(path), other.get())));
}

namespace {

// A map of its own for the single rasters and graphics below, drawn over 0 .. 4 east, 0 .. 2
// north at 400 x 200 pixels (each of the rasters' 40 x 20 cells 10 pixels square).
class PlainMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateMap(nullptr, IidOf<IMap>(), map_.put_void()), S_OK);
    view_.sr = SpatialReference(4326);
    view_.xmin = 0;
    view_.xmax = 4;
    view_.ymin = 0;
    view_.ymax = 2;
    view_.width = 400;
    view_.height = 200;
  }

  // A GeoTIFF of bands bytes or words over the view, its values from value(band, column, row).
  std::string MakeRaster(const std::string& name, int bands, GDALDataType type,
                         const std::function<double(int, int, int)>& value,
                         const GDALColorTable* palette = nullptr) {
    GDALAllRegister();
    std::string path = dir_ / name;
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr ds(gtiff->Create(path.c_str(), 40, 20, bands, type, nullptr));
    double gt[6] = {0, 0.1, 0, 2, 0, -0.1};
    ds->SetGeoTransform(gt);
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    ds->SetSpatialRef(&wgs84);
    for (int b = 1; b <= bands; ++b) {
      std::vector<double> cells(40 * 20);
      for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 40; ++c) cells[r * 40 + c] = value(b, c, r);
      EXPECT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, 40, 20, cells.data(), 40, 20,
                                               GDT_Float64, 0, 0),
                CE_None);
    }
    if (palette) ds->GetRasterBand(1)->SetColorTable(const_cast<GDALColorTable*>(palette));
    return path;
  }

  ComPtr<ILayer> AddRaster(const std::string& path) {
    ComPtr<IRasterLayer> layer;
    EXPECT_EQ(CreateRasterLayerObject(nullptr, IidOf<IRasterLayer>(), layer.put_void()), S_OK);
    EXPECT_EQ(layer->CreateFromFilePath(Bstr(FromUtf8(path))), S_OK);
    map_->AddLayer(layer.As<ILayer>().get());
    return layer.As<ILayer>();
  }

  // The view as a map display shows it (one scale for both axes).
  RgbPicture Draw() {
    const std::string png = dir_ / "plain.png";
    EXPECT_EQ(SaveMapPicture(map_.get(), FitToPicture(view_), png, nullptr), S_OK);
    return ReadRgbPicture(png);
  }

  ScratchDir dir_;
  ComPtr<IMap> map_;
  PictureView view_;
};

// The cells as GDAL reads them, in the row-major order of the fixture.
std::vector<double> ReadCells(const std::string& path, int band) {
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
  std::vector<double> cells(40 * 20);
  EXPECT_EQ(ds->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, 40, 20, cells.data(), 40, 20,
                                              GDT_Float64, 0, 0),
            CE_None);
  return cells;
}

std::uint32_t Grey(double level) {
  const auto g = static_cast<std::uint32_t>(std::lround(level));
  return g << 16 | g << 8 | g;
}

}  // namespace

// A raster added as it is shows as a GIS shows it by default: one band without a palette as a
// grey stretch between its minimum and maximum (a hillshade reads as relief, not as heights),
// a palette band through its palette, three bands as red, green and blue.
TEST_F(PlainMapTest, RastersDrawAsAGisShowsThemByDefault) {
  GDALColorTable palette;
  for (int i = 0; i < 4; ++i) {
    GDALColorEntry e{static_cast<short>(60 * i), static_cast<short>(200 - 40 * i),
                     static_cast<short>(30 + 50 * i), 255};
    palette.SetColorEntry(i, &e);
  }
  struct Case {
    const char* name;
    int bands;
    GDALDataType type;
    std::function<double(int, int, int)> value;
    const GDALColorTable* palette;
  };
  const Case cases[] = {
      {"relief.tif", 1, GDT_Int16, [](int, int c, int r) { return 50 + 7 * c + 3 * r; }, nullptr},
      {"classes.tif", 1, GDT_Byte, [](int, int c, int r) { return (c / 10 + r) % 4; }, &palette},
      {"photo.tif", 3, GDT_Byte, [](int b, int c, int r) { return (b * 40 + 5 * c + 9 * r) % 256; },
       nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    map_->ClearLayers();
    const std::string path = MakeRaster(k.name, k.bands, k.type, k.value, k.palette);
    AddRaster(path);
    const RgbPicture p = Draw();
    ASSERT_EQ(p.width, 400);
    std::vector<std::vector<double>> bands;
    for (int b = 1; b <= k.bands; ++b) bands.push_back(ReadCells(path, b));
    double low = 0, high = 0;
    if (k.bands == 1 && !k.palette) {
      GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
      double minmax[2];
      ASSERT_EQ(ds->GetRasterBand(1)->ComputeRasterMinMax(FALSE, minmax), CE_None);
      low = minmax[0];
      high = minmax[1];
    }
    for (int r = 0; r < 20; r += 3)
      for (int c = 0; c < 40; c += 7) {
        const std::size_t i = static_cast<std::size_t>(r) * 40 + c;
        std::uint32_t want = 0;
        if (k.palette) {
          const GDALColorEntry* e = k.palette->GetColorEntry(static_cast<int>(bands[0][i]));
          want = static_cast<std::uint32_t>(e->c1) << 16 | e->c2 << 8 | e->c3;
        } else if (k.bands == 3) {
          want = static_cast<std::uint32_t>(bands[0][i]) << 16 |
                 static_cast<std::uint32_t>(bands[1][i]) << 8 |
                 static_cast<std::uint32_t>(bands[2][i]);
        } else {
          want = Grey((bands[0][i] - low) / (high - low) * kGreyStretchTop);
        }
        EXPECT_EQ(p.At(c * 10 + 5, r * 10 + 5), want) << "cell " << c << ", " << r;
      }
  }
}

// The hillshade's renderer asks for the values as grey levels, unstretched, from its Update on;
// half transparent, the layer lets the white below show through by half.
TEST_F(PlainMapTest, GreyReliefLevelsAndTransparency) {
  const std::string path =
      MakeRaster("shade.tif", 1, GDT_Byte, [](int, int c, int r) { return 100 + c + r; });
  ComPtr<ILayer> layer = AddRaster(path);
  ComPtr<IRasterRenderer> renderer;
  ASSERT_EQ(CreateRasterRendererObject(nullptr, IidOf<IRasterRenderer>(), renderer.put_void()),
            S_OK);
  ASSERT_EQ(renderer->put_DisplayOption(kRasterDisplayGreyRelief), S_OK);
  ASSERT_EQ(layer.As<IRasterLayerRenderer>()->putref_Renderer(renderer.get()), S_OK);
  const std::vector<double> cells = ReadCells(path, 1);
  // Before the renderer's Update the layer is drawn as before: stretched, the lowest cell black.
  RgbPicture p = Draw();
  EXPECT_EQ(p.At(5, 5), Grey(0));
  ASSERT_EQ(renderer->Update(), S_OK);
  p = Draw();
  for (int c : {0, 17, 39}) EXPECT_EQ(p.At(c * 10 + 5, 55), Grey(cells[5 * 40 + c])) << c;
  ASSERT_EQ(layer.As<ILayerEffects>()->put_Transparency(50), S_OK);
  p = Draw();
  for (int c : {0, 17, 39}) {
    const double level = (cells[5 * 40 + c] + 255) / 2;
    EXPECT_NEAR(static_cast<double>(p.At(c * 10 + 5, 55) & 0xFF), level, 1.0) << c;
  }
  // The same inside a group layer, as a run's results are added.
  ComPtr<IGroupLayer> group;
  ASSERT_EQ(CreateGroupLayerObject(nullptr, IidOf<IGroupLayer>(), group.put_void()), S_OK);
  map_->ClearLayers();
  ASSERT_EQ(group->Add(layer.get()), S_OK);
  map_->AddLayer(group.As<ILayer>().get());
  p = Draw();
  for (int c : {0, 17, 39}) {
    const double level = (cells[5 * 40 + c] + 255) / 2;
    EXPECT_NEAR(static_cast<double>(p.At(c * 10 + 5, 55) & 0xFF), level, 1.0) << "grouped " << c;
  }
}

// One scale for both axes: a square area asked of a wider picture stays square, centred, and
// the graphics of a graphics layer and of the map itself are drawn with their symbols where
// their geometries are.
TEST_F(PlainMapTest, SquareAreaStaysSquareWithItsGraphics) {
  view_.xmin = 0;
  view_.xmax = 10;
  view_.ymin = 0;
  view_.ymax = 10;
  view_.width = 1000;
  view_.height = 800;
  view_.sr = nullptr;  // plain map units
  // A field of view: a hollow 301-point circle of radius 4 about (5, 5), grey outline.
  GeomData circle;
  circle.type = kGeometryPolygon;
  circle.parts.emplace_back();
  for (int i = 0; i <= 300; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / 300;
    circle.parts[0].push_back({5 + 4 * std::sin(a), 5 + 4 * std::cos(a)});
  }
  ComPtr<IElement> outline;
  ASSERT_EQ(CreatePolygonElementObject(nullptr, IidOf<IElement>(), outline.put_void()), S_OK);
  ASSERT_EQ(outline->put_Geometry(MakeGeometry(circle).get()), S_OK);
  ComPtr<IFillSymbol> hollow;
  ASSERT_EQ(CreateFillSymbolObject(nullptr, IidOf<IFillSymbol>(), hollow.put_void()), S_OK);
  hollow->put_Style(1);
  ComPtr<ILineSymbol> grey;
  ASSERT_EQ(CreateLineSymbolObject(nullptr, IidOf<ILineSymbol>(), grey.put_void()), S_OK);
  grey->put_Color(NewColor(0x969696).get());
  grey->put_Width(3);
  hollow->put_Outline(grey.get());
  ASSERT_EQ(outline.As<IElementSymbol>()->put_Symbol(hollow.get()), S_OK);
  ComPtr<IGraphicsContainer> fieldOfView;
  ASSERT_EQ(CreateGraphicsLayerObject(nullptr, IidOf<IGraphicsContainer>(), fieldOfView.put_void()),
            S_OK);
  ASSERT_EQ(fieldOfView->AddElement(outline.get(), 0), S_OK);
  map_->AddLayer(fieldOfView.As<ILayer>().get());
  // The map's own graphics: a blue square marker on the observer at (5, 5).
  ComPtr<IElement> marker;
  ASSERT_EQ(CreateMarkerElementObject(nullptr, IidOf<IElement>(), marker.put_void()), S_OK);
  ASSERT_EQ(marker->put_Geometry(NewPoint(5, 5).Query<IGeometry>().get()), S_OK);
  ComPtr<IMarkerSymbol> square;
  ASSERT_EQ(CreateMarkerSymbolObject(nullptr, IidOf<IMarkerSymbol>(), square.put_void()), S_OK);
  square->put_Color(NewColor(0xFF0000).get());
  square->put_Size(12);
  square->put_Style(kMarkerSquare);
  ASSERT_EQ(marker.As<IElementSymbol>()->put_Symbol(square.get()), S_OK);
  ASSERT_EQ(map_.As<IGraphicsContainer>()->AddElement(marker.get(), 0), S_OK);

  const RgbPicture p = Draw();
  ASSERT_EQ(p.width, 1000);
  ASSERT_EQ(p.height, 800);
  // 80 pixels a unit both ways; the area's 10 units span 800 pixels from x = 100.
  auto px = [](double x) { return static_cast<int>(std::lround(100 + 80 * x)); };
  auto py = [](double y) { return static_cast<int>(std::lround(800 - 80 * y)); };
  EXPECT_EQ(p.At(px(5), py(5)), 0x0000FFu) << "the marker on the observer";
  EXPECT_EQ(p.At(px(5) + 10, py(5)), 0xFFFFFFu) << "inside the hollow field of view";
  // Every tenth vertex of the polygon lies on the drawn outline (its grey, but for smoothing).
  auto outlineGrey = [](std::uint32_t rgb) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>(rgb >> shift & 0xFF) - 0x96) > 8) return false;
    return true;
  };
  for (std::size_t i = 0; i < circle.parts[0].size(); i += 10) {
    const Vertex& v = circle.parts[0][i];
    EXPECT_TRUE(outlineGrey(p.At(px(v.x), py(v.y)))) << "vertex " << i;
  }
  // A circle, not an ellipse: as far across as up and down, no outline beyond its radius.
  EXPECT_EQ(p.At(px(5), py(9)), 0x969696u);
  EXPECT_EQ(p.At(px(9), py(5)), 0x969696u);
  EXPECT_EQ(p.At(px(9.2), py(5)), 0xFFFFFFu);
  EXPECT_EQ(p.At(px(5), py(9.2)), 0xFFFFFFu);
}
