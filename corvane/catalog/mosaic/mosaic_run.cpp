/*
 * Runs a mosaic and works out where it goes. OutputFromPath, MosaicOutputFile and
 * MosaicOutputExists turn the typed path into a MosaicOutput and locate its dataset. RunMosaic
 * wraps Mosaic so that an exception becomes a kIdsMosaicCannotCreate outcome. Mosaic first checks
 * the request, then gathers the layer's rasters and sets their mosaic properties. It writes them
 * either by SaveAs into a folder workspace or by CreateRasterDataset into a GeoPackage, using
 * storage settings read from the environment. A failed write removes what it created; a successful
 * one is added to the focus map. Each failure also goes into the last-error record through Failed.
 */
#include "corvane/catalog/mosaic/mosaic_run.h"

#include <cwctype>
#include <filesystem>
#include <optional>

#include "common/library_module.h"
#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/files/raster_datasets.h"
#include "corvane/framework/messages/message_boxes.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/dataset.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/raster_collection.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/data/workspace.h"
#include "platform/host/analysis/raster_mosaic.h"
#include "platform/host/formats/dataset_parts.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

namespace fs = std::filesystem;

// A run that made nothing: the reason goes into the failure record too, for the host to show
// beside the status text.
MosaicRunOutcome Failed(UINT statusId, std::string reason) {
  // The record gets the same reason as the outcome; the outcome carries only the status id and the
  // reason.
  SetLastErrorInfo(static_cast<LONG>(statusId), Bstr(FromUtf8(reason)));
  MosaicRunOutcome o;
  o.report.statusId = statusId;
  o.reason = std::move(reason);
  return o;
}

ComPtr<IWorkspace> OpenWorkspace(REFCLSID factoryClass, const std::wstring& path) {
  auto factory = CreateHostObject<IWorkspaceFactory>(factoryClass);
  ComPtr<IWorkspace> ws;
  // If the folder cannot be opened, this returns an empty pointer, which the caller reports as its
  // own failure.
  if (FAILED(factory->OpenFromFile(Bstr(path), nullptr, ws.put()))) return {};
  return ws;
}

// The fallback text is used when the run was cancelled or when the writer said nothing of its own.
std::string Reason(HRESULT hr) {
  switch (hr) {
    case E_ABORT: return "cancelled";
    case host::E_DATA_EXISTS: return "a dataset of that name exists";
    case host::E_DATA_INVALID_NAME: return "the name is not allowed there";
    case host::E_DATA_NOT_FOUND: return "a raster of the catalog cannot be found";
    case E_INVALIDARG: return "the output cannot be written in that format";
    default: return "the rasters cannot be put together or written";
  }
}

}  // namespace

MosaicOutput OutputFromPath(const std::wstring& path) {
  MosaicOutput o;
  // The path goes through UTF-8 so that std::filesystem can split it into folder, stem and
  // extension.
  fs::path p(ToUtf8(path));
  // A bare name ("mosaic.tif") lies in the current folder, as "./mosaic.tif" does.
  o.location = p.has_parent_path() ? FromUtf8(p.parent_path().string()) : std::wstring(L".");
  o.name = FromUtf8(p.filename().string());
  // A path whose folder part ends in ".gpkg" names a raster inside that GeoPackage. For example,
  // "C:\d\dem.gpkg\m" gives the location "C:\d\dem.gpkg", the name "m", database true and an empty
  // format. The test ignores case.
  if (ToLower(FromUtf8(p.parent_path().extension().string())) == L".gpkg") {
    o.database = true;
    return o;
  }
  static const std::pair<const wchar_t*, const wchar_t*> kSuffixes[] = {
      {L".tif", L"TIFF"}, {L".img", L"IMAGINE"}, {L".ntf", L"NITF"}, {L".pix", L"PCIDSK"}};
  const std::wstring extension = ToLower(FromUtf8(p.extension().string()));
  // An extension not in the table keeps the grid format with no suffix and the whole file name.
  // "x\dem.TIF" gives the name "dem", the suffix ".tif" and TIFF; "x\dem.jpg" gives the name
  // "dem.jpg", which RefusedRequest then refuses because of its dot.
  o.format = L"GRID";
  for (const auto& [suffix, format] : kSuffixes) {
    if (extension == suffix) {
      o.suffix = suffix;
      o.format = format;
      o.name = FromUtf8(p.stem().string());
    }
  }
  return o;
}

std::wstring MosaicOutputFile(const MosaicOutput& out) {
  // A database raster has no file of its own.
  if (out.database) return {};
  const std::wstring file =
      out.format == L"GRID" ? host::GridDatasetFileName(out.name + out.suffix) : out.name + out.suffix;
  return FromUtf8((fs::path(ToUtf8(out.location)) / ToUtf8(file)).string());
}

bool MosaicOutputExists(const MosaicOutput& out) {
  // With ec, fs::exists does not throw, and a path it cannot check counts as absent.
  if (out.database) return host::analysis::GeoPackageHasRaster(ToUtf8(out.location), ToUtf8(out.name));
  std::error_code ec;
  return fs::exists(ToUtf8(MosaicOutputFile(out)), ec);
}

