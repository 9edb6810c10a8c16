// The 3-D view control with its scene and camera, the table of contents and the toolbar that
// work on it, as window classes a dialog template can name.
#include <map>
#include <type_traits>
#include <vector>

#include "platform/com/out_param.h"
#include "platform/host/data/raster.h"
#include "platform/host/display/layer.h"
#include "platform/host/display/scene.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/win/clock.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace velk::host {
namespace {

// Holds the scene's settings and an ordered layer list in which each layer appears at most once,
// with duplicates judged by IsSameObject.
class Scene : public ComObjectRoot<Scene, IScene> {
 public:
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT put_Name(BSTR name) override { return SetText(name_, name); }
  HRESULT get_Description(BSTR* text) override { return OutText(text, description_); }
  HRESULT put_Description(BSTR text) override { return SetText(description_, text); }
  HRESULT get_SpatialReference(ISpatialReference** sr) override { return sr_.CopyTo(sr); }
  HRESULT putref_SpatialReference(ISpatialReference* sr) override {
    sr_ = ComPtr<ISpatialReference>(sr);
    return S_OK;
  }
  // autoArrange is ignored, and a new layer always goes to the end.
  HRESULT AddLayer(ILayer* layer, VARIANT_BOOL) override {
    if (!layer) return E_POINTER;
    // A linear scan keeps each layer once; adding it again gives S_FALSE and leaves its position
    // unchanged.
    for (const auto& l : layers_)
      if (IsSameObject(l.get(), layer)) return S_FALSE;
    layers_.emplace_back(layer);
    return S_OK;
  }
  HRESULT DeleteLayer(ILayer* layer) override {
    for (auto it = layers_.begin(); it != layers_.end(); ++it)
      if (IsSameObject(it->get(), layer)) {
        // Erases the first match and returns at once; AddLayer never lets a layer in twice.
        layers_.erase(it);
        return S_OK;
      }
    return S_FALSE;
  }
  HRESULT get_LayerCount(LONG* count) override {
    return Out(count, static_cast<LONG>(layers_.size()));
  }
  HRESULT get_Layer(LONG index, ILayer** layer) override {
    if (!layer) return E_POINTER;
    *layer = nullptr;
    // Valid indexes run from 0 to LayerCount - 1; anything else gives E_INVALIDARG with *layer
    // null.
    if (index < 0 || index >= static_cast<LONG>(layers_.size())) return E_INVALIDARG;
    return layers_[static_cast<std::size_t>(index)].CopyTo(layer);
  }
  HRESULT get_ExaggerationFactor(double* factor) override {
    return Out(factor, factor_);
  }
  HRESULT put_ExaggerationFactor(double factor) override {
    // The negated test also refuses NaN, which fails every comparison, as well as 0 and negative
    // values.
    if (!(factor > 0)) return E_INVALIDARG;
    factor_ = factor;
    return S_OK;
  }
  HRESULT get_BaseSurface(ISurface** surface) override { return surface_.CopyTo(surface); }
  HRESULT putref_BaseSurface(ISurface* surface) override {
    surface_ = ComPtr<ISurface>(surface);
    return S_OK;
  }
  HRESULT get_Extent(IEnvelope** extent) override {
    return GiveEnvelopeCopy(extent_.get(), extent);
  }
  // A copy: the scene keeps the area it was given, whatever the caller does to its envelope.
  HRESULT putref_Extent(IEnvelope* extent) override { return KeepEnvelopeCopy(extent, extent_); }

 private:
  // Never fails; the converted text replaces the old one.
  static HRESULT SetText(std::wstring& to, BSTR from) {
    to = BstrToWstring(from);
    return S_OK;
  }
  std::wstring name_, description_;
  ComPtr<ISpatialReference> sr_;
  std::vector<ComPtr<ILayer>> layers_;
  ComPtr<ISurface> surface_;
  ComPtr<IEnvelope> extent_;
  double factor_ = 1.0;
};

// A camera point: a copy of x, y and z.
struct Place {
  double x = 0, y = 0, z = 0;
};

// Keeps the observer and target as plain coordinates. Every get makes a new z-aware point, so
// changing a returned point does not move the camera until it is put back.
class SceneCamera : public ComObjectRoot<SceneCamera, ISceneCamera> {
 public:
  HRESULT get_Observer(IPoint** point) override { return Give(observer_, point); }
  HRESULT put_Observer(IPoint* point) override { return Take(point, observer_); }
  HRESULT get_Target(IPoint** point) override { return Give(target_, point); }
  HRESULT put_Target(IPoint* point) override { return Take(point, target_); }
  HRESULT get_RollAngle(double* degrees) override { return Out(degrees, roll_); }
  HRESULT put_RollAngle(double degrees) override {
    roll_ = degrees;
    return S_OK;
  }
  const Place& Observer() const { return observer_; }
  const Place& Target() const { return target_; }

