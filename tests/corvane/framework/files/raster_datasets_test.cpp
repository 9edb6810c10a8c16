// The raster helpers over small GeoTIFFs made here: dataset names for outputs, the host's
// default analysis settings copied into an operator's environment, and the raster collection
// of a catalog as the extent choice box and the region pick it.
#include "corvane/framework/files/raster_datasets.h"
#include "corvane/framework/messages/dialog_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/raster_dataset_name.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/control_wrappers.h"
#include "platform/win/window.h"
#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/tool_output.h"
#include "tests/fixtures/host_session_fixture.h"

namespace velk::corvane {
namespace {

// Passed with the combo box to ComboShowsItem; the RasterChoice table below shows which item texts
// make the box count as picking the selected datasets.
constexpr UINT kSelectedDatasetsText = 3246;

// Runs f and turns a thrown ComError into its HRESULT so errors can be compared with EXPECT_EQ;
// S_OK means nothing was thrown, and any other exception type passes straight through.
HRESULT ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ComError& e) {
    return e.Error();
  }
  return S_OK;
}

// A running host with a folder of three one-degree elevation rasters side by side, from
// longitude 6: a.tif, b.tif and c.tif.
struct RasterHost {
  // Declared first, so the host session is up before the folder and workspace are made and is
  // destroyed after them, since members are destroyed in reverse order.
  test::HostSessionFixture host;
  test::ScratchDir dir;
  ComPtr<IWorkspace> workspace;
  RasterHost() {
    for (int i = 0; i < 3; ++i) {
      test::DemSpec spec;
      spec.columns = 8;
      spec.rows = 8;
      // Each raster starts one degree east of the last, so a spans x 6 to 7, b 7 to 8 and c 8 to
      // 9, which the region test relies on.
      spec.originX = 6.0 + i;
      spec.originY = 1.0;
      EXPECT_TRUE(
          test::MakeGeoTiffDem(dir / (std::string(1, static_cast<char>('a' + i)) + ".tif"), spec));
    }
    workspace = test::OpenWorkspace(test::RasterFactory().get(), dir.path());
  }
  // Builds an unopened workspace name for any path, which need not exist; the factory is always
  // the raster one.
  ComPtr<IWorkspaceName> WorkspaceName(const std::wstring& path) {
    auto name = CreateHostObject<IWorkspaceName>(host::CLSID_WorkspaceName);
    name->put_PathName(Bstr(path));
    name->put_WorkspaceFactoryProgID(Bstr(host::kRasterWorkspaceFactoryProgId));
    return name;
  }
};

// The file names of a collection's rasters, in order.
std::vector<std::wstring> FilesOf(IRasterCollection* collection) {
  std::vector<std::wstring> out;
  LONG n = 0;
  collection->get_RasterCount(&n);
  // Follows the collection's own indices, so comparing the vectors also checks order.
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IRaster> raster;
    collection->get_Raster(i, raster.put());
    ComPtr<IRasterDataset> dataset;
    raster->get_RasterDataset(dataset.put());
    Bstr path;
    dataset->get_CompleteName(&path);
    std::wstring p = path.str();
    // Keeps what follows the last slash; with no slash find_last_of gives npos, npos + 1 wraps to
    // 0 and the whole path is kept.
    out.push_back(p.substr(p.find_last_of(L'/') + 1));
  }
  return out;
}

using Files = std::vector<std::wstring>;

// ---------------------------------------------------------------- dataset names

