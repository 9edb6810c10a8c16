// Names that are not UTF-8 (a Latin-1 home folder) pass through the host byte for byte: a
// transcript saved under such a name, data added from and written into such a folder, and a
// terrain run whose root (and so its scratch folder) lies in one.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ByteNamesSession, ALatinOneNameIsWrittenAndReadByteForByte) {
  TempRoot root;
  ScratchDir dir;
  const std::string folder = dir / "j\xf6rg";
  fs::create_directory(folder);
  const std::string places = "j\xf6rg/pl\xe4tze.shp";
  const std::string saved = std::string("j\xf6rg/a\xff") + "b.txt";
  const CommandResult r =
      RunSession(root, dir.path(), "names.session",
                 "host map\nmake-places {dir}/" + places + "\nadd-features {dir}/" + places +
                     " places\nprint layers\nsave {dir}/" + saved + "\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(dir / places));
  EXPECT_TRUE(fs::exists(dir / saved));
  EXPECT_FALSE(fs::exists(dir / (std::string("j\xf6rg/a\xef\xbf\xbd") + "b.txt")));
  std::ifstream in(dir / saved);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(Has(text, "\"places\"")) << text;
}

// A hillshade run whose root lies in a Latin-1 folder writes its raster there and adds it.
TEST(ByteNamesSession, ATerrainRunUnderALatinOneRootWritesItsResult) {
  ScratchDir dir;
  const std::string home = dir / "r\xf6ot";
  fs::create_directory(home);
  DemSpec spec;
  spec.columns = 40;
  spec.rows = 30;
  spec.cellX = spec.cellY = 0.01;
  spec.value = [](int c, int r) { return 100.0 + 3.0 * c + 2.0 * r; };
  ASSERT_TRUE(MakeGeoTiffDem(dir / "dem.tif", spec));
  const std::string script = dir / "hillshade.session";
  std::ofstream(script) << FillPlaceholders(R"(host map
register {lib}
extension Tarvos on
extension Quentara on
add-raster {dir}/dem.tif dem
click velkTarvosUI.Hillshade
pick 3542 dem
press OK
print tree
)",
                                            dir.path());
  const CommandResult r = RunCommand(ShellQuote(kTrevikProgram) + " --root " + ShellQuote(home) +
                                     " run " + ShellQuote(script));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "Cannot perform hillshade")) << r.out;
  bool written = false;
  for (const auto& e : fs::recursive_directory_iterator(home + "/scratch"))
    written = written || e.path().extension() == ".tif";
  EXPECT_TRUE(written) << r.out;
}

}  // namespace
}  // namespace velk::test
