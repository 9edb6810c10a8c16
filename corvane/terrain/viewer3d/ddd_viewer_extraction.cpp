// The 3-D viewer's data: the ground and the chosen layers cut to the dragged rectangle into the
// viewer's work folder.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/raster_datasets.h"
#include "corvane/framework/files/temporary_file.h"
#include "corvane/framework/host_queries/map_graphics.h"
#include "corvane/framework/host_queries/object_copies.h"
#include "corvane/framework/host_queries/surface_lookup.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/resource_text.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/com/hresult_text.h"
#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/dataset.h"
#include "platform/host/formats/dataset_files.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/field.h"
#include "platform/host/data/property_set.h"
#include "platform/host/data/workspace.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/map.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/operations/feature_clip_op.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/terrain/viewer3d/ddd_viewer_dlg.h"
#include "corvane/terrain/viewer3d/viewer_file_names.h"
#include "corvane/terrain/viewer3d/viewer_text_ids.h"
#include "corvane/terrain/common/shapefile_classes.h"

namespace velk::corvane {
namespace {

// Reads the layer's display name, which serves as progress text, as the clip's name and as the
// left-out entry. A null layer is never asked for its name.
std::wstring LayerName(ILayer* layer) {
  Bstr name;
  if (layer) layer->get_Name(&name);
  return BstrToWstring(name.get());
}

// How far the ground's clip reaches past the rectangle: more than a post of the coarsest DTED
// level (30 seconds, some 930 m), so that a post lies beyond every edge.
constexpr double kGroundMarginMetres = 2000.0;
// This turns the margin into degrees of latitude: 2000 m is about 0.01797 degrees.
constexpr double kMetresPerDegree = 111320.0;

// Widens a rectangle in geographic degrees by a distance on every side (in longitude as at its
// latitude farthest from the equator, not beyond the poles).
void WidenByMetres(IEnvelope* area, double metres) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // If the coordinates cannot be read, the rectangle is left as it was.
  if (FAILED(area->QueryCoords(&x0, &y0, &x1, &y1))) return;
  const double dy = metres / kMetresPerDegree;
  // The 89-degree cap keeps the cosine away from zero. For a rectangle from 40 to 50 degrees
  // north, dx is 0.01797 / cos 50 degrees, about 0.028 degrees. At the cap, dx grows to about 1.03
  // degrees.
  const double farthest = std::min(89.0, std::max(std::fabs(y0), std::fabs(y1)));
  const double dx = dy / std::cos(farthest * 3.14159265358979323846 / 180.0);
  area->PutCoords(x0 - dx, std::max(-90.0, y0 - dy), x1 + dx, std::min(90.0, y1 + dy));
}

}  // namespace

ComPtr<IEnvelope> DDDViewerDlg::RectangleIn(ISpatialReference* reference) const {
  // The extent is cloned so that the launch's own extent keeps its system; only the copy is
  // projected.
  auto rectangle = QueryAs<IEnvelope>(CloneObject(extent_.get()).get());
  if (!rectangle || !reference || FAILED(rectangle->Project(reference))) return nullptr;
  return rectangle;
}

void DDDViewerDlg::SetExtent(IEnvelope* extent) {
  // Clearing the list here limits LeftOutLayers to this launch's extraction, so this call must
  // come before the extraction methods.
  extent_ = ComPtr<IEnvelope>(extent);
  leftOut_.clear();
}

bool DDDViewerDlg::KeepGoing() {
  // cancelled_ latches the stop: once it is set, the tracker is not asked again and the status
  // text is not shown a second time.
  if (cancelled_) return false;
  if (!cancel_) return true;
  // go starts true, so a Continue call that does not set it lets the work go on.
  VARIANT_BOOL go = VARIANT_TRUE;
  cancel_->Continue(&go);
  if (go) return true;
  cancelled_ = true;
  ShowStatusTextById(*this, 0, kIdsOperationCancelled);
  return false;
}

void DDDViewerDlg::ShowProgress(ILayer* layer) {
  ShowStatusText(*this, 0, Bstr(FormatResourceText(kIdsExtractingData, {LayerName(layer)})).get());
}

ComPtr<ILayer> DDDViewerDlg::RasterLayerOn(IGeoDataset* clipped) {
  auto layer = RasterLayerOfDataset(clipped);
  // This is null when the dataset yields no raster layer.
  return layer ? layer.As<ILayer>() : nullptr;
}

