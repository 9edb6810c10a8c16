/*
 * Draws a map's layers and graphics into a cairo ARGB image and writes it out as a PNG.
 * SaveMapPicture checks the view and paints a white surface. It then builds a Canvas holding the
 * cairo context, the view, its spatial reference, the counters and the scale, and wraps that
 * Canvas in a PictureDisplay. Layers are drawn from the last index to the first, and the map's
 * graphics go on top. DrawLayer applies visibility, scale range, transparency and caching, then
 * either asks an ILayerDraw layer to draw itself or passes it to DrawHostLayer, which dispatches
 * on catalog, raster, feature and group layers. Self-drawing layers call back through the exported
 * OnDisplay functions, which recover the Canvas from the display; the Canvas lives on
 * SaveMapPicture's stack and the display only points at it.
 */
#include "platform/host/display/map_picture.h"
#include "platform/host/display/view_fit.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogrsf_frmts.h>

#include "platform/com/cairo_new_file.h"
#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/table.h"
#include "platform/host/data/table_core.h"
#include "platform/host/data/table_objects.h"
#include "platform/host/data/track_cancel.h"
#include "platform/host/display/cairo_symbols.h"
#include "platform/host/display/color_ramp.h"
#include "platform/host/display/display.h"
#include "platform/host/display/display_objects.h"
#include "platform/host/display/graphics.h"
#include "platform/host/display/layer.h"
#include "platform/host/display/layer_draw.h"
#include "platform/host/display/layer_drawing.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {
namespace {

// Fill and no-data value of the warp destination, and the same number is passed to the warp as
// "-1e30". Cells still at or below half of it after warping count as empty and stay fully
// transparent, so the white background shows through.
constexpr double kNoData = -1e30;

// Drawing state passed by reference through every draw function. view is a reference, so a Canvas
// must not outlive the PictureView it was built from.
struct Canvas {
  cairo_t* cr;
  const PictureView& view;
  const OGRSpatialReference* srs;  // null: data coordinates
  DrawCounters& counters;
  double scale = 0;  // the map scale's denominator

  // Linear map from map units to pixels. For example, with xmin 0, xmax 100 and width 1000, x = 25
  // gives 250. PixelY flips the axis: with ymin 0, ymax 80 and height 800, y = 80 gives row 0 and
  // y = 0 gives row 800.
  double PixelX(double x) const { return (x - view.xmin) / (view.xmax - view.xmin) * view.width; }
  double PixelY(double y) const { return (view.ymax - y) / (view.ymax - view.ymin) * view.height; }
};

// Transformation from a layer's reference to the view's; null when none is needed.
std::unique_ptr<OGRCoordinateTransformation> ToView(const OGRSpatialReference* from,
                                                    const OGRSpatialReference* to) {
  // Null when either reference is unknown or both are the same, so callers skip transforming. A
  // null result from OGRCreateCoordinateTransformation, when the transform cannot be built, is
  // treated the same way.
  if (!from || !to || from->IsSame(to)) return nullptr;
  std::unique_ptr<OGRCoordinateTransformation> ct(OGRCreateCoordinateTransformation(from, to));
  return ct;
}

// Runs a spatial query of the view's extent (in the layer's reference) over the core's layer.
void QueryView(Canvas& c, OGRLayer* layer, const std::wstring& where) {
  // An empty clause clears the attribute filter. The temporary UTF-8 string lives until the end of
  // the full expression, so its c_str stays valid for the call.
  layer->SetAttributeFilter(where.empty() ? nullptr : ToUtf8(where).c_str());
  double x0 = c.view.xmin, y0 = c.view.ymin, x1 = c.view.xmax, y1 = c.view.ymax;
  // The transform runs from the view's reference to the layer's, because the filter rectangle must
  // be in layer coordinates. Each edge is densified with 21 points, so the extremes of curved
  // edges are caught.
  if (auto back = ToView(c.srs, layer->GetSpatialRef())) {
    back->TransformBounds(c.view.xmin, c.view.ymin, c.view.xmax, c.view.ymax, &x0, &y0, &x1, &y1,
                          21);
  }
  // Without a transform the view's bounds are used unchanged.
  layer->SetSpatialFilterRect(x0, y0, x1, y1);
  layer->ResetReading();
  ++c.counters.searches;
}

// Clears both filters that QueryView set and rewinds the layer, so later readers of the same
// settled layer see every feature again. Every QueryView is paired with this call.
void EndQuery(OGRLayer* layer) {
  layer->SetSpatialFilter(nullptr);
  layer->SetAttributeFilter(nullptr);
  layer->ResetReading();
}

// ------------------------------------------------------------------ rasters

// How one band without a palette turns into colours: on a colour ramp (the elevation catalogs'),
// as a grey stretch from low to high (a raster's default look), or its values as grey levels.
enum class BandLook { kRamp, kGreyStretch, kGreyLevels };

// A default Stretch (known false, kRamp, null ramp) means the elevation ramp with minimum and
// maximum read from the rasters themselves. low and high are only meaningful when known is true.
struct Stretch {
  bool known = false;
  double low = 0, high = 0;
  ComPtr<IColorRamp> ramp;  // null: the host's elevation ramp
  BandLook look = BandLook::kRamp;
};

// Clamps to 0..255, rounds, and copies the level into red, green and blue with opaque alpha. For
// example, 127.6 rounds to 128 and gives 0xFF808080.
std::uint32_t Grey(double level) {
  const auto g = static_cast<std::uint32_t>(std::lround(std::clamp(level, 0.0, 255.0)));
  return 0xFF000000u | g << 16 | g << 8 | g;
}

// cairo draws straight from the vector's memory with a stride of width × 4, so argb must hold
// width × height pixels until the paint ends. Every pixel built by DrawRasters is either fully
// opaque or zero, which keeps premultiplied ARGB32 valid.
void PaintPixels(Canvas& c, const std::vector<std::uint32_t>& argb) {
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(argb.data())),
      CAIRO_FORMAT_ARGB32, c.view.width, c.view.height, c.view.width * 4);
  cairo_save(c.cr);
  cairo_set_source_surface(c.cr, image, 0, 0);
  cairo_paint(c.cr);
  cairo_restore(c.cr);
  cairo_surface_destroy(image);
}

