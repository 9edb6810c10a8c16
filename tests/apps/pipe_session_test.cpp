// Named pipes where the user's data should be: a map document whose shapefile was replaced by a
// pipe opens without that layer's data and says so, and every way of adding data refuses a pipe
// (or a pipe among a shapefile's parts) with the reason, rather than waiting on it for ever.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// A hang is killed, so that it fails the test instead of holding it.
const char* const kNoHang = "timeout -s KILL 60 ";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void ReplaceByPipe(const std::string& file) {
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << file;
}

TEST(PipeSession, AMapDocumentWhoseShapefileIsAPipeOpensWithoutThatLayersData) {
  TempRoot root;
  ScratchDir dir;
  CommandResult r = RunSession(root, dir.path(), "save.session", R"(host map
make-places {dir}/places.shp
make-places {dir}/other.shp
add-features {dir}/places.shp places
add-features {dir}/other.shp other
save-map {dir}/map.vmapdoc
)",
                               kNoHang);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ReplaceByPipe(dir / "places.shp");
  r = RunSession(root, dir.path(), "open.session", R"(host map
open-map {dir}/map.vmapdoc
print layers
)",
                 kNoHang);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "layer \"places\" opened without its data")) << r.out;
  EXPECT_FALSE(Has(r.out, "layer \"other\" opened without")) << r.out;
}

TEST(PipeSession, AddingAPipeIsRefusedWithTheReason) {
  TempRoot root;
  ScratchDir dir;
  CommandResult r = RunSession(root, dir.path(), "make.session", R"(host map
make-places {dir}/places.shp
make-places {dir}/other.shp
)",
                               kNoHang);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ReplaceByPipe(dir / "pipe.shp");
  ReplaceByPipe(dir / "pipe.dbf");
  ReplaceByPipe(dir / "pipe.tif");
  ReplaceByPipe(dir / "other.shx");  // a pipe among a shapefile's parts
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"add-data {dir}/pipe.shp", "named pipe"},
      {"add-data {dir}/pipe.tif", "named pipe"},
      {"add-features {dir}/pipe.shp", "named pipe"},
      {"add-features {dir}/other.shp", "other.shx beside it is a named pipe"},
      {"add-data {dir}/other.shp", "other.shx beside it is a named pipe"},
      {"add-table {dir}/pipe.dbf", "named pipe"},
      {"add-raster {dir}/pipe.tif", "named pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    r = RunSession(root, dir.path(), "add.session", std::string("host map\n") + c.line + "\n",
                   kNoHang);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, c.reason)) << r.err;
    EXPECT_FALSE(Has(r.err, "does not exist")) << r.err;
  }
}

}  // namespace
}  // namespace velk::test
