// A run whose work fails part-way throws nothing: a plain file in the place of its work folder
// (so the folder cannot be made) ends each terrain run with the report its dialog shows for
// such a failure, and the reason, which names the folder, in the report and in the failure
// record the host shows beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "corvane/framework/files/scratch_folder.h"
#include "corvane/terrain/hillshade/hillshade_run.h"
#include "corvane/terrain/linear_los/linear_los_run.h"
#include "corvane/terrain/radial/radial_los_run.h"
#include "corvane/terrain/threat_dome/threat_dome_run.h"
#include "platform/com/failure_reason.h"
#include "platform/com/text.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/registry/host_object_creation.h"
#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/host_session_fixture.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::corvane {
namespace {

namespace fs = std::filesystem;

// A map or globe host with a sloping DEM in UTM 31 north, 1.2 km square from (300000, 3998800).
struct Host {
  test::TempRoot root;  // a scratch folder of its own
  test::HostSessionFixture fixture;
  CHookImpl<Host> hook;
  test::ScratchDir dir;
  ComPtr<ILayer> dem;
  ComPtr<ISpatialReference> utm = test::SpatialReference(32631);

  explicit Host(host::HostKind kind) : fixture(kind) {
    hook.SetHook(fixture.Session().Hook());
    test::DemSpec spec;
    spec.columns = spec.rows = 40;
    spec.originX = 300000;
    spec.originY = 4000000;
    spec.cellX = spec.cellY = 30;
    spec.epsg = 32631;
    spec.value = [](int c, int r) { return 100.0 + c + r; };
    EXPECT_TRUE(test::MakeGeoTiffDem(dir / "slope.tif", spec));
    auto raster = CreateHostObject<IRasterLayer>(host::CLSID_RasterLayer);
    EXPECT_EQ(raster->CreateFromFilePath(Bstr(FromUtf8(dir / "slope.tif"))), S_OK);
    dem = raster.Query<ILayer>();
    dem->put_Name(Bstr(L"Slope"));
    if (auto map = fixture.FocusMap()) map->put_SpatialReference(utm.get());
    ComPtr<IBasicMap> map;
    hook.GetBasicFocusMap(map.put());
    map->AddLayer(dem.get());
  }
};

// What a case's run reported.
struct Ended {
  RunReport report;
  bool madeSomething = false;  // a layer or group came back
};

struct Case {
  const char* name;
  host::HostKind kind;
  const wchar_t* workFolder;  // the run's folder in the scratch folder
  std::function<Ended(Host&)> run;
  std::function<void(const RunReport&)> expectShown;  // what its dialog shows
};

TEST(RunBoundary, AWorkFolderThatCannotBeMadeEndsTheRunWithItsReportAndTheReason) {
  const Case cases[] = {
      {"radial line of sight", host::HostKind::Map, L"RadialLOS",
       [](Host& h) {
         RadialLosRunParameters p;
         p.surfaceLayer = h.dem;
         RadialLosObserver o;
         o.distanceFar = 0.3;
         PlaceObserver(o, 0, 0);
         p.observers = {o};
         const RadialLosRunOutcome out = RunRadialLos(h.hook, p);
         return Ended{out.report, out.group != nullptr};
       },
       [](const RunReport& r) {
         EXPECT_TRUE(r.messages.empty());
         EXPECT_EQ(r.statusId, kIdsCouldNotCreateViewshed);
       }},
      {"hillshade", host::HostKind::Map, L"Hillshade",
       [](Host& h) {
         HillshadeRunParameters p;
         p.input = h.dem;
         p.output = L"<TEMPORARY>";
         const HillshadeRunOutcome out = RunHillshade(h.hook, p);
         return Ended{out.report, out.layer != nullptr};
       },
       [](const RunReport& r) {
         ASSERT_EQ(r.messages.size(), 1u);
         EXPECT_EQ(r.messages[0].textId, kIdsCannotHillshade);
         EXPECT_EQ(r.messages[0].type, static_cast<UINT>(MB_ICONERROR));
       }},
      {"linear line of sight", host::HostKind::Map, L"LinearLOS",
       [](Host& h) {
         LinearLosRunParameters p;
         p.surfaceLayer = h.dem;
         p.observer = host::NewPoint(300100, 3999900, h.utm.get());
         p.target = host::NewPoint(301000, 3999000, h.utm.get());
         const LinearLosRunOutcome out = RunLinearLos(h.hook, p);
         return Ended{out.report, out.group != nullptr};
       },
       [](const RunReport& r) {
         // One box saying why, as a failure escaping a handler is shown.
         ASSERT_EQ(r.messages.size(), 1u);
         EXPECT_EQ(r.messages[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
         EXPECT_EQ(r.messages[0].text, r.failure);
       }},
      {"threat dome", host::HostKind::Globe, L"ThreatDome",
       [](Host& h) {
         ThreatDomeRunParameters p;
         p.baseLayer = h.dem;
         p.inputType = 1;
         auto middle = host::NewPoint(300600, 3999400, h.utm.get());
         Check(middle->Project(test::SpatialReference(4326).get()));
         middle->QueryCoords(&p.current.longitude, &p.current.latitude);
         p.current.domeRadius = 0.3;
         const ThreatDomeRunOutcome out = RunThreatDome(h.hook, p);
         return Ended{out.report, out.group != nullptr};
       },
       [](const RunReport& r) {
         ASSERT_EQ(r.messages.size(), 1u);
         EXPECT_EQ(r.messages[0].textId, kIdsNoBaseSurface);
         EXPECT_EQ(r.statusId, kIdsNoBaseSurface);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.kind);
    std::wstring scratch = GetScratchFolder().str();
    const fs::path taken = fs::path(ToUtf8(scratch)) / ToUtf8(c.workFolder);
    fs::remove_all(taken);
    std::ofstream(taken) << "not a folder";
    const unsigned long reasons = FailureReasonCount();

    Ended ended;
    EXPECT_NO_THROW(ended = c.run(host));

    EXPECT_FALSE(ended.report.done);
    EXPECT_FALSE(ended.madeSomething);
    c.expectShown(ended.report);
    EXPECT_NE(ended.report.failure.find(FromUtf8(taken.string())), std::wstring::npos)
        << ToUtf8(ended.report.failure);
    EXPECT_GT(FailureReasonCount(), reasons);
    EXPECT_EQ(FailureMessage(), ended.report.failure);
    // The user's file is left as it was.
    EXPECT_TRUE(fs::is_regular_file(taken));
  }
}

}  // namespace
}  // namespace velk::corvane