// Converts a 0x00BBGGRR colour to 0xAARRGGBB. For example, 0x00336699 (R 0x99, G 0x66, B 0x33)
// becomes 0xFF996633.
std::uint32_t Argb(LONG bgr) {
  return 0xFF000000u | static_cast<std::uint32_t>(bgr & 0xFF) << 16 |
         static_cast<std::uint32_t>(bgr & 0xFF00) | static_cast<std::uint32_t>(bgr >> 16 & 0xFF);
}

// Warps the rasters (a VRT of them when several) to the view and paints them.
void DrawRasters(Canvas& c, const std::vector<std::string>& paths, LONG resampling,
                 Stretch stretch, bool finest = true) {
  if (paths.empty()) return;
  std::vector<const char*> names;
  for (const std::string& p : paths) names.push_back(p.c_str());
  // "highest" takes the finest pixel size among the sources and "average" their mean. A VRT is
  // built even for a single path.
  const char* vrtArgs[] = {"-resolution", finest ? "highest" : "average", nullptr};
  GDALBuildVRTOptions* vrtOptions = GDALBuildVRTOptionsNew(const_cast<char**>(vrtArgs), nullptr);
  int error = 0;
  GDALDatasetUniquePtr vrt(Quietly([&] {
    return GDALDataset::FromHandle(GDALBuildVRT("", static_cast<int>(names.size()), nullptr,
                                                names.data(), vrtOptions, &error));
  }));
  GDALBuildVRTOptionsFree(vrtOptions);
  // Every path counts as opened, even when building the VRT fails.
  c.counters.frameOpens += static_cast<long>(paths.size());
  if (!vrt) return;
  GDALDataset* src = vrt.get();
  GDALRasterBand* first = src->GetRasterBand(1);
  GDALColorTable* palette = first ? first->GetColorTable() : nullptr;
  // The rasters are read as RGB only when there are at least three bands and no palette; otherwise
  // only band 1 is used.
  const int bands = src->GetRasterCount() >= 3 && !palette ? 3 : 1;
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  // The warp fills every band of the destination from the same band of the source.
  const int warped = std::min(src->GetRasterCount(), 4);
  // Float32 destination sized to the picture, so each warped cell is one output pixel.
  GDALDatasetUniquePtr dst(mem->Create("", c.view.width, c.view.height, warped, GDT_Float32, nullptr));
  if (!dst) return;
  // North-up geotransform with its origin at the top-left (xmin, ymax) and a negative pixel
  // height. For example, x from 0 to 100 over 1000 pixels gives 0.1 units per pixel.
  double gt[6] = {c.view.xmin, (c.view.xmax - c.view.xmin) / c.view.width,  0, c.view.ymax,
                  0,           -(c.view.ymax - c.view.ymin) / c.view.height};
  dst->SetGeoTransform(gt);
  // The destination takes the view's reference when there is one, else the source's, in which case
  // the warp does not reproject.
  if (c.srs)
    dst->SetSpatialRef(c.srs);
  else if (src->GetSpatialRef())
    dst->SetSpatialRef(src->GetSpatialRef());
  // Pre-filling with no-data leaves every cell the warp does not write marked empty.
  for (int b = 1; b <= warped; ++b) {
    dst->GetRasterBand(b)->SetNoDataValue(kNoData);
    dst->GetRasterBand(b)->Fill(kNoData);
  }
  // Any resampling value other than 1 or 2 means nearest neighbour.
  const char* method = resampling == 2 ? "cubic" : resampling == 1 ? "bilinear" : "near";
  std::vector<const char*> warpArgs = {"-r", method, "-dstnodata", "-1e30"};
  if (palette) warpArgs[1] = "near";  // palette indexes cannot be averaged
  // The option list is a null-terminated argument vector.
  warpArgs.push_back(nullptr);
  GDALWarpAppOptions* warpOptions =
      GDALWarpAppOptionsNew(const_cast<char**>(warpArgs.data()), nullptr);
  GDALDatasetH source = GDALDataset::ToHandle(src);
  Quietly([&] {
    GDALWarp(nullptr, GDALDataset::ToHandle(dst.get()), 1, &source, warpOptions, &error);
  });
  GDALWarpAppOptionsFree(warpOptions);
  const std::size_t n = static_cast<std::size_t>(c.view.width) * c.view.height;
  std::vector<std::vector<float>> values(bands, std::vector<float>(n));
  bool read = true;
  // Once a band fails to read, the && short-circuits the remaining reads and nothing is painted.
  for (int b = 0; b < bands; ++b)
    read = read && dst->GetRasterBand(b + 1)->RasterIO(
                       GF_Read, 0, 0, c.view.width, c.view.height, values[b].data(), c.view.width,
                       c.view.height, GDT_Float32, 0, 0, nullptr) == CE_None;
  // Statistics are needed only for one plain band with no known stretch that is not shown as raw
  // grey levels.
  if (read && bands == 1 && !palette && !stretch.known && stretch.look != BandLook::kGreyLevels) {
    // No statistics from the catalog or a renderer: the rasters' own are read.
    double minmax[2];
    // FALSE asks for exact values, taken from band 1 of the whole mosaic rather than from the
    // warped view. If the call fails, low and high stay 0 and equal: the grey stretch then gives
    // mid grey (107.5, painted as 108), and the ramp gives its middle stop.
    if (first->ComputeRasterMinMax(FALSE, minmax) == CE_None)
      stretch = {true, minmax[0], minmax[1], stretch.ramp, stretch.look};
    // Counted per path whether or not the computation succeeded.
    c.counters.statisticsReads += static_cast<long>(paths.size());
  }
  if (read) {
    std::vector<std::uint32_t> argb(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      // Only band 0 is tested for no-data. Comparing against half of the sentinel allows for float
      // rounding of -1e30.
      if (values[0][i] <= kNoData / 2) continue;
      if (bands == 3) {
        auto channel = [&](int b) {
          // RGB channel values are clamped to 0..255 and truncated.
          return static_cast<std::uint32_t>(std::clamp(values[b][i], 0.0f, 255.0f));
        };
        argb[i] = 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
      } else if (palette) {
        // The value is truncated to a palette index. Entries with zero alpha (c4) stay
        // transparent; any other entry is drawn fully opaque.
        const GDALColorEntry* e = palette->GetColorEntry(static_cast<int>(values[0][i]));
        if (e && e->c4 > 0)
          argb[i] = 0xFF000000u | static_cast<std::uint32_t>(e->c1) << 16 |
                    static_cast<std::uint32_t>(e->c2) << 8 | static_cast<std::uint32_t>(e->c3);
      } else if (stretch.look == BandLook::kGreyLevels) {
        argb[i] = Grey(values[0][i]);
      } else if (stretch.look == BandLook::kGreyStretch) {
        // For example, with low 100 and high 300, a value of 200 gives 0.5 × 215 = 107.5, painted
        // as grey 108. Values outside low..high are clamped to 0 or 255 by Grey.
        argb[i] =
            Grey(stretch.high > stretch.low
                     ? (values[0][i] - stretch.low) / (stretch.high - stretch.low) * kGreyStretchTop
                     : kGreyStretchTop / 2.0);
      } else {
        // Both ramp functions return 0x00BBGGRR, so the result goes through Argb.
        argb[i] = Argb(stretch.ramp
                           ? RampColour(stretch.ramp.get(), values[0][i], stretch.low, stretch.high)
                           : ElevationRampColour(values[0][i], stretch.low, stretch.high));
      }
    }
    PaintPixels(c, argb);
  }
}

