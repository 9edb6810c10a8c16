// Workspaces and their factories: listing, opening by name objects, deleting and renaming
// datasets, one object per place on disk, the scratch workspace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/property_set_object.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/registry/registry.h"
#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/tool_output.h"

using namespace velk;
using namespace velk::host;
using namespace velk::test;

namespace {

std::vector<std::pair<std::wstring, LONG>> Names(IWorkspace* ws, LONG kind) {
  std::vector<std::pair<std::wstring, LONG>> out;
  ComPtr<IEnumDatasetName> e;
  EXPECT_EQ(ws->get_DatasetNames(kind, e.put()), S_OK);
  ComPtr<IDatasetName> n;
  while (e->Next(n.put()) == S_OK) {
    Bstr name;
    LONG type = 0;
    n->get_Name(&name);
    n->get_Type(&type);
    out.emplace_back(name.str(), type);
  }
  return out;
}

const std::vector<FieldSpec> kPoints = {OidField(), ShapeField(kGeometryPoint, 4326),
                                        TextField(L"NAME", 10)};

}  // namespace

// Creates one shapefile feature class, one table and one GeoTIFF in the same scratch folder. It
// then checks what each folder workspace lists and that every route to a dataset or workspace
// yields the one live object.
TEST(HostDataWorkspace, FolderListsShapefilesTablesAndRasters) {
  ScratchDir dir;
  auto ws = OpenWorkspace(ShapefileFactory().get(), dir.path());
  ComPtr<IFeatureClass> fc;
  ComPtr<ITable> t;
  ASSERT_EQ(CreateClass(ws.get(), L"b_points", kPoints, fc.put()), S_OK);
  ASSERT_EQ(CreateTable(ws.get(), L"a_table", {OidField(), TextField(L"X", 4)}, t.put()), S_OK);
  ASSERT_TRUE(MakeGeoTiffDem(dir / "dem.tif", DemSpec{}));

  using L = std::vector<std::pair<std::wstring, LONG>>;
  // The listing is compared as an ordered vector, so it shows that it is sorted by name. Here
  // a_table comes before b_points, although b_points was made first. Names carry no extension, and
  // dem.tif is left out of the shapefile workspace.
  EXPECT_EQ(Names(ws.get(), kDatasetAny),
            (L{{L"a_table", kDatasetTable}, {L"b_points", kDatasetFeatureClass}}));
  EXPECT_EQ(Names(ws.get(), kDatasetFeatureClass), (L{{L"b_points", kDatasetFeatureClass}}));
  // A raster workspace over the very same folder sees only the GeoTIFF, and it keeps the file's
  // extension in the name.
  auto rasters = OpenWorkspace(RasterFactory().get(), dir.path());
  EXPECT_EQ(Names(rasters.get(), kDatasetAny), (L{{L"dem.tif", kDatasetRasterDataset}}));
  // each folder kind answers its own interface only
  EXPECT_TRUE(ws.As<IFeatureWorkspace>());
  EXPECT_FALSE(ws.As<IRasterWorkspace>());
  EXPECT_TRUE(rasters.As<IRasterWorkspace>());
  EXPECT_FALSE(rasters.As<IFeatureWorkspace>());

  // A dataset name opens what it names, through the workspace name's factory ProgID.
  ComPtr<IEnumDatasetName> e;
  // Walks from a dataset name to its workspace name, so the open below goes through the factory
  // ProgID rather than through ws itself.
  ws->get_DatasetNames(kDatasetFeatureClass, e.put());
  ComPtr<IDatasetName> name;
  ASSERT_EQ(e->Next(name.put()), S_OK);
  ComPtr<IWorkspaceName> wsName;
  name->get_WorkspaceName(wsName.put());
  Bstr progId;
  wsName->get_WorkspaceFactoryProgID(&progId);
  EXPECT_EQ(progId.str(), kShapefileWorkspaceFactoryProgId);
  ComPtr<IUnknown> opened;
  ASSERT_EQ(name.Query<IName>()->Open(opened.put()), S_OK);
  EXPECT_TRUE(IsSameObject(opened.get(), fc.get())) << "a dataset opens to the object already open";
  // The folder holds a single feature class, so the second Next ends the enumeration with S_FALSE.
  EXPECT_EQ(e->Next(name.put()), S_FALSE);

  // One object per place, whichever spelling of the path.
  auto again = OpenWorkspace(ShapefileFactory().get(), dir.path() + "/./");
  // The trailing "/./" names the same folder, so identity can be compared instead of paths.
  EXPECT_TRUE(IsSameObject(again.get(), ws.get()));
  ComPtr<IFeatureClass> byFile;
  // The file name with its ".shp" extension opens the same object as the bare dataset name.
  ASSERT_EQ(ws.Query<IFeatureWorkspace>()->OpenFeatureClass(Bstr(L"b_points.shp"), byFile.put()),
            S_OK);
  EXPECT_TRUE(IsSameObject(byFile.get(), fc.get()));
}

