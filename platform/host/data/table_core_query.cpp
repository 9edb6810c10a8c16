// The table core's queries: the rows a where clause and a spatial filter select.
#include "platform/host/data/table_core.h"

#include <ogrsf_frmts.h>

#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/query_log.h"
#include "platform/host/formats/light_shapefile.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {

HRESULT TableCore::Select(IQueryFilter* filter, FidList& fids) const {
  const_cast<TableCore*>(this)->Settle();
  fids.clear();
  if (!layer_) return E_DATA_NO_ROW;
  std::string where;
  GeomData filterShape;
  bool spatial = false;
  LONG relation = kSpatialRelIntersects;
  if (filter) {
    Bstr clause;
    filter->get_WhereClause(&clause);
    where = ToUtf8(clause.str());
    QueryLog::Record(clause.str());
    if (auto sf = QueryAs<ISpatialFilter>(filter)) {
      ComPtr<IGeometry> g;
      sf->get_Geometry(g.put());
      if (GeomData* d = DataOf(g.get())) {
        spatial = true;
        filterShape = *d;
        sf->get_SpatialRel(&relation);
        if (!HasShape()) return E_INVALIDARG;
        if (SrsOf(filterShape.sr.get()) && SrsOf(sr_.get()) &&
            !SameReference(filterShape.sr.get(), sr_.get()) &&
            FAILED(ProjectData(filterShape, sr_.get())))
          return E_DATA_PROJECTION_FAILED;
      }
    }
  }
  // Read light, the attribute file answers a clause on attributes; shapes and the clauses'
  // special fields (OGR_GEOMETRY, OGR_GEOM_AREA) are GDAL's over the whole shapefile.
  if (light_ && (spatial || CPLString(where).ifind("OGR_") != std::string::npos)) {
    const_cast<TableCore*>(this)->OpenWhole();
    if (!layer_) return E_DATA_NO_ROW;
  }
  const OGRErr err =
      Quietly([&] { return layer_->SetAttributeFilter(where.empty() ? nullptr : where.c_str()); });
  if (err != OGRERR_NONE) {
    layer_->SetAttributeFilter(nullptr);
    return E_DATA_INVALID_WHERE;
  }
  std::unique_ptr<OGRGeometry> fg = spatial ? ToOgr(filterShape) : nullptr;
  OGREnvelope fenv;
  if (fg) fg->getEnvelope(&fenv);
  // The format's spatial index (a GeoPackage's R-tree) narrows the rows to those whose
  // envelopes meet the filter's; the exact relation is tested below.
  if (fg) layer_->SetSpatialFilterRect(fenv.MinX, fenv.MinY, fenv.MaxX, fenv.MaxY);
  layer_->ResetReading();
  CPLErrorReset();
  {
    const QuietGdalErrors quiet;
    while (OGRFeature* raw = layer_->GetNextFeature()) {
      std::unique_ptr<OGRFeature> f(raw);
      if (spatial) {
        const OGRGeometry* g = f->GetGeometryRef();
        if (!g || !fg || g->IsEmpty()) continue;
        OGREnvelope env;
        g->getEnvelope(&env);
        if (!env.Intersects(fenv)) continue;
        bool keep = true;
        switch (relation) {
          case kSpatialRelEnvelopeIntersects: keep = true; break;
          case kSpatialRelTouches: keep = g->Touches(fg.get()); break;
          case kSpatialRelOverlaps: keep = g->Overlaps(fg.get()); break;
          case kSpatialRelCrosses: keep = g->Crosses(fg.get()); break;
          case kSpatialRelWithin: keep = g->Within(fg.get()); break;
          case kSpatialRelContains: keep = g->Contains(fg.get()); break;
          default: keep = g->Intersects(fg.get()); break;
        }
        if (!keep) continue;
      }
      fids.push_back(f->GetFID());
    }
  }
  // The rows end where the file could not be read any further: not the end of the table.
  const bool readFailed = CPLGetLastErrorType() >= CE_Failure;
  layer_->SetAttributeFilter(nullptr);
  if (fg) layer_->SetSpatialFilter(nullptr);
  layer_->ResetReading();
  if (readFailed) {
    fids.clear();
    return E_DATA_UNREADABLE;
  }
  return S_OK;
}

}  // namespace velk::host
