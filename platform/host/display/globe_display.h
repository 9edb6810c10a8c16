// The display of a globe: the globe it draws and the viewer it draws into. The globe document
// makes it with its globe and viewer. The headless host paints no pixels; each redraw of the
// viewers records which of the globe's layers they showed (IViewRedraws).
//
// A layer added to the globe is not shown at once: the display draws a layer from tiles it
// builds from the layer's globe properties, so a layer shows from the first redraw after
// (1) its properties have a detail tolerance and have been handed the layer, (2) the display
// has built its tiles (BuildLayerTiles) and (3) has been asked to redraw it (RefreshLayer).
// A layer the globe lets go of loses its tiles and properties, and the viewers are redrawn
// without it at once.
//
// Window positions on the globe (Locate) follow one fixed rule rather than a perspective
// rendering: the centre of the device frame shows the camera's target; one pixel spans
// kPixelAngle radians seen from the camera, so d x kPixelAngle kilometres of ground, where d is
// the straight-line distance from the observer to the target (at least kMinViewDistanceKm);
// ground distance turns into degrees at kGlobeRadiusKm x pi / 180 km a degree, in latitude and
// in longitude alike (no narrowing of meridians). So pixel (x, y) lies at latitude
// target + (cy - y) x step and longitude target + (x - cx) x step, with (cx, cy) the frame's
// centre (y grows downwards). A position outside the frame, or one whose latitude passes a
// pole, hits nothing; longitudes wrap into [-180, 180]. The hit lies on the surface
// (altitude 0: the headless globe has no relief).
#pragma once

#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/host/display/globe.h"
#include "platform/host/display/map.h"

struct IGlobeDisplay : IUnknown {
  VELK_INTERFACE_ID("{B9658184-8456-4C3E-905D-B0B42ADE5036}")
  virtual HRESULT get_Globe(IGlobe** globe) = 0;
  // The viewer the globe is drawn into (the document's main viewer).
  virtual HRESULT get_ActiveViewer(IGlobeViewer** viewer) = 0;
  // Redraws every viewer of the globe: they show the layers whose tiles are on them.
  virtual HRESULT RefreshViewers() = 0;
  // How many redraws were asked for so far.
  virtual HRESULT get_RefreshCount(LONG* count) = 0;
  // The active viewer's window area in pixels (1000 x 800 from the origin at first).
  virtual HRESULT get_DeviceFrame(RECT* frame) = 0;
  // E_INVALIDARG for an empty frame (nothing changes).
  virtual HRESULT put_DeviceFrame(RECT frame) = 0;
  // The surface point at a window position of the active viewer: a new z-aware point (x
  // longitude, y latitude, z altitude in kilometres) and S_OK; S_FALSE and null when the
  // position hits nothing.
  virtual HRESULT Locate(LONG x, LONG y, IPoint** hit) = 0;
};

// What the globe display keeps for drawing one layer.
struct IGlobeLayerProperties : IUnknown {
  VELK_INTERFACE_ID("{5C1E8B7A-2D4F-4A6B-9E3C-7F1A0B2C4D6E}")
  // Whether the sun's lighting shades the layer (on until set off).
  virtual HRESULT get_Lighting(VARIANT_BOOL* on) = 0;
  virtual HRESULT put_Lighting(VARIANT_BOOL on) = 0;
  // The finest ground detail, in degrees, the display builds the layer's tiles for: 0 (not set)
  // until set, and no tiles are built without it. E_INVALIDARG for a value that is not a
  // positive number (nothing changes).
  virtual HRESULT get_DetailTolerance(double* degrees) = 0;
  virtual HRESULT put_DetailTolerance(double degrees) = 0;
  // The layer the properties are for, handed to them by their user (null until then); the
  // display builds tiles only from properties that have it. E_INVALIDARG for a layer other
  // than the one the display made them for.
  virtual HRESULT get_Layer(ILayer** layer) = 0;
  virtual HRESULT putref_Layer(ILayer* layer) = 0;
};