// Uses the first renderer that answers IRasterStretchRenderer and returns a default Stretch when
// there is none. A ramp that fails get_Size or has no entries is dropped, so the host's elevation
// ramp is used instead. Only a custom stretch supplies low and high; otherwise known stays false
// and the statistics come from the catalog or the rasters. look always stays kRamp.
Stretch StretchOf(IRasterCatalogLayer* layer) {
  LONG count = 0;
  layer->get_RendererCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> renderer;
    layer->get_Renderer(i, renderer.put());
    ComPtr<IRasterStretchRenderer> stretch;
    if (!renderer ||
        FAILED(renderer->QueryInterface(IidOf<IRasterStretchRenderer>(), stretch.put_void())))
      continue;
    // The host's renderer is drawn as its last Update left it; another one as it stands.
    const auto inEffect = QueryAs<IStretchInEffect>(stretch.get());
    const StretchInEffect e = inEffect ? inEffect->InEffect() : StretchSettingsOf(stretch.get());
    Stretch s;
    s.ramp = e.ramp;
    LONG size = 0;
    if (s.ramp && (FAILED(s.ramp->get_Size(&size)) || size < 1)) s.ramp.Reset();
    if (!e.custom) return s;
    s.known = true;
    s.low = e.minimum;
    s.high = e.maximum;
    return s;
  }
  return {};
}