std::wstring MosaicReplaceQuestion(const MosaicOutput& out) {
  return out.name + L" already exists.\nDo you want to replace it?";
}

void ApplyStorageOverrides(IRasterStorageDef* storage, const StorageOverrides& o) {
  if (!storage) return;
  // Only the settings that the environment set are applied; a value of 0 that was set is applied
  // too.
  if (o.tileWidth) storage->put_TileWidth(*o.tileWidth);
  if (o.tileHeight) storage->put_TileHeight(*o.tileHeight);
  if (o.resampling) storage->put_ResamplingType(*o.resampling);
  if (o.compression) storage->put_CompressionType(*o.compression);
  if (o.pyramidLevel) storage->put_PyramidLevel(*o.pyramidLevel);
  if (o.quality) storage->put_CompressionQuality(*o.quality);
}

namespace {

// A refusal the user can act on: the failure record says why.
MosaicRunOutcome Refused(const std::wstring& why) {
  // A refusal always carries the kIdsMosaicCannotCreate status, with the given text as its reason.
  return Failed(kIdsMosaicCannotCreate, ToUtf8(why));
}

// Why the run cannot start (no input layer, no output, an output kind the host cannot write),
// for the status bar; nothing when it can.
std::optional<MosaicRunOutcome> RefusedRequest(const MosaicRunParameters& p) {
  if (!p.layer) return Failed(kIdsNoInputLayer, "no input layer");
  if (p.outputText.empty()) return Failed(kIdsNoOutputSpecified, "no output");
  const MosaicOutput& out = p.output;
  // A folder output has no suffix yet still has a dot in its name only when its extension was not
  // recognised. The text after the last dot is named, so "a.b.jpg" is reported as ".jpg".
  if (!out.database && out.suffix.empty() && out.name.find(L'.') != std::wstring::npos) {
    const std::wstring kind = out.name.substr(out.name.rfind(L'.'));
    return Refused(L"the host cannot write \"" + kind + L"\" rasters (.tif, .img, .ntf, .pix, " +
                   L"a grid without extension, or a GeoPackage)");
  }
  return std::nullopt;
}

// The made mosaic as a raster layer on the focus map, its first band's statistics made.
MosaicRunOutcome AddMosaicLayer(HookStruct& hook, IRasterDataset* made, const MosaicOutput& out) {
  Bstr path;
  // The complete name is read before the layer is built and becomes the outcome's dataset.
  made->get_CompleteName(&path);
  ComPtr<IRaster> raster;
  Check(made->CreateDefaultRaster(raster.put()));
  // Statistics are made once, when the first band has none yet.
  if (auto bands = raster.As<IRasterBandCollection>()) {
    ComPtr<IRasterBand> first;
    ComPtr<IRasterStatistics> stats;
    if (SUCCEEDED(bands->Item(0, first.put())) && first) first->get_Statistics(stats.put());
  }
  auto layer = CreateHostObject<IRasterLayer>(host::CLSID_RasterLayer);
  Check(layer->CreateFromRaster(raster.get()));
  auto asLayer = RequireInterface<ILayer>(layer.get());
  // The layer is named like the output: "dem.tif" for a folder output, "dem" inside a GeoPackage.
  asLayer->put_Name(Bstr(out.database ? out.name : out.name + out.suffix));
  ComPtr<IMap> map;
  hook.GetFocusMap(map.put());
  // With no focus map, the outcome still counts as done and keeps the layer, but the layer is not
  // added to any map.
  if (map) map->AddLayer(asLayer.get());
  MosaicRunOutcome done;
  done.report.done = true;
  done.layer = asLayer;
  done.dataset = path.str();
  return done;
}

}  // namespace