// Renames and deletes a shapefile dataset on disk, then a GeoPackage table. It checks the files,
// the listing and the objects left open.
TEST(HostDataWorkspace, DeleteAndRenameDatasets) {
  ScratchDir dir;
  auto ws = OpenWorkspace(ShapefileFactory().get(), dir.path());
  ComPtr<IFeatureClass> fc;
  ASSERT_EQ(CreateClass(ws.get(), L"old", kPoints, fc.put()), S_OK);
  auto ds = fc.Query<IDataset>();
  ASSERT_EQ(ds->Rename(Bstr(L"renamed")), S_OK);
  Bstr name;
  ds->get_Name(&name);
  EXPECT_EQ(name.str(), L"renamed");
  // Renaming moves every file of the shapefile, at least .shp and .dbf, and leaves nothing under
  // the old base name.
  auto files = FilesIn(dir.path());
  EXPECT_TRUE(std::find(files.begin(), files.end(), "renamed.shp") != files.end());
  EXPECT_TRUE(std::find(files.begin(), files.end(), "renamed.dbf") != files.end());
  EXPECT_TRUE(std::find(files.begin(), files.end(), "old.shp") == files.end());
  LONG n = -1;
  EXPECT_EQ(fc->FeatureCount(nullptr, &n), S_OK);  // still usable under its new name
  EXPECT_EQ(n, 0);
  // Delete removes all of the dataset's files, so the scratch folder is left empty.
  EXPECT_EQ(ds->Delete(), S_OK);
  EXPECT_TRUE(FilesIn(dir.path()).empty());
  EXPECT_EQ(fc->FeatureCount(nullptr, &n),
            E_DATA_NO_ROW);  // the object outlives its data, harmlessly

  ComPtr<IWorkspace> db;
  // Called with the bare name "db", this makes the GeoPackage file db.gpkg that ogrinfo reads
  // below.
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"db"), nullptr, nullptr,
                                      db.put()),
            S_OK);
  ComPtr<ITable> t;
  ASSERT_EQ(CreateTable(db.get(), L"first", {OidField(), TextField(L"X", 4)}, t.put()), S_OK);
  ASSERT_EQ(CreateTable(db.get(), L"second", {OidField(), TextField(L"X", 4)}, t.put()), S_OK);
  // t now holds "second". Renaming it onto "first", a name already taken, is refused and changes
  // nothing.
  EXPECT_EQ(t.Query<IDataset>()->Rename(Bstr(L"first")), E_DATA_EXISTS);
  ASSERT_EQ(t.Query<IDataset>()->Rename(Bstr(L"third")), S_OK);
  using L = std::vector<std::pair<std::wstring, LONG>>;
  EXPECT_EQ(Names(db.get(), kDatasetAny),
            (L{{L"first", kDatasetTable}, {L"third", kDatasetTable}}));
  // Deleting the renamed table drops it from the listing. The ogrinfo check below looks in the
  // file itself, read-only, so a cached listing could not hide a table still stored.
  ASSERT_EQ(t.Query<IDataset>()->Delete(), S_OK);
  EXPECT_EQ(Names(db.get(), kDatasetAny), (L{{L"first", kDatasetTable}}));
  std::string info = ToolOutput("ogrinfo -ro -so " + ShellQuote(dir / "db.gpkg"));
  EXPECT_EQ(info.find("third"), std::string::npos) << info;
}