void DrawRasterCatalog(Canvas& c, IRasterCatalogLayer* layer, const std::wstring& where) {
  ComPtr<ITable> table;
  layer->get_Table(table.put());
  TableCore* core = TableCoreOf(table.get());
  // An invalid table draws nothing.
  if (!core || !core->Valid()) return;
  OGRLayer* ogr = core->SettledLayer();
  Bstr pathField;
  layer->get_RasterPathField(&pathField);
  const int path = ogr->GetLayerDefn()->GetFieldIndex(ToUtf8(pathField.str()).c_str());
  const int minField = ogr->GetLayerDefn()->GetFieldIndex("ELEV_MIN");
  const int maxField = ogr->GetLayerDefn()->GetFieldIndex("ELEV_MAX");
  // Without the path field nothing is drawn, and no query is run.
  if (path < 0) return;
  Stretch stretch = StretchOf(layer);
  Stretch catalog;
  catalog.known = minField >= 0 && maxField >= 0;
  // Starting from the extremes lets the first row set both bounds.
  catalog.low = std::numeric_limits<double>::max();
  catalog.high = std::numeric_limits<double>::lowest();
  std::vector<std::string> paths;
  QueryView(c, ogr, where);
  for (auto& feature : *ogr) {
    // Rows without a path are skipped and do not affect catalog.known.
    if (!feature->IsFieldSetAndNotNull(path)) continue;
    paths.emplace_back(feature->GetFieldAsString(path));
    if (catalog.known && feature->IsFieldSetAndNotNull(minField) &&
        feature->IsFieldSetAndNotNull(maxField)) {
      catalog.low = std::min(catalog.low, feature->GetFieldAsDouble(minField));
      catalog.high = std::max(catalog.high, feature->GetFieldAsDouble(maxField));
    } else {
      // A single drawn row missing either elevation field makes the catalog's bounds unknown for
      // all rows, so the rasters' own statistics are read instead.
      catalog.known = false;
    }
  }
  // The query is closed before the rasters are drawn.
  EndQuery(ogr);
  if (paths.empty()) return;
  c.counters.rastersDrawn += static_cast<long>(paths.size());
  LONG resampling = 0;
  layer->get_ResamplingType(&resampling);
  // A custom renderer stretch wins. Otherwise the catalog's bounds are used with the renderer's
  // ramp, and if those are unknown too, DrawRasters computes them.
  if (!stretch.known) {
    catalog.ramp = stretch.ramp;
    stretch = catalog;
  }
  VARIANT_BOOL finest = VARIANT_TRUE;
  layer->get_FinestResolution(&finest);
  DrawRasters(c, paths, resampling, stretch, finest != VARIANT_FALSE);
}

// ------------------------------------------------------------------ features

PixelPath Pixels(Canvas& c, const OGRSimpleCurve& curve) {
  PixelPath out;
  for (int i = 0; i < curve.getNumPoints(); ++i)
    out.emplace_back(c.PixelX(curve.getX(i)), c.PixelY(curve.getY(i)));
  return out;
}

// Multi-geometries and collections recurse with the same symbol. wkbFlatten drops Z and M, so 3D
// types draw as 2D, and any other type, such as a curve, draws nothing. A polygon's rings come
// exterior first, then interiors.
void DrawGeometry(Canvas& c, const OGRGeometry* g, IUnknown* symbol) {
  switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint: {
      const auto* p = g->toPoint();
      DrawMarker(c.cr, c.PixelX(p->getX()), c.PixelY(p->getY()), MarkerLookOf(symbol));
      break;
    }
    case wkbLineString: DrawLine(c.cr, Pixels(c, *g->toLineString()), LineLookOf(symbol)); break;
    case wkbPolygon: {
      std::vector<PixelPath> rings;
      for (const auto* ring : *g->toPolygon()) rings.push_back(Pixels(c, *ring));
      DrawFill(c.cr, rings, FillLookOf(symbol));
      break;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
      for (const auto* part : *g->toGeometryCollection()) DrawGeometry(c, part, symbol);
      break;
    default: break;
  }
}

// The symbol of a feature: the renderer's for its value, else its default when in use.
class FeatureSymbols {
 public:
  // A simple renderer gives one symbol for every feature. With no renderer, defaultLooks_ stays
  // false and symbol_ null, so Draws rejects every feature. A unique-value renderer's field names
  // are resolved to indexes once; a missing field gets -1 and contributes an empty string.
  FeatureSymbols(IFeatureRenderer* renderer, OGRLayer* ogr) {
    if (auto simple = QueryAs<ISimpleRenderer>(renderer)) {
      simple->get_Symbol(symbol_.put());
      return;
    }
    unique_ = QueryAs<IUniqueValueRenderer>(renderer);
    // A renderer of an outside component (the product line's symbology) draws every feature
    // with the default look of its geometry kind.
    defaultLooks_ = renderer && !unique_;
    if (!unique_) return;
    LONG count = 0;
    unique_->get_FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      Bstr name;
      unique_->get_Field(i, &name);
      fields_.push_back(ogr->GetLayerDefn()->GetFieldIndex(ToUtf8(name.str()).c_str()));
    }
    Bstr delimiter;
    unique_->get_FieldDelimiter(&delimiter);
    delimiter_ = ToUtf8(delimiter.str());
    VARIANT_BOOL use = VARIANT_FALSE;
    unique_->get_UseDefaultSymbol(&use);
    if (use) unique_->get_DefaultSymbol(symbol_.put());
  }
  // Null: the default look, when the renderer draws with it; else the feature is not drawn.
  bool Draws(IUnknown* symbol) const { return symbol || defaultLooks_; }
  // Joins the field values with the delimiter to form the lookup key. For example, fields A and B
  // with delimiter ", " and values "x" and null give "x, ". A value with no symbol falls back to
  // the default symbol, which is null unless the renderer uses one.
  ComPtr<IUnknown> For(OGRFeature& f) const {
    if (!unique_) return symbol_;
    std::string value;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i) value += delimiter_;
      if (fields_[i] >= 0 && f.IsFieldSetAndNotNull(fields_[i]))
        value += f.GetFieldAsString(fields_[i]);
    }
    ComPtr<IUnknown> symbol;
    unique_->get_Symbol(Bstr(FromUtf8(value)), symbol.put());
    return symbol ? symbol : symbol_;
  }

 private:
  ComPtr<IUniqueValueRenderer> unique_;
  std::vector<int> fields_;
  std::string delimiter_;
  bool defaultLooks_ = false;
  ComPtr<IUnknown> symbol_;
};

