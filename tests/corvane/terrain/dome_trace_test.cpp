// Threat domes over the shared DTED cell against a trace written here, apart from the engine:
// each dome line is walked from the eye in 2 m steps over the run's own base surface (bilinear
// between the posts, voids blocking nothing), and ends where it first passes under the ground,
// or at its full length. Every line of the dome must end within one post (or 1% of the radius)
// of the trace's end: an observer over the sea, one on a slope, and one whose lines reach over
// a void, with the earth's curvature off and on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "corvane/terrain/threat_dome/threat_dome_run.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/raster.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/registry/host_object_creation.h"
#include "tests/fixtures/grid_transform.h"
#include "tests/fixtures/host_session_fixture.h"
#include "tests/fixtures/location_info.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/session_runner.h"

namespace velk::corvane {
namespace {

namespace fs = std::filesystem;

constexpr double kDegree = 0.017453292519943295;

// The run's base surface as GDAL reads it, and the ground the trace walks over.
struct Ground {
  explicit Ground(const std::string& path) : raster(path) {}
  test::RasterGround raster;
  // Bilinear between the four posts around (x, y), a void's weight shared among the others; NaN
  // off the grid or with only voids around. On the lines of centres, where the dome's sight lines
  // take their samples, this is the surface's own ground (RasterGround::Between); inside a cell
  // beside a void it stays smooth where the surface's ground steps to the void's neighbour.
  double At(double x, double y) const {
    const double* gt = raster.Cells().geoTransform;
    const double c = (x - gt[0]) / gt[1] - 0.5, r = (y - gt[3]) / gt[5] - 0.5;
    if (!raster.Holds(x, y)) return NAN;
    const long c0 = static_cast<long>(std::floor(c)), r0 = static_cast<long>(std::floor(r));
    double sum = 0, weights = 0;
    for (long dr = 0; dr < 2; ++dr)
      for (long dc = 0; dc < 2; ++dc) {
        const double w = (dc ? c - c0 : 1 - (c - c0)) * (dr ? r - r0 : 1 - (r - r0));
        const double v = raster.Cell(c0 + dc, r0 + dr);  // NaN: a void or off the grid
        if (std::isnan(v) || w <= 0) continue;
        sum += w * v;
        weights += w;
      }
    return weights > 0 ? sum / weights : NAN;
  }
};

struct Point3 {
  double x, y, z;
};

// Where the line from the eye towards (azimuth, elevation), radius long, ends: the first 2 m
// step whose point lies under the ground (lowered by the curvature drop at its distance), at
// the ground's height there; else its far end. A far end off the grid leaves the eye.
Point3 Trace(const Ground& g, Point3 eye, double radius, double az, double el, double drop) {
  const double h = std::cos(el * kDegree), e = std::sin(el * kDegree);
  const double dx = h * std::sin(az * kDegree), dy = h * std::cos(az * kDegree);
  const Point3 end{eye.x + radius * dx, eye.y + radius * dy, eye.z + radius * e};
  if (!g.raster.Holds(end.x, end.y)) return eye;
  for (double s = 2.0; s < radius; s += 2.0) {
    const Point3 p{eye.x + s * dx, eye.y + s * dy, eye.z + s * e};
    const double d = s * h;
    const double ground = g.At(p.x, p.y);
    if (!std::isnan(ground) && p.z < ground - drop * d * d) return {p.x, p.y, ground};
  }
  return end;
}

struct Globe {
  test::HostSessionFixture fixture{host::HostKind::Globe};
  CHookImpl<Globe> hook;
  Globe() { hook.SetHook(fixture.Session().Hook()); }
};

struct DomeCase {
  const char* name;
  double longitude, latitude, offset, radiusKm;
  bool curvature;
};

TEST(ThreatDomeTrace, EveryLineEndsWhereATraceOverTheSameSurfaceMeetsTheGround) {
  VELK_REQUIRE(fs::exists(test::kSharedDtedCell),
               "shared DTED cell not found: " + test::kSharedDtedCell);
  const DomeCase cases[] = {
      // 10 m over the sea: the lines below the horizon meet the sea close by (56.7 m at -10
      // degrees); a void lies under some of the high lines' far ends (6.479 E 0.153 N).
      {"sea", 6.35, 0.2, 10.0, 20.0, false},
      {"sea, curvature", 6.35, 0.2, 10.0, 20.0, true},
      // 2 m above a slope: the eye stands on the ground the lines start from.
      {"slope", 6.6, 0.25, 2.0, 15.0, false},
      {"slope, curvature", 6.6, 0.25, 2.0, 15.0, true},
  };
  constexpr double kRefraction = 0.13;
  GDALAllRegister();
  for (const DomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Globe globe;
    test::HostSessionFixture& fixture = globe.fixture;
    auto& hook = globe.hook;
    auto raster = CreateHostObject<IRasterLayer>(host::CLSID_RasterLayer);
    ASSERT_EQ(raster->CreateFromFilePath(Bstr(FromUtf8(test::kSharedDtedCell))), S_OK);
    auto layer = raster.Query<ILayer>();
    layer->put_Name(Bstr(L"cell"));
    ComPtr<IBasicMap> map;
    hook.GetBasicFocusMap(map.put());
    map->AddLayer(layer.get());
    auto terrain = fixture.TerrainSettings();
    terrain->put_TerrainUseCurveRefraction(c.curvature ? VARIANT_TRUE : VARIANT_FALSE);
    terrain->put_TerrainRefraction(kRefraction);

    ThreatDomeRunParameters p;
    p.baseLayer = layer;
    p.inputType = 1;
    p.current.longitude = c.longitude;
    p.current.latitude = c.latitude;
    p.current.eyeHeight = c.offset;
    p.current.domeRadius = c.radiusKm;
    const auto out = RunThreatDome(hook, p);
    ASSERT_TRUE(out.report.done) << (out.report.messages.empty() ? 0
                                                                 : out.report.messages[0].textId);

    // The base surface the run made, and the dome's lines.
    const std::string folder = ToUtf8(out.workFolder);
    std::string surface;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("dms", 0) == 0 && name.ends_with(".tif")) surface = entry.path();
    }
    ASSERT_FALSE(surface.empty()) << "no base surface in " << folder;
    const Ground ground(surface);
    ASSERT_TRUE(ground.raster.Read()) << surface;
    const double* gt = ground.raster.Cells().geoTransform;
    ASSERT_EQ(gt[2], 0.0);  // north up
    ASSERT_EQ(gt[4], 0.0);
    GDALDatasetUniquePtr lines(
        GDALDataset::Open((fs::path(folder) / "Wireframe.shp").c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(lines);
    OGRFeatureUniquePtr feature(lines->GetLayer(0)->GetNextFeature());
    ASSERT_TRUE(feature);
    const auto* paths = feature->GetGeometryRef()->toMultiLineString();
    ASSERT_GE(paths->getNumGeometries(), 36);

    // The eye in the surface's system: over the observer, the offset above the ground there.
    const auto toGrid = test::DegreesAndGrid(ground.raster.Cells().wkt, true);
    ASSERT_TRUE(toGrid);
    double ex = c.longitude, ey = c.latitude;
    ASSERT_TRUE(toGrid->Transform(1, &ex, &ey));
    const Point3 eye{ex, ey, ground.At(ex, ey) + c.offset};
    ASSERT_FALSE(std::isnan(eye.z));

    const double radius = c.radiusKm * 1000.0;
    const double post = std::max(std::fabs(gt[1]), std::fabs(gt[5]));
    const double tolerance = std::max(post, 0.01 * radius);
    const double drop = c.curvature ? (1.0 - kRefraction) / (2.0 * 6371008.8) : 0.0;
    int far = 0, blocked = 0, open = 0;
    std::string worst;
    // The 36 meridians, from -90 to +90 degrees; the vertical lines have no slant to trace.
    for (int i = 0; i < 36; ++i) {
      const auto* meridian = paths->getGeometryRef(i);
      ASSERT_EQ(meridian->getNumPoints(), 19);
      for (int j = 1; j < 18; ++j) {
        const double az = i * 10.0, el = (j - 9) * 10.0;
        const Point3 want = Trace(ground, eye, radius, az, el, drop);
        const Point3 got{meridian->getX(j), meridian->getY(j), meridian->getZ(j)};
        const double off = std::hypot(got.x - want.x, got.y - want.y, got.z - want.z);
        const bool reaches =
            std::hypot(want.x - eye.x, want.y - eye.y, want.z - eye.z) > radius - 1e-6;
        (reaches ? open : blocked) += 1;
        if (reaches) {
          EXPECT_LT(off, 1e-3) << "azimuth " << az << " elevation " << el;
        }
        if (off > tolerance) {
          ++far;
          if (worst.empty())
            worst = "azimuth " + std::to_string(az) + " elevation " + std::to_string(el) +
                    ": the dome ends " + std::to_string(off) + " m from the trace";
        }
      }
    }
    EXPECT_EQ(far, 0) << far << " of " << 36 * 17 << " lines; first: " << worst;
    EXPECT_GT(open, 100);
    EXPECT_GT(blocked, 100);
  }
}

}  // namespace
}  // namespace velk::corvane