TEST(RasterHelpers, DatasetNameTakesTheTextOrElseTheWorkspacesName) {
  RasterHost r;
  ComPtr<IDatasetName> name;
  // With no spatial reference passed, the definition read below stays empty.
  MakeRasterDatasetName(name.put(), r.WorkspaceName(r.dir.wpath()).get(), Bstr(L"b.tif"), nullptr);
  ASSERT_TRUE(name);
  Bstr text;
  name->get_Name(&text);
  EXPECT_EQ(text.str(), L"b.tif");
  ComPtr<IUnknown> definition;
  name.Query<IRasterDatasetName>()->get_Definition(definition.put());
  EXPECT_FALSE(definition);
  ComPtr<IUnknown> opened;
  ASSERT_EQ(name.Query<IName>()->Open(opened.put()), S_OK);  // the real file
  EXPECT_TRUE(QueryAs<IRasterDataset>(opened.get()));

  // An empty text: the workspace's own name, the last part of its path.
  auto sr = test::SpatialReference(4326);
  MakeRasterDatasetName(name.put(), r.WorkspaceName(L"/data/out/hll1A2/").get(), Bstr(L""),
                        sr.get());
  name->get_Name(&text);
  // The trailing slash is skipped when taking the last part, so "/data/out/hll1A2/" gives "hll1A2"
  // and not an empty name.
  EXPECT_EQ(text.str(), L"hll1A2");
  name.Query<IRasterDatasetName>()->get_Definition(definition.put());
  // The reference passed in becomes the definition as the same object, which IsSameObject checks
  // by identity.
  EXPECT_TRUE(IsSameObject(definition.get(), sr.get()));
  ComPtr<IWorkspaceName> ws;
  name->get_WorkspaceName(ws.put());
  Bstr path;
  ws->get_PathName(&path);
  // The workspace name keeps the path exactly as given, trailing slash included.
  EXPECT_EQ(path.str(), L"/data/out/hll1A2/");

  // An open workspace is not a workspace name, so the call fails with E_POINTER and the out
  // pointer ends empty even though it held a name from the step before.
  EXPECT_EQ(
      ErrorOf([&] { MakeRasterDatasetName(name.put(), r.workspace.get(), Bstr(L"x"), nullptr); }),
      E_POINTER);
  EXPECT_FALSE(name);
}

// ---------------------------------------------------------------- analysis settings

