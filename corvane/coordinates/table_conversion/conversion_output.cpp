#include "corvane/coordinates/table_conversion/conversion_output.h"

#include <cwctype>
#include <filesystem>
#include <vector>

#include "common/library_module.h"
#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/last_error_record.h"
#include "platform/com/hresult_text.h"
#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/field.h"
#include "platform/host/formats/working_copies.h"
#include "platform/host/display/contents_view.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/shell/result_settings.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/format_message.h"
#include "platform/win/messages.h"

namespace velk::corvane {

namespace {

using M = ConversionMessage;
constexpr UINT kNameHeldByAnother = 3977;  // why the name is refused, for the last-error record
constexpr LONG kOutputNameRefused = 1;

// The table a message is about, as the user finds it: its folder or database and its name.
std::wstring TableLabel(IUnknown* table) {
  auto dataset = QueryAs<IDataset>(table);
  if (!dataset) return L"the table";
  Bstr name, path;
  dataset->get_Name(&name);
  ComPtr<IWorkspace> ws;
  dataset->get_Workspace(ws.put());
  if (ws) ws->get_PathName(&path);
  return path.str().empty() ? name.str() : path.str() + L"/" + name.str();
}

bool EndsWith(const std::wstring& s, const std::wstring& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Names of the workspace's datasets of a kind (kDatasetAny: all).
std::vector<std::wstring> DatasetNames(IWorkspace* ws, LONG kind) {
  std::vector<std::wstring> out;
  ComPtr<IEnumDatasetName> names;
  if (FAILED(ws->get_DatasetNames(kind, names.put())) || !names) return out;
  for (;;) {
    ComPtr<IDatasetName> n;
    if (names->Next(n.put()) != S_OK || !n) break;
    Bstr name;
    n->get_Name(&name);
    out.push_back(name.str());
  }
  return out;
}

bool NameTaken(const std::vector<std::wstring>& names, const std::wstring& name) {
  const std::wstring want = ToLower(name);
  for (const auto& n : names)
    if (ToLower(n) == want) return true;
  return false;
}

ComPtr<IWorkspace> OpenWorkspaceName(IWorkspaceName* name) {
  auto asName = QueryAs<IName>(name);
  if (!asName) return nullptr;
  ComPtr<IUnknown> opened;
  if (FAILED(asName->Open(opened.put())) || !opened) return nullptr;
  return QueryAs<IWorkspace>(opened.get());
}

// The fields of the input with names fixed for the output workspace, and the fixed name of each
// input field by index.
ComPtr<IFields> FixedFields(IWorkspace* inputWorkspace, IWorkspace* outputWorkspace,
                            IFields* inputFields, std::vector<std::wstring>& names) {
  auto checker = CreateHostObject<IFieldChecker>(host::CLSID_FieldChecker);
  checker->putref_InputWorkspace(inputWorkspace);
  checker->putref_ValidateWorkspace(outputWorkspace);
  ComPtr<IEnumFieldError> errors;
  ComPtr<IFields> fixed;
  Check(checker->Validate(inputFields, errors.put(), fixed.put()));
  if (!fixed) ThrowComError(E_POINTER);
  LONG count = 0;
  inputFields->get_FieldCount(&count);
  names.assign(static_cast<std::size_t>(count), std::wstring());
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    Check(inputFields->get_Field(i, f.put()));
    Bstr n;
    f->get_Name(&n);
    names[static_cast<std::size_t>(i)] = n.str();
  }
  if (errors) {
    for (;;) {
      ComPtr<IFieldError> e;
      if (errors->Next(e.put()) != S_OK || !e) break;
      LONG index = -1;
      e->get_FieldIndex(&index);
      if (index < 0 || index >= count) continue;
      ComPtr<IField> f;
      Check(fixed->get_Field(index, f.put()));
      Bstr n;
      f->get_Name(&n);
      names[static_cast<std::size_t>(index)] = n.str();
    }
  }
  return fixed;
}

// The fixed fields for the output kind: a table keeps no geometry field; the shape field's
// name for a feature class.
ComPtr<IFields> FieldsForKind(IFields* fixed, bool featureClass, std::wstring& shapeName) {
  auto out = CreateHostObject<IFieldsEdit>(host::CLSID_Fields);
  LONG count = 0;
  fixed->get_FieldCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    Check(fixed->get_Field(i, f.put()));
    LONG type = 0;
    f->get_Type(&type);
    if (type == kFieldGeometry) {
      if (!featureClass) continue;
      Bstr n;
      f->get_Name(&n);
      shapeName = n.str();
    }
    Check(out->AddField(f.get()));
  }
  return out.As<IFields>();
}

// The folder of a workspace of files (shapefiles, dBASE tables); empty for a database.
std::filesystem::path WorkspaceFolderPath(IWorkspace* ws) {
  Bstr path;
  if (!ws || FAILED(ws->get_PathName(&path)) || path.str().empty()) return {};
  std::filesystem::path folder(ToUtf8(path.str()));
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

// The working copy's mark goes once the copy is the output or gone.
void UnmarkOutput(const NewOutput& out) {
  const std::filesystem::path folder = WorkspaceFolderPath(out.workspace.get());
  if (!folder.empty() && !out.workingName.empty())
    host::UnmarkWorkingCopy(folder, ToUtf8(out.workingName));
}

// A name beside the final one that no dataset of the workspace has.
std::wstring WorkingName(IWorkspace* ws, const std::wstring& finalName) {
  const std::vector<std::wstring> taken = DatasetNames(ws, kDatasetAny);
  std::wstring base = finalName + L"_partial";
  std::wstring name = base;
  for (int k = 2; NameTaken(taken, name); ++k) name = base + std::to_wstring(k);
  return name;
}

// The workspace name behind the chosen location (a database, or a folder of shapefiles and
// dBASE tables: folder tells which); null when the location is no workspace.
ComPtr<IWorkspaceName> LocationWorkspace(IBrowseObject* location, bool& folder) {
  folder = false;
  if (!location) return nullptr;
  ComPtr<IName> internal;
  location->get_InternalObjectName(internal.put());
  auto wsName = QueryAs<IWorkspaceName>(internal.get());
  if (wsName) {
    Bstr progId;
    wsName->get_WorkspaceFactoryProgID(&progId);
    folder = progId.str() == host::kShapefileWorkspaceFactoryProgId;
  }
  return wsName;
}

// Whether the output may take its name: a dataset of that name and kind is replaced only after
// the user's yes (replaceExisting); any other dataset the name would clash with (another kind,
// another letter case) keeps it from the name. The message says why not.
ConversionMessage MayTakeName(IWorkspace* workspace, const std::wstring& outputName,
                              bool shapeField, bool replaceExisting, NewOutput& out) {
  const LONG kind = shapeField ? kDatasetFeatureClass : kDatasetTable;
  for (const std::wstring& name : DatasetNames(workspace, kind)) {
    if (name != outputName) continue;
    if (!replaceExisting) return M::kOutputExists;
    out.replaceExisting = true;
    return M::kNone;
  }
  if (NameTaken(DatasetNames(workspace, kDatasetAny), outputName)) {
    // The message keeps its text; the record says why, for the host to show beside it.
    std::wstring why;
    if (!win::FormatInserts(LoadResString(kNameHeldByAnother), {outputName}, &why))
      why = LoadResString(kNameHeldByAnother);
    SetLastErrorInfo(kOutputNameRefused, Bstr(why));
    return M::kExportFailed;
  }
  return M::kNone;
}

// A new empty feature class or table of the given fields; null when the workspace refuses it.
ComPtr<ITable> CreateEmptyDataset(IFeatureWorkspace* features, const std::wstring& name,
                                  IFields* fields, bool shapeField, const std::wstring& shapeName) {
  ComPtr<ITable> table;
  HRESULT hr = E_FAIL;
  if (shapeField) {
    ComPtr<IFeatureClass> fc;
    hr = features->CreateFeatureClass(Bstr(name), fields, nullptr, nullptr, kFeatureTypeSimple,
                                      Bstr(shapeName), Bstr(L""), fc.put());
    if (SUCCEEDED(hr)) table = fc.As<ITable>();
  } else {
    hr = features->CreateTable(Bstr(name), fields, nullptr, nullptr, Bstr(L""), table.put());
  }
  return SUCCEEDED(hr) ? table : nullptr;
}

// The output field each input field's values go to (-1: none); the object-id field is the
// output's own.
std::map<LONG, LONG> MapInputFields(IFields* inputFields,
                                    const std::vector<std::wstring>& fixedNames, ITable* output) {
  std::map<LONG, LONG> map;
  ComPtr<IFields> outFields;
  output->get_Fields(outFields.put());
  const LONG count = static_cast<LONG>(fixedNames.size());
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    Check(inputFields->get_Field(i, f.put()));
    LONG type = 0;
    f->get_Type(&type);
    LONG index = -1;
    if (type != kFieldOID) output->FindField(Bstr(fixedNames[static_cast<std::size_t>(i)]), &index);
    if (index >= 0) {
      ComPtr<IField> of;
      if (outFields) outFields->get_Field(index, of.put());
      LONG outType = -1;
      if (of) of->get_Type(&outType);
      if (outType == kFieldOID) index = -1;
    }
    map[i] = index;
  }
  return map;
}

}  // namespace

