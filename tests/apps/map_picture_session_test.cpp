// The map's picture as a user saves it over the shared DTED cell: where the cell has voids the
// picture shows the map's background and nothing of the layer, for a plain raster's grey stretch
// and a catalog layer's elevation ramp alike (the voids found by GDAL reading the cell); under
// the grey stretch no cell that holds a height looks like the background. Maps holding rasters
// and the visibility runs' results save into documents and reopen to the same pixels; a pixel of
// the view and of the picture are the same place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include "tests/fixtures/location_info.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/rgb_picture.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

TEST(MapPictureSession, VoidsShowTheBackgroundAndNoHeightLooksLikeIt) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  TempRoot root;
  ScratchDir dir;
  // 6.4 to 6.6 east, 0.14 to 0.3 north: the coast, the island's voids and its highest post
  // (1979 m at 6.542 E 0.269 N), at about four pixels a post.
  const CommandResult r = RunSession(root, dir.path(), "voids.session", R"S(host map
register {corvane}
register {lumeris}
map-reference 4326
map-extent 6.4 0.14 6.6 0.3
add-raster {dted} cell
save-picture {dir}/grey.png
remove-layer cell
catalog-new {dir}/catalog.gpkg cells dted
catalog-load {dir}/catalog.gpkg cells dted {dteds}
add-catalog-layer {dir}/catalog.gpkg cells dted elevation
save-picture {dir}/ramp.png
)S");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const RasterGround cell(kSharedDtedCell);
  ASSERT_TRUE(cell.Read());
  ASSERT_TRUE(cell.Cells().noData);
  const double* gt = cell.Cells().geoTransform;
  for (const std::string name : {"grey.png", "ramp.png"}) {
    SCOPED_TRACE(name);
    const RgbPicture picture = ReadRgbPicture(dir / name);
    ASSERT_EQ(picture.width, 1000);
    ASSERT_EQ(picture.height, 800);
    int voids = 0, voidsDrawn = 0, heightsLikeBackground = 0;
    for (int y = 0; y < picture.height; y += 2)
      for (int x = 0; x < picture.width; x += 2) {
        // The post under the pixel's centre, as the picture's nearest-post draw takes it.
        const double lon = 6.4 + (x + 0.5) * 0.2 / picture.width;
        const double lat = 0.3 - (y + 0.5) * 0.16 / picture.height;
        const double col = (lon - gt[0]) / gt[1], row = (lat - gt[3]) / gt[5];
        // Pixels whose centre lies on a post's edge could fall either way.
        if (std::fabs(col - std::round(col)) < 1e-6 || std::fabs(row - std::round(row)) < 1e-6)
          continue;
        const double v = cell.Post(lon, lat);
        const bool white = picture.At(x, y) == 0xFFFFFFu;
        if (std::isnan(v)) {
          ++voids;
          voidsDrawn += !white;
        } else {
          heightsLikeBackground += white;
        }
      }
    EXPECT_GT(voids, 1000) << "the view holds the cell's voids";
    EXPECT_EQ(voidsDrawn, 0);
    // The catalog layer's elevation ramp ends in white by its own definition.
    if (name == "grey.png") {
      EXPECT_EQ(heightsLikeBackground, 0);
    }
  }
}