namespace {

// The run itself; a host object that does not come back raises a COM error.
MosaicRunOutcome Mosaic(HookStruct& hook, const MosaicRunParameters& p) {
  // Clearing the status first means the status text of an earlier run does not stay on show.
  ShowStatusText(hook, 0, Bstr(L""));
  if (auto refused = RefusedRequest(p)) return *refused;
  const MosaicOutput& out = p.output;
  // The reason names the output it is about.
  auto fail = [&](const std::string& reason) {
    // For example, "C:\out\dem.tif: reason" for a folder output, or "C:\d\x.gpkg:dem: reason" for
    // a database one.
    const std::wstring where =
        out.database ? out.location + L":" + out.name
                     : FromUtf8((fs::path(ToUtf8(out.location)) / ToUtf8(out.name + out.suffix)).string());
    return Failed(kIdsMosaicCannotCreate, ToUtf8(where) + ": " + reason);
  };

  ComPtr<IRasterCollection> rasters =
      GetRasterFromCatalogLayer(p.selectedDatasetsOnly, p.layer.get(), p.region.get());
  if (!rasters) return fail("no rasters in the choice");
  if (QueryAs<IZelRasterLayer>(p.layer.get()))
    RequireInterface<IRasterResampling>(rasters.get())->put_ResamplingMode(0);
  auto props = RequireInterface<IRasterMosaicProps>(rasters.get());
  // These properties are set before the write, because both SaveAs and CreateRasterDataset read
  // them from the collection.
  props->put_KeepCells(VARIANT_TRUE);
  props->put_Replace(ToVariantBool(p.output.replace));
  if (p.cancel) props->putref_CancelTracker(p.cancel.get());

  ComPtr<IRasterDataset> made;
  // What a failed run takes away again: the file it started, the GeoPackage it made.
  std::error_code ec;
  const fs::path target = ToUtf8(MosaicOutputFile(out));
  // A database output counts as already there, so cleanUp never removes raster files for it; its
  // target path is empty anyway. In a folder, a file that was already present is never removed.
  const bool targetExisted = out.database || fs::exists(target, ec);
  bool madeDatabase = false;
  auto cleanUp = [&] {
    if (!targetExisted) {
      // The target and each of its part files are removed; any error is ignored through ec.
      for (const std::string& part : host::DatasetPartSuffixes(host::DatasetFileKind::kRaster))
        fs::remove(target.string() + part, ec);
    }
    // The GeoPackage and its part files are removed only when OpenOrCreateDatabase reported that
    // this run created it.
    if (madeDatabase)
      for (const std::string& part : host::DatasetPartSuffixes(host::DatasetFileKind::kDatabase))
        fs::remove(ToUtf8(out.location) + part, ec);
  };
  HRESULT hr = E_FAIL;
  std::wstring dataset;
  if (!out.database) {
    // The folder checks come in order: the folder exists, an existing file is replaced only with
    // the user's consent, then the workspace opens.
    if (!fs::is_directory(ToUtf8(out.location), ec)) return fail("the output folder is missing");
    if (targetExisted && !out.replace)
      return fail("a file of that name is there already (it is replaced only when the user agrees)");
    auto ws = OpenWorkspace(host::CLSID_RasterWorkspaceFactory, out.location);
    if (!ws) return fail("the output folder cannot be opened");
    ComPtr<IUnknown> saved;
    hr = RequireInterface<ISaveAs>(rasters.get())
             ->SaveAs(Bstr(out.name + out.suffix), ws.As<IUnknown>().get(), Bstr(out.format),
                      saved.put());
    // If SaveAs returns something that is not a raster dataset, made stays null, and the run
    // counts as failed below.
    made = QueryAs<IRasterDataset>(saved.get());
  } else {
    // A GeoPackage that is not there yet is made; one that cannot be is said so.
    std::wstring why;
    auto ws = OpenOrCreateDatabase(out.location, &why, &madeDatabase);
    if (!ws) return Refused(why);
    auto rasterWs = QueryAs<IRasterWorkspaceEx>(ws.get());
    if (!rasterWs) {
      // The workspace is released before cleanUp removes the database it may have created.
      ws.Reset();
      cleanUp();
      return fail("the database cannot be opened");
    }
    auto storage = CreateHostObject<IRasterStorageDef>(host::CLSID_RasterStorageDef);
    ApplyStorageOverrides(storage.get(), ReadStorageOverrides(p.environment));
    auto definition = CreateHostObject<IRasterDatasetDef>(host::CLSID_RasterDatasetDef);
    ComPtr<ISpatialReference> sr;
    // A layer that is not a geo dataset leaves sr null, so the definition gets no spatial
    // reference.
    if (auto geo = QueryAs<IGeoDataset>(p.layer.get())) geo->get_SpatialReference(sr.put());
    definition->putref_SpatialReference(sr.get());
    hr = rasterWs->CreateRasterDataset(Bstr(out.name), rasters.get(), storage.get(),
                                       Bstr(L"DEFAULTS"), definition.get(), nullptr, made.put());
  }
  if (FAILED(hr) || !made) {
    // The writer's own words where it refused (GDAL's, or the free space of the folder).
    Bstr said;
    props->get_LastFailure(&said);
    // A cancel always reads "cancelled", even when the writer left a text of its own.
    const std::string reason = hr == E_ABORT || said.str().empty() ? Reason(hr) : ToUtf8(said.str());
    // The dataset and the collection are released before cleanUp removes their files.
    made.Reset();
    rasters.Reset();
    cleanUp();
    return fail(reason);
  }

  return AddMosaicLayer(hook, made.get(), out);
}

}  // namespace

MosaicRunOutcome RunMosaic(HookStruct& hook, const MosaicRunParameters& p) {
  // Any exception becomes a fixed outcome. The outcome's reason and the text in the last-error
  // record are worded differently.
  return RunAtBoundary<MosaicRunOutcome>([&] { return Mosaic(hook, p); },
                                         [](const std::exception_ptr&) {
                                           MosaicRunOutcome o;
                                           o.report.statusId = kIdsMosaicCannotCreate;
                                           o.reason = "a host object is missing";
                                           SetLastErrorInfo(
                                               kIdsMosaicCannotCreate,
                                               Bstr(L"a host object the mosaic needs is missing"));
                                           return o;
                                         });
}

}  // namespace velk::corvane
