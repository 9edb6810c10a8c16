/*
 * Keeps one lazily made helper per process, held by a file-scope pointer, that finds and caches
 * the host's globe display over COM. FindHostApplicationObject goes from the application to the
 * document, then the globe, then the globe display. It stores an IUnknown in cached_ or sets
 * givenUp_, and every answer leaves through CachedHostObject.
 */
#include "lumeris/shared_raster_helper.h"

#include "platform/host/documents/document.h"
#include "platform/host/display/globe.h"
#include "platform/host/display/globe_display.h"
#include "platform/host/application/host_session.h"
#include "platform/registry/host_object_creation.h"

namespace velk::lumeris {

namespace {
SharedRasterHelper* g_helper = nullptr;
}  // namespace

SharedRasterHelper::~SharedRasterHelper() {
  if (cached_) cached_->Release();
}

IUnknown* SharedRasterHelper::CachedHostObject() const {
  // The caller gets a reference of its own to release, while cached_ keeps the one the destructor
  // releases.
  if (cached_) cached_->AddRef();
  return cached_;
}

IUnknown* SharedRasterHelper::FindHostApplicationObject() {
  if (cached_ || givenUp_) return CachedHostObject();
  try {
    ComPtr<IApplication> app;
    // Failing here, or finding no document below, returns null without setting givenUp_, so the
    // next call tries again.
    if (FAILED(CoCreateInstance(host::CLSID_AppRef, nullptr, kHostCreationContext,
                                IidOf<IApplication>(), app.put_void())) ||
        !app)
      return nullptr;
    ComPtr<IDocument> document;
    app->get_Document(document.put());
    if (!document) return nullptr;
    if (auto globeDocument = QueryAs<IGlobeDocument>(document.get())) {
      ComPtr<IGlobe> globe;
      Check(globeDocument->get_Globe(globe.put()));
      auto basic = RequireInterface<IGlobe>(globe.get());
      ComPtr<IGlobeDisplay> display;
      Check(basic->get_GlobeDisplay(display.put()));
      if (display)
        Check(display->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(&cached_)));
    } else if (QueryAs<IMapDocument>(document.get())) {
      // A map document has no globe display, so lookups stop for good.
      givenUp_ = 1;
    }
  } catch (...) {
    // A host without a globe display: the cache is not tried again.
    givenUp_ = 1;
  }
  return CachedHostObject();
}

SharedRasterHelper* GetSharedRasterHelper() {
  if (!g_helper) g_helper = new SharedRasterHelper();
  return g_helper;
}

bool SharedRasterHelperExists() { return g_helper != nullptr; }

void DeleteSharedRasterHelper() {
  delete g_helper;
  g_helper = nullptr;
}

}  // namespace velk::lumeris
