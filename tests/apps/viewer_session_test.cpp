// The 3-D viewer as a user runs it over the shared DTED cell: a catalog of the cell, its DTED
// layer chosen in the toolbar, a drag over the cell, an observer layer and a vector product
// layer, the layers chosen in 3049, the launch; the work folder read back with gdalinfo and
// ogrinfo (the clipped shapefiles against ogr2ogr's clip of the same OGDI layers), the domes
// built, a second of look-around flight, the scene saved as glTF and read back, the camera path
// as CSV.
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "tests/fixtures/location_info.h"
#include "tests/fixtures/ogr_rows.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"
#include "tests/fixtures/vpf_fixture.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// A vector product over the cell and an observer layer as the radial line of sight writes it.
void MakeViewerInputs(const ScratchDir& dir) {
  // The vector product: its first library from 6.32 to 6.92 east, 0.2 to 0.8 north,
  // the second east of it; a coverage whose name is no file name.
  VpfDatabaseSpec vpf = SmallVpfDatabase("vmaplv0", {6.32, 0.2}, 0.6);
  for (auto& lib : vpf.libraries)
    for (auto& cov : lib.coverages)
      if (cov.name == "trans") cov.description = "../x:y";
  ASSERT_TRUE(MakeVpfDatabase(dir / "vpf", vpf));
  // An observer layer as the radial line of sight writes it: one observer on the cell.
  const std::string csv = dir / "observers.csv";
  std::ofstream(csv) << "WKT,OFFSETA,RADIUS2,AZIMUTH1,AZIMUTH2\n"
                        "\"POINT (6.5 0.4)\",10,-2000,0,360\n";
  ASSERT_EQ(RunCommand("ogr2ogr -q -a_srs EPSG:4326 -oo GEOM_POSSIBLE_NAMES=WKT -oo "
                       "KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES " +
                       ShellQuote(dir / "observers.shp") + " " + ShellQuote(csv))
                .status,
            0);
}

// A map host with both libraries and both extensions on, its extent over the shared cell, which
// is there as a DTED catalog's layer.
const char* const kCellMap = R"S(host map
register {corvane}
register {lumeris}
extension Tarvos on
extension Sorrelin on
map-reference 4326
map-extent 6 0 7 0.8
catalog-new {dir}/catalog.gpkg cells dted
catalog-load {dir}/catalog.gpkg cells dted {dteds}
add-catalog-layer {dir}/catalog.gpkg cells dted
)S";

// A launch stopped with Esc, a launch with domes and a second of look-around flight, the scene
// and the camera path saved, then a drag on a projected map.
const std::string kViewerSession = std::string(kCellMap) + R"S(add-raster {dted} cell
add-features {dir}/observers.shp observers
catalog-new {dir}/catalog.gpkg vmap vpf
catalog-load {dir}/catalog.gpkg vmap vpf {dir}/vpf
add-vector {dir}/catalog.gpkg vmap
show-coverage vmap 0 1 2
refresh-coverages vmap
vector-switch vmap display-coverages on
vector-switch vmap use-scale-dep off
save-picture {dir}/map.png
select-layer cells
print command velkTarvosUI.DDDViewer
click velkTarvosUI.DDDViewer
map-drag 400 300 600 500
press Cancel
print graphics
map-drag 400 300 600 500
check 3518
escape-on-status "Extracting data from Population points [lib1]"
press "Launch Viewer"
print status
print windows
press Cancel
map-drag 400 300 600 500
print dialog
check 3518
check 3525
press "Launch Viewer"
print windows
pick 3555 observers
press 3043
pick 3539 observers
press 3016
wait 1000
press 3016
save-scene {dir}/scene.glb
save-camera-path {dir}/path.csv
close
print status
print graphics
map-reference 32632
map-drag 400 300 600 500
print graphics
expect error
)S";

