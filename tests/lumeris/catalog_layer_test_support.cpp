/*
 * Implements the helpers shared by the catalog layer tests. LayerMap wraps a host map: layers are
 * added one at a time, then Draw saves the map as a PNG for a given view and returns the draw
 * counters with the query clauses logged meanwhile. GdalinfoMinMax reads a raster's minimum and
 * maximum from gdalinfo's text output. The last helper checks that an inner raster-catalog layer
 * uses the finest resolution, the given resampling and a by-value renderer on the given field.
 */
#include "tests/lumeris/catalog_layer_test_support.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/host/display/layer.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::test {

// A failed map creation is recorded as a test failure but not thrown, so map_ may be null for
// later calls.
LayerMap::LayerMap() { EXPECT_EQ(host::CreateMap(nullptr, IidOf<IMap>(), map_.put_void()), S_OK); }

void LayerMap::Add(IUnknown* layer) {
  auto l = QueryAs<ILayer>(layer);
  ASSERT_TRUE(l);
  ASSERT_EQ(map_->AddLayer(l.get()), S_OK);
}

// When png is empty every draw writes the same file in out_, overwriting the previous picture.
DrawResult LayerMap::Draw(double xmin, double ymin, double xmax, double ymax, double scale,
                          int width, int height, const std::string& png,
                          ITrackCancel* cancel) {
  host::PictureView view;
  view.xmin = xmin;
  view.ymin = ymin;
  view.xmax = xmax;
  view.ymax = ymax;
  view.width = width;
  view.height = height;
  view.scale = scale;
  view.sr = host::SpatialReferenceFromCode(4326);
  view.cancel = cancel;
  DrawResult result;
  // The log is created before the picture is saved, so the clauses it gives afterwards are the
  // queries this draw ran.
  host::QueryLog log;
  EXPECT_EQ(host::SaveMapPicture(map_.get(), view, png.empty() ? out_ / "map.png" : png,
                                 &result.counters),
            S_OK);
  result.queries = log.Clauses();
  return result;
}

// Only the first STATISTICS_MINIMUM and STATISTICS_MAXIMUM lines count, so for a multi-band file
// this is band 1.
std::pair<double, double> GdalinfoMinMax(const std::string& path) {
  const std::string out = ToolOutput("gdalinfo -stats " + ShellQuote(path));
  const std::regex minimum(R"(STATISTICS_MINIMUM=(-?[0-9.eE+]+))");
  const std::regex maximum(R"(STATISTICS_MAXIMUM=(-?[0-9.eE+]+))");
  std::smatch a, b;
  if (!std::regex_search(out, a, minimum) || !std::regex_search(out, b, maximum)) {
    ADD_FAILURE() << "gdalinfo gave no statistics for " << path << ":\n" << out;
    return {0, 0};
  }
  return {std::stod(a[1]), std::stod(b[1])};
}

void ExpectInnerFinestWithFootprintRenderer(IUnknown* inner, LONG resampling,
                                            const std::wstring& field) {
  auto catalog = QueryAs<IRasterCatalogLayer>(inner);
  ASSERT_TRUE(catalog);
  VARIANT_BOOL finest = VARIANT_FALSE;
  ASSERT_EQ(catalog->get_FinestResolution(&finest), S_OK);
  EXPECT_EQ(finest, VARIANT_TRUE);
  LONG kind = -1;
  // The resampling getter's result is not checked; if it fails, kind stays -1 and the comparison
  // below fails.
  catalog->get_ResamplingType(&kind);
  EXPECT_EQ(kind, resampling);
  ComPtr<IFeatureRenderer> renderer;
  ASSERT_EQ(QueryAs<IGeoFeatureLayer>(inner)->get_Renderer(renderer.put()), S_OK);
  auto byValue = QueryAs<IUniqueValueRenderer>(renderer.get());
  ASSERT_TRUE(byValue);
  Bstr key;
  byValue->get_Field(0, &key);
  EXPECT_EQ(key.str(), field);
}

}  // namespace velk::test