// ------------------------------------------------------------------ graphics

// The elements of a container, drawn bottom first (the container lists the top one first).
void DrawGraphics(Canvas& c, IGraphicsContainer* graphics) {
  std::vector<ComPtr<IElement>> elements;
  graphics->Reset();
  ComPtr<IElement> e;
  while (graphics->Next(e.put()) == S_OK && e) elements.push_back(e);
  graphics->Reset();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    ComPtr<IGeometry> shape;
    if (FAILED((*it)->get_Geometry(shape.put())) || !shape) continue;
    GeomData* data = DataOf(shape.get());
    if (!data || data->IsEmpty()) continue;
    std::unique_ptr<OGRGeometry> g = ToOgr(*data);
    if (!g) continue;
    if (auto toView = ToView(SrsOf(data->sr.get()), c.srs);
        toView && g->transform(toView.get()) != OGRERR_NONE)
      continue;
    ComPtr<IUnknown> symbol;
    if (auto slot = QueryAs<IElementSymbol>(it->get())) slot->get_Symbol(symbol.put());
    DrawGeometry(c, g.get(), symbol.get());
  }
}

// No tracker, or a failing Continue, means keep going; only an explicit false stops. Cancelled
// below is the exact opposite.
bool KeepGoing(ITrackCancel* cancel) {
  VARIANT_BOOL go = VARIANT_TRUE;
  return !cancel || FAILED(cancel->Continue(&go)) || go != VARIANT_FALSE;
}

// The transform is built once per layer, and each geometry is transformed in place before drawing.
// Cancellation is checked before every feature; a break still reaches EndQuery. featuresDrawn
// counts features, not their parts.
void DrawFeatures(Canvas& c, IFeatureClass* fc, IFeatureRenderer* renderer,
                  const std::wstring& where, ITrackCancel* cancel) {
  TableCore* core = TableCoreOf(fc);
  if (!core || !core->Valid() || !core->HasShape()) return;
  OGRLayer* ogr = core->SettledLayer();
  FeatureSymbols symbols(renderer, ogr);
  auto toView = ToView(ogr->GetSpatialRef(), c.srs);
  QueryView(c, ogr, where);
  for (auto& feature : *ogr) {
    if (!KeepGoing(cancel)) break;
    OGRGeometry* g = feature->GetGeometryRef();
    if (!g) continue;
    ComPtr<IUnknown> symbol = symbols.For(*feature);
    if (!symbols.Draws(symbol.get())) continue;
    if (toView && g->transform(toView.get()) != OGRERR_NONE) continue;
    DrawGeometry(c, g, symbol.get());
    ++c.counters.featuresDrawn;
  }
  EndQuery(ogr);
}

// Empty when the layer has no definition interface; an empty clause means no attribute filter.
std::wstring DefinitionOf(IUnknown* layer) {
  std::wstring where;
  if (auto definition = QueryAs<IFeatureLayerDefinition>(layer)) {
    Bstr text;
    definition->get_DefinitionExpression(&text);
    where = text.str();
  }
  return where;
}

bool Cancelled(ITrackCancel* tracker) {
  VARIANT_BOOL go = VARIANT_TRUE;
  return tracker && SUCCEEDED(tracker->Continue(&go)) && go == VARIANT_FALSE;
}

// Out of the scale range the layer gives itself.
bool OutOfScale(const Canvas& c, IUnknown* layer) {
  auto range = QueryAs<ILayerScaleRange>(layer);
  if (!range) return false;
  double zoomedOut = 0, zoomedIn = 0;
  range->get_MinimumScale(&zoomedOut);
  range->get_MaximumScale(&zoomedIn);
  return (zoomedIn != 0 && c.scale < zoomedIn) || (zoomedOut != 0 && c.scale > zoomedOut);
}

void DrawLayer(Canvas& c, IDisplay* display, ILayer* layer, ITrackCancel* tracker);

// A single raster's look: grey levels when its renderer asks for them, else what a GIS shows by
// default (one band as a grey min-max stretch, a palette through it, three bands as RGB).
Stretch RasterFileStretch(LONG displayOption) {
  Stretch s;
  s.look =
      displayOption == kRasterDisplayGreyRelief ? BandLook::kGreyLevels : BandLook::kGreyStretch;
  return s;
}

