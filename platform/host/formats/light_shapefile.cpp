/*
 * Opens a point shapefile so that GDAL reads only its attributes and its spatial reference, while
 * the shapes are read straight from .shp through ShapefileRecords. Open finds the companion files
 * and checks for point type and headers that match the files. It then builds a scratch folder
 * holding symlinks to the .dbf, .cpg and .prj and header-only copies of .shp and .shx. Each part
 * is opened with GDAL, and Open checks that the row counts agree. The scratch folder is removed
 * when Open returns. Leftover scratch folders of ended processes are removed the first time a
 * scratch folder is made.
 */
#include "platform/host/formats/light_shapefile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <ogrsf_frmts.h>

#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/formats/working_copies.h"
#include "platform/host/formats/gdal_drivers.h"

namespace velk::host {

namespace fs = std::filesystem;

namespace {

// The file beside the shapefile with the extension, lower or upper case (as GDAL looks for
// it); empty when there is none.
std::string Beside(const fs::path& base, const std::string& lower) {
  std::string upper = lower;
  // This upper-casing works only for lowercase ASCII letters, and every extension passed in this
  // file is one.
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  std::error_code ec;
  // The lowercase name is tried first, so it wins when both exist.
  for (const std::string& ext : {lower, upper}) {
    fs::path p = base;
    p += "." + ext;
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  return {};
}

GDALDatasetUniquePtr OpenReadOnly(const fs::path& path) {
  // Only the shapefile driver may open the file.
  const char* drivers[] = {"ESRI Shapefile", nullptr};
  GDALDatasetUniquePtr ds(Quietly([&] {
    return GDALDataset::FromHandle(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
  }));
  // A dataset with anything other than exactly one layer is refused.
  if (ds && ds->GetLayerCount() != 1) ds.reset();
  return ds;
}

constexpr char kScratchPrefix[] = "velk-light-";

// The scratch folders of processes that ended while opening a shapefile (killed): named
// "velk-light-<pid>-<start>-XXXXXX", removed when no process of that id and start runs.
void RemoveAbandonedScratch() {
  std::error_code ec;
  const std::string prefix = kScratchPrefix;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path(ec), ec)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // "velk-light-42-abc-XXXXXX" gives pid 42 and start "abc". A name without a second dash is
    // skipped.
    const std::size_t dash = name.find('-', prefix.size());
    const std::size_t dash2 = dash == std::string::npos ? dash : name.find('-', dash + 1);
    if (dash2 == std::string::npos) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    const std::string start = name.substr(dash + 1, dash2 - dash - 1);
    // The folder is kept for its own process and for any pid whose current ProcessStartTime still
    // matches the recorded start.
    if (pid <= 0 || pid == static_cast<long>(::getpid()) || ProcessStartTime(pid) == start)
      continue;
    std::error_code removeEc;
    fs::remove_all(e.path(), removeEc);
  }
}

// A folder of the process's own under the temporary folder, removed with what it holds.
struct Scratch {
  fs::path path;
  Scratch() {
    static std::once_flag cleaned;
    std::call_once(cleaned, RemoveAbandonedScratch);
    const long pid = static_cast<long>(::getpid());
    std::string pattern = (fs::temp_directory_path() / (kScratchPrefix + std::to_string(pid) + "-" +
                                                        ProcessStartTime(pid) + "-XXXXXX"))
                              .string();
    // mkdtemp replaces the XXXXXX. On failure path stays empty, and Open then returns null.
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

std::unique_ptr<LightShapefile> LightShapefile::Open(const std::string& shp) {
  const fs::path base = fs::path(shp).replace_extension();
  std::unique_ptr<LightShapefile> light(new LightShapefile());
  light->shp_ = shp;
  light->shx_ = Beside(base, "shx");
  light->dbf_ = Beside(base, "dbf");
  if (light->shx_.empty() || light->dbf_.empty()) return nullptr;
  std::string why;
  light->records_ = ShapefileRecords::Open(shp, light->shx_, why);
  // The file must hold point shapes, and its headers must agree with the file sizes.
  if (!light->records_ || light->records_->HeaderType() != kShpPoint ||
      !light->records_->HeadersMatchFiles())
    return nullptr;

  // GDAL opens what it is given beside the files it must not read: the attribute file (and
  // its code page) alone, and the .shp header as a shapefile without records (with the .prj).
  Scratch scratch;
  if (scratch.path.empty()) return nullptr;
  EnsureGdalDrivers();
  const std::string stem = base.filename().string();
  const fs::path attributes = scratch.path / "attributes", shapes = scratch.path / "shapes";
  std::error_code ec;
  fs::create_directory(attributes, ec);
  fs::create_directory(shapes, ec);
  auto link = [&](const std::string& file, const fs::path& to) {
    // Links point to absolute paths. A missing .cpg or .prj is simply skipped, and a failed link
    // shows up later as a failed open.
    if (!file.empty()) fs::create_symlink(fs::absolute(file, ec), to, ec);
  };
  link(light->dbf_, attributes / (stem + ".dbf"));
  link(Beside(base, "cpg"), attributes / (stem + ".cpg"));
  link(Beside(base, "prj"), shapes / (stem + ".prj"));
  char header[100];
  {
    std::ifstream in(shp, std::ios::binary);
    if (!in.read(header, sizeof header)) return nullptr;
  }
  // The file's length in 16-bit words (big-endian): 50, the header alone.
  header[24] = header[25] = header[26] = 0;
  header[27] = 50;
  for (const char* ext : {".shp", ".shx"}) {
    std::ofstream out(shapes / (stem + ext), std::ios::binary);
    if (!out.write(header, sizeof header)) return nullptr;
  }
  light->attributes_ = OpenReadOnly(attributes / (stem + ".dbf"));
  light->shapes_ = OpenReadOnly(shapes / (stem + ".shp"));
  if (!light->attributes_ || !light->shapes_) return nullptr;
  OGRLayer* rows = light->Attributes();
  OGRLayer* described = light->Shapes();
  // The attributes opened alone must have no geometry, the shapes must be points, and the row
  // count must equal the number of shape records.
  if (rows->GetGeomType() != wkbNone || described->GetGeomType() != wkbPoint ||
      rows->GetFeatureCount(FALSE) != light->records_->Count())
    return nullptr;
  // This line reads the spatial reference now, because the .prj link goes away with the scratch
  // folder, which is also removed on every early return above.
  described->GetSpatialRef();  // read now: the scratch folder goes
  return light;
}

LightShapefile::~LightShapefile() = default;

OGRLayer* LightShapefile::Attributes() const { return attributes_->GetLayer(0); }
OGRLayer* LightShapefile::Shapes() const { return shapes_->GetLayer(0); }

std::vector<std::string> LightShapefile::Files() const {
  std::vector<std::string> files{shp_, shx_, dbf_};
  const fs::path base = fs::path(shp_).replace_extension();
  // Only the companion files that exist beside the shapefile are added.
  for (const char* ext : {"cpg", "prj", "qix", "sbn", "sbx"})
    if (std::string f = Beside(base, ext); !f.empty()) files.push_back(f);
  return files;
}

LightShapefile::Shape LightShapefile::ReadShape(std::int64_t fid,
                                                std::unique_ptr<OGRGeometry>& out) {
  out.reset();
  // content_ is a buffer reused across calls. A record shorter than 4 bytes has no type to read.
  if (records_->Read(fid, content_) != ShapeRecordStatus::kOk || content_.size() < 4)
    return Shape::kNotHere;
  std::int32_t type = 0;
  std::memcpy(&type, content_.data(), sizeof type);
  // A null shape is a successful read that leaves out empty.
  if (type == kShpNull) return Shape::kRead;
  double x = 0.0, y = 0.0;
  if (!PointOfRecord(content_, x, y)) return Shape::kNotHere;
  out = std::make_unique<OGRPoint>(x, y);
  return Shape::kRead;
}

}  // namespace velk::host
