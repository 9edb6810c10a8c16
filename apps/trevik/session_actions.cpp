// Session actions over the data a conversion works on: the bundled example of places, feature
// layers from vector files, selections.
#include "apps/trevik/session_action_table.h"
#include "apps/trevik/failure_text.h"
#include "apps/trevik/session_layers.h"

#include <filesystem>

#include "apps/trevik/session_places.h"
#include "platform/com/hresult_text.h"
#include "platform/com/text.h"
#include "platform/host/data/dataset.h"
#include "platform/host/application/editor.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/display/contents_view.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/layer_objects.h"
#include "platform/host/data/table_objects.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/host/formats/dataset_files.h"

namespace trevik {

namespace {

using velk::Bstr;
using velk::ComPtr;

// The feature class or table of a shapefile or dBASE file.
ComPtr<ITable> OpenVectorFile(const std::wstring& path) {
  namespace fs = std::filesystem;
  // The path is converted to UTF-8 for std::filesystem. exists is called with an error_code so it
  // cannot throw, and an error there is reported the same way as a missing file.
  fs::path file(velk::ToUtf8(path));
  std::error_code ec;
  if (!fs::exists(file, ec)) throw SessionError{L"no such file: " + path};
  // Any non-empty reason that WhyNotPlainFiles returns refuses the file, and the reason is passed
  // on to the user together with the path.
  if (const std::string why = velk::host::WhyNotPlainFiles(file.string()); !why.empty())
    throw SessionError{L"cannot open " + path + L": " + velk::FromUtf8(why)};
  ComPtr<IWorkspaceFactory> factory;
  velk::Check(velk::host::CreateShapefileWorkspaceFactory(nullptr, IidOf<IWorkspaceFactory>(),
                                                          factory.put_void()));
  // The workspace is the file's folder. A bare name such as "roads.shp" has an empty parent, so
  // "." is opened instead.
  std::wstring folder =
      velk::FromUtf8(file.parent_path().empty() ? std::string(".") : file.parent_path().string());
  ComPtr<IWorkspace> ws;
  if (FAILED(factory->OpenFromFile(Bstr(folder), nullptr, ws.put())) || !ws)
    throw SessionError{L"cannot open the folder of " + path};
  ComPtr<ITable> table;
  // The table is opened by the file stem, so "data/roads.shp" opens "roads" in the workspace of
  // "data", and the extension plays no part in the lookup.
  HRESULT hr = ws.As<IFeatureWorkspace>()->OpenTable(Bstr(velk::FromUtf8(file.stem().string())),
                                                     table.put());
  if (FAILED(hr) || !table) throw SessionError{L"not a readable shapefile or dBASE table: " + path};
  return table;
}

//   make-places FILE                 writes the example point shapefile of places
void MakePlaces(SessionContext& context, const SessionLine& l) {
  {
    const std::wstring& path = l.Arg(0, L"a file");
    std::wstring problem;
    // WriteExamplePlaces signals failure by returning false and fills problem, which becomes the
    // session error as it stands.
    if (!WriteExamplePlaces(path, &problem)) throw SessionError{problem};
    // The count comes from ExamplePlaces(), the same list the write used.
    context.Print(L"  wrote " + std::to_wstring(ExamplePlaces().size()) + L" places to " + path);
  }
}

//   add-features FILE [NAME]         adds a feature layer for a shapefile or dBASE table
void AddFeatures(SessionContext& context, const SessionLine& l) {
  const auto& args = l.args;
  {
    const std::wstring& path = l.Arg(0, L"a shapefile or dBASE file");
    ComPtr<ITable> table = OpenVectorFile(path);
    // A plain dBASE table opened by OpenVectorFile gives no IFeatureClass and is refused here;
    // add-table is the command that accepts such tables.
    auto featureClass = table.As<IFeatureClass>();
    if (!featureClass) throw SessionError{path + L" holds no features"};
    ComPtr<IFeatureLayer> layer;
    velk::Check(
        velk::host::CreateFeatureLayerObject(nullptr, IidOf<IFeatureLayer>(), layer.put_void()));
    velk::Check(layer->putref_FeatureClass(featureClass.get()));
    // The optional second argument names the layer. Without it the file stem is used, so
    // "data/roads.shp" becomes "roads".
    std::wstring name =
        args.size() > 1 ? args[1]
                        : velk::FromUtf8(std::filesystem::path(velk::ToUtf8(path)).stem().string());
    auto general = layer.As<ILayer>();
    general->put_Name(Bstr(name));
    // The layer goes on the map only after its feature class and name are set.
    context.FocusMap()->AddLayer(general.get());
  }
}

// The focus map's standalone table of that name; null when it shows none.
ComPtr<IStandaloneTable> StandaloneTableByName(IBasicMap* map, const std::wstring& name) {
  // A map that does not expose the standalone-table collection leaves count at 0, so the result is
  // null.
  auto tables = velk::QueryAs<IStandaloneTableCollection>(map);
  LONG count = 0;
  if (tables) tables->get_StandaloneTableCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IStandaloneTable> table;
    tables->get_StandaloneTable(i, table.put());
    Bstr tableName;
    // The match is exact and case-sensitive, and the first table with the name wins. A table whose
    // name cannot be read is skipped.
    if (table && SUCCEEDED(table->get_Name(&tableName)) && tableName.str() == name) return table;
  }
  return nullptr;
}

//   add-table FILE [NAME]            adds a dBASE table (or a shapefile's table) as a standalone
//                                    table of the focus map
void AddTable(SessionContext& context, const SessionLine& l) {
  const std::wstring& path = l.Arg(0, L"a dBASE file");
  ComPtr<ITable> table = OpenVectorFile(path);
  // The file is opened before the map is checked, so a bad path is reported even on a map that
  // shows no tables.
  auto tables = velk::QueryAs<IStandaloneTableCollection>(context.FocusMap().get());
  if (!tables) throw SessionError{L"the map shows no standalone tables"};
  ComPtr<IStandaloneTable> shown;
  velk::Check(velk::host::CreateStandaloneTableObject(nullptr, IidOf<IStandaloneTable>(),
                                                      shown.put_void()));
  // Without a NAME argument, the table object keeps whatever name it was created with.
  if (l.args.size() > 1) shown->put_Name(Bstr(l.args[1]));
  velk::Check(shown->putref_Table(table.get()));
  velk::Check(tables->AddStandaloneTable(shown.get()));
}

// The rows of the table that the where clause finds.
ComPtr<ISelectionSet> SelectRows(ITable* table, const std::wstring& where) {
  ComPtr<IQueryFilter> filter;
  velk::Check(
      velk::host::CreateQueryFilterObject(nullptr, IidOf<IQueryFilter>(), filter.put_void()));
  // The where clause is not checked here. A clause the data cannot use shows up as a failure of
  // Select.
  filter->put_WhereClause(Bstr(where));
  ComPtr<ISelectionSet> set;
  HRESULT hr =
      table->Select(filter.get(), kSelectionTypeIDSet, kSelectionOptionNormal, nullptr, set.put());
  if (FAILED(hr) || !set) throw SessionError{L"the where clause cannot be used: " + FailureText(hr)};
  return set;
}

//   select LAYER WHERE               selects the features of a feature layer, or the rows of a
//                                    standalone table, that the where clause finds
void Select(SessionContext& context, const SessionLine& l) {
  const std::wstring& name = l.Arg(0, L"a layer or table name");
  const std::wstring& where = l.Arg(1, L"a where clause");
  ComPtr<ISelectionSet> set;
  std::wstring what = L" features of \"";
  // Standalone tables are searched before layers, so when a table and a layer share a name, the
  // table is selected.
  if (auto shown = StandaloneTableByName(context.FocusMap().get(), name)) {
    ComPtr<ITable> table;
    shown->get_Table(table.put());
    auto selection = shown.As<ITableSelection>();
    if (!table || !selection) throw SessionError{L"the table \"" + name + L"\" has no rows"};
    set = SelectRows(table.get(), where);
    velk::Check(selection->putref_SelectionSet(set.get()));
    what = L" rows of \"";
  } else {
    // Any missing piece gives the same error: no feature layer, no feature class, or no
    // feature-selection interface.
    ComPtr<ILayer> layer = LayerByName(context.FocusMap().get(), name);
    auto featureLayer = layer.As<IFeatureLayer>();
    auto selection = layer.As<IFeatureSelection>();
    ComPtr<IFeatureClass> fc;
    if (featureLayer) featureLayer->get_FeatureClass(fc.put());
    if (!fc || !selection)
      throw SessionError{L"the layer \"" + name + L"\" has no features to select"};
    // The feature class is passed through its table interface, so SelectRows serves both layers
    // and standalone tables.
    set = SelectRows(fc.As<ITable>().get(), where);
    velk::Check(selection->putref_SelectionSet(set.get()));
  }
  // The count is read from the set just put in place, so it is the number the where clause found.
  LONG count = 0;
  set->get_Count(&count);
  context.Print(L"  selected " + std::to_wstring(count) + what + name + L"\"");
}

// The editor is looked up as a host extension. Both edit and print features throw here when the
// host has none.
ComPtr<IEditor> HostEditor(SessionContext& context) {
  auto editor =
      velk::QueryAs<IEditor>(context.Session().Host().FindExtension(kEditorExtensionName).get());
  if (!editor) throw SessionError{L"the host has no editor"};
  return editor;
}

//   edit LAYER | edit stop           starts editing with a feature layer as target, or stops
void Edit(SessionContext& context, const SessionLine& l) {
  const std::wstring& what = l.Arg(0, L"a layer name or stop");
  ComPtr<IEditor> editor = HostEditor(context);
  // "stop" is tested before any layer lookup, so a layer literally named "stop" cannot be chosen
  // as the edit target.
  if (what == L"stop") {
    velk::Check(editor->StopEditing());
    return;
  }
  auto layer = LayerByName(context.FocusMap().get(), what).As<IFeatureLayer>();
  HRESULT hr = editor->StartEditing(layer.get());
  // E_UNEXPECTED is read as an edit session already running. Every other failure, including a name
  // that finds no layer, is reported as having no features.
  if (hr == E_UNEXPECTED) throw SessionError{L"the editor is editing already"};
  if (FAILED(hr)) throw SessionError{L"the layer \"" + what + L"\" has no features to edit"};
  context.Print(L"  editing \"" + what + L"\"");
}

//   print features LAYER             the layer's features: count, then each point's coordinates
void PrintFeatures(SessionContext& context, const SessionLine& l) {
  // Argument 0 is the word "features" that picked this print action, so the layer name is argument
  // 1.
  const std::wstring& name = l.Arg(1, L"a layer name");
  auto layer = LayerByName(context.FocusMap().get(), name).As<IFeatureLayer>();
  ComPtr<IFeatureClass> fc;
  if (layer) layer->get_FeatureClass(fc.put());
  if (!fc) throw SessionError{L"the layer \"" + name + L"\" has no features"};
  LONG count = 0;
  fc->FeatureCount(nullptr, &count);
  // The edit-operation count needs the host editor, so without one the command throws before any
  // feature is listed.
  LONG edits = static_cast<LONG>(velk::host::EditorOperations(HostEditor(context).get()).size());
  context.Print(L"  " + std::to_wstring(count) + L" features in \"" + name + L"\", " +
                std::to_wstring(edits) + L" edit operation(s)");
  ComPtr<IFeatureCursor> cursor;
  if (FAILED(fc->Search(nullptr, VARIANT_FALSE, cursor.put())) || !cursor) return;
  // f is reset before each NextFeature so the out pointer starts empty. The loop ends on a failed
  // call or a null feature.
  for (ComPtr<IFeature> f; SUCCEEDED(cursor->NextFeature(f.put())) && f; f.Reset()) {
    ComPtr<IGeometry> shape;
    f->get_Shape(shape.put());
    // A point shape is used directly. A point collection replaces it with its first vertex, and an
    // empty collection keeps the direct query's result.
    ComPtr<IPoint> point = velk::QueryAs<IPoint>(shape.get());
    if (auto points = velk::QueryAs<IPointCollection>(shape.get())) {
      LONG n = 0;
      points->get_PointCount(&n);
      if (n > 0) points->get_Point(0, point.put());
    }
    double x = 0, y = 0;
    // Features whose shape yields no point coordinates are skipped without a message.
    if (!point || FAILED(point->QueryCoords(&x, &y))) continue;
    VARIANT_BOOL zAware = VARIANT_FALSE;
    shape->get_ZAware(&zAware);
    double z = 0;
    point->get_Z(&z);
    // The Z value is printed only for Z-aware shapes; for all others it is left out even though it
    // was read.
    context.Print(L"  " + Number(x) + L" " + Number(y) + (zAware ? L" z " + Number(z) : L""));
  }
}

// The first list holds the top-level command words. The second holds the word after "print", here
// only "features".
const SessionActions kRegistered({{"make-places", &MakePlaces},
                                  {"add-features", &AddFeatures},
                                  {"add-table", &AddTable},
                                  {"select", &Select},
                                  {"edit", &Edit}},
                                 {{"features", &PrintFeatures}});

}  // namespace

}  // namespace trevik
