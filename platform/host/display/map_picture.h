// The map display's picture: a map's current view drawn for real into a PNG file. Raster layers
// (single rasters and raster catalogs: the rows in view, through a VRT of their rasters) are
// warped through GDAL to the view's resolution; feature layers are drawn with their renderer's
// symbols (cairo_symbols.h); group layers draw their members; graphics layers and then the map's
// own graphics draw their elements with their symbols. Layers draw bottom first, through their
// transparency; hidden layers do not draw. Each draw counts what it did, for tests and benchmarks.
#pragma once

#include <string>

#include "platform/com/object.h"
#include "platform/host/data/track_cancel.h"

struct IDisplay;
struct IFeatureClass;
struct IFeatureRenderer;
struct IGraphicsContainer;
struct ILayer;
struct IBasicMap;
struct IMap;
struct IRasterCatalogLayer;
struct ISpatialReference;
struct ITrackCancel;

namespace velk::host {

struct DrawCounters {
  long searches = 0;         // spatial queries of tables
  long frameOpens = 0;       // raster files opened
  long statisticsReads = 0;  // raster statistics read from files (catalog statistics are free)
  long rastersDrawn = 0;     // catalog rows (or single rasters) drawn
  long featuresDrawn = 0;
  long cachedLayers = 0;     // draws of layers into display caches of their own
};

// What the picture shows: the visible bounds in map units, the picture's size in pixels, the
// map's spatial reference (null: the data's own coordinates) and the map scale the layers are
// told (0: the scale of the bounds on a screen of 96 pixels per inch), and the cancel tracker
// handed to every layer's Draw (null: none).
struct PictureView {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int width = 1000;
  int height = 800;
  ComPtr<ISpatialReference> sr;
  double scale = 0;
  ComPtr<ITrackCancel> cancel;
};

// Draws the map (or a globe: its layers and graphics, in its geographic coordinates) and writes
// the PNG (written beside and renamed into place, so a failed draw
// leaves no picture); the bounds are drawn as given (FitToPicture keeps one scale for both
// axes). E_INVALIDARG for an empty view or size; E_FAIL when the file cannot be written.
HRESULT SaveMapPicture(IBasicMap* map, const PictureView& view, const std::string& path,
                       DrawCounters* counters = nullptr);

// Drawing of the host's own layer kinds onto the display a picture hands to each layer's Draw
// (ILayerDraw); on any other display they draw nothing and return S_OK.
// Features of the class (those the where clause selects, in view), with the renderer's symbols.
HRESULT DrawFeaturesOnDisplay(IDisplay* display, IFeatureClass* features,
                              IFeatureRenderer* renderer, const std::wstring& where,
                              ITrackCancel* cancel);
// The rasters of the catalog rows in view that the where clause selects.
HRESULT DrawRasterCatalogOnDisplay(IDisplay* display, IRasterCatalogLayer* layer,
                                   const std::wstring& where);
// One raster file; resampling 0 nearest, 1 bilinear, 2 cubic; the display option is its
// renderer's (layer_kinds.h): by default one band is a grey stretch over the raster's minimum
// and maximum (black to kGreyStretchTop; cells without data are not drawn), a palette band goes
// through its palette and three bands are red, green, blue.
HRESULT DrawRasterFileOnDisplay(IDisplay* display, const std::wstring& path, LONG resampling,
                                LONG displayOption);
// A member of a group layer as the map draws its own layers: on a picture, through its
// transparency; elsewhere the member's own Draw.
HRESULT DrawMemberOnDisplay(IDisplay* display, ILayer* member, LONG phase, ITrackCancel* cancel);
// The elements of a graphics container (a graphics layer's, the map's) with their symbols.
HRESULT DrawGraphicsOnDisplay(IDisplay* display, IGraphicsContainer* graphics);

// The view grown on one axis, about its centre, to the picture's aspect: one scale for both axes
// (as a map display shows an extent), so a square area stays square.
PictureView FitToPicture(const PictureView& view);

// The scale denominator of a view of that width in pixels on a 96-dpi screen (map units in
// metres, or degrees on the sphere of the WGS 84 semi-major axis).
double PictureScale(const PictureView& view);

// The grey a raster's default stretch gives its highest value: a light grey, not the white of
// the map's background, which shows through cells that hold no data.
inline constexpr int kGreyStretchTop = 215;

// Colour of a value on the elevation ramp stretched from low to high, 0x00BBGGRR; its summits
// are light grey, not the background's white.
LONG ElevationRampColour(double value, double low, double high);

}  // namespace velk::host