// The dialogs, the extent graphic and the refusals as the user saw them.
void CheckWhatTheUserSaw(const std::string& out) {
  EXPECT_TRUE(Has(out, "dialog 3049 \"3D Viewer Layers\"")) << out;
  EXPECT_TRUE(Has(out, "3550 listview rows [\"cell\" [x], \"vmap\" [x]]")) << out;
  EXPECT_TRUE(Has(out, "3583 listview rows [\"observers\" [x]]")) << out;
  EXPECT_TRUE(Has(out, "dialog 3048 \"Tarvos 3D Viewer\"")) << out;
  EXPECT_TRUE(Has(out, "scene saved to")) << out;
  // Cancel in the layer choice takes the extent graphic away; a launch keeps it; a drag on a
  // projected map is refused and takes it away.
  EXPECT_TRUE(Has(out,
                  "ended with Cancel (2)\nclosed dialog 3049 \"3D Viewer Layers\"\n> "
                  "print graphics\n  no graphics"))
      << out;
  EXPECT_TRUE(Has(out, "> print graphics\n  1. graphic")) << out;
  EXPECT_TRUE(Has(out,
                  "message box \"Error\": \"This operation is not supported on a dataframe "
                  "with a Projected Coordinate System\" (stop, OK) -> OK\n> print "
                  "graphics\n  no graphics"))
      << out;
  // Esc during the extraction: the choice stays open, no viewer.
  EXPECT_TRUE(Has(out,
                  "> print status\n  status \"Operation cancelled\"\n> print windows\n"
                  "  dialog 3049 \"3D Viewer Layers\" modal\n> press Cancel"))
      << out;
}

// Two work folders: the launch stopped by Esc, and the one that went to its end (the last
// layer it writes is the second library's lines). The finished one; empty when they are not
// two.
fs::path CheckWorkFolders(const TempRoot& root, const std::string& out) {
  std::vector<fs::path> works;
  for (const auto& e : fs::recursive_directory_iterator(root.path()))
    if (e.is_directory() && e.path().parent_path().filename() == "DDDViewer")
      works.push_back(e.path());
  EXPECT_EQ(works.size(), 2u) << out;
  if (works.size() != 2) return {};
  if (fs::exists(works[0] / "_x_y lines [lib2].shp")) std::swap(works[0], works[1]);
  const fs::path stopped = works[0];
  // The stopped one holds only whole files: every shapefile with its index and table, no
  // working names, and nothing of the layers after the Esc.
  for (const auto& e : fs::directory_iterator(stopped)) {
    const fs::path& p = e.path();
    EXPECT_EQ(p.filename().string().find("~clip_"), std::string::npos) << p;
    if (p.extension() != ".shp") continue;
    EXPECT_TRUE(fs::exists(fs::path(p).replace_extension(".shx"))) << p;
    EXPECT_TRUE(fs::exists(fs::path(p).replace_extension(".dbf"))) << p;
  }
  EXPECT_FALSE(fs::exists(stopped / "_x_y lines [lib1].shp"));
  return works[1];
}

// The clipped cell and the dragged rectangle "ShapeTable" (the drag spans 6.4 to 6.6 east, 0.3
// to 0.5 north).
void CheckClippedCellAndRectangle(const fs::path& work) {
  std::vector<std::string> rasters;
  for (const auto& e : fs::directory_iterator(work))
    if (e.path().extension() == ".tif") rasters.push_back(e.path().string());
  ASSERT_EQ(rasters.size(), 1u) << work;
  const std::string info = ToolOutput("gdalinfo " + ShellQuote(rasters.front()));
  EXPECT_TRUE(Has(info, "Driver: GTiff")) << info;

  // "ShapeTable": one polygon, the dragged rectangle's corners and the first again.
  const std::string table = ToolOutput("ogrinfo -ro -al " + ShellQuote(work / "ShapeTable.shp"));
  EXPECT_TRUE(Has(table, "Feature Count: 1")) << table;
  const std::size_t ring = table.find("POLYGON ((");
  ASSERT_NE(ring, std::string::npos) << table;
  std::string coords = table.substr(ring + 10, table.find("))", ring) - ring - 10);
  std::replace(coords.begin(), coords.end(), ',', ' ');
  std::istringstream numbers(coords);
  std::vector<double> xy;
  for (double v; numbers >> v;) xy.push_back(v);
  const std::vector<double> corners = {6.4, 0.3, 6.4, 0.5, 6.6, 0.5, 6.6, 0.3, 6.4, 0.3};
  ASSERT_EQ(xy.size(), corners.size()) << table;
  for (std::size_t i = 0; i < xy.size(); ++i) EXPECT_NEAR(xy[i], corners[i], 1e-9) << table;
}

