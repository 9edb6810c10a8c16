/*
 * Implements the headless host's display objects. A transformation converts window pixels to map
 * coordinates through the visible bounds fitted to the device frame. A screen display owns one
 * such transformation and records each invalidation instead of drawing. An envelope feedback
 * remembers a drag's start and last points. ViewDisplay creates its screen display on
 * construction, forwards spatial references to that display's transformation, and keeps a bounded
 * log of partial refreshes. Envelopes handed in are cloned before they are stored, so later edits
 * by the caller do not change the records.
 */
#include "platform/host/display/display_objects.h"

#include <cmath>

#include "platform/com/out_param.h"
#include "platform/host/display/layer_draw.h"
#include "platform/host/display/view_fit.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk::host {

namespace {

// A frame of 1000 x 800 pixels over the map units 0..1000 x 0..800 until told otherwise.
class DisplayTransformationObject
    : public ComObjectRoot<DisplayTransformationObject, IDisplayTransformation, IDisplayScale> {
 public:
  using IDisplayTransformation::QueryInterface;
  HRESULT get_ScaleRatio(double* scale) override {
    return Out(scale, scale_);
  }
  HRESULT put_ScaleRatio(double scale) override {
    // The negated test also rejects NaN, which compares false with everything.
    if (!(scale > 0)) return E_INVALIDARG;
    scale_ = scale;
    return S_OK;
  }
  HRESULT get_VisibleBounds(IEnvelope** bounds) override {
    if (!bounds) return E_POINTER;
    *bounds = NewEnvelope(x0_, y0_, x1_, y1_, sr_.get()).Detach();
    return S_OK;
  }
  HRESULT put_VisibleBounds(IEnvelope* bounds) override {
    GeomData* d = DataOf(bounds);
    // Only an envelope is taken, and its extent must have positive width and height, so a flat or
    // empty envelope leaves the bounds unchanged; the envelope's own spatial reference is not
    // taken over.
    if (!d || d->type != kGeometryEnvelope) return E_POINTER;
    double a, b, c, e;
    if (!d->Extent(a, b, c, e) || c <= a || e <= b) return E_INVALIDARG;
    x0_ = a;
    y0_ = b;
    x1_ = c;
    y1_ = e;
    return S_OK;
  }
  HRESULT get_DeviceFrame(RECT* frame) override {
    return Out(frame, frame_);
  }
  HRESULT put_DeviceFrame(RECT frame) override {
    // Frames of zero width or height are rejected, so the divisions by the frame's size in the
    // conversions below never divide by zero.
    if (frame.right <= frame.left || frame.bottom <= frame.top) return E_INVALIDARG;
    frame_ = frame;
    return S_OK;
  }
  // Pixels and map points through the visible bounds as the frame shows them: grown on one axis
  // to the frame's shape, as a picture of the view draws them.
  HRESULT ToMapPoint(LONG x, LONG y, IPoint** point) override {
    if (!point) return E_POINTER;
    const MapBounds b = Shown();
    // Example: if Shown gives 0..1000 x 0..800 in the default 1000 x 800 frame, pixel (250, 200)
    // gives x = 250 and y = 800 - 200 = 600, since pixel y is measured down from the top while map
    // y grows upwards.
    double mx = b.xmin + (x - frame_.left) * (b.xmax - b.xmin) / (frame_.right - frame_.left);
    double my = b.ymax - (y - frame_.top) * (b.ymax - b.ymin) / (frame_.bottom - frame_.top);
    *point = NewPoint(mx, my, sr_.get()).Detach();
    return S_OK;
  }
  HRESULT FromMapPoint(IPoint* point, LONG* x, LONG* y) override {
    if (!x || !y) return E_POINTER;
    GeomData* d = DataOf(point);
    if (!d || d->type != kGeometryPoint) return E_POINTER;
    // An empty point has no vertex, so it fails here instead of reading parts[0].
    if (d->IsEmpty()) return E_FAIL;
    const Vertex& v = d->parts[0][0];
    const MapBounds b = Shown();
    *x = frame_.left + static_cast<LONG>(std::lround((v.x - b.xmin) * (frame_.right - frame_.left) /
                                                     (b.xmax - b.xmin)));
    *y = frame_.top + static_cast<LONG>(std::lround((b.ymax - v.y) * (frame_.bottom - frame_.top) /
                                                    (b.ymax - b.ymin)));
    return S_OK;
  }
  HRESULT ToMapDistance(LONG pixels, double* distance) override {
    const MapBounds b = Shown();
    // Only the horizontal scale is used; for example, 10 pixels over 1000 map units in a
    // 1000-pixel-wide frame are 10 map units.
    return Out(distance, pixels * (b.xmax - b.xmin) / (frame_.right - frame_.left));
  }
  HRESULT get_SpatialReference(ISpatialReference** sr) override { return sr_.CopyTo(sr); }
  HRESULT putref_SpatialReference(ISpatialReference* sr) override {
    sr_ = sr;
    return S_OK;
  }

 private:
  // Every conversion goes through these fitted bounds rather than the stored extent directly, so
  // the stored extent and the frame's pixel size together decide the result.
  MapBounds Shown() const {
    return FitBoundsToFrame({x0_, y0_, x1_, y1_}, frame_.right - frame_.left,
                            frame_.bottom - frame_.top);
  }
  // The default bounds already have the default frame's shape, so a fresh transformation maps one
  // pixel to one map unit.
  double x0_ = 0, y0_ = 0, x1_ = 1000, y1_ = 800;
  double scale_ = 1.0;
  RECT frame_{0, 0, 1000, 800};
  ComPtr<ISpatialReference> sr_;
};

class ScreenDisplayObject : public ComObjectRoot<ScreenDisplayObject, IScreenDisplay> {
 public:
  HRESULT QueryExtra(REFIID riid, void** ppv) {
    // The object's interface list names only IScreenDisplay, so its base IDisplay is answered here
    // with the same pointer and a reference added for the caller.
    if (riid == IidOf<IDisplay>()) {
      *ppv = static_cast<IDisplay*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT FinalConstruct() {
    // Each screen display creates its own transformation; if that fails, construction fails with
    // the same HRESULT.
    return CreateDisplayTransformationObject(nullptr, IidOf<IDisplayTransformation>(),
                                             transformation_.put_void());
  }
  HRESULT get_DisplayTransformation(IDisplayTransformation** t) override {
    return transformation_.CopyTo(t);
  }
  // There is no real window, so the handle handed out is always null.
  HRESULT get_hWnd(HWND* window) override { return Out(window, nullptr); }
  HRESULT Invalidate(IEnvelope* area, VARIANT_BOOL erase, SHORT cacheId) override {
    Entry e;
    // A null area, an area without IClone, or a failed clone all leave the entry's area null,
    // which GetInvalidation reports just like a whole-display invalidation.
    if (area) {
      ComPtr<IClone> copy;
      if (auto c = QueryAs<IClone>(area); c && SUCCEEDED(c->Clone(copy.put())))
        e.area = copy.As<IEnvelope>();
    }
    e.erase = erase;
    e.cache = cacheId;
    entries_.push_back(std::move(e));
    return S_OK;
  }
  HRESULT get_InvalidationCount(LONG* count) override {
    return Out(count, static_cast<LONG>(entries_.size()));
  }
  HRESULT GetInvalidation(LONG index, IEnvelope** area, VARIANT_BOOL* erased,
                          SHORT* cacheId) override {
    // Indices run from 0 to count - 1 in the order of the Invalidate calls.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return E_INVALIDARG;
    const Entry& e = entries_[index];
    // Null out-pointers are skipped, so callers can ask for only the parts they need.
    if (area) e.area.CopyTo(area);
    if (erased) *erased = e.erase;
    if (cacheId) *cacheId = e.cache;
    return S_OK;
  }

 private:
  struct Entry {
    ComPtr<IEnvelope> area;
    VARIANT_BOOL erase = VARIANT_FALSE;
    SHORT cache = 0;
  };
  ComPtr<IDisplayTransformation> transformation_;
  std::vector<Entry> entries_;
};

// The rectangle dragged from the start point; each step is drawn on (counted by) the display.
class EnvelopeFeedbackObject : public ComObjectRoot<EnvelopeFeedbackObject, IDisplayFeedback> {
 public:
  HRESULT putref_Display(IScreenDisplay* display) override {
    display_ = display;
    return S_OK;
  }
  HRESULT Start(IPoint* point) override {
    GeomData* d = DataOf(point);
    // Only a non-empty point is accepted; the current corner is reset to the start, so a Stop with
    // no MoveTo yields a zero-size envelope there, and the spatial reference comes from this
    // point.
    if (!d || d->type != kGeometryPoint || d->IsEmpty()) return E_POINTER;
    start_ = current_ = d->parts[0][0];
    sr_ = d->sr;
    started_ = true;
    return S_OK;
  }
  HRESULT MoveTo(IPoint* point) override {
    GeomData* d = DataOf(point);
    if (!d || d->type != kGeometryPoint || d->IsEmpty()) return E_POINTER;
    // The point is checked first, so a bad point gives E_POINTER even before Start.
    if (!started_) return S_FALSE;  // nothing to stretch yet
    current_ = d->parts[0][0];
    return S_OK;
  }
  HRESULT Stop(IGeometry** shape) override {
    if (!shape) return E_POINTER;
    *shape = nullptr;
    if (!started_) return E_FAIL;
    // Clearing the flag makes a second Stop without a new Start fail with E_FAIL.
    started_ = false;
    // Example: Start at (10, 20) then MoveTo (5, 30) builds the envelope from corners (10, 20) and
    // (5, 30), in the start point's spatial reference.
    auto env = NewEnvelope(start_.x, start_.y, current_.x, current_.y, sr_.get());
    *shape = env.Query<IGeometry>().Detach();
    return S_OK;
  }

 private:
  ComPtr<IScreenDisplay> display_;
  Vertex start_, current_;
  ComPtr<ISpatialReference> sr_;
  bool started_ = false;
};

}  // namespace

HRESULT CreateDisplayTransformationObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<DisplayTransformationObject>(outer, riid, ppv);
}
HRESULT CreateScreenDisplayObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ScreenDisplayObject>(outer, riid, ppv);
}
HRESULT CreateEnvelopeFeedbackObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<EnvelopeFeedbackObject>(outer, riid, ppv);
}