// Falls back to kRasterDisplayDefault when the layer has no renderer or the getter fails.
LONG DisplayOptionOf(IUnknown* layer) {
  LONG option = kRasterDisplayDefault;
  ComPtr<IRasterRenderer> renderer;
  if (auto holder = QueryAs<IRasterLayerRenderer>(layer);
      holder && SUCCEEDED(holder->get_Renderer(renderer.put())) && renderer)
    renderer->get_DisplayOption(&option);
  return option;
}

// A layer that keeps a display cache of its own is drawn onto a surface apart and then laid
// over what lies below; any other straight onto the picture.
template <class Draw>
void DrawInItsCache(Canvas& c, IUnknown* layer, Draw&& draw) {
  VARIANT_BOOL cached = VARIANT_FALSE;
  auto general = QueryAs<ILayer>(layer);
  if (!general || FAILED(general->get_Cached(&cached)) || !cached) {
    draw();
    return;
  }
  ++c.counters.cachedLayers;
  cairo_push_group(c.cr);
  draw();
  cairo_pop_group_to_source(c.cr);
  cairo_paint(c.cr);
}

// A host layer drawn by the host's rules (the layer itself is not asked to draw).
void DrawHostLayer(Canvas& c, IDisplay* display, IUnknown* layer, ITrackCancel* tracker) {
  if (!layer || OutOfScale(c, layer)) return;
  if (auto catalog = QueryAs<IRasterCatalogLayer>(layer)) {
    DrawRasterCatalog(c, catalog.get(), DefinitionOf(layer));
  } else if (auto raster = QueryAs<IRasterLayer>(layer)) {
    Bstr path;
    // Requires a non-null, non-empty path. A single raster is always drawn with nearest resampling
    // here.
    if (SUCCEEDED(raster->get_FilePath(&path)) && path.get() && *path.get()) {
      ++c.counters.rastersDrawn;
      DrawRasters(c, {ToUtf8(path.str())}, 0, RasterFileStretch(DisplayOptionOf(layer)));
    }
  } else if (auto features = QueryAs<IFeatureLayer>(layer)) {
    ComPtr<IFeatureClass> fc;
    features->get_FeatureClass(fc.put());
    ComPtr<IFeatureRenderer> renderer;
    if (auto geo = QueryAs<IGeoFeatureLayer>(layer)) geo->get_Renderer(renderer.put());
    DrawFeatures(c, fc.get(), renderer.get(), DefinitionOf(layer), tracker);
  } else if (auto group = QueryAs<ICompositeLayer>(layer)) {
    LONG count = 0;
    group->get_Count(&count);
    // Members draw from the last index to the first, so index 0 ends on top. Each one goes through
    // DrawLayer with its visibility, transparency and self-drawing, and the loop stops once the
    // tracker reports cancellation.
    for (LONG i = count - 1; i >= 0 && !Cancelled(tracker); --i) {
      ComPtr<ILayer> member;
      if (SUCCEEDED(group->get_Layer(i, member.put())))
        DrawLayer(c, display, member.get(), tracker);
    }
  }
}

// The display a picture hands to the layers: the view's transformation (with its map scale),
// the canvas, and the picture's scale and extent and the host's drawing of the host layers a
// layer that draws itself holds.
struct IPictureCanvas : IUnknown {
  // CanvasOf uses this interface to tell a picture's display from any other.
  VELK_INTERFACE_ID("{E3A95B27-0C4D-4A61-B8F2-5D7C1E9A3B60}")
  virtual Canvas* GetCanvas() = 0;
};

// Holds a raw Canvas pointer, so Init must run before any other call, and the Canvas must outlive
// every use of the display.
class PictureDisplay
    : public ComObjectRoot<PictureDisplay, IDisplay, IPictureCanvas, IDrawDisplay> {
 public:
  using IDisplay::QueryInterface;
  void Init(Canvas* canvas, IDisplayTransformation* transformation) {
    canvas_ = canvas;
    transformation_ = transformation;
  }
  HRESULT get_DisplayTransformation(IDisplayTransformation** t) override {
    return transformation_.CopyTo(t);
  }
  // A picture has no window, so it reports a null handle.
  HRESULT get_hWnd(HWND* window) override { return Out(window, nullptr); }
  Canvas* GetCanvas() override { return canvas_; }
  HRESULT get_MapScale(double* scale) override {
    return Out(scale, canvas_->scale);
  }
  HRESULT get_VisibleExtent(IEnvelope** extent) override {
    if (!extent) return E_POINTER;
    const PictureView& v = canvas_->view;
    double x0 = v.xmin, y0 = v.ymin, x1 = v.xmax, y1 = v.ymax;
    // Extents in projected references are converted to WGS 84 bounds. Geographic views and views
    // without a reference are returned as they are, and so are projected bounds when the transform
    // cannot be built.
    if (canvas_->srs && !canvas_->srs->IsGeographic()) {
      const OGRSpatialReference wgs84 = host::Wgs84Srs();
      std::unique_ptr<OGRCoordinateTransformation> ct(
          OGRCreateCoordinateTransformation(canvas_->srs, &wgs84));
      if (ct) ct->TransformBounds(v.xmin, v.ymin, v.xmax, v.ymax, &x0, &y0, &x1, &y1, 21);
    }
    *extent = NewEnvelope(x0, y0, x1, y1).Detach();
    return S_OK;
  }
  // Skips hidden layers, then always draws by the host's rules: the layer is never asked to draw
  // itself, and no transparency is applied. Returns S_FALSE when the tracker reports cancellation.
  HRESULT DrawLayer(IUnknown* layer, ITrackCancel* tracker) override {
    if (!layer) return E_POINTER;
    VELK_TRY
    auto general = QueryAs<ILayer>(layer);
    VARIANT_BOOL visible = VARIANT_TRUE;
    if (general && SUCCEEDED(general->get_Visible(&visible)) && !visible) return S_OK;
    DrawInItsCache(*canvas_, layer,
                   [&] { DrawHostLayer(*canvas_, static_cast<IDisplay*>(this), layer, tracker); });
    return Cancelled(tracker) ? S_FALSE : S_OK;
    VELK_CATCH
  }

 private:
  Canvas* canvas_ = nullptr;
  ComPtr<IDisplayTransformation> transformation_;
};