// The clipped shapefiles: one per feature layer of the product's groups (the footprints
// directly under the vector layer are not copied), named safely after the layer; each holds
// what ogr2ogr's clip of the same OGDI layer by the same rectangle holds.
void CheckClippedShapefiles(const ScratchDir& dir, const fs::path& work) {
  std::set<std::string> shapefiles;
  for (const auto& e : fs::directory_iterator(work))
    if (e.path().extension() == ".shp" && e.path().stem() != "ShapeTable")
      shapefiles.insert(e.path().stem().string());
  struct Layer {
    std::string file, library, ogdiLayer, names;
  } layers[] = {
      {"Population points [lib1]", "lib1", "builtp@pop(*)_point", "Town 1;"},
      {"Population points [lib2]", "lib2", "builtp@pop(*)_point", ""},
      {"Population areas [lib1]", "lib1", "builta@pop(*)_area", "City 1;"},
      {"Population areas [lib2]", "lib2", "builta@pop(*)_area", ""},
      {"_x_y lines [lib1]", "lib1", "roadl@trans(*)_line", "Road 1;"},
      {"_x_y lines [lib2]", "lib2", "roadl@trans(*)_line", ""},
  };
  std::set<std::string> expected;
  for (const Layer& l : layers) expected.insert(l.file);
  EXPECT_EQ(shapefiles, expected);
  auto namesIn = [](const std::string& file, const std::string& layer) {
    std::string text;
    for (const auto& row : OgrRows(file, "SELECT nam FROM \"" + layer + "\" ORDER BY nam"))
      text += row.at("nam") + ";";
    return text;
  };
  for (const Layer& l : layers) {
    SCOPED_TRACE(l.file);
    const std::string ours = work / (l.file + ".shp");
    ASSERT_TRUE(fs::exists(ours));
    const std::string theirs = dir / ("ref_" + l.library + "_" + l.ogdiLayer.substr(0, 5) + ".shp");
    ASSERT_EQ(RunCommand("ogr2ogr -q -clipsrc 6.4 0.3 6.6 0.5 " + ShellQuote(theirs) + " " +
                         ShellQuote("gltp:/vrf" + dir / ("vpf/vmaplv0/" + l.library)) + " " +
                         ShellQuote(l.ogdiLayer))
                  .status,
              0);
    EXPECT_EQ(namesIn(ours, l.file), l.names);
    EXPECT_EQ(namesIn(ours, l.file), namesIn(theirs, fs::path(theirs).stem().string()));
    // Cut to the rectangle.
    for (const auto& box : OgrRows(ours,
                                   "SELECT ST_MinX(geometry) AS x0, ST_MinY(geometry) AS y0, "
                                   "ST_MaxX(geometry) AS x1, ST_MaxY(geometry) AS y1 FROM \"" +
                                       l.file + "\"",
                                   nullptr, true)) {
      EXPECT_GE(std::stod(box.at("x0")), 6.4 - 1e-9);
      EXPECT_GE(std::stod(box.at("y0")), 0.3 - 1e-9);
      EXPECT_LE(std::stod(box.at("x1")), 6.6 + 1e-9);
      EXPECT_LE(std::stod(box.at("y1")), 0.5 + 1e-9);
    }
  }
}

