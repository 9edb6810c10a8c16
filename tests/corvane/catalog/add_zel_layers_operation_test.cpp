// The undoable operation that adds catalog layers, over real catalogs made by the data manager
// and stand-in layer classes registered under the catalog layers' class identifiers: which
// class each catalog gets, pick order, the settings, the visibility default, the flags of
// Do, Undo and Redo, the globe's routing, and the browse dialog's filters.
#include <gtest/gtest.h>

#include <map>

#include "corvane/catalog/layer_commands/add_layer_command.h"
#include "corvane/catalog/layer_commands/add_zel_layers_operation.h"
#include "interfaces/corvane_ids.h"
#include "interfaces/lumeris_ids.h"
#include "interfaces/zel_layer_interfaces.h"
#include "interfaces/zel_settings.h"
#include "platform/host/display/globe_display.h"
#include "platform/host/documents/globe_document.h"
#include "platform/host/documents/map_document.h"
#include "platform/com/text.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/registry/activation.h"
#include "platform/registry/registry.h"
#include "platform/win/responder.h"
#include "platform/host/data/workspace.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/productline/data_manager.h"
#include "tests/fixtures/host_session_fixture.h"
#include "tests/fixtures/tool_output.h"

namespace velk::corvane {
namespace {

// Stand-in catalog layer: records its class, what it was set up with and what it was told. It
// answers the one catalog-layer interface of its kind.
class FakeZelLayer : public ComObjectRoot<FakeZelLayer, ILayer, IZelDtedLayer, IZelRasterLayer,
                                          IZelVectorLayer, IWireframeDisplayProps> {
 public:
  // Refuses each catalog-layer interface that does not match the kind: "dted" answers only
  // IZelDtedLayer, "rpf" and "referenced-rpf" only IZelRasterLayer, and any other kind ("vpf",
  // "managed-vpf") only IZelVectorLayer. For example, a "managed-vpf" layer asked for
  // IZelRasterLayer gets E_NOINTERFACE. Every other interface goes to the base table.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    const bool dted = kind == L"dted";
    const bool raster = kind == L"rpf" || kind == L"referenced-rpf";
    const bool vector = !dted && !raster;
    if ((riid == IidOf<IZelDtedLayer>() && !dted) || (riid == IidOf<IZelRasterLayer>() && !raster) ||
        (riid == IidOf<IZelVectorLayer>() && !vector)) {
      // A refused query leaves the out pointer null, as COM expects of E_NOINTERFACE.
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObjectRoot::InternalQueryInterface(riid, ppv);
  }

  // The name is the kind, which is how Kinds() turns a map's layers into a list of kinds.
  HRESULT get_Name(BSTR* name) override {
    *name = AllocBstr(kind);
    return S_OK;
  }
  HRESULT put_Name(BSTR) override { return S_OK; }
  HRESULT get_Visible(VARIANT_BOOL* v) override {
    *v = visible;
    return S_OK;
  }
  // Recorded so a test can see whether the layer-visibility default reached the layer.
  HRESULT put_Visible(VARIANT_BOOL v) override {
    visible = v;
    return S_OK;
  }
  HRESULT get_Valid(VARIANT_BOOL* v) override {
    *v = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Cached(VARIANT_BOOL* c) override {
    *c = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Cached(VARIANT_BOOL) override { return S_OK; }
  // The table is not looked at; the answer is the per-kind value that CreateFake copied from
  // SetupAnswers(), and it is VARIANT_TRUE when the map has no entry for the kind.
  HRESULT Setup(ITable*, VARIANT_BOOL* ok) override {
    *ok = setupAnswer;
    return S_OK;
  }
  HRESULT get_InternalObject(IRasterCatalog** c) override {
    *c = nullptr;
    return S_OK;
  }
  // Only the setters matter: each one records its switch under a short key through Set. The
  // getters leave their out value unwritten and return S_OK.
  HRESULT put_UseUniformRenderer(VARIANT_BOOL v) override { return Set(L"uniform", v); }
  HRESULT get_UseUniformRenderer(VARIANT_BOOL*) override { return S_OK; }
  HRESULT get_DisplayElevation(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_DisplayElevation(VARIANT_BOOL v) override { return Set(L"elevation", v); }
  HRESULT get_ResamplingType(velkRasterResamplingType*) override { return S_OK; }
  HRESULT put_ResamplingType(velkRasterResamplingType) override { return S_OK; }
  HRESULT get_UseBestMap(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_UseBestMap(VARIANT_BOOL v) override { return Set(L"best-map", v); }
  HRESULT get_DisplayRasters(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_DisplayRasters(VARIANT_BOOL v) override { return Set(L"rasters", v); }
  HRESULT get_FeatureClass(IFeatureClass**) override { return S_OK; }
  // Only records whether a feature class was handed over, not which one.
  HRESULT putref_FeatureClass(IFeatureClass* fc) override {
    featureClass = fc != nullptr;
    return S_OK;
  }
  HRESULT get_DisplayCoverages(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_DisplayCoverages(VARIANT_BOOL v) override { return Set(L"coverages", v); }
  HRESULT get_UseGeoSym(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_UseGeoSym(VARIANT_BOOL v) override { return Set(L"geosym", v); }
  HRESULT get_UseScaleDep(VARIANT_BOOL*) override { return S_OK; }
  HRESULT put_UseScaleDep(VARIANT_BOOL v) override { return Set(L"scale-dep", v); }
  HRESULT get_DisplayWireframe(velkZelWireframeDisplayEnum*) override { return S_OK; }
  // Stays at -1 until set, so a test can tell an explicit 0 from a wireframe mode that was never
  // put.
  HRESULT put_DisplayWireframe(velkZelWireframeDisplayEnum m) override {
    wireframe = m;
    return S_OK;
  }

  // Any nonzero VARIANT_BOOL counts as true. A switch that is set twice keeps its last value, and
  // a switch that is never set has no key at all, so the tests compare the whole map.
  HRESULT Set(const wchar_t* what, VARIANT_BOOL v) {
    switches[what] = v != VARIANT_FALSE;
    return S_OK;
  }

  // Set by CreateFake before the first QueryInterface. It decides both the name and which
  // catalog-layer interface is answered.
  std::wstring kind;
  VARIANT_BOOL setupAnswer = VARIANT_TRUE;
  VARIANT_BOOL visible = VARIANT_TRUE;
  bool featureClass = false;
  int wireframe = -1;
  std::map<std::wstring, bool> switches;
};

// What setup answers, per class (the referenced layer's failure is kept, the others' not).
std::map<std::wstring, VARIANT_BOOL>& SetupAnswers() {
  // One map per process that every fake layer reads when it is created. SetUp clears it so that
  // one test's failed setups do not carry into the next test.
  static std::map<std::wstring, VARIANT_BOOL> answers;
  return answers;
}

// Builds one factory per class identifier and kind. Aggregation is refused. The new object gets
// its kind and setup answer before the caller's interface is queried, and the creation reference
// is then dropped, so the caller's interface holds the object.
template <const CLSID* kClsid, const wchar_t* kKind>
HRESULT CreateFake(IUnknown* outer, REFIID riid, void** ppv) {
  ComObject<FakeZelLayer>* f = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  HRESULT hr = ComObject<FakeZelLayer>::Create(&f);
  if (FAILED(hr)) return hr;
  f->kind = kKind;
  auto it = SetupAnswers().find(kKind);
  if (it != SetupAnswers().end()) f->setupAnswer = it->second;
  hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

// These kinds are what the fakes report as their names, and they are the keys of SetupAnswers().
constexpr wchar_t kDted[] = L"dted", kRaster[] = L"rpf", kReferenced[] = L"referenced-rpf",
                  kVector[] = L"vpf", kManaged[] = L"managed-vpf";

class AddZelLayersOperationTest : public ::testing::Test {
 protected:
  // Registers the fakes under the catalog layers' class identifiers, so the operation creates
  // fakes wherever it creates layers. The real operation and the AddLayer command are registered
  // beside them. The cookies are kept for TearDown.
  void SetUp() override {
    SetupAnswers().clear();
    cookies_ = {
        RegisterProcessClass(ids::CLSID_ZelDtedLayer, &CreateFake<&ids::CLSID_ZelDtedLayer, kDted>),
        RegisterProcessClass(ids::CLSID_ZelRasterLayer,
                             &CreateFake<&ids::CLSID_ZelRasterLayer, kRaster>),
        RegisterProcessClass(ids::CLSID_ZelReferencedRpfLayer,
                             &CreateFake<&ids::CLSID_ZelReferencedRpfLayer, kReferenced>),
        RegisterProcessClass(ids::CLSID_ZelVectorLayer,
                             &CreateFake<&ids::CLSID_ZelVectorLayer, kVector>),
        RegisterProcessClass(ids::CLSID_ZelManagedVpfLayer,
                             &CreateFake<&ids::CLSID_ZelManagedVpfLayer, kManaged>),
        RegisterProcessClass(ids::CLSID_AddZelLayersOperation, &CreateAddZelLayersOperation),
        RegisterProcessClass(ids::CLSID_AddLayer, &CreateAddLayer),
    };
  }
  // Revokes every registration made in SetUp, so later tests create classes through whatever was
  // registered before.
  void TearDown() override {
    for (DWORD c : cookies_) RevokeProcessClass(c);
  }

  // A new catalog of the kind in the test's database; its path as the browse dialog gives it.
  std::wstring Catalog(velkZelCatalogTypeEnum kind, const std::wstring& name) {
    // The database is made on first use as catalogs.gpkg in the scratch folder, and each later
    // catalog of the test goes into the same workspace.
    if (!database_) {
      ComPtr<IWorkspaceFactory> factory;
      Check(host::CreateDatabaseWorkspaceFactory(nullptr, IidOf<IWorkspaceFactory>(),
                                                 factory.put_void()));
      Check(factory->Create(Bstr(FromUtf8(dir_.path())), Bstr(L"catalogs.gpkg"), nullptr, nullptr,
                            database_.put()));
    }
    ComPtr<IDataManager> manager;
    Check(productline::CreateDataManagerObject(nullptr, IidOf<IDataManager>(),
                                               manager.put_void()));
    // The returned path is the database file joined with the catalog name, for example
    // ".../catalogs.gpkg/elevation", in the form the picks carry it.
    EXPECT_EQ(manager->CreateCatalog(database_.get(), kind, nullptr, Bstr(name), 0, 0, nullptr),
              S_OK);
    return Database() + L"/" + name;
  }
  std::wstring Database() const { return FromUtf8(dir_ / "catalogs.gpkg"); }

  // The layers of the map, top first, as their kinds.
  static std::vector<std::wstring> Kinds(IBasicMap* map) {
    // Walks the layers from index 0, which is the top layer, and reads each one's name, which the
    // fakes answer with their kind.
    std::vector<std::wstring> out;
    LONG n = 0;
    map->get_LayerCount(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ILayer> layer;
      map->get_Layer(i, layer.put());
      Bstr name;
      layer->get_Name(&name);
      out.push_back(name.str());
    }
    return out;
  }

  test::ScratchDir dir_;
  std::vector<DWORD> cookies_;
  ComPtr<IWorkspace> database_;
};

// The picks as the host's browse dialog hands them over.
class Picks : public ComObjectRoot<Picks, IEnumBrowseObject> {
 public:
  // Hands out one pick per path, in order. Once the paths are used up it returns S_FALSE with a
  // null object, and Reset rewinds so the picks can be walked again.
  HRESULT Next(IBrowseObject** o) override {
    if (at_ >= paths.size()) {
      *o = nullptr;
      return S_FALSE;
    }
    return MakeObject<Pick, IBrowseObject>(o, paths[at_++]);
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  std::vector<std::wstring> paths;

 private:
  class Pick : public ComObjectRoot<Pick, IBrowseObject> {
   public:
    explicit Pick(std::wstring path) : path_(std::move(path)) {}
    HRESULT get_FullName(BSTR* p) override {
      *p = AllocBstr(path_);
      return S_OK;
    }
    // The base name is the full path as well, so either name leads back to the catalog.
    HRESULT get_BaseName(BSTR* p) override { return get_FullName(p); }
    // The internal name is built by the host from the path alone.
    HRESULT get_InternalObjectName(IName** name) override { return host::NameOfPath(path_, name); }

   private:
    std::wstring path_;
  };
  std::size_t at_ = 0;
};

// The paths are filled in after creation and before the enumerator is handed to the operation.
ComPtr<IEnumBrowseObject> MakePicks(std::vector<std::wstring> paths) {
  auto picks = MakeObjectPtr<Picks, IEnumBrowseObject>();
  static_cast<Picks*>(picks.get())->paths = std::move(paths);
  return picks;
}

// Created through the factory function directly, not through the registered class.
ComPtr<IOperation> NewOperation() {
  ComPtr<IOperation> op;
  EXPECT_EQ(CreateAddZelLayersOperation(nullptr, IidOf<IOperation>(), op.put_void()), S_OK);
  return op;
}

// There are six picks: the five catalogs and a path to a table in the same database. Only the five
// catalogs make layers, and all five go out with a single Undo.
TEST_F(AddZelLayersOperationTest, EachKindGetsItsClassInPickOrderAndOneUndoTakesThemAll) {
  test::HostSessionFixture host;
  host.SetZelState(1);
  const auto dted = Catalog(velkZelCatalogDTED, L"elevation");
  const auto rpf = Catalog(velkZelCatalogRPF, L"charts");
  const auto referenced = Catalog(velkZelCatalogReferencedRPF, L"frames");
  const auto vpf = Catalog(velkZelCatalogVPF, L"libs");
  const auto managed = Catalog(velkZelCatalogGDBVPF, L"managed");
  ComPtr<IMap> map = host.FocusMap();
  ASSERT_TRUE(map);
  SetupAnswers()[kReferenced] = VARIANT_FALSE;  // kept all the same
  // Raster setup is set to succeed explicitly, to contrast with the referenced catalog's failed
  // setup.
  SetupAnswers()[kRaster] = VARIANT_TRUE;

  auto op = NewOperation();
  auto params = op.As<IAddZelLayersOperation>();
  ASSERT_EQ(params->SetParameters(map.get(), map.get(), nullptr, host.Session().Hook(),
                                  MakePicks({dted, rpf, referenced, vpf, managed,
                                             FromUtf8(dir_ / "catalogs.gpkg/libs_features")})
                                      .get()),
            S_OK);
  // Each added layer goes on top, so the map lists the picks in reverse: the last pick, the
  // managed catalog, is at index 0.
  ASSERT_EQ(op->Do(), S_OK);
  EXPECT_EQ(Kinds(map.get()), (std::vector<std::wstring>{kManaged, kVector, kReferenced, kRaster,
                                                          kDted}));
  // Both flags start at the opposite of the expected value, so the test shows the getters wrote
  // them.
  VARIANT_BOOL canUndo = VARIANT_FALSE, canRedo = VARIANT_TRUE;
  op->get_CanUndo(&canUndo);
  op->get_CanRedo(&canRedo);
  EXPECT_EQ(canUndo, VARIANT_TRUE);
  EXPECT_EQ(canRedo, VARIANT_FALSE);
  // Redo before Undo cannot run; Undo takes all of them, a second Undo cannot run.
  EXPECT_EQ(op->Redo(), kOperationCannotRun);
  // Keeps the five layers that Do made, to compare their identity after Redo.
  std::vector<ComPtr<ILayer>> first;
  for (LONG i = 0; i < 5; ++i) {
    ComPtr<ILayer> l;
    map->get_Layer(i, l.put());
    first.push_back(l);
  }
  EXPECT_EQ(op->Undo(), S_OK);
  EXPECT_TRUE(Kinds(map.get()).empty());
  EXPECT_EQ(op->Undo(), kOperationCannotRun);
  ASSERT_EQ(op->Redo(), S_OK);
  ASSERT_EQ(Kinds(map.get()).size(), 5u);
  for (LONG i = 0; i < 5; ++i) {
    ComPtr<ILayer> l;
    map->get_Layer(i, l.put());
    // Redo builds new layer objects instead of putting back the ones Undo removed.
    EXPECT_FALSE(IsSameObject(l.get(), first[i].get())) << "redo reuses layer " << i;
  }
}

// The raster setup fails, so only the vector and elevation layers are added, vector on top. The
// settings written before Do show up in what each fake layer records.
TEST_F(AddZelLayersOperationTest, FailedSetupsAddNothingAndTheSettingsAndVisibilityApply) {
  test::HostSessionFixture host;
  host.SetZelState(1);
  const auto dted = Catalog(velkZelCatalogDTED, L"elevation");
  const auto rpf = Catalog(velkZelCatalogRPF, L"charts");
  const auto vpf = Catalog(velkZelCatalogVPF, L"libs");
  ComPtr<IMap> map = host.FocusMap();
  ASSERT_TRUE(map);
  SetupAnswers()[kRaster] = VARIANT_FALSE;
  auto dataMan = RequireZelSettings<IDataManSettings>();
  Check(dataMan->put_DataManDTEDDisplayRasters(VARIANT_FALSE));
  Check(dataMan->put_DataManVPFWireframe(0));
  // A DWORD of 0 under the visibility key makes both added layers start hidden.
  ASSERT_EQ(reg::WriteDword(reg::Hive::CurrentUser, kLayerVisibilityKey, kLayerVisibilityValue, 0),
            0);
  auto op = NewOperation();
  ASSERT_EQ(op.As<IAddZelLayersOperation>()->SetParameters(map.get(), map.get(), nullptr,
                                                           host.Session().Hook(),
                                                           MakePicks({dted, rpf, vpf}).get()),
            S_OK);
  ASSERT_EQ(op->Do(), S_OK);
  ASSERT_EQ(Kinds(map.get()), (std::vector<std::wstring>{kVector, kDted}));
  ComPtr<ILayer> vector, elevation;
  map->get_Layer(0, vector.put());
  map->get_Layer(1, elevation.put());
  // Every layer here was made by CreateFake, so the fake's recorded fields can be read back
  // through the cast.
  auto* v = static_cast<FakeZelLayer*>(static_cast<ILayer*>(vector.get()));
  auto* d = static_cast<FakeZelLayer*>(static_cast<ILayer*>(elevation.get()));
  EXPECT_EQ(v->visible, VARIANT_FALSE);
  EXPECT_EQ(d->visible, VARIANT_FALSE);
  EXPECT_TRUE(v->featureClass);
  EXPECT_EQ(v->wireframe, 0);
  // The elevation layer's wireframe is 2, not the VPF setting's 0, so that setting reaches only
  // the vector layer.
  EXPECT_EQ(d->wireframe, 2);
  EXPECT_EQ(d->switches, (std::map<std::wstring, bool>{{L"elevation", false}, {L"uniform", false}}));
  EXPECT_EQ(v->switches, (std::map<std::wstring, bool>{
                             {L"geosym", false}, {L"scale-dep", true}, {L"coverages", true}}));
  // The value as text does not count: visible.
  ASSERT_EQ(reg::WriteString(reg::Hive::CurrentUser, kLayerVisibilityKey, kLayerVisibilityValue,
                             L"0"),
            0);
  EXPECT_TRUE(ReadLayerVisibilityDefault());
}

// A null hook or null picks gives E_POINTER, and a null map gives E_INVALIDARG. Do cannot run
// before a SetParameters call succeeds, and it cannot run with an empty pick list either. CanUndo
// stays false after these refusals.
TEST_F(AddZelLayersOperationTest, RefusalsLeaveTheFlagsAsTheyWere) {
  test::HostSessionFixture host;
  ComPtr<IMap> map = host.FocusMap();
  ASSERT_TRUE(map);
  auto op = NewOperation();
  auto params = op.As<IAddZelLayersOperation>();
  auto picks = MakePicks({});
  EXPECT_EQ(params->SetParameters(map.get(), map.get(), nullptr, nullptr, picks.get()), E_POINTER);
  EXPECT_EQ(params->SetParameters(map.get(), map.get(), nullptr, host.Session().Hook(), nullptr),
            E_POINTER);
  EXPECT_EQ(params->SetParameters(nullptr, nullptr, nullptr, host.Session().Hook(), picks.get()),
            E_INVALIDARG);
  EXPECT_EQ(op->Do(), kOperationCannotRun);  // nothing set
  ASSERT_EQ(params->SetParameters(map.get(), map.get(), nullptr, host.Session().Hook(),
                                  picks.get()),
            S_OK);
  EXPECT_EQ(op->Do(), kOperationCannotRun);  // no picks
  VARIANT_BOOL flag = VARIANT_TRUE;
  op->get_CanUndo(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  Bstr text;
  EXPECT_EQ(op->get_MenuString(&text), S_OK);
  EXPECT_EQ(op->get_MenuString(nullptr), E_POINTER);
  auto info = op.As<ISupportErrorInfo>();
  // Error info is claimed for the operation's own two interfaces and refused, with S_FALSE, for
  // any other interface.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IidOf<IOperation>()), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IidOf<IAddZelLayersOperation>()), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IidOf<ILayer>()), S_FALSE);
}

// In the globe host the added layers reach the globe's viewers at the redraw that ends Do, and
// Undo takes them off the viewers as well as off the globe.
TEST_F(AddZelLayersOperationTest, TheGlobeShowsTheAddedLayersUntilUndo) {
  // In the globe host no map is passed; the globe fills both the second and the third parameter
  // slots.
  test::HostSessionFixture host(host::HostKind::Globe);
  host.SetZelState(1);
  const auto dted = Catalog(velkZelCatalogDTED, L"elevation");
  const auto rpf = Catalog(velkZelCatalogRPF, L"charts");
  SetupAnswers()[kDted] = VARIANT_TRUE;
  SetupAnswers()[kRaster] = VARIANT_TRUE;
  ComPtr<IGlobe> globe;
  Check(QueryAs<IGlobeDocument>(host.Session().Document().get())->get_Globe(globe.put()));
  ComPtr<IGlobeDisplay> display;
  globe->get_GlobeDisplay(display.put());
  auto redraws = QueryAs<IViewRedraws>(display.get());
  ASSERT_TRUE(redraws);
  // Returns the text of the latest viewer redraw, or an empty string if no redraw has happened.
  // After Do the text lists the layers top first, "rpf, dted".
  auto lastRedraw = [&]() {
    LONG n = 0;
    redraws->get_RedrawCount(&n);
    Bstr shown;
    if (n) redraws->GetRedraw(n - 1, &shown);
    return shown.str();
  };
  auto op = NewOperation();
  ASSERT_EQ(op.As<IAddZelLayersOperation>()->SetParameters(
                nullptr, globe.get(), globe.get(), host.Session().Hook(),
                MakePicks({dted, rpf}).get()),
            S_OK);
  ASSERT_EQ(op->Do(), S_OK);
  ASSERT_EQ(Kinds(globe.get()), (std::vector<std::wstring>{kRaster, kDted}));
  EXPECT_EQ(lastRedraw(), std::wstring(kRaster) + L", " + kDted);
  ASSERT_EQ(op->Undo(), S_OK);
  EXPECT_TRUE(Kinds(globe.get()).empty());
  EXPECT_EQ(lastRedraw(), L"");
}

TEST_F(AddZelLayersOperationTest, TheGlobeTakesElevationAndRastersOnlyThroughTheCommand) {
  test::HostSessionFixture host(host::HostKind::Globe);
  host.SetZelState(1);
  const auto dted = Catalog(velkZelCatalogDTED, L"elevation");
  const auto rpf = Catalog(velkZelCatalogRPF, L"charts");
  // The user picks both in the browse dialog.
  struct Answer : win::Responder {
    // Answers in the multi-select form: the folder, then each name, separated by NUL characters.
    // It also records whether the dialog allowed multiple selection.
    bool OnFileDialog(const win::FileDialogRequest& r, std::wstring* path) override {
      multiple = (r.flags & OFN_ALLOWMULTISELECT) != 0;
      *path = folder + L'\0' + L"elevation" + L'\0' + L"charts";
      return true;
    }
    std::wstring folder;
    bool multiple = false;
  } answer;
  answer.folder = Database();
  // The responder is installed only around OnClick and removed afterwards, so later dialogs are
  // not answered by it.
  win::SetResponder(&answer);
  ComPtr<ICommandItem> item;
  ASSERT_EQ(host.Session().CreateCommand(GuidToString(ids::CLSID_AddLayer), 0, item.put()), S_OK);
  ComPtr<IUnknown> command;
  item->get_Command(command.put());
  EXPECT_EQ(QueryAs<ICommand>(command.get())->OnClick(), S_OK);
  win::SetResponder(nullptr);
  EXPECT_TRUE(answer.multiple);
  const auto& record = host::LastBrowseDialog();
  EXPECT_EQ(record.title, L"Zel Catalogs");
  // The globe's dialog offers only the DTED and RPF catalog filters, and the first one is marked
  // true.
  ASSERT_EQ(record.filters.size(), 2u);
  EXPECT_EQ(record.filters[0], std::make_pair(std::wstring(L"DTED Catalogs"), true));
  EXPECT_EQ(record.filters[1], std::make_pair(std::wstring(L"RPF Catalogs"), false));
  ComPtr<IGlobe> globe;
  Check(QueryAs<IGlobeDocument>(host.Session().Document().get())->get_Globe(globe.put()));
  // Both picks reach the globe through the command, the raster layer on top of the elevation
  // layer.
  EXPECT_EQ(Kinds(globe.get()), (std::vector<std::wstring>{kRaster, kDted}));
}

}  // namespace
}  // namespace velk::corvane
