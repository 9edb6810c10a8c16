/*
 * Resolves host objects from the hook fields that SetHook stores. SetHook must be called first. It
 * stores one field chosen by the hook's interface; for a command bar it also stores whichever view
 * hooks the bar's buddy answers to. Each getter then walks the stored fields in a fixed order. For
 * the application it asks for the current document again each time and tests whether that is a map
 * or a globe document. Most getters clear their out argument first, so a path that falls through
 * returns null.
 */
#include "corvane/framework/host_queries/hook_struct.h"

namespace velk::corvane {
namespace {

// Takes the object as basic map into out (empty when it does not answer).
template <class M>
void AsBasicMap(const ComPtr<M>& object, IBasicMap** out) {
  // QueryInterface writes a new reference straight into out. A null object leaves out as the
  // caller cleared it.
  if (object) object->QueryInterface(IidOf<IBasicMap>(), reinterpret_cast<void**>(out));
}

ComPtr<IDocument> DocumentOf(IApplication* app) {
  ComPtr<IDocument> doc;
  app->get_Document(doc.put());  // the result is not tested: an empty document tells
  return doc;
}

}  // namespace

// Precedence is bar, then map, then page, then globe, then application, and only the first match
// is stored. Fields from earlier calls are not cleared, and an unknown hook still returns S_OK.
HRESULT HookStructImpl::SetHook(IUnknown* hook) {
  if (!hook) return E_POINTER;
  auto bar = QueryAs<ICommandBarHook>(hook);
  auto map = QueryAs<IMapViewHook>(hook);
  auto page = QueryAs<IPageViewHook>(hook);
  auto globe = QueryAs<IGlobeViewHook>(hook);
  if (bar) {
    BarHook = bar;
    ComPtr<IUnknown> buddy;
    // The buddy may answer several view-hook interfaces, so one bar can fill more than one field.
    bar->get_Buddy(buddy.put());
    if (buddy) {
      if (auto m = QueryAs<IMapViewHook>(buddy.get())) MapHook = m;
      if (auto p = QueryAs<IPageViewHook>(buddy.get())) PageHook = p;
      if (auto g = QueryAs<IGlobeViewHook>(buddy.get())) GlobeHook = g;
    }
  } else if (map) {
    MapHook = map;
  } else if (page) {
    PageHook = page;
  } else if (globe) {
    GlobeHook = globe;
  } else if (auto app = QueryAs<IApplication>(hook)) {
    Application = app;
  }
  return S_OK;
}

HRESULT HookStructImpl::GetBasicFocusMap(IBasicMap** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The globe hook wins over a map or page hook set by the same bar buddy.
  if (GlobeHook) {
    ComPtr<IGlobe> globe;
    HRESULT hr = GlobeHook->get_Globe(globe.put());
    // The result of get_Globe is returned even when the globe is not a basic map, so S_OK can come
    // back with a null out.
    if (SUCCEEDED(hr)) AsBasicMap(globe, out);
    return hr;
  }
  if (MapHook) {
    ComPtr<IMap> map;
    HRESULT hr = MapHook->get_Map(map.put());
    if (SUCCEEDED(hr)) AsBasicMap(map, out);
    return hr;
  }
  if (PageHook) {
    ComPtr<IActiveView> view;
    PageHook->get_ActiveView(view.put());
    // A page hook without an active view falls through to the application.
    if (view) {
      ComPtr<IMap> map;
      HRESULT hr = view->get_FocusMap(map.put());
      if (SUCCEEDED(hr)) AsBasicMap(map, out);
      return hr;
    }
  }
  if (Application) {
    ComPtr<IDocument> doc = DocumentOf(Application.get());
    if (auto mapDoc = QueryAs<IMapDocument>(doc.get())) {
      ComPtr<IMap> map;
      HRESULT hr = mapDoc->get_FocusMap(map.put());
      if (SUCCEEDED(hr)) AsBasicMap(map, out);
      return hr;
    }
    if (auto globeDoc = QueryAs<IGlobeDocument>(doc.get())) {
      ComPtr<IGlobe> globe;
      HRESULT hr = globeDoc->get_Globe(globe.put());
      if (SUCCEEDED(hr)) AsBasicMap(globe, out);
      return hr;
    }
    // The application's document is neither a map nor a globe document.
    return E_FAIL;
  }
  return E_FAIL;
}

HRESULT HookStructImpl::GetFocusMap(IMap** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // There is no globe path here, so a hook with only a globe gives E_FAIL.
  if (MapHook) return MapHook->get_Map(out);
  if (PageHook) {
    ComPtr<IActiveView> view;
    PageHook->get_ActiveView(view.put());
    if (view) return view->get_FocusMap(out);
  }
  if (Application) {
    ComPtr<IDocument> doc = DocumentOf(Application.get());
    if (auto mapDoc = QueryAs<IMapDocument>(doc.get())) return mapDoc->get_FocusMap(out);
  }
  return E_FAIL;
}

HRESULT HookStructImpl::GetActiveView(IActiveView** out) {
  if (!out) return E_POINTER;
  if (MapHook) return MapHook->get_ActiveView(out);
  if (PageHook) return PageHook->get_ActiveView(out);
  // A globe hook has no active view; S_FALSE returns with out not written.
  if (GlobeHook) return S_FALSE;
  if (Application) {
    ComPtr<IDocument> doc = DocumentOf(Application.get());
    if (auto mapDoc = QueryAs<IMapDocument>(doc.get())) return mapDoc->get_ActiveView(out);
  }
  return E_FAIL;
}

HRESULT HookStructImpl::GetApplicationObject(IStatusBar** out) {
  if (!out) return E_POINTER;
  if (!Application) return E_NOTIMPL;
  // The result of get_StatusBar is ignored, so S_OK comes back whenever an application is stored.
  Application->get_StatusBar(out);
  return S_OK;
}

HRESULT HookStructImpl::GetGlobe(IGlobe** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // With neither a globe hook nor a globe document, the answer is E_NOTIMPL rather than E_FAIL.
  if (GlobeHook) return GlobeHook->get_Globe(out);
  if (Application) {
    ComPtr<IDocument> doc = DocumentOf(Application.get());
    if (auto globeDoc = QueryAs<IGlobeDocument>(doc.get())) return globeDoc->get_Globe(out);
  }
  return E_NOTIMPL;
}

HRESULT HookStructImpl::ForwardToMapDocument(LONG value) {
  if (!Application) return E_FAIL;
  ComPtr<IDocument> doc = DocumentOf(Application.get());
  auto mapDoc = QueryAs<IMapDocument>(doc.get());
  if (!mapDoc) return E_FAIL;
  return mapDoc->put_ActiveViewKind(value);
}

HRESULT HookStructImpl::GetMapHook(IMapViewHook** out) {
  // Every caller passes an out; a null one is refused rather than written through.
  if (!out) return E_POINTER;
  *out = nullptr;
  // S_FALSE with a null out means no map hook; it is not an error.
  if (!MapHook) return S_FALSE;
  return MapHook->QueryInterface(IidOf<IMapViewHook>(), reinterpret_cast<void**>(out));
}

HRESULT HookStructImpl::GetOperationStack(IOperationStack** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // hr starts as E_FAIL and is then overwritten by each call made, so the last call decides it
  // unless the check below overrides it.
  HRESULT hr = E_FAIL;
  if (Application) {
    ComPtr<IDocument> doc;
    hr = Application->get_Document(doc.put());
    if (doc) {
      ComPtr<IMapDocument> mapDoc;
      HRESULT qhr = doc->QueryInterface(IidOf<IMapDocument>(), mapDoc.put_void());
      // E_NOINTERFACE just means a globe document, which falls through to the bar.
      if (FAILED(qhr) && qhr != E_NOINTERFACE) ThrowComError(qhr);
      if (mapDoc) hr = mapDoc->get_OperationStack(out);
    }
  }
  // The bar's stack is asked for only when the document gave none.
  if (!*out && BarHook) hr = BarHook->get_OperationStack(out);
  // A success with no stack becomes E_FAIL. Example: a globe document and no bar leave hr at S_OK
  // from get_Document with a null out, so E_FAIL is returned.
  if (!*out && SUCCEEDED(hr)) hr = E_FAIL;
  return hr;
}

// Only the map hook and the application give a window; page and globe hooks return null. A failed
// get_hWnd also leaves null.
HWND HookStructImpl::GetWindowHandle() {
  HWND window = nullptr;
  if (MapHook) {
    MapHook->get_hWnd(&window);
    return window;
  }
  if (Application) {
    Application->get_hWnd(&window);
    return window;
  }
  return nullptr;
}

HRESULT HookStructImpl::GetApplication(IApplication** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // No application is not an error: S_OK comes back with a null out.
  if (!Application) return S_OK;
  return Application->QueryInterface(IidOf<IApplication>(), reinterpret_cast<void**>(out));
}

}  // namespace velk::corvane