ConversionStepResult CreateOutput(IBrowseObject* location, std::wstring& outputName, ITable* input,
                                  bool shapeField, bool replaceExisting, NewOutput& out) {
  out = NewOutput{};
  out.featureClass = shapeField;

  bool folder = false;
  ComPtr<IWorkspaceName> wsName = LocationWorkspace(location, folder);
  if (!wsName) return {false, M::kInvalidOutputWorkspace, {}};

  // A typed extension of the kind being made is dropped in a folder.
  if (folder) {
    const std::wstring ext = shapeField ? L".shp" : L".dbf";
    if (EndsWith(outputName, ext)) outputName.resize(outputName.size() - ext.size());
  }

  // The input's dataset, fields and workspace; the output workspace.
  auto inputDataset = QueryAs<IDataset>(input);
  ComPtr<IWorkspace> inputWorkspace;
  if (inputDataset) inputDataset->get_Workspace(inputWorkspace.put());
  if (!inputDataset || !inputWorkspace) {
    SetLastErrorInfo(host::E_DATA_UNREADABLE,
                     Bstr(TableLabel(input) + L": its folder or database cannot be opened"));
    return {false, M::kCannotOpenInput, {}};
  }
  ComPtr<IWorkspace> outputWorkspace = OpenWorkspaceName(wsName.get());
  if (!outputWorkspace || outputName.empty()) return {false, M::kInvalidOutputWorkspace, {}};
  if (const ConversionMessage refused =
          MayTakeName(outputWorkspace.get(), outputName, shapeField, replaceExisting, out);
      refused != M::kNone)
    return {false, refused, {}};

  // The input's fields, named for the output workspace, in a new empty dataset.
  try {
    ComPtr<IFields> inputFields;
    Check(input->get_Fields(inputFields.put()));
    std::vector<std::wstring> fixedNames;
    ComPtr<IFields> fixed =
        FixedFields(inputWorkspace.get(), outputWorkspace.get(), inputFields.get(), fixedNames);
    std::wstring shapeName;
    ComPtr<IFields> fields = FieldsForKind(fixed.get(), shapeField, shapeName);

    auto features = outputWorkspace.As<IFeatureWorkspace>();
    if (!features) ThrowComError(E_POINTER);
    // A working copy an earlier run of this output was killed with goes first; the new one is
    // marked as this process's until it takes its name or is discarded.
    const std::filesystem::path folderPath = WorkspaceFolderPath(outputWorkspace.get());
    if (!folderPath.empty())
      host::RemoveAbandonedWorkingCopies(folderPath, ToUtf8(outputName), "_partial");
    const std::wstring working = WorkingName(outputWorkspace.get(), outputName);
    if (!folderPath.empty()) host::MarkWorkingCopy(folderPath, ToUtf8(working));
    out.workspace = outputWorkspace;
    out.workingName = working;
    out.table = CreateEmptyDataset(features.get(), working, fields.get(), shapeField, shapeName);
    if (!out.table) {
      UnmarkOutput(out);
      return {false, M::kExportFailed, {}};
    }
    out.workspace = outputWorkspace;
    out.finalName = outputName;
    out.workingName = working;
    out.fieldMap = MapInputFields(inputFields.get(), fixedNames, out.table.get());
  } catch (const ComError&) {
    DiscardOutput(out);
    return {false, M::kExportFailed, {}};
  }
  return {true, M::kNone, {}};
}