ViewDisplay::ViewDisplay() {
  Check(CreateScreenDisplayObject(nullptr, IidOf<IScreenDisplay>(), display_.put_void()));
}

HRESULT ViewDisplay::get_ScreenDisplay(IScreenDisplay** display) {
  return display_.CopyTo(display);
}

HRESULT ViewDisplay::PartialRefresh(LONG phase, IUnknown* data, IEnvelope* area) {
  constexpr std::size_t kKept = 1000;  // the oldest records go in a long session
  // Once 1000 records are held the oldest is dropped from the front, so index 0 is always the
  // oldest kept record and every index shifts down by one; the 1001st call removes the first
  // call's record.
  if (records_.size() >= kKept) records_.erase(records_.begin());
  Record r{phase, data, nullptr};
  // The data object is held as given while the area is cloned; a null area, or one that cannot be
  // cloned, is stored as null and reads back as the whole view.
  if (auto c = QueryAs<IClone>(area)) {
    ComPtr<IClone> copy;
    if (SUCCEEDED(c->Clone(copy.put()))) r.area = copy.As<IEnvelope>();
  }
  records_.push_back(std::move(r));
  return S_OK;
}

HRESULT ViewDisplay::get_ScreenCacheID(LONG phase, SHORT* cacheId) {
  // Only the geography phase gets cache 1; every other value, including combined masks such as
  // kViewAll, gets cache 0.
  return Out(cacheId, phase == kViewGeography ? 1 : 0);
}

void ViewDisplay::SetSpatialReference(IUnknown* sr) {
  ComPtr<IDisplayTransformation> t;
  // The reference reaches the display's own transformation, so later ToMapPoint results carry it;
  // a failure to get the transformation is ignored.
  if (SUCCEEDED(display_->get_DisplayTransformation(t.put())) && t)
    t->putref_SpatialReference(QueryAs<ISpatialReference>(sr).get());
}

HRESULT ViewDisplay::get_PartialRefreshCount(LONG* count) {
  return Out(count, static_cast<LONG>(records_.size()));
}

HRESULT ViewDisplay::GetPartialRefresh(LONG index, LONG* phase, IUnknown** data, IEnvelope** area) {
  if (index < 0 || static_cast<std::size_t>(index) >= records_.size()) return E_INVALIDARG;
  const Record& r = records_[index];
  if (phase) *phase = r.phase;
  if (data) r.data.CopyTo(data);
  if (area) r.area.CopyTo(area);
  return S_OK;
}

}  // namespace velk::host