ComPtr<ILayer> DDDViewerDlg::ClipCatalogLayer(ILayer* layer, bool reproject,
                                               ISpatialReference** reference,
                                               double marginMetres) {
  if (!extent_) return nullptr;
  // The clip's name, claimed until the clip is written under it (which then keeps it).
  const TemporaryNameClaim claim(workFolder_, L"ddd");
  const std::wstring& folder = claim.Folder();
  const std::wstring& name = claim.Name();
  auto helper = RequireInterface<IInternalZelHelper>(layer);
  auto copy = QueryAs<IEnvelope>(CloneObject(extent_.get()).get());
  // Only a positive margin widens the copy. If the clone failed, a null rectangle is handed to
  // ClipRegion.
  if (marginMetres > 0 && copy) WidenByMetres(copy.get(), marginMetres);
  ComPtr<IGeoDataset> clipped;
  const HRESULT hr = helper->ClipRegion(copy.get(), Bstr(folder).get(), Bstr(name).get(),
                                        ToVariantBool(reproject), clipped.put());
  // Nothing of the catalog in the rectangle gives no clip; a clip that could not be written (a
  // full or read-only scratch folder) ends the extraction, so that no viewer opens without it.
  if (FAILED(hr) && hr != host::E_DATA_NOT_FOUND)
    ThrowComError(hr, L"Could not write the clip of " + LayerName(layer) + L" into " + folder +
                          L": " +
                          (hr == host::E_DATA_WRITE_FAILED
                               ? FromUtf8(host::WriteFailureText(0, ToUtf8(folder)))
                               : HresultText(hr)));
  // E_DATA_NOT_FOUND, meaning nothing of the catalog lies in the rectangle, ends up here as a null
  // layer and not as an error.
  if (FAILED(hr) || !clipped) return nullptr;
  // The reference is filled in only when a clip exists; on every early return it is left
  // untouched.
  if (reference) clipped->get_SpatialReference(reference);
  return RasterLayerOn(clipped.get());
}

ComPtr<ISurface> DDDViewerDlg::GetViewerLayerSurface(ILayer* layer) {
  if (!layer) return nullptr;
  // A layer with extensions is first asked for its base surface. When it has none, it falls
  // through to the raster case. Any other layer has no surface.
  if (QueryAs<ILayerExtensions>(layer))
    if (auto base = FindLayerBaseSurface(layer)) return base;
  if (QueryAs<IRasterLayer>(layer)) return GetSurfaceFromLayer(layer);
  return nullptr;
}

void DDDViewerDlg::ExtractViewerSurface(ILayer* layer) {
  if (!layer) return;
  // The ground extent is reset first, so a raster that is not DTED, or a failed clip, leaves the
  // scene showing the whole surface.
  groundExtent_.Reset();
  ShowProgress(layer);
  if (QueryAs<IZelDtedLayer>(layer)) {
    // The ground is clipped beyond the rectangle, so that at its edges it lies between the posts
    // on both sides of them, as everywhere inside; the scene shows the rectangle alone.
    ComPtr<ILayer> clipped =
        ClipCatalogLayer(layer, true, surfaceReference_.put(), kGroundMarginMetres);
    // On a failed clip only the reference is reset; the surface layer and surface keep whatever
    // they held before.
    if (!clipped) {
      surfaceReference_.Reset();
      return;
    }
    // If the rectangle cannot be projected into the clip's system, this is null and the scene
    // shows the whole widened clip.
    groundExtent_ = RectangleIn(surfaceReference_.get());
    clipped->put_Name(Bstr(LayerName(layer)));
    surfaceLayer_ = clipped;
    surface_ = GetViewerLayerSurface(clipped.get());
    ReadSurfaceValues();
    return;
  }
  // Other raster layers serve as the ground uncut, in their own system.
  if (QueryAs<IRasterLayer>(layer)) {
    surfaceLayer_ = ComPtr<ILayer>(layer);
    surface_ = GetViewerLayerSurface(layer);
    ReadSurfaceValues();
  }
}

void DDDViewerDlg::DiscardWorkFolder() {
  // The references to objects over the folder's data are let go before the folder itself is
  // removed.
  surfaceLayer_.Reset();
  surface_.Reset();
  surfaceReference_.Reset();
  groundExtent_.Reset();
  layers_.clear();
  observerLayers_.clear();
  flightPathLayers_.clear();
  clipTable_.Reset();
  shapefileWorkspaceName_.Reset();
  std::error_code ec;
  // The error_code overload makes a failed removal report through ec instead of throwing, and that
  // failure is not acted on. An empty folder name removes nothing.
  if (!workFolder_.empty()) std::filesystem::remove_all(ToUtf8(workFolder_), ec);
}

void DDDViewerDlg::ReadSurfaceValues() {
  // Both values are zeroed first, so a surface layer that is not a raster reports 0 columns and 0
  // rows.
  surfaceValueA_ = surfaceValueB_ = 0;
  if (auto raster = QueryAs<IRasterLayer>(surfaceLayer_.get())) {
    raster->get_SurfaceColumns(&surfaceValueA_);
    raster->get_SurfaceRows(&surfaceValueB_);
  }
}