std::wstring DatasetFailure(IUnknown* dataset) {
  Bstr text;
  if (auto swap = QueryAs<IDatasetSwap>(dataset)) swap->get_LastFailure(&text);
  return text.str().empty() ? L"the data could not be written" : text.str();
}

ConversionStepResult FinishOutput(NewOutput& out) {
  if (!out.table) return {};
  auto swap = out.table.As<IDatasetSwap>();
  HRESULT hr = swap ? swap->TakeName(Bstr(out.finalName), ToVariantBool(out.replaceExisting))
                    : E_NOINTERFACE;
  if (FAILED(hr)) {
    std::wstring why = DatasetFailure(out.table.get());
    DiscardOutput(out);
    return {false, M::kOutputIncomplete, why};
  }
  UnmarkOutput(out);
  if (hr == S_FALSE) return {true, M::kOldDataLeft, DatasetFailure(out.table.get())};
  return {true, M::kNone, {}};
}

ComPtr<ISelectionSet> SameRowsIn(ISelectionSet* selection, ITable* table) {
  auto none = CreateHostObject<IQueryFilter>(host::CLSID_QueryFilter);
  Check(none->put_WhereClause(Bstr(L"1 = 2")));
  ComPtr<ISelectionSet> out;
  Check(table->Select(none.get(), kSelectionTypeIDSet, kSelectionOptionNormal, nullptr, out.put()));
  if (!out) ThrowComError(E_POINTER);
  ComPtr<IEnumIDs> ids;
  Check(selection->get_IDs(ids.put()));
  if (!ids) ThrowComError(E_POINTER);
  for (LONG id = -1; ids->Next(&id) == S_OK && id >= 0;) Check(out->Add(id));
  return out;
}