// An operator's environment that records what it is given.
class RecordingEnvironment
    : public ComObjectRoot<RecordingEnvironment, IRasterAnalysisEnvironment> {
 public:
  // Each setter and Validate appends one line naming its arguments, so a test compares the whole
  // sequence of calls, order included, with one vector; the getters only return E_NOTIMPL.
  HRESULT get_OutWorkspace(IWorkspace**) override { return E_NOTIMPL; }
  HRESULT putref_OutWorkspace(IWorkspace* ws) override {
    log.push_back(std::string("workspace ") + (ws ? "set" : "none"));
    return S_OK;
  }
  HRESULT get_OutSpatialReference(ISpatialReference**) override { return E_NOTIMPL; }
  HRESULT putref_OutSpatialReference(ISpatialReference* sr) override {
    log.push_back(std::string("sr ") + (sr ? "set" : "none"));
    return S_OK;
  }
  HRESULT GetCellSize(LONG*, double*) override { return E_NOTIMPL; }
  // The value is logged as dblVal whatever vt says, so the vt field shows what type was actually
  // sent.
  HRESULT SetCellSize(LONG kind, VARIANT* size) override {
    log.push_back("cell " + std::to_string(kind) + " vt " + std::to_string(size->vt) + " " +
                  std::to_string(size->dblVal));
    return S_OK;
  }
  HRESULT GetExtent(LONG*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetExtent(LONG kind, VARIANT* extent, VARIANT* snap) override {
    // boolVal is logged as a number, so VARIANT_TRUE shows as -1 and false as 0; snap is logged
    // only as present or absent.
    log.push_back("extent " + std::to_string(kind) + " vt " + std::to_string(extent->vt) + " " +
                  std::to_string(extent->boolVal) + (snap ? " snap" : " no snap"));
    return S_OK;
  }
  HRESULT Validate() override {
    log.push_back("validate");
    return S_OK;
  }
  HRESULT SetAsNewDefaultEnvironment() override { return E_NOTIMPL; }
  std::vector<std::string> log;
};

TEST(RasterHelpers, AnalysisSettingsArriveInOrderAndAsTheirVariants) {
  RasterHost r;
  auto target = MakeObjectPtr<RecordingEnvironment, IRasterAnalysisEnvironment>();
  auto* rec = static_cast<RecordingEnvironment*>(target.get());
  // With nothing set as default, every setting goes over empty: no workspace, no reference, cell
  // kind 1 with 0 as VT_R8 (vt 5), extent kind 1 with a false VT_BOOL (vt 11), and Validate last.
  ApplyRasterAnalysisSettings(r.host.Session().Hook(), target.get());
  EXPECT_EQ(rec->log, (std::vector<std::string>{"workspace none", "sr none", "cell 1 vt 5 0.000000",
                                                "extent 1 vt 11 0 no snap", "validate"}));

  // A default with everything set: the envelope goes over as VT_BOOL true.
  auto def = CreateHostObject<IRasterAnalysisEnvironment>(host::CLSID_RasterAnalysis);
  def->putref_OutWorkspace(r.workspace.get());
  def->putref_OutSpatialReference(test::SpatialReference(4326).get());
  Variant size(0.25);
  def->SetCellSize(kCellSizeValue, &size);
  Variant area(host::NewEnvelope(6.2, 0.1, 7.4, 0.9).As<IUnknown>().get());
  ASSERT_EQ(def->SetExtent(kExtentValue, &area, nullptr), S_OK);
  def->SetAsNewDefaultEnvironment();
  rec->log.clear();
  // A null hook still reaches the defaults set just above; both kinds now read 3 and the cell size
  // 0.25.
  ApplyRasterAnalysisSettings(nullptr, target.get());
  EXPECT_EQ(rec->log, (std::vector<std::string>{"workspace set", "sr set", "cell 3 vt 5 0.250000",
                                                "extent 3 vt 11 -1 no snap", "validate"}));
}

TEST(RasterHelpers, AHostEnvironmentTakesTheDefaultSettingsWholly) {
  RasterHost r;
  auto def = CreateHostObject<IRasterAnalysisEnvironment>(host::CLSID_RasterAnalysis);
  auto target =
      CreateHostObject<IRasterAnalysisEnvironment>(host::CLSID_RasterAnalysis);  // made before
  def->putref_OutWorkspace(r.workspace.get());
  Variant size(0.5);
  def->SetCellSize(kCellSizeValue, &size);
  Variant area(host::NewEnvelope(6.2, 0.1, 7.4, 0.9).As<IUnknown>().get());
  def->SetExtent(kExtentValue, &area, nullptr);
  def->SetAsNewDefaultEnvironment();

  // The target was created before the defaults were set, so what it holds afterwards comes from
  // this call and not from being created after SetAsNewDefaultEnvironment.
  ApplyRasterAnalysisSettings(nullptr, target.get());
  ComPtr<IWorkspace> ws;
  target->get_OutWorkspace(ws.put());
  EXPECT_TRUE(IsSameObject(ws.get(), r.workspace.get()));
  LONG kind = 0;
  double cell = 0;
  target->GetCellSize(&kind, &cell);
  EXPECT_EQ(cell, 0.5);
  ComPtr<IUnknown> extent;
  target->GetExtent(&kind, extent.put());
  EXPECT_EQ(kind, kExtentValue);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(QueryAs<IEnvelope>(extent.get()));
  QueryAs<IEnvelope>(extent.get())->QueryCoords(&x0, &y0, &x1, &y1);
  // Two corners, x min and y max, are enough to tell this is the envelope from 6.2, 0.1 to 7.4,
  // 0.9.
  EXPECT_EQ(x0, 6.2);
  EXPECT_EQ(y1, 0.9);

  // A workspace does not answer the environment interface, and null fails the same way: both give
  // E_POINTER.
  EXPECT_EQ(ErrorOf([&] { ApplyRasterAnalysisSettings(nullptr, r.workspace.get()); }), E_POINTER);
  EXPECT_EQ(ErrorOf([&] { ApplyRasterAnalysisSettings(nullptr, nullptr); }), E_POINTER);
}

// ---------------------------------------------------------------- raster collections

struct ChoiceCase {
  const char* what;
  std::vector<const wchar_t*> items;
  int current;  // -1: no selection
  // False hands a null window to ComboShowsItem instead of the combo.
  bool useCombo;
  // Expected file names, in collection order.
  Files files;
};

class RasterChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RasterChoice, TheChoiceBoxPicksSelectedOrAllDatasets) {
  const ChoiceCase& c = GetParam();
  RasterHost r;
  auto catalog = CreateHostObject<IRasterCatalog>(host::CLSID_WorkspaceRasterCatalog);
  catalog.Query<IWorkspaceRasterCatalog>()->putref_Workspace(r.workspace.get());
  // c is selected before a, yet the expected files read a then c, so the collection does not
  // follow selection order.
  catalog.Query<IWorkspaceRasterCatalog>()->SelectDataset(Bstr(L"c.tif"));
  catalog.Query<IWorkspaceRasterCatalog>()->SelectDataset(Bstr(L"a.tif"));