// The redraws: the scene loaded, the domes added, the flight prepared, then a second of the
// clock moves the camera through ten look-around points, one every 100 ms.
void CheckFlight(const ScratchDir& dir, const std::string& out) {
  std::ifstream path(dir / "path.csv");
  std::vector<std::string> lines;
  for (std::string line; std::getline(path, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 14u) << out;
  EXPECT_EQ(lines[0], "tick,observer_x,observer_y,observer_z,target_x,target_y,target_z");
  std::vector<std::string> ticks, observers, targets;
  for (std::size_t i = 4; i < lines.size(); ++i) {
    std::stringstream fields(lines[i]);
    std::string tick, ox, oy, oz, tx;
    std::getline(fields, tick, ',');
    std::getline(fields, ox, ',');
    std::getline(fields, oy, ',');
    std::getline(fields, oz, ',');
    std::getline(fields, tx, ',');
    ticks.push_back(tick);
    observers.push_back(ox + "," + oy + "," + oz);
    targets.push_back(tx);
  }
  EXPECT_EQ(ticks, (std::vector<std::string>{"100", "200", "300", "400", "500", "600", "700", "800",
                                             "900", "1000"}));
  EXPECT_EQ(std::count(observers.begin(), observers.end(), observers.front()), 10);
  EXPECT_EQ(std::set<std::string>(targets.begin(), targets.end()).size(), 10u);
}

// The positions (x, y, z) of every primitive of the named mesh.
std::vector<std::array<double, 3>> MeshPositions(const tinygltf::Model& model,
                                                 const std::string& meshName) {
  std::vector<std::array<double, 3>> out;
  for (const auto& mesh : model.meshes) {
    if (mesh.name != meshName) continue;
    for (const auto& primitive : mesh.primitives) {
      const auto& accessor =
          model.accessors[static_cast<std::size_t>(primitive.attributes.at("POSITION"))];
      const auto& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
      const auto* data = model.buffers[static_cast<std::size_t>(view.buffer)].data.data() +
                         view.byteOffset + accessor.byteOffset;
      for (std::size_t i = 0; i < accessor.count; ++i) {
        float xyz[3];
        std::memcpy(xyz, data + i * sizeof xyz, sizeof xyz);
        out.push_back({xyz[0], xyz[1], xyz[2]});
      }
    }
  }
  return out;
}

// Every position projects inside the camera node's view: in front of its near plane, before
// its far plane, and within its field of view across and up (glTF cameras look down -z).
void ExpectInsideTheView(const tinygltf::Model& model, const tinygltf::Node& node,
                         const std::vector<std::array<double, 3>>& positions) {
  ASSERT_FALSE(positions.empty());
  const auto& camera = model.cameras[static_cast<std::size_t>(node.camera)].perspective;
  ASSERT_EQ(node.translation.size(), 3u);
  ASSERT_EQ(node.rotation.size(), 4u);
  const double qx = -node.rotation[0], qy = -node.rotation[1], qz = -node.rotation[2],
               qw = node.rotation[3];  // the inverse rotation, world to camera
  const double tanY = std::tan(camera.yfov / 2), tanX = tanY * camera.aspectRatio;
  int outside = 0;
  for (const auto& p : positions) {
    const double vx = p[0] - node.translation[0], vy = p[1] - node.translation[1],
                 vz = p[2] - node.translation[2];
    // v' = v + 2w (q x v) + 2 q x (q x v)
    const double cx = qy * vz - qz * vy, cy = qz * vx - qx * vz, cz = qx * vy - qy * vx;
    const double x = vx + 2 * (qw * cx + qy * cz - qz * cy);
    const double y = vy + 2 * (qw * cy + qz * cx - qx * cz);
    const double z = vz + 2 * (qw * cz + qx * cy - qy * cx);
    const double depth = -z;
    const bool inside = depth > camera.znear && (camera.zfar <= 0 || depth < camera.zfar) &&
                        std::fabs(x) <= tanX * depth && std::fabs(y) <= tanY * depth;
    outside += !inside;
  }
  EXPECT_EQ(outside, 0) << "of " << positions.size() << " positions";
}

// The saved scene: the ground, the domes and the product's layers, the cameras; the dome's
// surface on the dome.
void CheckScene(const ScratchDir& dir) {
  tinygltf::TinyGLTF reader;
  tinygltf::Model model;
  std::string err, warn;
  ASSERT_TRUE(reader.LoadBinaryFromFile(&model, &err, &warn, dir / "scene.glb")) << err;
  std::vector<std::string> names;
  for (const auto& mesh : model.meshes) names.push_back(mesh.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "ground"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "observers.dome"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "observers.wireframe"), names.end());
  // The clipped product's layers, members of its groups in the scene, draped on the ground.
  for (const char* layer :
       {"Population points [lib1]", "Population areas [lib1]", "../x:y lines [lib1]"})
    EXPECT_NE(std::find(names.begin(), names.end(), layer), names.end()) << layer;
  // The camera the file opens with (its first camera node) and the view's own.
  ASSERT_EQ(model.cameras.size(), 2u);
  ASSERT_FALSE(model.scenes.empty());
  const tinygltf::Node* opening = nullptr;
  for (int n : model.scenes[0].nodes)
    if (model.nodes[static_cast<std::size_t>(n)].camera >= 0) {
      opening = &model.nodes[static_cast<std::size_t>(n)];
      break;
    }
  ASSERT_NE(opening, nullptr);
  EXPECT_EQ(model.nodes[static_cast<std::size_t>(model.scenes[0].nodes.front())].camera, 0);
  ExpectInsideTheView(model, *opening, MeshPositions(model, "ground"));

  // The dome's surface lies on the dome: its vertices span the heights of its wireframe's
  // rings (glTF's y is the height), not all at 0.
  auto heights = [&](const std::string& meshName) {
    std::vector<float> ys;
    for (const auto& p : MeshPositions(model, meshName)) ys.push_back(static_cast<float>(p[1]));
    std::sort(ys.begin(), ys.end());
    return ys;
  };
  const std::vector<float> dome = heights("observers.dome");
  const std::vector<float> rings = heights("observers.wireframe");
  ASSERT_FALSE(dome.empty());
  ASSERT_FALSE(rings.empty());
  EXPECT_GT(rings.back() - rings.front(), 100.0f);
  EXPECT_NEAR(dome.front(), rings.front(), 1.0f);
  EXPECT_NEAR(dome.back(), rings.back(), 1.0f);
  // Every height of a ring is a height of the dome's vertices.
  int missing = 0;
  for (float y : rings) {
    const auto near = std::lower_bound(dome.begin(), dome.end(), y - 0.01f);
    missing += near == dome.end() || *near > y + 0.01f;
  }
  EXPECT_EQ(missing, 0) << "of " << rings.size();
}

