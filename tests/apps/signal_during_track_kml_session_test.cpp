// A signal while the session writes a long track as KML, a step that does not listen for Esc:
// once the grace for a run to hear it is over, the program says so on standard error and exits
// with 128 + the signal, as a stopped session does, and the user's older KML stays as it was.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A flight path of `vertices` vertices eastwards, on WGS 84.
void WriteLongPath(const std::string& path, int vertices) {
  GDALAllRegister();
  auto* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  ASSERT_NE(driver, nullptr);
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  ASSERT_NE(ds, nullptr);
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRLayer* layer = ds->CreateLayer("f", &wgs84, wkbLineString, nullptr);
  OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
  OGRLineString line;
  // Sized once: growing the line a point at a time copies it anew each time under ASan.
  line.setNumPoints(vertices);
  for (int i = 0; i < vertices; ++i) line.setPoint(i, -170 + i * 0.0015, 10 + (i % 7) * 0.001);
  feature->SetGeometry(&line);
  EXPECT_EQ(layer->CreateFeature(feature), OGRERR_NONE);
  OGRFeature::DestroyFeature(feature);
}

constexpr char kScript[] = R"S(host globe
register {lib}
add-features {dir}/long.shp long
click velkTarvosUI.CoordTool
click velkTarvosUI.FlyThrough
dialog 3275
pick 3771 long
press 1
track-kml "Zel Fly Through -- Linear" {dir}/long.kml
)S";

TEST(SignalDuringTrackKmlSession, EndsWithALineAnd128PlusTheSignalAndKeepsTheOlderKml) {
  TempRoot root;
  ScratchDir dir;
  WriteLongPath(dir / "long.shp", 200000);
  if (HasFatalFailure()) return;
  const std::string older = "<kml>the user's older track</kml>\n";
  std::ofstream(dir / "long.kml") << older;
  const std::string script = dir / "long.session";
  std::ofstream(script) << FillPlaceholders(kScript, dir.path());

  const SpawnedSession session = SpawnSession(root, script, dir.path());
  ASSERT_GT(session.pid, 0);
  // The signal once the session has begun writing the track (it echoes each line first).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool writing = false;
  while (!writing && std::chrono::steady_clock::now() < until) {
    writing = Has(ReadFileText(session.out), "> track-kml");
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(session.pid, SIGINT);
  const int status = WaitForSession(session);
  ASSERT_TRUE(writing) << ReadFileText(session.out) << ReadFileText(session.err);
  const std::string err = ReadFileText(session.err);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << err;
  EXPECT_TRUE(Has(err, "interrupted by signal " + std::to_string(SIGINT))) << err;
  EXPECT_EQ(ReadFileText(dir / "long.kml"), older);
  std::size_t others = 0;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("long.kml", 0) == 0 && e.path().filename() != "long.kml")
      ++others;
  EXPECT_EQ(others, 0u) << "nothing half-written beside it";
}

}  // namespace
}  // namespace velk::test
