/*
 * Writes into the failure record a sentence that says where a point with no elevation lies and why
 * it has none. NoteOffSurface formats the point's coordinates, in nameIn's system when a projected
 * copy can be made and otherwise in the point's own. It then projects a second copy into the
 * surface's system and compares it with the surface's extent to choose between "a void inside" and
 * "outside the extent". CopyIn works only on clones, so the caller's point is never moved.
 */
#include "corvane/terrain/common/off_surface_reason.h"

#include <cwchar>
#include <string>

#include "corvane/framework/files/last_error_record.h"
#include "platform/com/object.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk::corvane {

namespace {

// A copy of the point projected into sr (an unprojected copy without sr); null when it cannot be.
ComPtr<IPoint> CopyIn(IPoint* point, ISpatialReference* sr) {
  ComPtr<IClone> copy;
  auto original = QueryAs<IClone>(point);
  // A point that cannot be cloned, or a clone that cannot be projected into sr, gives null rather
  // than an unprojected copy.
  if (!original || FAILED(original->Clone(copy.put()))) return nullptr;
  auto moved = QueryAs<IPoint>(copy.get());
  if (moved && sr && FAILED(moved->Project(sr))) return nullptr;
  return moved;
}

}  // namespace

void NoteOffSurface(const wchar_t* what, IPoint* point, ISurface* surface,
                    ISpatialReference* nameIn) {
  if (!point || !surface) return;
  double x = 0, y = 0;
  if (FAILED(point->QueryCoords(&x, &y))) return;
  // When the projection fails, x and y keep the point's own coordinates, so the text still names a
  // place.
  if (nameIn)
    if (auto named = CopyIn(point, nameIn)) named->QueryCoords(&x, &y);
  wchar_t where[96];
  std::swprintf(where, 96, L" at %.6f, %.6f", x, y);
  // The point in the surface's own system, to tell outside from a void inside.
  bool inside = false;
  ComPtr<ISpatialReference> sr;
  ComPtr<IEnvelope> extent;
  surface->get_SpatialReference(sr.put());
  surface->get_Extent(extent.put());
  const auto moved = extent ? CopyIn(point, sr.get()) : nullptr;
  double sx = 0, sy = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Without an extent, or when the copy cannot be projected or read, inside stays false and the
  // text says the point is outside the extent.
  if (moved && SUCCEEDED(moved->QueryCoords(&sx, &sy)) &&
      SUCCEEDED(extent->QueryCoords(&x0, &y0, &x1, &y1)))
    inside = sx >= x0 && sx <= x1 && sy >= y0 && sy <= y1;
  std::wstring text = std::wstring(what) + where +
                      (inside ? L" stands on a void of the surface (a cell without a value)"
                              : L" lies outside the surface's extent");
  SetLastErrorInfo(host::E_DATA_NOT_FOUND, Bstr(text));
}

}  // namespace velk::corvane