// The Khronos glTF validator finds no error in the scene.
void CheckSceneValidates(const ScratchDir& dir) {
  VELK_REQUIRE(
      ToolOutput("bash " + ShellQuote(std::string(VELK_SOURCE_DIR) + "/scripts/gltf_validate.sh") +
                 " --where") != "",
      "the glTF validator is not installed (scripts/gltf_validate.sh --install)");
  int status = -1;
  const std::string report =
      ToolOutput("bash " + ShellQuote(std::string(VELK_SOURCE_DIR) + "/scripts/gltf_validate.sh") +
                     " " + ShellQuote(dir / "scene.glb"),
                 &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_TRUE(Has(report, ": 0 errors,")) << report;
}

TEST(ViewerSession, TheSharedDtedCellWithDomesAFlightAndItsPictures) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  VELK_REQUIRE(ToolOutput("command -v ogrinfo") != "", "ogrinfo is not installed");
  VELK_REQUIRE(ToolOutput("command -v ogr2ogr") != "", "ogr2ogr is not installed");
  VELK_REQUIRE(ToolOutput("command -v gdalinfo") != "", "gdalinfo is not installed");
  TempRoot root;
  ScratchDir dir;
  MakeViewerInputs(dir);
  if (HasFatalFailure()) return;
  CommandResult r = RunSession(root, dir.path(), "viewer.session", kViewerSession);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  CheckWhatTheUserSaw(r.out);
  const fs::path work = CheckWorkFolders(root, r.out);
  ASSERT_FALSE(work.empty()) << r.out;
  CheckClippedCellAndRectangle(work);
  CheckClippedShapefiles(dir, work);
  CheckFlight(dir, r.out);
  CheckScene(dir);
  CheckSceneValidates(dir);
}

// A vector product whose layers the map never drew: the launch names the layers it leaves out
// (their data was never opened) instead of dropping them without a word, and the viewer opens.
TEST(ViewerSession, LayersWhoseDataWasNeverOpenedAreNamed) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  TempRoot root;
  ScratchDir dir;
  ASSERT_TRUE(MakeVpfDatabase(dir / "vpf", SmallVpfDatabase("vmaplv0", {6.32, 0.2}, 0.6)));
  CommandResult r = RunSession(root, dir.path(), "viewer.session",
                               std::string(kCellMap) + R"S(catalog-new {dir}/catalog.gpkg vmap vpf
catalog-load {dir}/catalog.gpkg vmap vpf {dir}/vpf
add-vector {dir}/catalog.gpkg vmap
show-coverage vmap 0
refresh-coverages vmap
vector-tree vmap
select-layer cells
click velkTarvosUI.DDDViewer
map-drag 400 300 600 500
press "Launch Viewer"
print windows
expect error
)S");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "[lib1] [open]")) << r.out;
  const auto said = r.out.find(
      "Left out of the 3-D view, as the map has not opened their data "
      "yet (draw them once first): ");
  ASSERT_NE(said, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[lib1]", said), std::string::npos) << r.out.substr(said);
  EXPECT_TRUE(Has(r.out, "dialog 3048 \"Tarvos 3D Viewer\"")) << r.out;
}

