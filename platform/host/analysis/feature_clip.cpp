/*
 * Writes the features of one layer that meet a rectangle, each cut to it, into a new shapefile.
 * The layer comes from options.dataset or from a file opened read-only. Its earlier spatial filter
 * is put back on every return once the layer is found. Output is written under a working name
 * beside the target and only then committed to the output name; on any failure the working files
 * are removed.
 */
#include "platform/host/analysis/feature_clip.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <memory>

#include "platform/host/analysis/shapefile_files.h"
#include "platform/host/formats/gdal_drivers.h"

namespace velk::host::analysis {
namespace {

FeatureClipOutcome Fail(std::string why) {
  FeatureClipOutcome o;
  o.problem = std::move(why);
  return o;
}

}  // namespace

FeatureClipOutcome ClipFeatures(const FeatureClipOptions& options) {
  namespace fs = std::filesystem;
  EnsureGdalDrivers();
  // The negated comparisons also refuse NaN bounds.
  if (!(options.xmax > options.xmin) || !(options.ymax > options.ymin))
    return Fail("the clip rectangle is empty");
  const fs::path output(options.output);
  std::error_code ec;
  if (fs::exists(output, ec)) return Fail("the output exists already: " + options.output);
  GDALDatasetUniquePtr opened;
  GDALDataset* source = options.dataset;
  if (!source) {
    opened.reset(static_cast<GDALDataset*>(GDALOpenEx(
        options.source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    source = opened.get();
  }
  if (!source) return Fail("cannot open " + options.source);
  // An empty layer name takes the first layer.
  OGRLayer* in = options.layer.empty() ? source->GetLayer(0)
                                       : source->GetLayerByName(options.layer.c_str());
  if (!in) return Fail("no layer " + options.layer + " in " + options.source);
  // A layer that others read too gets its spatial filter back when the clip is done.
  std::unique_ptr<OGRGeometry> earlierFilter(
      in->GetSpatialFilter() ? in->GetSpatialFilter()->clone() : nullptr);
  // earlierFilter is declared first, so the clone is still alive when this destructor hands it
  // back; a null clone clears the filter.
  struct FilterRestore {
    OGRLayer* layer;
    OGRGeometry* filter;
    ~FilterRestore() {
      layer->SetSpatialFilter(filter);
      layer->ResetReading();
    }
  } restore{in, earlierFilter.get()};

  OGRPolygon rectangle;
  {
    OGRLinearRing ring;
    ring.addPoint(options.xmin, options.ymin);
    ring.addPoint(options.xmin, options.ymax);
    ring.addPoint(options.xmax, options.ymax);
    ring.addPoint(options.xmax, options.ymin);
    ring.closeRings();
    rectangle.addRing(&ring);
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  if (!driver) return Fail("no shapefile driver");
  // Example: an output of roads.shp is written first as ~clip_roads.shp in the same folder.
  const fs::path working = output.parent_path() / ("~clip_" + output.stem().string() + ".shp");
  // Clears what an earlier run left under the working name before creating it again.
  RemoveShapefile(working);
  GDALDatasetUniquePtr out(driver->Create(working.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!out) return Fail("cannot write in " + output.parent_path().string());
  const OGRwkbGeometryType type = in->GetGeomType();
  OGRLayer* target = out->CreateLayer(working.stem().string().c_str(), in->GetSpatialRef(), type,
                                      nullptr);
  bool ok = target != nullptr;
  OGRFeatureDefn* definition = in->GetLayerDefn();
  // Fields are copied in the source's order, so the target's definition matches what SetFrom
  // copies.
  for (int i = 0; ok && i < definition->GetFieldCount(); ++i)
    ok = target->CreateField(definition->GetFieldDefn(i)) == OGRERR_NONE;
  long written = 0;
  if (ok) {
    // The filter only narrows reading to the rectangle's bounds; the exact Intersects test below
    // still decides.
    in->SetSpatialFilterRect(options.xmin, options.ymin, options.xmax, options.ymax);
    in->ResetReading();
    OGRFeature* feature;
    while (ok && (feature = in->GetNextFeature()) != nullptr) {
      std::unique_ptr<OGRFeature, void (*)(OGRFeature*)> owned(feature,
                                                               &OGRFeature::DestroyFeature);
      OGRGeometry* shape = feature->GetGeometryRef();
      if (!shape || !shape->Intersects(&rectangle)) continue;
      std::unique_ptr<OGRGeometry> cut(shape->Intersection(&rectangle));
      if (!cut || cut->IsEmpty()) continue;
      // Keep the source's kind: a line cut into pieces stays a (multi)line, a point a point.
      if (wkbFlatten(type) == wkbLineString && wkbFlatten(cut->getGeometryType()) != wkbLineString)
        cut.reset(OGRGeometryFactory::forceToMultiLineString(cut.release()));
      if (wkbFlatten(type) == wkbPolygon && wkbFlatten(cut->getGeometryType()) != wkbPolygon)
        cut.reset(OGRGeometryFactory::forceToMultiPolygon(cut.release()));
      OGRFeature copy(target->GetLayerDefn());
      // TRUE lets fields be copied by name even if a field type does not match exactly.
      copy.SetFrom(feature, TRUE);
      copy.SetGeometryDirectly(cut.release());
      ok = target->CreateFeature(&copy) == OGRERR_NONE;
      if (ok) ++written;
    }
  }
  // The dataset is flushed and closed before the commit, so the files are complete when they are
  // renamed.
  if (ok) out->FlushCache();
  out.reset();
  if (!ok || !CommitShapefile(working, output)) {
    RemoveShapefile(working);
    return Fail("cannot write " + options.output);
  }
  FeatureClipOutcome outcome;
  outcome.ok = true;
  outcome.features = written;
  return outcome;
}

}  // namespace velk::host::analysis