// The globe display's properties per layer (made on the first ask for a layer, then the same
// object), the tiles it builds from them and the redraw of one layer.
struct IGlobeDisplayLayers : IUnknown {
  VELK_INTERFACE_ID("{8E2D4C6A-1B3F-4E5D-A7C9-0F2E4D6B8A1C}")
  // E_POINTER for a null layer or out-pointer.
  virtual HRESULT get_LayerProperties(ILayer* layer, IGlobeLayerProperties** properties) = 0;
  // Puts the layer's tiles, as last built, on the viewers from their next redraw on (a layer
  // without tiles stays off them). E_POINTER for a null layer.
  virtual HRESULT RefreshLayer(ILayer* layer) = 0;
  // How many redraws of the layer were asked for so far.
  virtual HRESULT get_LayerRefreshCount(ILayer* layer, LONG* count) = 0;
  // Builds the layer's tiles from its properties: S_OK; S_FALSE, and nothing built, when the
  // properties have no detail tolerance or have not been handed the layer. The tiles reach the
  // viewers through RefreshLayer. E_POINTER for a null layer.
  virtual HRESULT BuildLayerTiles(ILayer* layer) = 0;
};

namespace velk::host {

// Radians one pixel spans as seen from the camera.
inline constexpr double kPixelAngle = 0.001;
// The shortest observer-to-target distance the display scales by.
inline constexpr double kMinViewDistanceKm = 0.001;

// Degrees one pixel spans for a camera whose observer is distanceKm from its target.
double GlobeDegreesPerPixel(double distanceKm);

// What the active viewer's window shows, by the rule Locate follows: the longitudes and
// latitudes of the frame's outer edges (so each pixel's centre lies where Locate places that
// pixel; longitudes are not wrapped, latitudes may pass a pole) and the frame's size in pixels.
struct GlobeViewBounds {
  double west = 0, south = 0, east = 0, north = 0;
  int width = 0, height = 0;
};
// False when the display has no viewer or its camera no place.
bool ActiveViewBounds(IGlobeDisplay* display, GlobeViewBounds* bounds);

class GlobeDisplay
    : public ComObjectRoot<GlobeDisplay, IGlobeDisplay, IGlobeDisplayLayers, IViewRedraws> {
 public:
  void Init(IGlobe* globe, IGlobeViewer* viewer) {
    globe_ = globe;
    viewer_ = viewer;
  }
  HRESULT get_Globe(IGlobe** globe) override { return globe_.CopyTo(globe); }
  HRESULT get_ActiveViewer(IGlobeViewer** viewer) override { return viewer_.CopyTo(viewer); }
  HRESULT RefreshViewers() override;
  HRESULT get_RefreshCount(LONG* count) override;
  HRESULT get_DeviceFrame(RECT* frame) override;
  HRESULT put_DeviceFrame(RECT frame) override;
  HRESULT Locate(LONG x, LONG y, IPoint** hit) override;
  HRESULT get_LayerProperties(ILayer* layer, IGlobeLayerProperties** properties) override;
  HRESULT RefreshLayer(ILayer* layer) override;
  HRESULT get_LayerRefreshCount(ILayer* layer, LONG* count) override;
  HRESULT BuildLayerTiles(ILayer* layer) override;
  HRESULT get_RedrawCount(LONG* count) override;
  HRESULT GetRedraw(LONG index, BSTR* layers) override;

  // The globe let go of the layer (null: of every layer): its tiles and properties go, and the
  // viewers are redrawn without it.
  void LayerRemoved(ILayer* layer);

 private:
  struct LayerEntry {
    ComPtr<ILayer> layer;
    ComPtr<IGlobeLayerProperties> properties;
    LONG refreshes = 0;
    bool tilesBuilt = false;
    bool onViewers = false;
  };
  LayerEntry& EntryOf(ILayer* layer);
  LayerEntry* Find(ILayer* layer);
  void Redraw();
  std::vector<LayerEntry> layers_;
  std::vector<std::wstring> redraws_;
  RECT frame_{0, 0, 1000, 800};
  ComPtr<IGlobe> globe_;
  ComPtr<IGlobeViewer> viewer_;
  LONG refreshes_ = 0;
};

}  // namespace velk::host