void DDDViewerDlg::ExtractLayersToShapefiles(LONG kind, ISet* layers) {
  // Any kind other than the observer and flight-path constants fills the map layers.
  std::vector<ComPtr<ILayer>>& target = kind == kExtractObservers     ? observerLayers_
                                        : kind == kExtractFlightPaths ? flightPathLayers_
                                                                      : layers_;
  // The list is cleared even when the set is null or empty, so a launch never keeps the last
  // launch's layers.
  target.clear();
  LONG count = 0;
  if (!layers || FAILED(layers->get_Count(&count)) || count == 0) return;
  auto name = CreateHostObject<IWorkspaceName>(host::CLSID_WorkspaceName);
  Check(name->put_WorkspaceFactoryProgID(Bstr(host::kShapefileWorkspaceFactoryProgId)));
  Check(name->put_PathName(Bstr(workFolder_)));
  // This names the shapefile workspace on the work folder. It is made for every non-empty set of
  // any kind.
  shapefileWorkspaceName_ = name.As<IUnknown>();
  layers->Reset();
  ComPtr<IUnknown> item;
  while (layers->Next(item.put()) == S_OK && item) {
    auto layer = QueryAs<ILayer>(item.get());
    // The item is released before the next put, which reuses it.
    item.Reset();
    if (!layer) continue;
    // A stop returns at once, leaving the list with the layers handled so far.
    if (!KeepGoing()) return;
    // Observer and flight-path layers are kept as they are, without clipping.
    if (kind != kExtractMapLayers) {
      target.push_back(layer);
      continue;
    }
    const bool isDted = QueryAs<IZelDtedLayer>(layer.get()) != nullptr;
    // DTED is clipped with reprojection and other catalog rasters without it. When nothing is
    // clipped, the original layer stands in for the clip.
    if (isDted || QueryAs<IZelRasterLayer>(layer.get())) {
      ShowProgress(layer.get());
      ComPtr<ILayer> clipped = ClipCatalogLayer(layer.get(), isDted);
      if (clipped) clipped->put_Name(Bstr(LayerName(layer.get())));
      target.push_back(clipped ? clipped : layer);
      continue;
    }
    if (QueryAs<IZelVectorLayer>(layer.get())) {
      auto group = CreateHostObject<IGroupLayer>(host::CLSID_GroupLayer);
      group.As<ILayer>()->put_Name(Bstr(LayerName(layer.get())));
      ShowProgress(layer.get());
      // This may throw, for example when there is no extent.
      CreateExtentClipTable();
      auto sublayers = RequireInterface<ICompositeLayer>(layer.get());
      LONG n = 0;
      sublayers->get_Count(&n);
      for (LONG i = 0; i < n; ++i) {
        if (!KeepGoing()) break;
        ComPtr<ILayer> sub;
        sublayers->get_Layer(i, sub.put());
        // At the top level only group sublayers are taken; each one becomes a like-named subgroup
        // of the product's group.
        if (!sub || !QueryAs<IGroupLayer>(sub.get())) continue;
        auto subGroup = CreateHostObject<IGroupLayer>(host::CLSID_GroupLayer);
        subGroup.As<ILayer>()->put_Name(Bstr(LayerName(sub.get())));
        ExtractGroupLayer(sub.get(), subGroup.get());
        group->Add(subGroup.As<ILayer>().get());
      }
      target.push_back(group.As<ILayer>());
      continue;
    }
    // Any other layer goes in uncut.
    target.push_back(layer);
  }
}