// The launch's clip of the ground: the "ddd" raster in a work folder of DDDViewer under root.
std::string ViewerClip(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().extension() == ".tif" &&
        e.path().parent_path().parent_path().filename() == "DDDViewer" &&
        e.path().filename().string().rfind("ddd", 0) == 0)
      return e.path().string();
  return {};
}

// Places in a projected system and in geographic degrees, through GDAL.
class Degrees {
 public:
  explicit Degrees(const std::string& wkt) {
    projected_.importFromWkt(wkt.c_str());
    geographic_.SetWellKnownGeogCS("WGS84");
    for (OGRSpatialReference* sr : {&projected_, &geographic_})
      sr->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    toDegrees_.reset(OGRCreateCoordinateTransformation(&projected_, &geographic_));
    fromDegrees_.reset(OGRCreateCoordinateTransformation(&geographic_, &projected_));
  }
  bool Ready() const { return toDegrees_ && fromDegrees_; }
  // x and y of the system to longitude and latitude.
  std::pair<double, double> Of(double x, double y) const {
    toDegrees_->Transform(1, &x, &y);
    return {x, y};
  }
  // A rectangle in degrees as the system bounds it (its edges followed): x0, y0, x1, y1.
  std::array<double, 4> Bounds(double west, double south, double east, double north) const {
    std::array<double, 4> b{};
    fromDegrees_->TransformBounds(west, south, east, north, &b[0], &b[1], &b[2], &b[3], 21);
    return b;
  }

 private:
  OGRSpatialReference projected_, geographic_;
  std::unique_ptr<OGRCoordinateTransformation> toDegrees_, fromDegrees_;
};

// The saved scene's ground over a rectangle in degrees: n x n posts spanning the rectangle as
// the clip's system bounds it, in metres about its middle (x east, y up, z south).
struct SavedGround {
  tinygltf::Model model;
  std::vector<std::array<double, 3>> posts;
  std::size_t n = 0;
  double cx = 0, cy = 0;  // the middle in the clip's system
};