 private:
  static HRESULT Give(const Place& p, IPoint** point) {
    if (!point) return E_POINTER;
    ComPtr<IPoint> made = NewPoint(p.x, p.y);
    made->put_ZAware(VARIANT_TRUE);
    made->put_Z(p.z);
    *point = made.Detach();
    return S_OK;
  }
  static HRESULT Take(IPoint* point, Place& p) {
    if (!point) return E_POINTER;
    Place next;
    // A point whose coordinates cannot be read is refused, and the stored place stays unchanged.
    if (FAILED(point->QueryCoords(&next.x, &next.y))) return E_INVALIDARG;
    VARIANT_BOOL zAware = VARIANT_FALSE;
    point->get_ZAware(&zAware);
    // Only a z-aware point gives a height; otherwise z stays 0.
    if (zAware) point->get_Z(&next.z);
    // next.z != next.z holds only for NaN.
    if (next.z != next.z) next.z = 0;  // a point without a height stands on zero
    // The place is assigned whole at the end, so a failed read never leaves it half updated.
    p = next;
    return S_OK;
  }
  // The observer starts 1000 above the origin and looks at the origin with no roll.
  Place observer_{0, 0, 1000}, target_;
  double roll_ = 0;
};

// One object is both the control and its viewer. Each Redraw appends the camera's current observer
// and target, with the clock time, to path_, and CameraPathOf reads that path back.
class SceneControl : public ComObjectRoot<SceneControl, ISceneControl, ISceneViewer> {
 public:
  // The scene and camera are made with the control and never replaced, so get_Scene and get_Camera
  // always hand back the same objects.
  HRESULT FinalConstruct() {
    scene_ = MakeObjectPtr<Scene, IScene>();
    camera_ = MakeObjectPtr<SceneCamera, ISceneCamera>();
    return S_OK;
  }
  HRESULT get_Scene(IScene** scene) override { return scene_.CopyTo(scene); }
  HRESULT get_SceneViewer(ISceneViewer** viewer) override {
    if (!viewer) return E_POINTER;
    *viewer = static_cast<ISceneViewer*>(this);
    (*viewer)->AddRef();
    return S_OK;
  }
  HRESULT get_Camera(ISceneCamera** camera) override { return camera_.CopyTo(camera); }
  HRESULT get_Mode(LONG* mode) override {
    return Out(mode, mode_);
  }
  HRESULT put_Mode(LONG mode) override {
    mode_ = mode;
    return S_OK;
  }
  HRESULT get_CurrentTool(IUnknown** command) override { return tool_.CopyTo(command); }
  HRESULT putref_CurrentTool(IUnknown* command) override {
    tool_ = ComPtr<IUnknown>(command);
    return S_OK;
  }
  HRESULT Redraw(VARIANT_BOOL) override {
    // The cast holds because FinalConstruct sets camera_ to a SceneCamera and nothing changes it
    // afterwards.
    auto* camera = static_cast<SceneCamera*>(camera_.get());
    CameraRecord r;
    r.tick = static_cast<long long>(win::Now());
    const Place& o = camera->Observer();
    const Place& t = camera->Target();
    r.observer[0] = o.x, r.observer[1] = o.y, r.observer[2] = o.z;
    r.target[0] = t.x, r.target[1] = t.y, r.target[2] = t.z;
    // fullDraw is ignored, and nothing here clears the path, so RedrawCount counts every redraw
    // since the control was made.
    path_.push_back(r);
    return S_OK;
  }
  HRESULT get_RedrawCount(LONG* count) override {
    return Out(count, static_cast<LONG>(path_.size()));
  }
  const std::vector<CameraRecord>& Path() const { return path_; }

 private:
  ComPtr<IScene> scene_;
  ComPtr<ISceneCamera> camera_;
  ComPtr<IUnknown> tool_;
  // Stored and returned only; nothing in the control reads it.
  LONG mode_ = 0;
  std::vector<CameraRecord> path_;
};

// Holds a name set by Init and nothing else.
class SceneCommand : public ComObjectRoot<SceneCommand, ISceneCommand> {
 public:
  void Init(const wchar_t* name) { name_ = name; }
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }

 private:
  std::wstring name_;
};

class SceneToc : public ComObjectRoot<SceneToc, ISceneBuddyControl> {
 public:
  HRESULT get_Buddy(IUnknown** control) override { return buddy_.CopyTo(control); }
  HRESULT SetBuddyControl(IUnknown* control) override {
    buddy_ = ComPtr<IUnknown>(control);
    return S_OK;
  }

 private:
  ComPtr<IUnknown> buddy_;
};