  // Only a parent for the combo; it is never shown, and the combo's items go in as listed in the
  // case.
  HWND top = CreateWindowExW(0, WC_PLAINWINDOW, L"mosaic", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
  WTL::CComboBox combo(CreateWindowExW(0, WC_COMBOBOX, L"", WS_CHILD | CBS_DROPDOWNLIST, 10, 10,
                                       150, 100, top, nullptr, nullptr, nullptr));
  for (const wchar_t* item : c.items) combo.AddString(item);
  // SetCurSel(-1) clears the selection, which the empty-box and no-box cases use.
  combo.SetCurSel(c.current);

  ComPtr<IRasterCollection> collection;
  // The second argument is ComboShowsItem's answer: true keeps only the catalog's selected
  // datasets, false keeps them all; no region is given, so nothing is cut by area.
  BuildRasterCollection(
      collection.put(),
      ComboShowsItem(c.useCombo ? static_cast<HWND>(combo) : nullptr, kSelectedDatasetsText),
      nullptr, catalog.get());
  ASSERT_TRUE(collection);
  EXPECT_EQ(FilesOf(collection.get()), c.files);
  DestroyWindow(top);
}

// Letter case does not matter when matching the item, but the whole text must match: a longer item
// is another item, and that run takes all datasets.
INSTANTIATE_TEST_SUITE_P(
    Table, RasterChoice,
    ::testing::Values(
        ChoiceCase{"selected",
                   {L"All datasets", L"Selected datasets"},
                   1,
                   true,
                   Files{L"a.tif", L"c.tif"}},
        ChoiceCase{"all",
                   {L"All datasets", L"Selected datasets"},
                   0,
                   true,
                   Files{L"a.tif", L"b.tif", L"c.tif"}},
        ChoiceCase{"letter case ignored",
                   {L"All datasets", L"SELECTED DATASETS"},
                   1,
                   true,
                   Files{L"a.tif", L"c.tif"}},
        ChoiceCase{"longer text is another item",
                   {L"Selected datasets only"},
                   0,
                   true,
                   Files{L"a.tif", L"b.tif", L"c.tif"}},
        // neither the item nor a selection: both not found, taken as the selected datasets
        ChoiceCase{"empty box", {}, -1, true, Files{L"a.tif", L"c.tif"}},
        ChoiceCase{"no box", {}, -1, false, Files{L"a.tif", L"b.tif", L"c.tif"}}),
    [](const auto& param) {
      // gtest parameter names may hold only letters, digits and underscores, so spaces in what
      // become underscores.
      std::string n = param.param.what;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(RasterHelpers, ARegionBecomesTheExtentAndLeavesOutDatasetsOutsideIt) {
  RasterHost r;
  auto catalog = CreateHostObject<IRasterCatalog>(host::CLSID_WorkspaceRasterCatalog);
  catalog.Query<IWorkspaceRasterCatalog>()->putref_Workspace(r.workspace.get());
  // The region runs from x 7.2 to 8.5, missing a (6 to 7) but overlapping b and c, so only those
  // two are kept.
  auto region = host::NewPolygon();
  auto points = region.Query<IPointCollection>();
  // Five points, the first repeated last, close the ring.
  for (auto [x, y] : {std::pair{7.2, 0.2}, {7.2, 0.8}, {8.5, 0.8}, {8.5, 0.2}, {7.2, 0.2}})
    points->AddPoint(host::NewPoint(x, y).get());
  // EPSG 4326, geographic WGS 84 coordinates, the same reference the other tests use.
  region->put_SpatialReference(test::SpatialReference(4326).get());
  ComPtr<IRasterCollection> collection;
  BuildRasterCollection(collection.put(), false, region.get(), catalog.get());
  EXPECT_EQ(FilesOf(collection.get()), (Files{L"b.tif", L"c.tif"}));
  ComPtr<IEnvelope> extent;
  collection->get_Extent(extent.put());
  ASSERT_TRUE(extent);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  extent->QueryCoords(&x0, &y0, &x1, &y1);
  // The extent takes the region's x bounds, 7.2 and 8.5, not the union of b and c, which would be
  // 7 to 9.
  EXPECT_EQ(x0, 7.2);
  EXPECT_EQ(x1, 8.5);

  EXPECT_EQ(
      ErrorOf([&] { BuildRasterCollection(collection.put(), false, nullptr, r.workspace.get()); }),
      E_POINTER);  // not a raster catalog
  EXPECT_EQ(ErrorOf([&] {
              BuildRasterCollection(collection.put(), false, r.workspace.get(), catalog.get());
            }),
            E_POINTER);  // a region that is no geometry
}

}  // namespace
}  // namespace velk::corvane