// A dataset renamed or deleted while its object lives is never found again under its old name:
// the name opens nothing, or the dataset made under it since; the renamed one opens under its
// new name to the object already open. In a folder and in a GeoPackage alike.
TEST(HostDataWorkspace, ARenamedOrDeletedDatasetIsNeverFoundUnderItsOldName) {
  // Both workspaces sit in the same scratch folder: the GeoPackage appears there as db.gpkg. The
  // same steps then run against each one.
  ScratchDir dir;
  ComPtr<IWorkspace> db;
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"db"), nullptr, nullptr,
                                      db.put()),
            S_OK);
  const ComPtr<IWorkspace> folder = OpenWorkspace(ShapefileFactory().get(), dir.path());
  for (IWorkspace* ws : {folder.get(), db.get()}) {
    auto features = QueryAs<IFeatureWorkspace>(ws);
    // open ignores the HRESULT and returns an empty ComPtr when nothing opens. That is what
    // EXPECT_FALSE tests.
    auto open = [&](const wchar_t* name) {
      ComPtr<ITable> t;
      features->OpenTable(Bstr(name), t.put());
      return t;
    };
    auto nameOf = [](ITable* t) {
      Bstr name;
      QueryAs<IDataset>(t)->get_Name(&name);
      return name.str();
    };
    ComPtr<ITable> first;
    ASSERT_EQ(CreateTable(ws, L"first", {OidField(), TextField(L"X", 4)}, first.put()), S_OK);
    ASSERT_EQ(first.Query<IDataset>()->Rename(Bstr(L"moved")), S_OK);
    EXPECT_FALSE(open(L"first")) << "nothing is left under the old name";
    ComPtr<ITable> moved = open(L"moved");
    EXPECT_TRUE(moved && IsSameObject(moved.get(), first.get()));

    // A new dataset under the old name is its own.
    ComPtr<ITable> again;
    // The field is named Y rather than X, so the new table differs in schema as well as in
    // identity.
    ASSERT_EQ(CreateTable(ws, L"first", {OidField(), TextField(L"Y", 4)}, again.put()), S_OK);
    EXPECT_FALSE(IsSameObject(again.get(), first.get()));
    EXPECT_EQ(nameOf(again.get()), L"first");
    EXPECT_EQ(nameOf(first.get()), L"moved");

    // Deleted while its object lives: the name opens nothing, then what is made under it.
    ASSERT_EQ(first.Query<IDataset>()->Delete(), S_OK);
    EXPECT_FALSE(open(L"moved"));
    ComPtr<ITable> made;
    ASSERT_EQ(CreateTable(ws, L"moved", {OidField(), TextField(L"Z", 4)}, made.put()), S_OK);
    EXPECT_FALSE(IsSameObject(made.get(), first.get()));
    ComPtr<IRow> row;
    // Storing a row and counting one shows the table made under the freed name is usable, not
    // merely openable.
    ASSERT_EQ(made->CreateRow(row.put()), S_OK);
    EXPECT_EQ(row->Store(), S_OK);
    LONG n = -1;
    EXPECT_EQ(made->RowCount(nullptr, &n), S_OK);
    EXPECT_EQ(n, 1);
  }
}