// Null for any display that is not a picture's, which is what makes the OnDisplay functions do
// nothing elsewhere.
Canvas* CanvasOf(IDisplay* display) {
  auto picture = QueryAs<IPictureCanvas>(display);
  return picture ? picture->GetCanvas() : nullptr;
}

// A layer of the map: hidden and out-of-scale layers are not drawn, a layer that draws itself
// is asked to (the geography phase), any other by the host's rules.
// A layer's transparency shows what lies below through all it draws.
void DrawLayer(Canvas& c, IDisplay* display, ILayer* layer, ITrackCancel* tracker) {
  VARIANT_BOOL visible = VARIANT_TRUE;
  if (!layer || FAILED(layer->get_Visible(&visible)) || !visible) return;
  if (OutOfScale(c, layer)) return;
  SHORT transparency = 0;
  if (auto effects = QueryAs<ILayerEffects>(layer)) effects->get_Transparency(&transparency);
  // A layer at full transparency is skipped entirely. For example, 30 paints the group at an alpha
  // of 0.7, and grouping keeps the layer's own overlaps from compounding.
  if (transparency >= 100) return;
  if (transparency > 0) cairo_push_group(c.cr);
  DrawInItsCache(c, layer, [&] {
    if (auto self = QueryAs<ILayerDraw>(layer))
      self->Draw(kDrawPhaseGeography, display, tracker);
    else
      DrawHostLayer(c, display, layer, tracker);
  });
  if (transparency > 0) {
    cairo_pop_group_to_source(c.cr);
    cairo_paint_with_alpha(c.cr, 1 - transparency / 100.0);
  }
}

}  // namespace

HRESULT DrawFeaturesOnDisplay(IDisplay* display, IFeatureClass* features,
                              IFeatureRenderer* renderer, const std::wstring& where,
                              ITrackCancel* cancel) {
  if (Canvas* c = CanvasOf(display); c && features)
    DrawFeatures(*c, features, renderer, where, cancel);
  return S_OK;
}

HRESULT DrawRasterCatalogOnDisplay(IDisplay* display, IRasterCatalogLayer* layer,
                                   const std::wstring& where) {
  if (Canvas* c = CanvasOf(display); c && layer) DrawRasterCatalog(*c, layer, where);
  return S_OK;
}

HRESULT DrawRasterFileOnDisplay(IDisplay* display, const std::wstring& path, LONG resampling,
                                LONG displayOption) {
  Canvas* c = CanvasOf(display);
  if (!c || path.empty()) return S_OK;
  ++c->counters.rastersDrawn;
  DrawRasters(*c, {ToUtf8(path)}, resampling, RasterFileStretch(displayOption));
  return S_OK;
}

HRESULT DrawMemberOnDisplay(IDisplay* display, ILayer* member, LONG phase, ITrackCancel* cancel) {
  if (!member) return E_POINTER;
  // On a picture, in the geography phase, the member goes through the full DrawLayer. Any other
  // phase or display falls back to the member's own Draw, and a member without one gives S_OK.
  if (Canvas* c = CanvasOf(display); c && phase == kDrawPhaseGeography) {
    DrawLayer(*c, display, member, cancel);
    return S_OK;
  }
  if (auto draw = QueryAs<ILayerDraw>(member)) return draw->Draw(phase, display, cancel);
  return S_OK;
}

HRESULT DrawGraphicsOnDisplay(IDisplay* display, IGraphicsContainer* graphics) {
  if (Canvas* c = CanvasOf(display); c && graphics) DrawGraphics(*c, graphics);
  return S_OK;
}

// Only the bounds change; size, reference, scale and tracker are copied.
PictureView FitToPicture(const PictureView& view) {
  PictureView fitted = view;
  const MapBounds b =
      FitBoundsToFrame({view.xmin, view.ymin, view.xmax, view.ymax}, view.width, view.height);
  fitted.xmin = b.xmin;
  fitted.ymin = b.ymin;
  fitted.xmax = b.xmax;
  fitted.ymax = b.ymax;
  return fitted;
}