void DiscardOutput(NewOutput& out) {
  DeleteDataset(out.table.get());
  out.table = nullptr;
  UnmarkOutput(out);
}

ConversionStepResult AddOutputFields(ITable* output, bool lockSchema, const OutputFieldNames& names,
                                     IUnknown* shownAs, ITable* copiedFrom) {
  if (!output) return {false, M::kCannotAddField, {}};
  const std::wstring label = TableLabel(shownAs ? shownAs : static_cast<IUnknown*>(output));
  // A field the table has already would keep its values from being told apart: nothing is
  // added then. In a new output such a field is one of the input's own, copied over.
  for (const std::wstring& name : names.Requested()) {
    LONG index = -1;
    output->FindField(Bstr(name), &index);
    if (index < 0) continue;
    std::wstring why = label + L" has a field " + name + L" already: give the output field " +
                       name + L" another name";
    if (copiedFrom) {
      ComPtr<IFields> fields;
      ComPtr<IField> field;
      Bstr own;
      if (SUCCEEDED(output->get_Fields(fields.put())) && fields &&
          SUCCEEDED(fields->get_Field(index, field.put())) && field)
        field->get_Name(&own);
      why = L"the input " + TableLabel(copiedFrom) + L" has a field " +
            (own.str().empty() ? name : own.str()) +
            L" of its own, which the new output copies: give the output field " + name +
            L" another name";
    }
    SetLastErrorInfo(host::E_DATA_EXISTS, Bstr(why));
    return {false, M::kCannotAddField, {}};
  }
  ComPtr<ISchemaLock> lock;
  if (lockSchema) {
    lock = QueryAs<ISchemaLock>(output);
    if (!lock || FAILED(lock->ChangeSchemaLock(kSchemaLockExclusive)))
      return {false, M::kSchemaLockRefused, {}};
  }
  struct Wanted {
    const std::wstring* name;
    LONG type, length, precision, scale;
  };
  const Wanted wanted[] = {
      {&names.x, kFieldDouble, 18, 18, 8},   {&names.y, kFieldDouble, 18, 18, 8},
      {&names.dms1, kFieldString, 50, 0, 0}, {&names.dms2, kFieldString, 50, 0, 0},
      {&names.utm, kFieldString, 50, 0, 0},  {&names.mgrs, kFieldString, 50, 0, 0},
  };
  OutputFieldNames added;
  std::wstring* addedSlots[] = {&added.x,    &added.y,   &added.dms1,
                                &added.dms2, &added.utm, &added.mgrs};
  bool ok = true;
  for (std::size_t i = 0; i < std::size(wanted) && ok; ++i) {
    if (wanted[i].name->empty()) continue;
    HRESULT hr = E_FAIL;
    try {
      hr = AddFieldToTable(ComPtr<IUnknown>(static_cast<IUnknown*>(output)), Bstr(*wanted[i].name),
                           -1, wanted[i].type, wanted[i].length, wanted[i].precision,
                           wanted[i].scale);
    } catch (const ComError& e) {
      hr = e.Error();
    }
    if (FAILED(hr)) {
      ok = false;
      SetLastErrorInfo(hr, Bstr(label + L": the field " + *wanted[i].name + L" cannot be added (" +
                                HresultText(hr) + L")"));
    } else
      *addedSlots[i] = *wanted[i].name;
  }
  if (!ok) RemoveOutputFields(output, added);
  if (lock) lock->ChangeSchemaLock(kSchemaLockShared);
  if (!ok) return {false, M::kCannotAddField, {}};
  return {true, M::kNone, {}};
}