void DDDViewerDlg::CreateExtentClipTable() {
  // Without an extent there is no rectangle to write, so this throws E_POINTER.
  if (!extent_) ThrowComError(E_POINTER);
  auto workspace = OpenShapefileWorkspace(workFolder_);
  // A second vector layer of the same launch cuts with the table the first one made.
  ComPtr<IFeatureClass> existing;
  if (SUCCEEDED(workspace->OpenFeatureClass(Bstr(L"ShapeTable"), existing.put())) && existing) {
    clipTable_ = existing;
    return;
  }
  ComPtr<IMap> map;
  GetFocusMap(map.put());
  ComPtr<IUnknown> mapReference;
  if (map) map->get_SpatialReference(mapReference.put());
  auto fields = CreateHostObject<IFieldsEdit>(host::CLSID_Fields);
  AddObjectIdField(fields.get(), Bstr(L"ObjectID").get());
  AddShapeField(fields.get(), Bstr(L"SHAPE").get(),
                QueryAs<ISpatialReference>(mapReference.get()));
  ComPtr<IFeatureClass> table;
  Check(workspace->CreateFeatureClass(Bstr(L"ShapeTable"), fields.As<IFields>().get(), nullptr,
                                      nullptr, 1, Bstr(L"SHAPE"), Bstr(L""), table.put()));
  ComPtr<IPoint> corners[4];
  extent_->get_LowerLeft(corners[0].put());
  extent_->get_UpperLeft(corners[1].put());
  extent_->get_UpperRight(corners[2].put());
  extent_->get_LowerRight(corners[3].put());
  ComPtr<IPolygon> polygon = host::NewPolygon();
  auto points = RequireInterface<IPointCollection>(polygon.get());
  // Five points close the ring: i % 4 turns the fifth point back into the lower-left corner.
  for (int i = 0; i < 5; ++i) Check(points->AddPoint(corners[i % 4].get()));
  ComPtr<ISpatialReference> sr;
  extent_->get_SpatialReference(sr.put());
  polygon->put_SpatialReference(sr.get());
  ComPtr<IFeatureCursor> cursor;
  // The insert cursor buffers the feature, and Flush writes it to the table.
  Check(table->Insert(VARIANT_TRUE, cursor.put()));
  ComPtr<IFeatureBuffer> buffer;
  Check(table->CreateFeatureBuffer(buffer.put()));
  Check(buffer->putref_Shape(polygon.As<IGeometry>().get()));
  Variant oid;
  Check(cursor->InsertFeature(buffer.get(), &oid));
  Check(cursor->Flush());
  clipTable_ = table;
}

void DDDViewerDlg::ExtractGroupLayer(ILayer* source, IGroupLayer* target) {
  if (!source || !target || !KeepGoing()) return;
  // A group child gets a like-named subgroup of its own. Any other child is added into the same
  // target, so the nesting of groups is mirrored.
  if (QueryAs<IGroupLayer>(source)) {
    auto children = RequireInterface<ICompositeLayer>(source);
    LONG n = 0;
    children->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      if (!KeepGoing()) return;
      ComPtr<ILayer> child;
      children->get_Layer(i, child.put());
      if (!child) continue;
      if (QueryAs<IGroupLayer>(child.get())) {
        ShowProgress(child.get());
        auto group = CreateHostObject<IGroupLayer>(host::CLSID_GroupLayer);
        group.As<ILayer>()->put_Name(Bstr(LayerName(child.get())));
        ExtractGroupLayer(child.get(), group.get());
        target->Add(group.As<ILayer>().get());
      } else {
        ExtractGroupLayer(child.get(), target);
      }
    }
    return;
  }
  auto features = QueryAs<IFeatureLayer>(source);
  if (!features) return;
  ShowProgress(source);
  ComPtr<IFeatureClass> sourceClass;
  features->get_FeatureClass(sourceClass.put());
  if (!sourceClass) {
    // The map never opened this layer's data: it is named to the user, not silently dropped.
    leftOut_.push_back(LayerName(source));
    return;
  }
  // Without a clip table no feature layer can be cut, and it is skipped silently.
  if (!clipTable_) return;
  ComPtr<IEnvelope> rectangle;
  // The cut uses the table's stored extent, that is, the rectangle as the table holds it.
  RequireInterface<IGeoDataset>(clipTable_.get())->get_Extent(rectangle.put());
  // The layer's display name, made a safe name of its own in the work folder.
  const std::wstring name = SafeUniqueBaseName(LayerName(source), workFolder_);
  ComPtr<IFeatureClass> clipped;
  std::wstring problem;
  // When a layer fails to clip, it is reported in the status bar and skipped, and the rest of the
  // extraction goes on.
  if (FAILED(host::ClipFeatureClass(sourceClass.get(), rectangle.get(), Bstr(workFolder_).get(),
                                    Bstr(name).get(), clipped.put(), &problem)) ||
      !clipped) {
    ShowStatusText(*this, 0,
                   Bstr(FormatResourceText(kIdsLayerNotClipped, {LayerName(source), problem}))
                       .get());
    return;
  }
  auto layer = CreateHostObject<IFeatureLayer>(host::CLSID_FeatureLayer);
  Check(layer->putref_FeatureClass(clipped.get()));
  layer.As<ILayer>()->put_Name(Bstr(LayerName(source)));
  auto from = QueryAs<IGeoFeatureLayer>(source);
  auto to = QueryAs<IGeoFeatureLayer>(layer.get());
  // The source's renderer is set on the new layer, so the clip is drawn as the source was.
  if (from && to) {
    ComPtr<IFeatureRenderer> renderer;
    from->get_Renderer(renderer.put());
    if (renderer) to->putref_Renderer(renderer.get());
  }
  target->Add(layer.As<ILayer>().get());
}

}  // namespace velk::corvane