// 0.0254 / 96 is the size of one pixel in metres. For example, 1000 metres over 1000 pixels gives
// 1 / 0.000264583 ≈ 3779.5. A reference that is neither geographic nor projected keeps a unit of
// 1.
double PictureScale(const PictureView& view) {
  constexpr double kMetresPerPixel = 0.0254 / 96;
  constexpr double kMetresPerDegree = 6378137.0 * 3.14159265358979323846 / 180;
  double unit = 1.0;
  if (const OGRSpatialReference* srs = SrsOf(view.sr.get()); srs && srs->IsGeographic())
    unit = kMetresPerDegree;
  else if (srs && srs->IsProjected())
    unit = srs->GetLinearUnits();
  else if (!srs && std::fabs(view.xmax) <= 360 && std::fabs(view.xmin) <= 360)
    unit = kMetresPerDegree;  // data coordinates that look like degrees
  return (view.xmax - view.xmin) * unit / view.width / kMetresPerPixel;
}

// t is spread over the five stops as 0..4, and i is capped at 3 so t = 4 lands exactly on the last
// stop. For example, low 0, high 100 and value 60 give t = 2.4, i = 2, f = 0.4 and RGB (206, 176,
// 110), which packs as 0x006EB0CE with red in the low byte. Equal bounds give the middle stop.
LONG ElevationRampColour(double value, double low, double high) {
  // Lowland green through tan and brown to light grey summits (white is the map's background,
  // which shows where there is no data).
  static constexpr double kStops[][3] = {
      {47, 122, 59}, {134, 184, 78}, {232, 216, 138}, {168, 116, 68}, {224, 224, 224}};
  double t = high > low ? (value - low) / (high - low) : 0.5;
  t = std::clamp(t, 0.0, 1.0) * 4;
  const int i = std::min(3, static_cast<int>(t));
  const double f = t - i;
  LONG rgb = 0;
  for (int k = 0; k < 3; ++k) {
    const double v = kStops[i][k] + (kStops[i + 1][k] - kStops[i][k]) * f;
    rgb |= static_cast<LONG>(std::lround(v)) << (8 * k);
  }
  return rgb;
}

HRESULT SaveMapPicture(IBasicMap* map, const PictureView& view, const std::string& path,
                       DrawCounters* counters) {
  if (!map) return E_POINTER;
  // The negated comparisons also reject NaN bounds, and each side is capped at 20000 pixels.
  if (!(view.xmax > view.xmin) || !(view.ymax > view.ymin) || view.width <= 0 ||
      view.height <= 0 || view.width > 20000 || view.height > 20000)
    return E_INVALIDARG;
  GDALAllRegister();
  DrawCounters local;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, view.width, view.height);
  cairo_t* cr = cairo_create(surface);
  // The background is white, and cells without data are left transparent so it shows through.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  Canvas canvas{cr, view, SrsOf(view.sr.get()), local};
  // A positive scale in the view is used as given; otherwise it is derived from the bounds.
  canvas.scale = view.scale > 0 ? view.scale : PictureScale(view);
  ComPtr<IDisplayTransformation> transformation;
  HRESULT hr = CreateDisplayTransformationObject(nullptr, IidOf<IDisplayTransformation>(),
                                                 transformation.put_void());
  // Each setup step runs only if the previous one succeeded.
  if (SUCCEEDED(hr)) hr = transformation->put_DeviceFrame(RECT{0, 0, view.width, view.height});
  if (SUCCEEDED(hr))
    hr = transformation->put_VisibleBounds(
        NewEnvelope(view.xmin, view.ymin, view.xmax, view.ymax, view.sr.get()).get());
  if (SUCCEEDED(hr)) hr = transformation->putref_SpatialReference(view.sr.get());
  if (SUCCEEDED(hr)) hr = transformation.As<IDisplayScale>()->put_ScaleRatio(canvas.scale);
  ComPtr<IDisplay> display;
  if (SUCCEEDED(hr)) {
    ComObject<PictureDisplay>* d = nullptr;
    hr = ComObject<PictureDisplay>::Create(&d);
    if (SUCCEEDED(hr)) {
      d->Init(&canvas, transformation.get());
      display = ComPtr<IDisplay>(static_cast<IDisplay*>(d));
      d->Release();
    }
  }
  // On failure the cairo objects are freed and the counters are left untouched.
  if (FAILED(hr)) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return hr;
  }
  LONG count = 0;
  map->get_LayerCount(&count);
  // Drawn from the last index to the first, so layer 0 ends on top. Per-layer failures are not
  // reported.
  for (LONG i = count - 1; i >= 0; --i) {
    ComPtr<ILayer> layer;
    if (SUCCEEDED(map->get_Layer(i, layer.put())))
      DrawLayer(canvas, display.get(), layer.get(), view.cancel.get());
  }
  // The map's own graphics lie over its layers.
  if (auto graphics = QueryAs<IGraphicsContainer>(map)) DrawGraphics(canvas, graphics.get());
  // The display is released before the cairo context it draws through is destroyed.
  display.Reset();
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  NewFileBeside file(path);
  // The PNG is written only if the file opened, and committed only if the write succeeded.
  const bool written =
      file.Open() == 0 &&
      cairo_surface_write_to_png_stream(surface, &WriteToNewFile, &file) == CAIRO_STATUS_SUCCESS &&
      file.Commit() == 0;
  cairo_surface_destroy(surface);
  if (!written) return E_FAIL;
  // Counters are copied out only after a successful write.
  if (counters) *counters = local;
  return S_OK;
}

}  // namespace velk::host
