// A user saves a map picture, a 3-D scene and mosaics into a shared folder while another user
// of the machine plants links, over and over, at every name a writer could use beside those
// outputs: the user's own file elsewhere stays as it was, and each output is the file the same
// session writes into a folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/other_user.h"
#include "tests/fixtures/raster_cells.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 3;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The session's outputs, by name.
std::vector<std::string> Outputs() {
  std::vector<std::string> names;
  for (int k = 0; k < kRounds; ++k)
    for (const char* kind : {"map.png", "mosaic.tif", "scene.glb"})
      names.push_back(std::to_string(k) + kind);
  return names;
}

// The session: a catalog of one DTED cell in view; in each round a picture of the map, a mosaic
// of an area of the catalog and the 3-D view of that area saved into the folder.
std::string Script(const std::string& catalog, const std::string& cell, const std::string& out) {
  std::string script =
      "host map\nregister {corvane}\nregister {lumeris}\nextension Tarvos on\n"
      "extension Sorrelin on\nmap-reference 4326\nmap-extent 6 0 7 0.8\n"
      "add-catalog-layer " +
      catalog + " cells dted elevation\nadd-raster " + cell + " cell\nselect-layer cells\n";
  for (int k = 0; k < kRounds; ++k) {
    const std::string at = out + "/" + std::to_string(k);
    script += "save-picture " + at + "map.png\nclick velkTarvosUI.TerrainTools 4\n" +
              "map-drag 200 300 400 500\nset 3099 " + at + "mosaic.tif\npress OK\n" +
              "click velkTarvosUI.DDDViewer\nmap-drag 200 300 400 500\npress \"Launch Viewer\"\n" +
              "save-scene " + at + "scene.glb\ndialog 3048\nclose\n";
  }
  return script;
}

// The entries of a folder that are not links.
std::set<std::string> Files(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (!fs::is_symlink(e.symlink_status())) names.insert(e.path().filename());
  return names;
}

TEST(LinksPlantedByAnotherUserSession, PicturesScenesAndMosaicsNeverWriteThroughThem) {
  const std::string why = OtherUserUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  ScratchDir dir, home;
  const std::string victim = home / "thesis.txt";
  const std::string words = "the user's own words";
  std::ofstream(victim, std::ios::binary) << words;

  const std::string cell = DtedCellPath(dir / "dted", 6, 0, 0);
  fs::create_directories(fs::path(cell).parent_path());
  ASSERT_TRUE(
      MakeDtedCell(cell, 6, 0, 0, [](int c, int r) { return 100.0 + (c * 37 + r * 11) % 400; }));
  const std::string catalog = dir / "catalog.gpkg";
  TempRoot root;
  const CommandResult made = RunSession(root, dir.path(), "catalog.session",
                                        "host map\nregister {lumeris}\ncatalog-new " + catalog +
                                            " cells dted\ncatalog-load " + catalog +
                                            " cells dted " + (dir / "dted") + "\n");
  ASSERT_EQ(made.status, 0) << made.out << made.err;

  // The outputs the session writes into a folder of its own.
  const std::string own = dir / "own";
  fs::create_directories(own);
  const CommandResult alone =
      RunSession(root, dir.path(), "own.session", Script(catalog, cell, own));
  ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
  const std::set<std::string> written = Files(own);
  for (const std::string& name : Outputs()) ASSERT_TRUE(written.count(name)) << name;

  std::vector<std::string> planted;
  for (const std::string& name : Outputs())
    for (const std::string& beside : {name + ".part", "." + name + ".part", name + ".partial",
                                      name + ".tmp", name + "~", "." + name + ".tmp"})
      planted.push_back(beside);
  const std::vector<std::string> folders = MakeSharedFolders(dir.path());
  ASSERT_EQ(folders.size(), 2u);
  for (const std::string& shared : folders) {
    SCOPED_TRACE(shared);
    LinkPlanter planter(shared, planted, victim);
    const CommandResult r =
        RunSession(root, dir.path(), "shared.session", Script(catalog, cell, shared));
    EXPECT_GT(planter.Stop(), 0) << "the other user planted nothing: the test proves nothing";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Contents(victim), words) << "the user's file was written through a link";
    EXPECT_EQ(Files(shared), written) << "other files than the session writes alone";
    for (const std::string& name : Outputs()) {
      const std::string path = shared + "/" + name;
      EXPECT_FALSE(fs::is_symlink(path)) << name;
      if (name.ends_with(".tif"))
        EXPECT_TRUE(ReadRasterCells(path) == ReadRasterCells(own + "/" + name)) << name;
      else
        EXPECT_TRUE(Contents(path) == Contents(own + "/" + name)) << name;
    }
  }
}

}  // namespace
}  // namespace velk::test