// The globe host saves a picture of what its viewer shows: each pixel shows the cell where a
// click on that pixel of the viewer lands (the viewer's rule: the frame's centre at the camera's
// target, a thousandth of a radian a pixel seen from the observer), drawn as the map draws it
// (the cell's grey stretch, voids the background).
TEST(MapPictureSession, TheGlobeSavesWhatItsViewerShows) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  TempRoot root;
  ScratchDir dir;
  // The observer 22.24 km straight above the target: 0.0002 degrees a pixel.
  const CommandResult r = RunSession(root, dir.path(), "globe.session", R"S(host globe
register {corvane}
add-raster {dted} cell
globe-camera target 0.22 6.5 0
globe-camera observer 0.22 6.5 22.24
save-picture {dir}/globe.png
)S");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const RasterGround cell(kSharedDtedCell);
  ASSERT_TRUE(cell.Read());
  const double* gt = cell.Cells().geoTransform;
  // The cell's lowest and highest heights, voids aside.
  double minmax[2] = {INFINITY, -INFINITY};
  for (long row = 0; row < cell.Cells().rows; ++row)
    for (long col = 0; col < cell.Cells().columns; ++col)
      if (const double v = cell.Cell(col, row); !std::isnan(v)) {
        minmax[0] = std::min(minmax[0], v);
        minmax[1] = std::max(minmax[1], v);
      }
  const RgbPicture picture = ReadRgbPicture(dir / "globe.png");
  ASSERT_EQ(picture.width, 1000) << r.out;
  ASSERT_EQ(picture.height, 800);
  const double step = 22.24 * 0.001 / (6371.0088 * 3.14159265358979323846 / 180);
  int compared = 0, wrong = 0;
  std::string first;
  for (int y = 3; y < picture.height; y += 7)
    for (int x = 3; x < picture.width; x += 7) {
      const double lon = 6.5 + (x - 500) * step, lat = 0.22 + (400 - y) * step;
      const double col = (lon - gt[0]) / gt[1], row = (lat - gt[3]) / gt[5];
      if (std::fabs(col - std::round(col)) < 0.01 || std::fabs(row - std::round(row)) < 0.01)
        continue;  // near a post's edge either post may be drawn
      const double v = cell.Post(lon, lat);
      std::uint32_t want = 0xFFFFFFu;
      if (!std::isnan(v)) {
        const auto g = static_cast<std::uint32_t>(
            std::lround((v - minmax[0]) / (minmax[1] - minmax[0]) * 215));
        want = g << 16 | g << 8 | g;
      }
      ++compared;
      const std::uint32_t got = picture.At(x, y);
      const int diff = std::abs(static_cast<int>(got & 0xFF) - static_cast<int>(want & 0xFF));
      if (diff <= 1 && (got == 0xFFFFFFu) == (want == 0xFFFFFFu)) continue;
      if (!wrong++)
        first = "pixel " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                std::to_string(got) + ", the cell's " + std::to_string(want);
    }
  EXPECT_GT(compared, 10000);
  EXPECT_EQ(wrong, 0) << "first: " << first;
}