// The shapefile factory makes a folder and refuses an existing name or a missing parent. The
// database factory opens by connection properties and rejects an empty set.
TEST(HostDataWorkspace, FactoriesCreateOpenAndRefuse) {
  ScratchDir dir;
  auto folders = ShapefileFactory();
  ComPtr<IWorkspace> ws;
  ASSERT_EQ(folders->Create(Bstr(FromUtf8(dir.path())), Bstr(L"out"), nullptr, nullptr, ws.put()),
            S_OK);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "out"));
  // A second Create with the same name returns E_DATA_EXISTS rather than reusing the folder.
  EXPECT_EQ(folders->Create(Bstr(FromUtf8(dir.path())), Bstr(L"out"), nullptr, nullptr, ws.put()),
            E_DATA_EXISTS);
  // The parent folder does not exist, so nothing is created and E_DATA_NOT_FOUND comes back.
  EXPECT_EQ(
      folders->Create(Bstr(FromUtf8(dir / "missing")), Bstr(L"x"), nullptr, nullptr, ws.put()),
      E_DATA_NOT_FOUND);
  VARIANT_BOOL is = VARIANT_FALSE;
  folders->IsWorkspace(Bstr(FromUtf8(dir / "out")), &is);
  EXPECT_EQ(is, VARIANT_TRUE);

  // The database factory opens by connection properties, as the dataset helpers do.
  auto dbs = DatabaseFactory();
  ComPtr<IWorkspace> db;
  // With a name that already has an extension, the path stays exactly dir/Personal.mdb, as the
  // check below shows. The bare name "db" elsewhere became db.gpkg.
  ASSERT_EQ(
      dbs->Create(Bstr(FromUtf8(dir.path())), Bstr(L"Personal.mdb"), nullptr, nullptr, db.put()),
      S_OK);
  Bstr path;
  db->get_PathName(&path);
  EXPECT_EQ(path.str(), FromUtf8(dir / "Personal.mdb"));
  auto props = MakeObjectPtr<PropertySet, IPropertySet>();
  // The DATABASE property alone is enough to open the workspace, and it yields the object already
  // made by Create.
  props->SetProperty(Bstr(L"DATABASE"), Variant(path.str()));
  ComPtr<IWorkspace> viaProps;
  ASSERT_EQ(dbs->Open(props.get(), nullptr, viaProps.put()), S_OK);
  EXPECT_TRUE(IsSameObject(viaProps.get(), db.get()));
  LONG type = -1;
  db->get_Type(&type);
  EXPECT_EQ(type, kWorkspaceLocalDatabase);
  // A folder of shapefiles is not a database workspace, so the database factory answers false.
  dbs->IsWorkspace(Bstr(FromUtf8(dir / "out")), &is);
  EXPECT_EQ(is, VARIANT_FALSE);
  auto empty = MakeObjectPtr<PropertySet, IPropertySet>();
  // Without a DATABASE property there is nothing to open, so the call returns E_INVALIDARG.
  EXPECT_EQ(dbs->Open(empty.get(), nullptr, viaProps.put()), E_INVALIDARG);
}

// Points the host root at a scratch folder and checks that the default scratch workspace is
// created as its "scratch" subfolder and opens as a feature workspace.
TEST(HostDataWorkspace, ScratchWorkspaceLivesUnderTheHostRoot) {
  ScratchDir dir;
  reg::SetHostRoot(dir.path());
  ComPtr<IScratchWorkspaceFactory> f;
  ASSERT_EQ(CreateScratchWorkspaceFactory(nullptr, IidOf<IScratchWorkspaceFactory>(), f.put_void()),
            S_OK);
  ComPtr<IWorkspace> ws;
  ASSERT_EQ(f->get_DefaultScratchWorkspace(ws.put()), S_OK);
  Bstr path;
  ws->get_PathName(&path);
  EXPECT_EQ(path.str(), FromUtf8(dir / "scratch"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "scratch"));
  EXPECT_TRUE(ws.As<IFeatureWorkspace>());
  // Releases the workspace before the host root is switched back, so no object outlives the root
  // it was made under.
  ws.Reset();
  // Restores the root from TREVIK_HOME, or to an empty string when it is unset, so later tests do
  // not use the deleted scratch folder.
  const char* home = std::getenv("TREVIK_HOME");
  reg::SetHostRoot(home ? home : "");
}