void ReadSavedGround(const fs::path& file, const Degrees& degrees,
                     const std::array<double, 4>& rectangle, SavedGround& out) {
  tinygltf::TinyGLTF reader;
  std::string err, warn;
  ASSERT_TRUE(reader.LoadBinaryFromFile(&out.model, &err, &warn, file)) << err;
  out.posts = MeshPositions(out.model, "ground");
  const std::size_t n = out.n =
      static_cast<std::size_t>(std::lround(std::sqrt(double(out.posts.size()))));
  ASSERT_GT(n, 2u);
  ASSERT_EQ(n * n, out.posts.size());
  const auto [x0, y0, x1, y1] =
      degrees.Bounds(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
  out.cx = (x0 + x1) / 2;
  out.cy = (y0 + y1) / 2;
  EXPECT_NEAR(out.posts[n - 1][0] - out.posts[0][0], x1 - x0, 0.05);
  EXPECT_NEAR(out.posts[(n - 1) * n][2] - out.posts[0][2], y1 - y0, 0.05);
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// An all-land rectangle of the shared cell (6.55-6.65 E, 0.25-0.35 N) in the viewer.
const std::string kLandRectangle = std::string(kCellMap) + R"S(add-raster {dted} cell
select-layer cells
click velkTarvosUI.DDDViewer
map-drag 550 450 650 550
press "Launch Viewer"
save-scene {dir}/land.glb
close
)S";

// The ground of the saved scene over the rectangle against the DTED cell itself: each post's
// height against the cell's posts, read by GDAL and interpolated here at the post's place. The
// posts on the rectangle's four edges stand on the ground there as closely as those inside
// (the ground is made from a clip, resampled from the posts, so neither is exact), not on the
// ground half a clip cell inside the edge.
void CheckTheGroundStandsOnTheCell() {
  TempRoot root;
  ScratchDir dir;
  const CommandResult r = RunSession(root, dir.path(), "land.session", kLandRectangle);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string clipPath = ViewerClip(root.path());
  ASSERT_FALSE(clipPath.empty()) << r.out;
  const RasterCells clip = ReadRasterCells(clipPath);
  const Degrees degrees(clip.wkt);
  ASSERT_TRUE(degrees.Ready()) << clip.wkt;
  const RasterGround cell(kSharedDtedCell);
  ASSERT_TRUE(cell.Read());

  SavedGround saved;
  ReadSavedGround(dir / "land.glb", degrees, {6.55, 0.25, 6.65, 0.35}, saved);
  if (::testing::Test::HasFatalFailure()) return;
  const auto& ground = saved.posts;
  const std::size_t n = saved.n;
  const double cx = saved.cx, cy = saved.cy;

  std::vector<double> edges[4], inside;  // north, south, west, east
  double worst = 0;
  std::string worstAt;
  for (std::size_t row = 0; row < n; ++row)
    for (std::size_t col = 0; col < n; ++col) {
      const auto& p = ground[row * n + col];
      const auto [lon, lat] = degrees.Of(cx + p[0], cy - p[2]);
      // Places beside a void post are left out: the ground there follows the void.
      if (cell.VoidsAround(lon, lat) > 0) continue;
      const double want = cell.Between(lon, lat);
      ASSERT_FALSE(std::isnan(want)) << lon << ", " << lat;
      const double off = std::fabs(p[1] - want);
      const bool edge = row == 0 || row == n - 1 || col == 0 || col == n - 1;
      if (!edge) {
        inside.push_back(off);
        continue;
      }
      if (row == 0) edges[0].push_back(off);
      if (row == n - 1) edges[1].push_back(off);
      if (col == 0) edges[2].push_back(off);
      if (col == n - 1) edges[3].push_back(off);
      if (off > worst)
        worst = off, worstAt = std::to_string(lon) + ", " + std::to_string(lat) + ": " +
                              std::to_string(p[1]) + " m, the cell " + std::to_string(want) + " m";
    }
  ASSERT_GT(inside.size(), n * n / 2);
  const double usual = Median(inside);
  const double usualWorst = *std::max_element(inside.begin(), inside.end());
  const char* const names[] = {"north", "south", "west", "east"};
  for (int e = 0; e < 4; ++e) {
    ASSERT_GT(edges[e].size(), n / 2) << names[e];
    const double median = Median(edges[e]);
    EXPECT_LE(median, 3.0) << names[e] << " edge; inside " << usual;
    EXPECT_LE(median, usual + 2.0) << names[e] << " edge";
  }
  EXPECT_LE(worst, usualWorst) << worstAt;
}

// The ground of the saved scene and line flights over the shared cell: the ground reaches the
// extent's east and south edges (its last column and row hold the clip's heights there and
// close the triangles), and a flight along a line whose own heights are 0 (sight lines, with
// their "Visible" field, one over the sea and one that runs on to the shore) keeps the camera
// above the ground.
const std::string kGroundAndLineFlights = std::string(kCellMap) + R"S(add-raster {dted} cell
add-features {dir}/sea.shp sea
add-features {dir}/shore.shp shore
select-layer cells
click velkTarvosUI.DDDViewer
map-drag 200 300 600 500
check 3518
check 3516
press "Launch Viewer"
save-scene {dir}/ground.glb
pick 3539 sea
press 3016
wait 1000
press 3016
pick 3539 shore
press 3016
wait 1000
press 3016
save-camera-path {dir}/flights.csv
close
)S";