// Holds four fixed commands, its buddy and a current tool. That tool is stored apart from the view
// control's own CurrentTool, and nothing here passes it on.
class SceneToolbar : public ComObjectRoot<SceneToolbar, ISceneBuddyControl, ISceneToolbar> {
 public:
  HRESULT FinalConstruct() {
    // The items are made in this fixed order, so index 0 is Navigate and index 3 is Full Extent.
    for (const wchar_t* name : {L"Navigate", L"Zoom In/Out", L"Pan", L"Full Extent"}) {
      ComObject<SceneCommand>* c = nullptr;
      HRESULT hr = ComObject<SceneCommand>::Create(&c);
      // A failed creation returns its code at once, with the items made so far still in the list.
      if (FAILED(hr)) return hr;
      c->Init(name);
      items_.emplace_back(static_cast<ISceneCommand*>(c));
      c->Release();
    }
    return S_OK;
  }
  HRESULT get_Buddy(IUnknown** control) override { return buddy_.CopyTo(control); }
  HRESULT SetBuddyControl(IUnknown* control) override {
    buddy_ = ComPtr<IUnknown>(control);
    return S_OK;
  }
  HRESULT get_ItemCount(LONG* count) override {
    return Out(count, static_cast<LONG>(items_.size()));
  }
  HRESULT GetItemCommand(LONG index, ISceneCommand** command) override {
    if (!command) return E_POINTER;
    *command = nullptr;
    if (index < 0 || index >= static_cast<LONG>(items_.size())) return E_INVALIDARG;
    return items_[static_cast<std::size_t>(index)].CopyTo(command);
  }
  HRESULT get_CurrentTool(IUnknown** command) override { return tool_.CopyTo(command); }
  HRESULT putref_CurrentTool(IUnknown* command) override {
    tool_ = ComPtr<IUnknown>(command);
    return S_OK;
  }

 private:
  ComPtr<IUnknown> buddy_, tool_;
  std::vector<ComPtr<ISceneCommand>> items_;
};

// A process-wide map from control window to control object. WM_CREATE fills it and WM_NCDESTROY
// empties it, and its reference keeps each object alive while its window exists.
std::map<HWND, ComPtr<IUnknown>>& Controls() {
  static std::map<HWND, ComPtr<IUnknown>> controls;
  return controls;
}
// The view windows in the order they were made.
std::vector<HWND>& Views() {
  static std::vector<HWND> views;
  return views;
}

// One window procedure per control type. WM_CREATE makes the object and WM_NCDESTROY, the last
// message a window receives, drops it; every message then goes on to the default procedure.
template <class T, class I>
LRESULT ControlProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_CREATE) {
    Controls()[window] = MakeObjectPtr<T, I>().template As<IUnknown>();
    // Only view controls go into the creation-order list, which LatestSceneView reads from the
    // end.
    if constexpr (std::is_same_v<T, SceneControl>) Views().push_back(window);
  } else if (message == WM_NCDESTROY) {
    Controls().erase(window);
    // std::erase removes every occurrence, so after a view is destroyed the latest view becomes
    // the one made before it.
    std::erase(Views(), window);
  }
  return ::DefWindowProcW(window, message, wp, lp);
}

// Fills only the size, procedure and class name; every other field of the class stays zero.
void Register(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  ::RegisterClassExW(&wc);
}

}  // namespace

void RegisterSceneControlClasses() {
  static bool done = false;
  // A function-local flag makes every call after the first do nothing.
  if (done) return;
  done = true;
  Register(kSceneViewClass, &ControlProc<SceneControl, ISceneControl>);
  Register(kSceneTocClass, &ControlProc<SceneToc, ISceneBuddyControl>);
  // The toolbar object is made through ISceneToolbar, and it also answers ISceneBuddyControl.
  Register(kSceneToolbarClass, &ControlProc<SceneToolbar, ISceneToolbar>);
}

ComPtr<IUnknown> SceneControlOfWindow(HWND window) {
  auto it = Controls().find(window);
  // A window not made from these classes, or one already destroyed, gives null.
  return it == Controls().end() ? nullptr : it->second;
}

ComPtr<IUnknown> LatestSceneView() {
  // The last view made that still has a window, or null when no view remains.
  return Views().empty() ? nullptr : SceneControlOfWindow(Views().back());
}

std::vector<CameraRecord> CameraPathOf(IUnknown* control) {
  // Anything that does not answer ISceneControl yields an empty path.
  auto viewer = QueryAs<ISceneControl>(control);
  if (!viewer) return {};
  // In this file only SceneControl implements ISceneControl, which the cast relies on; the caller
  // receives its own copy of the path.
  return static_cast<SceneControl*>(viewer.get())->Path();
}

}  // namespace velk::host