void RemoveOutputFields(ITable* output, const OutputFieldNames& names) {
  if (!output) return;
  for (const std::wstring& name : names.Requested()) {
    ComPtr<IFields> fields;
    if (FAILED(output->get_Fields(fields.put())) || !fields) return;
    LONG index = -1;
    fields->FindField(Bstr(name), &index);
    if (index < 0) continue;
    ComPtr<IField> field;
    if (SUCCEEDED(fields->get_Field(index, field.put())) && field) output->DeleteField(field.get());
  }
}

void AddOutputToMap(HookStruct& hook, ITable* output, bool shapeField) {
  if (!output) return;
  // The user's preference first: results may be kept off the map.
  VARIANT_BOOL add = VARIANT_TRUE;
  CreateHostObject<IResultSettings>(host::CLSID_ResultSettings)->get_AddResultsToMap(&add);
  if (!add) return;
  ComPtr<IBasicMap> map;
  if (FAILED(hook.GetBasicFocusMap(map.put())) || !map) return;
  if (shapeField) {
    auto featureClass = QueryAs<IFeatureClass>(output);
    auto dataset = QueryAs<IDataset>(output);
    if (!featureClass || !dataset) return;
    auto layer = CreateHostObject<IFeatureLayer>(host::CLSID_FeatureLayer);
    Check(layer->putref_FeatureClass(featureClass.get()));
    Bstr name;
    dataset->get_Name(&name);
    auto general = layer.As<ILayer>();
    if (!general) ThrowComError(E_POINTER);
    general->put_Name(name.get());
    Check(map->AddLayer(general.get()));
  } else {
    auto tables = QueryAs<IStandaloneTableCollection>(map.get());
    if (!tables) ThrowComError(E_POINTER);
    auto table = CreateHostObject<IStandaloneTable>(host::CLSID_StandaloneTable);
    Check(table->putref_Table(output));
    Check(tables->AddStandaloneTable(table.get()));
  }
  // The new entry shows in the document's table of contents.
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  ComPtr<IDocument> document;
  if (app) app->get_Document(document.put());
  ComPtr<IContentsView> contents;
  if (auto host = QueryAs<IContentsViewHost>(document.get()))
    host->get_CurrentContentsView(contents.put());
  if (contents) contents->Refresh();
}

}  // namespace velk::corvane
