// The observer fields in one layout: the host program's example observers (make-observers) and
// the radial line of sight's observer class are written, and GDAL reads back the same field
// definitions from both files.
#include <gtest/gtest.h>

#include <ogrsf_frmts.h>

#include <string>
#include <vector>

#include "platform/com/text.h"
#include "corvane/terrain/radial/observer_feature_class.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/tool_output.h"
#include "tests/fixtures/host_session_fixture.h"

namespace velk::corvane {
namespace {

struct FieldDefinition {
  std::string name;
  OGRFieldType type;
  int width, precision;
  bool operator==(const FieldDefinition&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FieldDefinition& f) {
  return out << f.name << " " << OGRFieldDefn::GetFieldTypeName(f.type) << "(" << f.width << "."
             << f.precision << ")";
}

// The fields of a shapefile as GDAL reads them; none when it does not open.
std::vector<FieldDefinition> FieldsOf(const std::string& path) {
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  std::vector<FieldDefinition> fields;
  if (!ds || ds->GetLayerCount() != 1) return fields;
  OGRFeatureDefn* defn = ds->GetLayer(0)->GetLayerDefn();
  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    OGRFieldDefn* f = defn->GetFieldDefn(i);
    fields.push_back({f->GetNameRef(), f->GetType(), f->GetWidth(), f->GetPrecision()});
  }
  return fields;
}

TEST(ObserverFields, TheExampleObserversHaveTheRadialRunsFieldDefinitions) {
  GDALAllRegister();
  test::ScratchDir dir;
  {
    test::HostSessionFixture host;
    ASSERT_TRUE(CreateObserverFeatureClass(dir.wpath(), L"losloc0000.shp",
                                           test::SpatialReference(4326).get(), false));
  }
  test::TempRoot root;
  const test::CommandResult r =
      test::RunSession(root, dir.path(), "observers.session",
                       "host map\nmake-observers observers.shp 2.5 12 6.6 0.3\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;

  const auto run = FieldsOf(dir / "losloc0000.shp");
  const auto example = FieldsOf(dir / "observers.shp");
  ASSERT_EQ(run.size(), ObserverFieldLayouts().size() - 1);  // all but "SPOT"
  EXPECT_EQ(example, run);
}

}  // namespace
}  // namespace velk::corvane