// A map holding a plain raster (the cell, added as a user adds a file) saves into a document;
// opened in a new session, the map draws a picture byte for byte the same.
TEST(MapPictureSession, APlainRasterSavesAndReopensToTheSamePicture) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  ScratchDir dir;
  const std::string start = "host map\nmap-reference 4326\nmap-extent 6.4 0.14 6.6 0.3\n";
  {
    TempRoot root;
    const CommandResult r = RunSession(root, dir.path(), "save.session",
                                       start +
                                           "add-raster {dted} cell\nsave-picture {dir}/before.png\n"
                                           "save-map {dir}/cell.vmapdoc\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  TempRoot root;
  const CommandResult r =
      RunSession(root, dir.path(), "open.session",
                 start + "open-map {dir}/cell.vmapdoc\nprint tree\nsave-picture {dir}/after.png\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("cell"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileText(dir / "after.png"), ReadFileText(dir / "before.png"));
  EXPECT_GT(ReadFileText(dir / "after.png").size(), 10000u);
}

// The results of the three visibility runs, each saved with the map into a document as a user
// saves it: a new session opens the document and, with no view of its own, draws the same pixels
// as the picture saved before (the map reopens in its coordinate system and extent); without the
// result's group the map draws a different picture, so the group is drawn.
TEST(MapPictureSession, AnalysisResultsSaveAndReopenToTheSamePicture) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  struct Case {
    const char* name;
    std::string host;  // the host, the same in both sessions
    std::string view;  // the view the result is made in; the document keeps it
    std::string run;   // what makes the result, after the view
    std::string group;
  };
  const std::string globeCamera =
      "globe-camera target 0.32 6.62 0\nglobe-camera observer 0.30 6.62 12\n";
  const Case cases[] = {
      {"radial", "host map\n", "map-reference 4326\nmap-extent 6.5 0.1 6.7 0.3\n",
       "register {lib}\nextension Tarvos on\nextension Sorrelin on\nadd-raster {dted} cell\n"
       "click velkTarvosUI.CoordTool\nclick velkTarvosUI.RadialLOS\ndialog 3064\ncheck 3011\n"
       "map-click 600 400\npress Ok\n",
       "Radial Visibility 0000 of cell"},
      {"linear", "host map\n", "map-reference 4326\nmap-extent 6.0 0.0 7.0 0.8\n",
       "register {lib}\nextension Tarvos on\nextension Sorrelin on\nadd-raster {dted} cell\n"
       "click velkTarvosUI.CoordTool\nclick velkTarvosUI.LinearLOS\npress 3011\n"
       "map-click 500 480\npress 3010\nmap-click 690 480\npress 3003\n",
       "Linear Visibility 0000 of cell"},
      {"dome", "host globe\n", "",
       "register {lib}\nextension Tarvos on\nadd-raster {dted} cell\nelevation cell\n"
       "make-observers observers.shp 3 10 6.6 0.3 6.65 0.35\n"
       "add-features observers.shp observers\nclick velkTarvosUI.ThreatDome\ndialog 3277\n"
       "pick 3796 cell\npick 3797 observers\npress OK\n" +
           globeCamera,
       "Threat Dome of cell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // The runs write their results into the first root's scratch folder, which stays.
    TempRoot first;
    const CommandResult saved = RunSession(
        first, dir.path(), "save.session",
        c.host + c.view + c.run + "save-picture {dir}/before.png\nsave-map {dir}/saved.vmapdoc\n");
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    TempRoot root;
    const std::string camera = std::string(c.name) == "dome" ? globeCamera : "";
    const CommandResult r =
        RunSession(root, dir.path(), "open.session",
                   c.host + "open-map {dir}/saved.vmapdoc\n" + camera +
                       "print tree\nsave-picture {dir}/after.png\nremove-layer \"" + c.group +
                       "\"\nsave-picture {dir}/bare.png\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("1. \"" + c.group + "\""), std::string::npos) << r.out;
    const RgbPicture before = ReadRgbPicture(dir / "before.png");
    const RgbPicture after = ReadRgbPicture(dir / "after.png");
    const RgbPicture bare = ReadRgbPicture(dir / "bare.png");
    ASSERT_EQ(before.rgb.size(), 1000u * 800u);
    ASSERT_EQ(after.rgb.size(), before.rgb.size());
    ASSERT_EQ(bare.rgb.size(), before.rgb.size());
    std::size_t differ = 0, fromBare = 0;
    for (std::size_t i = 0; i < before.rgb.size(); ++i) {
      differ += before.rgb[i] != after.rgb[i];
      fromBare += after.rgb[i] != bare.rgb[i];
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(fromBare, 50u) << "the result's group draws";
  }
}

// The map point a pixel of a 1000 x 800 view names, worked out here: the extent centred and
// grown on one axis to the window's shape, one scale for both axes.
std::pair<double, double> PixelPlace(const double extent[4], int x, int y) {
  const double unit = std::max((extent[2] - extent[0]) / 1000, (extent[3] - extent[1]) / 800);
  const double left = (extent[0] + extent[2]) / 2 - 500 * unit;
  const double top = (extent[1] + extent[3]) / 2 + 400 * unit;
  return {left + x * unit, top - y * unit};
}

// The first "X Y" pair printed after the marker.
std::pair<double, double> PrintedPlace(const std::string& out, const std::string& after) {
  std::smatch m;
  const std::size_t at = out.find(after);
  if (at == std::string::npos) return {NAN, NAN};
  const std::string rest = out.substr(at + after.size());
  if (!std::regex_search(rest, m, std::regex(R"((-?\d+\.\d+),? (-?\d+\.\d+))"))) return {NAN, NAN};
  return {std::stod(m[1]), std::stod(m[2])};
}

// A non-square extent in the non-square window, wider and taller than it: the mouse over a
// pixel, a tool's click there (the linear line of sight's observer and target) and the saved
// picture's pixel all name the same map point. A point drawn at that place centres on the pixel.
TEST(MapPictureSession, AViewPixelAndThePicturesPixelAreTheSamePlace) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  struct Case {
    double extent[4];
    int x, y, x2, y2;
  };
  const Case cases[] = {{{6.2, 0.2, 6.8, 0.5}, 250, 600, 700, 150},
                        {{6.3, 0.1, 6.5, 0.6}, 420, 130, 610, 700}};
  for (const Case& c : cases) {
    std::ostringstream extent;
    extent.precision(10);
    extent << c.extent[0] << " " << c.extent[1] << " " << c.extent[2] << " " << c.extent[3];
    SCOPED_TRACE(extent.str());
    const auto [mx, my] = PixelPlace(c.extent, c.x, c.y);
    const auto [tx, ty] = PixelPlace(c.extent, c.x2, c.y2);
    const std::string x = std::to_string(c.x), y = std::to_string(c.y);
    TempRoot root;
    ScratchDir dir;
    const CommandResult r = RunSession(
        root, dir.path(), "click.session",
        "host map\nregister {lib}\nextension Tarvos on\nextension Sorrelin on\n"
        "map-reference 4326\nadd-raster {dted} cell\nmap-extent " +
            extent.str() + "\nmap-move " + x + " " + y +
            "\nprint location\nclick velkTarvosUI.CoordTool\nclick velkTarvosUI.LinearLOS\n"
            "press 3011\nmap-click " +
            x + " " + y + "\npress 3010\nmap-click " + std::to_string(c.x2) + " " +
            std::to_string(c.y2) +
            "\npress 3003\nprint features \"Start Location for Visibility 0000 of cell\"\n"
            "print features \"End Location for Visibility 0000 of cell\"\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto [lx, ly] = PrintedPlace(r.out, "location (");
    EXPECT_NEAR(lx, mx, 1e-6) << r.out;
    EXPECT_NEAR(ly, my, 1e-6) << r.out;
    const auto [sx, sy] = PrintedPlace(r.out, "\"Start Location for Visibility 0000 of cell\",");
    EXPECT_NEAR(sx, mx, 2e-6) << r.out;
    EXPECT_NEAR(sy, my, 2e-6) << r.out;
    const auto [ex, ey] = PrintedPlace(r.out, "\"End Location for Visibility 0000 of cell\",");
    EXPECT_NEAR(ex, tx, 2e-6) << r.out;
    EXPECT_NEAR(ey, ty, 2e-6) << r.out;

    // A point at that place, alone on the map: its marker's pixels centre on the pixel's corner
    // (x, y), where the place lies.
    std::ostringstream place;
    place.precision(12);
    place << mx << " " << my;
    const CommandResult drawn =
        RunSession(root, dir.path(), "draw.session",
                   "host map\nmap-reference 4326\nmap-extent " + extent.str() +
                       "\nadd-points mark 4326 " + place.str() + "\nsave-picture {dir}/mark.png\n");
    ASSERT_EQ(drawn.status, 0) << drawn.out << drawn.err;
    const RgbPicture picture = ReadRgbPicture(dir / "mark.png");
    ASSERT_EQ(picture.rgb.size(), 1000u * 800u);
    double sumX = 0, sumY = 0, count = 0;
    for (int py = 0; py < picture.height; ++py)
      for (int px = 0; px < picture.width; ++px)
        if (picture.At(px, py) != 0xFFFFFFu) {
          sumX += px + 0.5;
          sumY += py + 0.5;
          ++count;
        }
    ASSERT_GT(count, 10);
    EXPECT_NEAR(sumX / count, c.x, 0.5);
    EXPECT_NEAR(sumY / count, c.y, 0.5);
  }
}

}  // namespace
}  // namespace velk::test