TEST(ViewerSession, TheGroundReachesTheExtentsEdgesAndLineFlightsStayAboveIt) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  VELK_REQUIRE(ToolOutput("command -v ogr2ogr") != "", "ogr2ogr is not installed");
  CheckTheGroundStandsOnTheCell();
  if (HasFatalFailure()) return;
  TempRoot root;
  ScratchDir dir;
  for (const auto& [name, line] :
       {std::pair<std::string, std::string>{"sea", "LINESTRING Z (6.25 0.35 0,6.45 0.45 0)"},
        {"shore", "LINESTRING Z (6.35 0.32 0,6.58 0.32 0)"}}) {
    std::ofstream(dir / (name + ".csv")) << "WKT,Visible\n\"" << line << "\",1\n";
    ASSERT_EQ(
        RunCommand("ogr2ogr -q -a_srs EPSG:4326 -oo GEOM_POSSIBLE_NAMES=WKT -oo "
                   "KEEP_GEOM_COLUMNS=NO " +
                   ShellQuote(dir / (name + ".shp")) + " " + ShellQuote(dir / (name + ".csv")))
            .status,
        0);
  }
  const CommandResult r = RunSession(root, dir.path(), "ground.session", kGroundAndLineFlights);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string clipPath = ViewerClip(root.path());
  ASSERT_FALSE(clipPath.empty()) << r.out;
  // The viewer's ground as GDAL reads it from the clipped surface in the launch's work folder
  // (in the clip's own system, reaching beyond the rectangle).
  const RasterGround surface(clipPath);
  ASSERT_TRUE(surface.Read()) << clipPath;
  const Degrees degrees(surface.Cells().wkt);
  ASSERT_TRUE(degrees.Ready()) << surface.Cells().wkt;

  // The ground over the rectangle (6.2-6.6 E, 0.3-0.5 N).
  SavedGround saved;
  ReadSavedGround(dir / "ground.glb", degrees, {6.2, 0.3, 6.6, 0.5}, saved);
  if (HasFatalFailure()) return;
  const auto& ground = saved.posts;
  const tinygltf::Model& model = saved.model;
  const std::size_t n = saved.n;
  const double cx = saved.cx, cy = saved.cy;
  // Each post of the last column and row against the clip at the edge.
  int wrong = 0, onLand = 0;
  std::string first;
  for (std::size_t k = 0; k < n; ++k) {
    for (const auto& [row, col] : {std::pair{k, n - 1}, std::pair{n - 1, k}}) {
      const auto& p = ground[row * n + col];
      const double x = cx + p[0], y = cy - p[2];
      // Places beside a void are left out: the viewer's ground there follows the void.
      if (surface.VoidsAround(x, y) > 0) continue;
      const double want = surface.Between(x, y);
      if (std::isnan(want)) continue;
      onLand += want > 100;
      if (std::fabs(p[1] - want) <= 0.01) continue;
      if (!wrong++)
        first = std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(p[1]) +
                " m, the clip holds " + std::to_string(want) + " m";
    }
  }
  EXPECT_EQ(wrong, 0) << "first: " << first;
  EXPECT_GT(onLand, 20) << "the east and south edges cross land";
  // The triangles reach the last column and row.
  const auto& mesh = *std::find_if(model.meshes.begin(), model.meshes.end(),
                                   [](const auto& m) { return m.name == "ground"; });
  const auto& indices = model.accessors[static_cast<std::size_t>(mesh.primitives[0].indices)];
  const auto& view = model.bufferViews[static_cast<std::size_t>(indices.bufferView)];
  const unsigned char* data = model.buffers[static_cast<std::size_t>(view.buffer)].data.data() +
                              view.byteOffset + indices.byteOffset;
  std::set<std::size_t> used;
  for (std::size_t i = 0; i < indices.count; ++i) {
    std::uint32_t index = 0;
    if (indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      std::memcpy(&index, data + 4 * i, 4);
    else
      index = reinterpret_cast<const std::uint16_t*>(data)[i];
    used.insert(index);
  }
  EXPECT_TRUE(used.count(n - 1)) << "the north-east post";
  EXPECT_TRUE(used.count(n * n - 1)) << "the south-east post";
  EXPECT_TRUE(used.count((n - 1) * n)) << "the south-west post";

  // Every camera place of the two flights (the ticks after the launch, in the clip's system)
  // against the ground under it.
  std::ifstream path(dir / "flights.csv");
  std::string line;
  std::getline(path, line);
  int ticks = 0, low = 0;
  std::string lowest;
  while (std::getline(path, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    double tick, ox, oy, oz;
    fields >> tick >> ox >> oy >> oz;
    if (tick < 100) continue;
    ++ticks;
    const double under = surface.Between(ox, oy);
    if (oz - (std::isnan(under) ? 0.0 : under) >= 50) continue;
    if (!low++)
      lowest = std::to_string(ox) + ", " + std::to_string(oy) + " at " + std::to_string(oz) +
               " m over ground of " + std::to_string(under) + " m";
  }
  EXPECT_EQ(ticks, 20) << r.out;
  EXPECT_EQ(low, 0) << "first: " << lowest;
}

}  // namespace
}  // namespace velk::test