// A database's feature dataset: its feature classes named with its name and "_" (letter case
// aside), not tables or lookalike names; none by a name no feature class starts with; folders
// have none.
TEST(HostDataWorkspace, DatabaseFeatureDatasetsGroupFeatureClassesByName) {
  // Five feature classes and one table are made. Only VMAPLV0_pop_builtp and vmaplv0_trans_roadl
  // start with "vmaplv0_" (ignoring case). vmaplv0x_a_b, vmaplv1_pop_builtp and the bare vmaplv0
  // do not, and vmaplv0_table is a table.
  ScratchDir dir;
  ComPtr<IWorkspace> db;
  ASSERT_EQ(DatabaseFactory()->Create(Bstr(FromUtf8(dir.path())), Bstr(L"db"), nullptr, nullptr,
                                      db.put()),
            S_OK);
  ComPtr<IFeatureClass> fc;
  ComPtr<ITable> t;
  for (const wchar_t* name : {L"VMAPLV0_pop_builtp", L"vmaplv0_trans_roadl", L"vmaplv0x_a_b",
                              L"vmaplv1_pop_builtp", L"vmaplv0"})
    ASSERT_EQ(CreateClass(db.get(), name, kPoints, fc.put()), S_OK) << ToUtf8(name);
  ASSERT_EQ(CreateTable(db.get(), L"vmaplv0_table", {OidField(), TextField(L"X", 4)}, t.put()),
            S_OK);
  auto features = db.Query<IFeatureWorkspace>();
  ComPtr<IFeatureDataset> dataset;
  ASSERT_EQ(features->OpenFeatureDataset(Bstr(L"vmaplv0"), dataset.put()), S_OK);
  std::vector<std::wstring> subsets;
  ComPtr<IEnumDataset> e;
  ASSERT_EQ(dataset->get_Subsets(e.put()), S_OK);
  ComPtr<IDataset> ds;
  while (e->Next(ds.put()) == S_OK) {
    Bstr name;
    ds->get_Name(&name);
    subsets.push_back(name.str());
    // Each subset must also answer IFeatureClass, which is how tables are shown to be excluded.
    EXPECT_TRUE(ds.Query<IFeatureClass>());
  }
  EXPECT_EQ(subsets, (std::vector<std::wstring>{L"VMAPLV0_pop_builtp", L"vmaplv0_trans_roadl"}));
  auto self = dataset.Query<IDataset>();
  Bstr name;
  self->get_Name(&name);
  EXPECT_EQ(name.str(), L"vmaplv0");
  LONG type = 0;
  self->get_Type(&type);
  EXPECT_EQ(type, kDatasetFeatureDataset);
  ComPtr<IWorkspace> owner;
  self->get_Workspace(owner.put());
  EXPECT_TRUE(IsSameObject(owner.get(), db.get()));
  // No feature class name starts with "vmaplv2_", so no dataset exists under that name.
  EXPECT_EQ(features->OpenFeatureDataset(Bstr(L"vmaplv2"), dataset.put()), E_DATA_NOT_FOUND);
  // The name of a table does not form a feature dataset, even though it shares the prefix.
  EXPECT_EQ(features->OpenFeatureDataset(Bstr(L"vmaplv0_table"), dataset.put()), E_DATA_NOT_FOUND);
  auto folder = OpenWorkspace(ShapefileFactory().get(), dir.path());
  // A folder workspace has no feature datasets, even under "db", the name of the GeoPackage in it.
  EXPECT_EQ(folder.Query<IFeatureWorkspace>()->OpenFeatureDataset(Bstr(L"db"), dataset.put()),
            E_DATA_NOT_FOUND);
}
