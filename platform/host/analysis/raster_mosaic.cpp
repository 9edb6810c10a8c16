#include "platform/host/analysis/raster_mosaic.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <vrtdataset.h>

#include "platform/com/file_io.h"
#include "platform/com/plain_text.h"
#include "platform/host/analysis/aligned_mosaic_reader.h"
#include "platform/host/formats/dataset_files.h"
#include "platform/host/formats/dataset_parts.h"
#include "platform/host/formats/gdal_cache_limit.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/formats/sqlite_database.h"

namespace velk::host::analysis {

namespace {

namespace fs = std::filesystem;

std::string MemName(const char* what, int n) {
  static std::atomic<unsigned> counter{0};
  return "/vsimem/velk_mosaic_" + std::to_string(counter++) + "_" + what + std::to_string(n) +
         ".vrt";
}

struct Argv {
  Argv() = default;
  explicit Argv(std::vector<std::string> list) : items(std::move(list)) {}
  std::vector<std::string> items;
  std::vector<char*> pointers;
  char** get() {
    pointers.clear();
    for (auto& a : items) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

bool SamePalette(GDALColorTable* a, GDALColorTable* b) {
  if (a->GetColorEntryCount() != b->GetColorEntryCount()) return false;
  for (int i = 0; i < a->GetColorEntryCount(); ++i) {
    const GDALColorEntry* x = a->GetColorEntry(i);
    const GDALColorEntry* y = b->GetColorEntry(i);
    if (x->c1 != y->c1 || x->c2 != y->c2 || x->c3 != y->c3 || x->c4 != y->c4) return false;
  }
  return true;
}

// The rows a raster covers (in the rasters' common system), the bytes of its cells and its grid.
struct RowFootprint {
  double top = 0, bottom = 0, left = 0, right = 0;
  long long bytes = 0;
  double gt[6] = {0, 1, 0, 0, 0, 1};
};

// The area widened to the whole cells it touches on the grid of the finest raster (the smallest
// cell), so that a cut keeps every cell where it lies and whole; the grid's cell size beside it.
// Nothing when no raster has a north-up grid.
// The mosaic's cell size on the finest grid (dx, dy): when every raster has those cells, their
// mean taken as GDAL's utilities take it (a sum over the rasters, divided), which may end a few
// units of the last digit away, so that the file is theirs to the last byte.
std::pair<double, double> CellSize(const std::vector<RowFootprint>& footprints, double dx,
                                   double dy) {
  double sx = 0, sy = 0;
  for (const auto& f : footprints) {
    if (f.gt[1] != dx || f.gt[5] != -dy) return {dx, dy};
    sx += f.gt[1];
    sy += f.gt[5];
  }
  const double n = static_cast<double>(footprints.size());
  return {sx / n, -(sy / n)};
}

std::optional<std::pair<MosaicBounds, std::pair<double, double>>> OnFinestGrid(
    const MosaicBounds& area, const std::vector<RowFootprint>& footprints) {
  const RowFootprint* finest = nullptr;
  for (const auto& f : footprints) {
    if (!(f.gt[1] > 0) || !(f.gt[5] < 0) || f.gt[2] != 0 || f.gt[4] != 0) continue;
    if (!finest || f.gt[1] * -f.gt[5] < finest->gt[1] * -finest->gt[5]) finest = &f;
  }
  if (!finest) return std::nullopt;
  const double ox = finest->gt[0], oy = finest->gt[3], dx = finest->gt[1], dy = -finest->gt[5];
  const double eps = 1e-9;  // an edge on a cell boundary stays there
  const double x0 = (area.xmin - ox) / dx, x1 = (area.xmax - ox) / dx;
  const double y0 = (oy - area.ymax) / dy, y1 = (oy - area.ymin) / dy;
  const double c0 = std::floor(x0 + eps), c1 = std::ceil(x1 - eps);
  const double r0 = std::floor(y0 + eps), r1 = std::ceil(y1 - eps);
  if (!(c1 > c0) || !(r1 > r0)) return std::nullopt;
  // An edge on a boundary keeps its own value: computed again from the grid's origin it can
  // come out a rounding away (another raster's corner, many cells off), and the mosaic's corner
  // with it.
  const auto edge = [eps](double given, double cells, double boundary, double computed) {
    return std::fabs(cells - boundary) < eps ? given : computed;
  };
  return std::make_pair(MosaicBounds{edge(area.xmin, x0, c0, ox + c0 * dx),
                                     edge(area.ymin, y1, r1, oy - r1 * dy),
                                     edge(area.xmax, x1, c1, ox + c1 * dx),
                                     edge(area.ymax, y0, r0, oy - r0 * dy)},
                        CellSize(footprints, dx, dy));
}

// The area every raster covers together.
MosaicBounds Union(const std::vector<RowFootprint>& footprints) {
  MosaicBounds u{0, 0, 0, 0};
  for (std::size_t i = 0; i < footprints.size(); ++i) {
    const RowFootprint& f = footprints[i];
    u = i == 0 ? MosaicBounds{f.left, f.bottom, f.right, f.top}
               : MosaicBounds{std::min(u.xmin, f.left), std::min(u.ymin, f.bottom),
                              std::max(u.xmax, f.right), std::max(u.ymax, f.top)};
  }
  return u;
}

// The block cache the copy into the output needs: the cells of the rasters that meet the rows of
// any one raster (those above and below it included, so that a run of rows across two rasters
// finds both), and room for the output's rows on their way to the file. The copy goes down the
// output once; a cache larger than that only keeps written rows in memory until the end.
long long CopyCacheBytes(const std::vector<RowFootprint>& footprints) {
  long long most = 0;
  for (const auto& a : footprints) {
    long long sum = 0;
    for (const auto& b : footprints)
      if (b.bottom <= a.top && b.top >= a.bottom) sum += b.bytes;
    most = std::max(most, sum);
  }
  return std::max<long long>(most + (32LL << 20), 64LL << 20);
}

// The block cache of a copy whose rows are read by the aligned reader: the output's rows on
// their way to the file, a few megabytes at a time; a larger cache only holds written rows
// longer, in memory each copy touches afresh.
constexpr long long kWriteCacheBytes = 16LL << 20;

// Opens each raster once, or takes it as the caller holds it open (given, one for each input;
// GDAL's errors kept quiet by the caller). A raster changed since it was
// chosen (cut short, rewritten) is named before the mosaic half-reads it: it must open, and its
// last cell must read (the block holding it lies at the end of the file, whether the file is
// stored by rows, columns or tiles). With allBands every raster must have the same bands and cell
// types, and rasters whose palettes differ are expanded to RGB through a VRT each (their names
// replace the inputs and are listed in made). Each raster's rows and size are listed in
// footprints. The rasters given, or up to kKeptOpen rasters opened here (held in owned), are
// listed in opened, in the inputs' order, for the mosaic to be built over (none is opened
// twice); more are opened again by name, a few at a time, by the mosaic (GDAL's pool of open
// datasets), so a mosaic of thousands of frames does not run out of file descriptors.
constexpr std::size_t kKeptOpen = 256;
std::string PrepareInputs(std::vector<std::string>& inputs, const std::vector<GDALDataset*>& given,
                          bool allBands, std::vector<std::string>& made,
                          std::vector<RowFootprint>& footprints, std::vector<GDALDataset*>& opened,
                          std::vector<GDALDatasetUniquePtr>& owned) {
  struct Shape {
    int bands = 0;
    std::vector<GDALDataType> types;
  };
  std::optional<Shape> first;
  std::unique_ptr<GDALColorTable> palette;
  bool palettesDiffer = false, allPaletted = true;
  const bool useGiven = given.size() == inputs.size();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& path = inputs[i];
    GDALDatasetUniquePtr one(
        useGiven ? nullptr : GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    GDALDataset* ds = useGiven ? given[i] : one.get();
    if (!ds) return "cannot read " + path;
    if (useGiven || inputs.size() <= kKeptOpen) opened.push_back(ds);
    if (one && inputs.size() <= kKeptOpen) owned.push_back(std::move(one));
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    double cell = 0;
    if (ds->GetRasterCount() > 0 && w > 0 && h > 0 &&
        ds->GetRasterBand(1)->RasterIO(GF_Read, w - 1, h - 1, 1, 1, &cell, 1, 1, GDT_Float64, 0,
                                       0, nullptr) != CE_None)
      return "cannot read " + path + ": it is cut short or damaged";
    RowFootprint f;
    double* gt = f.gt;
    ds->GetGeoTransform(gt);
    f.top = std::max(gt[3], gt[3] + gt[5] * h);
    f.bottom = std::min(gt[3], gt[3] + gt[5] * h);
    f.left = std::min(gt[0], gt[0] + gt[1] * w);
    f.right = std::max(gt[0], gt[0] + gt[1] * w);
    for (int b = 1; b <= (allBands ? ds->GetRasterCount() : std::min(1, ds->GetRasterCount())); ++b)
      f.bytes += static_cast<long long>(w) * h *
                 GDALGetDataTypeSizeBytes(ds->GetRasterBand(b)->GetRasterDataType());
    footprints.push_back(f);
    if (!allBands) continue;
    Shape s;
    s.bands = ds->GetRasterCount();
    for (int b = 1; b <= s.bands; ++b) s.types.push_back(ds->GetRasterBand(b)->GetRasterDataType());
    if (s.bands == 0) return path + " holds no raster bands";
    if (!first) {
      first = s;
    } else if (s.bands != first->bands || s.types != first->types) {
      return "the rasters differ in their bands or cell types (" + path + ")";
    }
    GDALColorTable* table = s.bands == 1 ? ds->GetRasterBand(1)->GetColorTable() : nullptr;
    if (!table) {
      allPaletted = false;
    } else if (!palette) {
      palette.reset(table->Clone());
    } else if (!SamePalette(palette.get(), table)) {
      palettesDiffer = true;
    }
  }
  if (palette && !allPaletted)
    return "the rasters differ in their bands: some have a palette, some have none";
  if (!palettesDiffer) return {};
  // Each expanded raster is a VRT read by its name: the rasters it expands are opened again.
  opened.clear();
  owned.clear();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    GDALDatasetUniquePtr src(GDALDataset::FromHandle(GDALOpen(inputs[i].c_str(), GA_ReadOnly)));
    if (!src) return "cannot read " + inputs[i];
    Argv args({"-of", "VRT", "-expand", "rgb"});
    GDALTranslateOptions* o = GDALTranslateOptionsNew(args.get(), nullptr);
    const std::string name = MemName("rgb", static_cast<int>(i));
    // The VRT refers to the source: it goes first (declared after it).
    GDALDatasetUniquePtr rgb(GDALDataset::FromHandle(
        GDALTranslate(name.c_str(), GDALDataset::ToHandle(src.get()), o, nullptr)));
    GDALTranslateOptionsFree(o);
    const bool expanded = rgb != nullptr;
    rgb.reset();
    src.reset();
    if (!expanded) return "cannot expand the palette of " + inputs[i];
    made.push_back(name);
    inputs[i] = name;
  }
  return {};
}

// GDALBuildVRT refers each source to its raster through a pool that opens the file again by
// name when the mosaic is read (only in-memory rasters are taken as given). The sources are
// pointed at the rasters already open instead, so each is opened once: the open one is
// referenced for the source, and the pool's stand-in released (it opened nothing).
void ReadFromOpened(GDALDataset* mosaic, const std::vector<GDALDataset*>& opened) {
  std::map<std::string, GDALDataset*> byName;
  for (GDALDataset* ds : opened) byName.emplace(ds->GetDescription(), ds);
  for (int b = 1; b <= mosaic->GetRasterCount(); ++b) {
    auto* band = dynamic_cast<VRTSourcedRasterBand*>(mosaic->GetRasterBand(b));
    for (int i = 0; band && i < band->nSources; ++i) {
      if (!band->papoSources[i]->IsSimpleSource()) continue;
      auto* source = static_cast<VRTSimpleSource*>(band->papoSources[i]);
      GDALRasterBand* standIn = source->GetRasterBand();
      GDALDataset* pooled = standIn ? standIn->GetDataset() : nullptr;
      if (!pooled) continue;
      const auto held = byName.find(pooled->GetDescription());
      if (held == byName.end() || held->second == pooled) continue;
      GDALRasterBand* real = held->second->GetRasterBand(standIn->GetBand());
      if (!real) continue;
      held->second->Reference();
      source->SetSrcBand(real);
      pooled->ReleaseRef();
    }
  }
}

// The catalog tables of a GeoPackage that name a raster table, with the column that does.
const std::pair<const char*, const char*> kRasterCatalogTables[] = {
    {"gpkg_contents", "table_name"},
    {"gpkg_tile_matrix_set", "table_name"},
    {"gpkg_tile_matrix", "table_name"},
    {"gpkg_extensions", "table_name"},
    {"gpkg_2d_gridded_coverage_ancillary", "tile_matrix_set_name"},
    {"gpkg_2d_gridded_tile_ancillary", "tpudt_name"},
    {"gpkg_metadata_reference", "table_name"},
};

// Whether the GeoPackage lists a raster table of the name (table names ignore letter case).
bool ListsRaster(SqliteDatabase& db, const std::string& name) {
  int rows = 0;
  return db.Run("SELECT 1 FROM gpkg_contents WHERE lower(table_name) = lower(?) AND data_type IN "
                "('tiles', '2d-gridded-coverage')",
                {name}, &rows) &&
         rows > 0;
}

bool DropRaster(SqliteDatabase& db, const std::string& table) {
  bool ok = true;
  for (const auto& [catalog, column] : kRasterCatalogTables) {
    if (!db.HasTable(catalog)) continue;
    ok = db.Run(std::string("DELETE FROM ") + catalog + " WHERE lower(" + column + ") = lower(?)",
                {table}) && ok;
  }
  if (db.HasTable(table)) ok = db.Exec("DROP TABLE " + SqlQuotedName(table)) && ok;
  return ok;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Gives the raster table `from` the name `to`, in its table, its triggers (named after it and
// naming it in their checks) and every catalog entry.
bool RenameRaster(SqliteDatabase& db, const std::string& from, const std::string& to) {
  const auto triggers = db.Pairs(
      "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND lower(tbl_name) = lower(?)",
      {from});
  for (const auto& [name, sql] : triggers)
    if (!db.Exec("DROP TRIGGER " + SqlQuotedName(name))) return false;
  if (!db.Exec("ALTER TABLE " + SqlQuotedName(from) + " RENAME TO " + SqlQuotedName(to)))
    return false;
  for (const auto& [name, sql] : triggers)
    if (!db.Exec(ReplaceAll(sql, from, to))) return false;
  for (const auto& [catalog, column] : kRasterCatalogTables) {
    if (!db.HasTable(catalog)) continue;
    if (!db.Run(std::string("UPDATE ") + catalog + " SET " + column + " = ? WHERE " + column +
                    " = ?",
                {to, from}))
      return false;
  }
  return db.Run("UPDATE gpkg_contents SET identifier = ? WHERE table_name = ? AND identifier = ?",
                {to, to, from});
}

std::vector<std::string> CreationOptions(const MosaicOptions& o, const std::string& workTable) {
  std::vector<std::string> co;
  if (o.format == "GPKG") {
    co = {"-co", "APPEND_SUBDATASET=YES", "-co", "RASTER_TABLE=" + workTable,
          "-co", "BLOCKXSIZE=" + std::to_string(o.storage.tileWidth),
          "-co", "BLOCKYSIZE=" + std::to_string(o.storage.tileHeight)};
    if (o.storage.compression == 1) co.insert(co.end(), {"-co", "TILE_FORMAT=PNG"});
    if (o.storage.compression == 2) {
      co.insert(co.end(), {"-co", "TILE_FORMAT=JPEG", "-co",
                           "QUALITY=" + std::to_string(o.storage.quality)});
    }
  } else if (o.format == "GTiff") {
    co = {"-co", "BIGTIFF=IF_SAFER"};
  }
  // A file is written into a new file of its own: nothing there for GDAL to look at and delete
  // first. A GeoPackage is added to.
  if (o.format != "GPKG") co.insert(co.end(), {"-co", "QUIET_DELETE_ON_CREATE_COPY=NO"});
  return co;
}

std::string BuildOverviews(GDALDataset* ds, const RasterStorage& s) {
  if (s.pyramidLevel == 0) return {};
  std::vector<int> factors;
  const int size = std::max(ds->GetRasterXSize(), ds->GetRasterYSize());
  const int tile = std::max(1, std::min(s.tileWidth, s.tileHeight));
  for (int f = 2; static_cast<int>(factors.size()) < (s.pyramidLevel < 0 ? 30 : s.pyramidLevel);
       f *= 2) {
    if (s.pyramidLevel < 0 && (size + f / 2 - 1) / (f / 2) <= tile) break;
    factors.push_back(f);
  }
  if (factors.empty()) return {};
  const char* method = s.resampling == 2 ? "CUBIC" : s.resampling == 1 ? "BILINEAR" : "NEAREST";
  if (ds->BuildOverviews(method, static_cast<int>(factors.size()), factors.data(), 0, nullptr,
                         nullptr, nullptr) != CE_None)
    return "cannot build the overviews";
  return {};
}

struct ProgressBridge {
  const std::function<bool(double)>* callback;
  double start, span;
};

int CPL_STDCALL OnProgress(double done, const char*, void* data) {
  auto* p = static_cast<ProgressBridge*>(data);
  return (*p->callback)(p->start + p->span * done) ? TRUE : FALSE;
}

// Why the mosaic cannot be written to output as the options say; empty when it can.
std::string CheckTarget(const std::string& output, const MosaicOptions& options, bool gpkg,
                        bool outputExisted) {
  if (!gpkg && outputExisted && !options.replace) return output + " exists";
  if (gpkg && outputExisted) {
    SqliteDatabase db(output);
    if (!db || !db.HasTable("gpkg_contents")) return output + " is not a GeoPackage";
    const bool raster = ListsRaster(db, options.table);
    if (!raster && db.HasTable(options.table))
      return "a dataset that is no raster is named " + options.table + " in " + output;
    if (raster && !options.replace) return options.table + " exists in " + output;
  }
  return {};
}

// The written table takes the raster's name (error empty), or goes; a GeoPackage the run made
// goes with it.
std::string NameRasterTable(const std::string& output, const std::string& workTable,
                            const MosaicOptions& options, bool outputExisted, std::string error) {
  {
    SqliteDatabase db(output);
    if (!db) return error.empty() ? "cannot open " + output : error;
    if (error.empty()) {
      // The finished table takes the name, replacing an older one, in one step.
      if (!db.Exec("BEGIN IMMEDIATE")) return db.Error();
      bool ok = DropRaster(db, options.table) && RenameRaster(db, workTable, options.table) &&
                db.Exec("COMMIT");
      if (ok) return {};
      error = "cannot name the raster " + options.table + ": " + db.Error();
      db.Exec("ROLLBACK");
    }
    DropRaster(db, workTable);
  }
  std::error_code ec;
  if (!outputExisted) fs::remove(output, ec);
  return error;
}

// The written file takes the output's name (error empty), or goes.
std::string NameRasterFile(NewFileBeside& file, bool outputExisted, const std::string& error) {
  if (!error.empty()) return error;
  const std::string& output = file.output();
  if (const int err = file.Commit())
    return "cannot write " + output + ": " + WriteFailureText(err, fs::path(output).parent_path());
  std::error_code ec;
  if (outputExisted)
    for (const std::string& part : DatasetPartSuffixes(DatasetFileKind::kRaster))
      if (!part.empty()) fs::remove(output + part, ec);
  return {};
}

// The rasters a mosaic is built over, opened and looked at. Declared before the mosaic, so they
// close after it; the VRTs made for expanded palettes go with them.
struct MosaicInputs {
  std::vector<std::string> names, made;
  std::vector<RowFootprint> footprints;
  std::vector<GDALDatasetUniquePtr> owned;
  std::vector<GDALDataset*> opened;

  MosaicInputs() = default;
  MosaicInputs(const MosaicInputs&) = delete;
  MosaicInputs& operator=(const MosaicInputs&) = delete;
  ~MosaicInputs() {
    opened.clear();
    owned.clear();
    for (const auto& m : made) VSIUnlink(m.c_str());
  }
};

// The arguments of the VRT: the bands taken, the grid and the cut. The mosaic lies on the finest
// raster's own grid, the coarser rasters put onto it: GDAL's own choice, the average cell size
// from the union's corner, would put it on no input's grid and take resolution from the finer
// ones. A cut follows the same grid: an area's corners between posts would otherwise become the
// output's origin, every cell sampled half a cell off its place.
Argv MosaicVrtArguments(const MosaicOptions& options, const std::vector<RowFootprint>& footprints) {
  Argv args;
  if (options.firstBandOnly) args.items = {"-b", "1"};
  MosaicBounds b = options.bounds ? *options.bounds : Union(footprints);
  const auto grid = OnFinestGrid(b, footprints);
  if (grid) {
    b = grid->first;
    args.items.insert(args.items.end(), {"-tr", CPLSPrintf("%.17g", grid->second.first),
                                         CPLSPrintf("%.17g", grid->second.second)});
  }
  if (!grid && !options.bounds) return args;
  args.items.insert(args.items.end(),
                    {"-te", CPLSPrintf("%.17g", b.xmin), CPLSPrintf("%.17g", b.ymin),
                     CPLSPrintf("%.17g", b.xmax), CPLSPrintf("%.17g", b.ymax)});
  return args;
}

// The rasters side by side as a VRT in memory only (no name: nothing is written out when it
// closes), read from the rasters as they are open.
std::string BuildMosaicVrt(MosaicInputs& in, const MosaicOptions& options,
                           GDALDatasetUniquePtr& mosaic) {
  Argv vrtArgs = MosaicVrtArguments(options, in.footprints);
  std::vector<const char*> names;
  for (const auto& r : in.names) names.push_back(r.c_str());
  std::vector<GDALDatasetH> handles;
  for (GDALDataset* ds : in.opened) handles.push_back(GDALDataset::ToHandle(ds));
  const bool overOpened = !handles.empty() && handles.size() == in.names.size();
  GDALBuildVRTOptions* vrtOptions = GDALBuildVRTOptionsNew(vrtArgs.get(), nullptr);
  int usageError = 0;
  mosaic.reset(vrtOptions ? GDALDataset::FromHandle(GDALBuildVRT(
                                "", static_cast<int>(in.names.size()),
                                overOpened ? handles.data() : nullptr,
                                overOpened ? nullptr : names.data(), vrtOptions, &usageError))
                          : nullptr);
  GDALBuildVRTOptionsFree(vrtOptions);
  if (!mosaic) return "cannot put the rasters together";
  if (mosaic->GetRasterCount() == 0) {
    mosaic.reset();
    return "the rasters cannot be put together (no common bands)";
  }
  if (overOpened) ReadFromOpened(mosaic.get(), in.opened);
  return {};
}

// Opens and checks the rasters and puts them together. GDAL lists a raster's folder when it
// opens it, to find its companion files (world file, overviews, masks): a folder of N frames
// would be listed N times. While the rasters are opened and looked at, companions are looked
// for by name instead, unless the user chose otherwise. Not for the output: its working name is
// one of the process's descriptors, whose neighbours by name are the process's other
// descriptors.
std::string PutTogether(const std::vector<std::string>& rasters, const MosaicOptions& options,
                        MosaicInputs& in, GDALDatasetUniquePtr& mosaic) {
  const CPLConfigOptionSetter companionsByName("GDAL_DISABLE_READDIR_ON_OPEN", "YES", true);
  in.names = rasters;
  if (std::string error = PrepareInputs(in.names, options.opened, !options.firstBandOnly, in.made,
                                        in.footprints, in.opened, in.owned);
      !error.empty())
    return error;
  return BuildMosaicVrt(in, options, mosaic);
}

// Why the output's folder cannot take the mosaic written cell for cell (the formats written
// without compression), or empty. GDAL's own check looks at the folder of the name it writes
// to, here one of the process's descriptors (/proc/self/fd, which has no free space), so it is
// made here on the output's real folder instead.
std::string CheckFreeSpace(GDALDataset* mosaic, const std::string& output,
                           const MosaicOptions& options) {
  static const char* const kCompressed[] = {"GPKG", "PNG", "JPEG"};
  for (const char* f : kCompressed)
    if (options.format == f) return {};
  double bytes = 0;
  for (int b = 1; b <= mosaic->GetRasterCount(); ++b)
    bytes += static_cast<double>(mosaic->GetRasterXSize()) * mosaic->GetRasterYSize() *
             GDALGetDataTypeSizeBytes(mosaic->GetRasterBand(b)->GetRasterDataType());
  fs::path folder = fs::path(output).parent_path();
  if (folder.empty()) folder = ".";
  const GIntBig available = VSIGetDiskFreeSpace(folder.string().c_str());
  if (available < 0 || static_cast<double>(available) >= bytes) return {};
  return "cannot write " + output + ": " + folder.string() + " has " + std::to_string(available) +
         " bytes free, and the mosaic needs at least " + CPLSPrintf("%.0f", bytes);
}

// Copies the mosaic into the file or table at `to` (a GeoPackage's table with its overviews).
std::string WriteMosaic(GDALDataset* mosaic, const std::string& to, const std::string& output,
                        const std::string& workTable, const MosaicOptions& options,
                        const std::vector<RowFootprint>& footprints,
                        std::optional<CellStatistics>& statistics) {
  const bool gpkg = options.format == "GPKG";
  if (std::string error = CheckFreeSpace(mosaic, output, options); !error.empty()) return error;
  // Checked above where it matters; GDAL's own check would look at the descriptor's folder.
  std::optional<CPLConfigOptionSetter> noFdSpaceCheck;
  if (!gpkg) noFdSpaceCheck.emplace("CHECK_DISK_FREE_SPACE", "FALSE", true);
  Argv translate({"-of", options.format});
  for (auto& c : CreationOptions(options, workTable)) translate.items.push_back(c);
  GDALTranslateOptions* t = GDALTranslateOptionsNew(translate.get(), nullptr);
  ProgressBridge bridge{&options.progress, 0.0, 0.9};
  if (options.progress) GDALTranslateOptionsSetProgress(t, &OnProgress, &bridge);
  CPLErrorReset();
  GDALDatasetUniquePtr written;
  int usageError = 0;
  {
    // Rasters on the mosaic's grid are read by a reader that holds their rows itself: the block
    // cache then only carries the output's rows on their way to the file.
    GDALDatasetUniquePtr aligned = AlignedMosaicReader(mosaic);
    // The written rows go to the file as the copy moves on, their memory reused, rather than
    // all at the end.
    const GdalCacheLimit cache(aligned ? kWriteCacheBytes : CopyCacheBytes(footprints));
    written.reset(GDALDataset::FromHandle(GDALTranslate(
        to.c_str(), GDALDataset::ToHandle(aligned ? aligned.get() : mosaic), t, &usageError)));
    CellStatistics gathered;
    if (written && !gpkg && options.format != "JPEG" &&
        AlignedMosaicStatistics(aligned.get(), 1, gathered))
      statistics = gathered;
  }
  GDALTranslateOptionsFree(t);
  std::string error;
  if (!written || CPLGetLastErrorType() == CE_Failure) {
    error = "cannot write " + output;
    if (*CPLGetLastErrorMsg()) error += std::string(": ") + CPLGetLastErrorMsg();
  }
  if (written && error.empty() && gpkg) {
    written.reset();
    const std::string sub = "GPKG:" + output + ":" + workTable;
    GDALDatasetUniquePtr ds(GDALDataset::Open(sub.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
    error = ds ? BuildOverviews(ds.get(), options.storage) : "cannot open " + sub;
  }
  return error;
}

}  // namespace

bool GeoPackageHasRaster(const std::string& database, const std::string& table) {
  std::error_code ec;
  if (!fs::is_regular_file(database, ec)) return false;
  SqliteDatabase db(database);
  return db && db.HasTable("gpkg_contents") && ListsRaster(db, table);
}

std::string DeleteGeoPackageRaster(const std::string& database, const std::string& table) {
  SqliteDatabase db(database);
  if (!db) return "cannot open " + database;
  if (!db.Exec("BEGIN IMMEDIATE")) return db.Error();
  if (!DropRaster(db, table) || !db.Exec("COMMIT")) {
    std::string e = db.Error();
    db.Exec("ROLLBACK");
    return e;
  }
  return {};
}

std::string MosaicRasters(const std::vector<std::string>& rasters, const std::string& output,
                          const MosaicOptions& options) {
  if (rasters.empty()) return "there are no rasters to put together";
  const bool gpkg = options.format == "GPKG";
  if (gpkg && options.table.empty()) return "no raster table name given";
  EnsureGdalDrivers();
  const QuietGdalErrors quiet;
  std::error_code ec;
  const bool outputExisted = fs::exists(output, ec);
  if (std::string error = CheckTarget(output, options, gpkg, outputExisted); !error.empty())
    return error;

  std::string error;
  std::optional<CellStatistics> statistics;
  NewFileBeside file(output);
  const std::string workTable = gpkg ? options.table + "_velk_part" : std::string();
  {
    MosaicInputs inputs;
    GDALDatasetUniquePtr mosaic;
    if (error = PutTogether(rasters, options, inputs, mosaic); !error.empty()) return error;
    // A file is written new beside the output (GDAL reaches it by a name of the descriptor, not
    // of the folder), a table under a working name.
    std::string temp = output;
    if (!gpkg) {
      if (const int err = file.Open())
        return "cannot write " + output + ": " +
               WriteFailureText(err, fs::path(output).parent_path());
      temp = file.OpenedPath();
    }
    if (gpkg && fs::exists(output, ec)) {
      SqliteDatabase db(output);
      if (db) DropRaster(db, workTable);  // what an interrupted run may have left
    }
    error = WriteMosaic(mosaic.get(), temp, output, workTable, options, inputs.footprints,
                        statistics);
    mosaic.reset();
    // The inputs close here, their made VRTs removed.
  }
  if (error.empty() && options.progress && !options.progress(0.95)) error = "cancelled";

  if (gpkg) return NameRasterTable(output, workTable, options, outputExisted, error);
  error = NameRasterFile(file, outputExisted, error);
  if (error.empty() && statistics && options.statistics) options.statistics(*statistics);
  return error;
}

}  // namespace velk::host::analysis
