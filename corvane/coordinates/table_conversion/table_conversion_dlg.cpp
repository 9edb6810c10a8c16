/*
 * Runs the convert-coordinates dialog. The user picks an input table, either by file browse or
 * from the map's point layers and standalone tables, then a notation with its input fields, the
 * two datums, and the output fields to write in place or into a new dataset. Enabling and name
 * checks follow each pick, and OK is enabled only while every ticked output name passes the host's
 * field checker. On OK the choices become a ConversionRequest, and a ConversionTransaction begins
 * (asking before replacing an existing dataset), runs with status-bar progress and ends. Its
 * report is then shown, and a new output is added to the map.
 */
#include "corvane/coordinates/table_conversion/table_conversion_dlg.h"

#include <optional>
#include <set>
#include <utility>

#include "common/library_module.h"
#include "corvane/framework/commands/window_with_layers_impl.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/run_progress.h"
#include "corvane/framework/messages/run_report.h"
#include "corvane/framework/messages/wait_cursor.h"
#include "corvane/framework/resources/resource_ids.h"
#include "interfaces/zel_settings.h"
#include "platform/com/plain_text.h"
#include "platform/com/safearray.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/dataset.h"
#include "platform/host/formats/dataset_files.h"
#include "platform/host/display/contents_view.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/format_message.h"
#include "platform/win/gdi.h"
#include "platform/win/responder.h"

namespace velk::corvane {

namespace {

// Resource ids of the dialog's strings, passed to LoadResString or the message helpers.
constexpr UINT kInputBrowseTitle = 3271;
constexpr UINT kOutputBrowseTitle = 3887;
constexpr UINT kSpecifyField = 3272;
constexpr UINT kNamesRepeated = 3274;
constexpr UINT kConverted = 3566;
constexpr UINT kInputNotADataset = 3898;
constexpr UINT kConvertingRecords =
    3984;  // "Converting records: %1!d! done ... Press Esc To Cancel"

// The five notations: entry text (also the item data), heading, first and second field label.
struct Notation {
  // The notation's item id, which is also the string id loaded as its list text in FillNotations.
  LPARAM id;
  UINT heading;
  UINT firstLabel;
  UINT secondLabel;
};
// ApplyNotation indexes this array by the combo's selection, which matches only while the entries
// keep this order. Zero labels belong to the one-field notations, whose labels ApplyNotation never
// loads.
constexpr Notation kNotations[] = {
    {kNotationItemDecimalDegrees, 3161, 3243, 3244},
    {kNotationItemDms, 3167, 0, 0},
    {kNotationItemUtm, 3233, 0, 0},
    {kNotationItemMgrs, 3205, 0, 0},
    {kNotationItemDmsTwoFields, 3672, 3673, 3674},
};

// Controls enabled and disabled together; SetInput turns them on once an input is offered.
constexpr int kInputGroup[] = {cnv::kShapeField,     cnv::kNotation,        cnv::kInputDatum,
                               cnv::kFieldsHeading,  cnv::kFirstFieldLabel, cnv::kSecondFieldLabel,
                               cnv::kFirstField,     cnv::kSecondField,     cnv::kNotationLabel,
                               cnv::kInputDatumLabel};
// Output controls toggled by EnableOutputGroup, which then lets FollowChecks work out the name
// edits' state again.
constexpr int kOutputGroupIds[] = {cnv::kOutputDatum,       cnv::kXYCheck,   cnv::kDmsCheck,
                                   cnv::kUtmCheck,          cnv::kMgrsCheck, cnv::kNewFile,
                                   cnv::kOutputDatumLabel,  cnv::kXLabel,    cnv::kYLabel,
                                   cnv::kOutputFieldsGroup, cnv::kDms1Label, cnv::kDms2Label,
                                   cnv::kOutputGroup};

LRESULT Send(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  return ::SendMessageW(h, msg, wp, lp);
}

// Gives null for a non-name object, a failed open, or an opened object that is not a workspace.
ComPtr<IWorkspace> WorkspaceOfName(IName* name) {
  auto asName = QueryAs<IName>(name);
  if (!asName) return nullptr;
  ComPtr<IUnknown> opened;
  if (FAILED(asName->Open(opened.put())) || !opened) return nullptr;
  return QueryAs<IWorkspace>(opened.get());
}

// The table or feature class a browse pick stands for; null when it does not open as one. A
// name that does not open as what it says (a database table named like a feature class) is
// looked up in its workspace.
ComPtr<ITable> OpenTableOf(IBrowseObject* object) {
  if (!object) return nullptr;
  ComPtr<IName> name;
  if (FAILED(object->get_InternalObjectName(name.put())) || !name) return nullptr;
  auto datasetName = QueryAs<IDatasetName>(name.get());
  if (!datasetName) return nullptr;
  ComPtr<IUnknown> opened;
  // A direct open wins when it yields a table; otherwise the dataset name's workspace is opened
  // and the table is looked up there by its name.
  if (SUCCEEDED(name->Open(opened.put())) && opened)
    if (auto table = QueryAs<ITable>(opened.get())) return table;
  ComPtr<IWorkspaceName> wsName;
  datasetName->get_WorkspaceName(wsName.put());
  auto features = QueryAs<IFeatureWorkspace>(WorkspaceOfName(wsName.As<IName>().get()).get());
  Bstr tableName;
  datasetName->get_Name(&tableName);
  ComPtr<ITable> table;
  // A workspace that is not a feature workspace, or a failed OpenTable, gives null, which callers
  // treat as an input that cannot be opened.
  if (!features || FAILED(features->OpenTable(tableName.get(), table.put()))) return nullptr;
  return table;
}

// Null when the table is not a dataset or reports no workspace; the checker then receives a null
// workspace.
ComPtr<IWorkspace> WorkspaceOfTable(ITable* table) {
  ComPtr<IWorkspace> ws;
  if (auto ds = QueryAs<IDataset>(table)) ds->get_Workspace(ws.put());
  return ws;
}

ComPtr<IBrowseFilter> Filter(REFCLSID clsid) { return CreateHostObject<IBrowseFilter>(clsid); }

}  // namespace

CnvCoordsDlg::CnvCoordsDlg() {
  // One bitmap serves both browse buttons and is deleted in the destructor.
  m_browseBitmap = static_cast<HBITMAP>(
      ::LoadImageW(DeliverableInstance(), MAKEINTRESOURCEW(kBrowseBitmapId), IMAGE_BITMAP, 0, 0,
                   LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE | LR_LOADTRANSPARENT));
  // Without the coordinate tool no datums are listed and file browsing stays disabled; resetting
  // the pointer keeps the later null checks true after a failed create.
  if (FAILED(CoCreateInstance(productline::CLSID_CoordinateTool, nullptr, CLSCTX_ALL,
                              IidOf<ICoordinateTool>(), m_coordinateTool.put_void())))
    m_coordinateTool = nullptr;
}

CnvCoordsDlg::~CnvCoordsDlg() {
  if (m_browseBitmap) ::DeleteObject(m_browseBitmap);
}

LRESULT CnvCoordsDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  // Each run starts afresh; only the kept objects (input pick, its workspace, the checker, the
  // engine) carry over.
  m_inputTable = nullptr;
  m_outputLocation = nullptr;
  m_outputWorkspace = nullptr;
  m_outputName.clear();
  m_counts = TableConversionCounts{};

  ::CheckDlgButton(m_hWnd, cnv::kInputFromFile, BST_CHECKED);
  // Both browse buttons show the bitmap loaded in the constructor.
  Send(Item(cnv::kInputBrowse), BM_SETIMAGE, IMAGE_BITMAP,
       reinterpret_cast<LPARAM>(m_browseBitmap));
  Send(Item(cnv::kOutputBrowse), BM_SETIMAGE, IMAGE_BITMAP,
       reinterpret_cast<LPARAM>(m_browseBitmap));

  FillMapSources();
  // An empty source list disables the from-map option, so the input can then come only from a
  // file.
  if (Send(Item(cnv::kMapSources), CB_GETCOUNT) > 0)
    Send(Item(cnv::kMapSources), CB_SETCURSEL, 0);
  else
    Enable(cnv::kInputFromMap, false);

  FillNotations();
  FillDatums();

  // Every output edit and the output browse button start disabled; FollowChecks enables them as
  // their check boxes are ticked.
  for (int id : {cnv::kXName, cnv::kYName, cnv::kDms1Name, cnv::kDms2Name, cnv::kUtmName,
                 cnv::kMgrsName, cnv::kNewFile, cnv::kOutputBrowse})
    Enable(id, false);
  EnableInputGroup(false);
  EnableOutputGroup(false);
  Enable(cnv::kMapSources, false);
  Enable(cnv::kUseSelection, false);

  // Subclassing lets CheckOutputName recolour each edit's text when its name is judged invalid.
  m_xEdit.SubclassWindow(Item(cnv::kXName));
  m_yEdit.SubclassWindow(Item(cnv::kYName));
  m_dms1Edit.SubclassWindow(Item(cnv::kDms1Name));
  m_dms2Edit.SubclassWindow(Item(cnv::kDms2Name));
  m_mgrsEdit.SubclassWindow(Item(cnv::kMgrsName));
  m_utmEdit.SubclassWindow(Item(cnv::kUtmName));

  Enable(IDOK, false);
  // File browsing needs the coordinate tool, as OnInputFromFileClicked also checks.
  if (!m_coordinateTool) Enable(cnv::kInputBrowse, false);

  try {
    ComPtr<IZelExtension> extension = FindZelExtension();
    ComPtr<IZelSettings> settings;
    if (extension) extension->get_Settings(settings.put());
    if (auto names = QueryAs<IConversionFieldsSettings>(settings.get())) {
      // Copies one saved default name into its edit; a getter that fails leaves that edit empty.
      auto put = [&](int id, HRESULT (IConversionFieldsSettings::*get)(BSTR*)) {
        Bstr value;
        if (SUCCEEDED((names.get()->*get)(&value)))
          ::SetDlgItemTextW(m_hWnd, id, value.str().c_str());
      };
      put(cnv::kXName, &IConversionFieldsSettings::get_ConversionFieldsXField);
      put(cnv::kYName, &IConversionFieldsSettings::get_ConversionFieldsYField);
      put(cnv::kDms1Name, &IConversionFieldsSettings::get_ConversionFieldsDMSField);
      put(cnv::kUtmName, &IConversionFieldsSettings::get_ConversionFieldsUTMField);
      put(cnv::kMgrsName, &IConversionFieldsSettings::get_ConversionFieldsMGRSField);
    }
  } catch (const ComError&) {
    // Without the settings the names start empty.
  }
  return TRUE;
}

void CnvCoordsDlg::FillMapSources() {
  HWND combo = Item(cnv::kMapSources);
  Send(combo, CB_RESETCONTENT);
  m_mapSources.clear();
  m_mapLayerCount = 0;
  try {
    // Only point feature classes are listed; layers of another shape type, or without a feature
    // class, are skipped.
    ComPtr<IEnumLayer> layers = GetLayersByInterface(Hook(), IidOf<IFeatureLayer>());
    for (; layers;) {
      ComPtr<ILayer> layer;
      if (layers->Next(layer.put()) != S_OK || !layer) break;
      auto featureLayer = layer.As<IFeatureLayer>();
      ComPtr<IFeatureClass> fc;
      if (featureLayer) featureLayer->get_FeatureClass(fc.put());
      LONG shapeType = kGeometryNull;
      if (!fc || FAILED(fc->get_ShapeType(&shapeType)) || shapeType != kGeometryPoint) continue;
      Bstr name;
      layer->get_Name(&name);
      std::wstring text = name.str();
      // Inserting at m_mapSources.size() keeps combo index i matched to m_mapSources[i], which
      // TakeMapSource and ReadConversionRequest rely on.
      Send(combo, CB_INSERTSTRING, m_mapSources.size(), reinterpret_cast<LPARAM>(text.c_str()));
      m_mapSources.push_back(layer.As<IUnknown>());
    }
  } catch (const ComError&) {
    // A map that cannot be reached offers no layers.
  }
  // Indexes below m_mapLayerCount are feature layers and the rest are standalone tables;
  // TakeMapSource tells them apart this way.
  m_mapLayerCount = m_mapSources.size();
  // Then the map's standalone tables, after the layers.
  LONG tableCount = 0;
  ComPtr<IBasicMap> map;
  Hook().GetBasicFocusMap(map.put());
  auto tables = QueryAs<IStandaloneTableCollection>(map.get());
  if (tables) tables->get_StandaloneTableCount(&tableCount);
  for (LONG t = 0; t < tableCount; ++t) {
    ComPtr<IStandaloneTable> table;
    if (FAILED(tables->get_StandaloneTable(t, table.put())) || !table) continue;
    Bstr name;
    table->get_Name(&name);
    std::wstring text = name.str();
    Send(combo, CB_INSERTSTRING, m_mapSources.size(), reinterpret_cast<LPARAM>(text.c_str()));
    m_mapSources.push_back(table.As<IUnknown>());
  }
}

void CnvCoordsDlg::FillNotations() {
  HWND combo = Item(cnv::kNotation);
  Send(combo, CB_RESETCONTENT);
  for (const Notation& n : kNotations) {
    // The item id doubles as the string id of the entry's text.
    std::wstring text = LoadResString(static_cast<UINT>(n.id));
    LRESULT i = Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Send(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), n.id);
  }
  // Selecting and applying the first entry sets the heading and labels for decimal degrees at the
  // start.
  Send(combo, CB_SETCURSEL, 0);
  ApplyNotation();
}

void CnvCoordsDlg::FillDatums() {
  m_datumNames.clear();
  HWND in = Item(cnv::kInputDatum), out = Item(cnv::kOutputDatum);
  Send(in, CB_RESETCONTENT);
  Send(out, CB_RESETCONTENT);
  // Without the coordinate tool both datum lists stay empty, and ReadConversionRequest falls back
  // to index 0.
  if (!m_coordinateTool) return;
  SAFEARRAY* list = nullptr;
  if (FAILED(m_coordinateTool->GetDatumList(&list)) || !list) return;
  LONG lower = 0, upper = -1;
  // A list whose bounds cannot be read gives no names, but it is still destroyed below.
  if (SUCCEEDED(SafeArrayGetLBound(list, 1, &lower)) &&
      SUCCEEDED(SafeArrayGetUBound(list, 1, &upper))) {
    for (LONG i = lower; i <= upper; ++i) {
      BSTR name = nullptr;
      // SafeArrayGetElement hands back a copy of the BSTR, so each copy is freed once converted.
      if (SUCCEEDED(SafeArrayGetElement(list, &i, &name))) {
        m_datumNames.push_back(BstrToWstring(name));
        SysFreeString(name);
      }
    }
  }
  SafeArrayDestroy(list);
  // Both combos get the same names in the same order, so one selection index means the same datum
  // in each; the index is what the request carries.
  for (const std::wstring& name : m_datumNames) {
    Send(in, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    Send(out, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  Send(in, CB_SETCURSEL, 0);
  Send(out, CB_SETCURSEL, 0);
}

void CnvCoordsDlg::EnableInputGroup(bool on) {
  for (int id : kInputGroup) Enable(id, on);
}

void CnvCoordsDlg::EnableOutputGroup(bool on) {
  for (int id : kOutputGroupIds) Enable(id, on);
  FollowChecks();
}

// Each output-name edit follows its check box (while the check box itself can be used).
void CnvCoordsDlg::FollowChecks() {
  auto follow = [&](int check, std::initializer_list<int> edits) {
    // An edit is on only while its check box is both ticked and enabled, so disabling the output
    // group also disables every name edit.
    bool on = Checked(check) && ::IsWindowEnabled(Item(check));
    for (int id : edits) Enable(id, on);
  };
  follow(cnv::kXYCheck, {cnv::kXName, cnv::kYName});
  follow(cnv::kDmsCheck, {cnv::kDms1Name, cnv::kDms2Name});
  follow(cnv::kUtmCheck, {cnv::kUtmName});
  follow(cnv::kMgrsCheck, {cnv::kMgrsName});
  follow(cnv::kNewFile, {cnv::kOutputBrowse});
}

void CnvCoordsDlg::ApplyNotation() {
  HWND combo = Item(cnv::kNotation);
  LRESULT i = Send(combo, CB_GETCURSEL);
  // No selection (-1), or an index past the table, leaves the labels as they were.
  if (i < 0 || static_cast<std::size_t>(i) >= std::size(kNotations)) return;
  const Notation& n = kNotations[i];
  ::SetDlgItemTextW(m_hWnd, cnv::kFieldsHeading, LoadResString(n.heading).c_str());
  LPARAM id = Send(combo, CB_GETITEMDATA, static_cast<WPARAM>(i));
  // The two-field notations show both pickers; decimal degrees also lists numeric fields, while
  // two-field DMS lists only string fields.
  if (id == kNotationItemDecimalDegrees || id == kNotationItemDmsTwoFields) {
    ::SetDlgItemTextW(m_hWnd, cnv::kFirstFieldLabel, LoadResString(n.firstLabel).c_str());
    ::SetDlgItemTextW(m_hWnd, cnv::kSecondFieldLabel, LoadResString(n.secondLabel).c_str());
    for (int c : {cnv::kFirstFieldLabel, cnv::kSecondFieldLabel, cnv::kSecondField})
      ::ShowWindow(Item(c), SW_SHOW);
    if (m_inputTable) {
      FillFieldCombo(cnv::kFirstField, id == kNotationItemDecimalDegrees);
      FillFieldCombo(cnv::kSecondField, id == kNotationItemDecimalDegrees);
    }
  } else {
    if (m_inputTable) FillFieldCombo(cnv::kFirstField, false);
    for (int c : {cnv::kSecondFieldLabel, cnv::kSecondField, cnv::kFirstFieldLabel})
      ::ShowWindow(Item(c), SW_HIDE);
  }
}

void CnvCoordsDlg::FillFieldCombo(int comboId, bool numeric) {
  HWND combo = Item(comboId);
  Send(combo, CB_RESETCONTENT);
  ComPtr<IFields> fields;
  if (!m_inputTable || FAILED(m_inputTable->get_Fields(fields.put())) || !fields) return;
  LONG count = 0;
  fields->get_FieldCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    if (FAILED(fields->get_Field(i, f.put())) || !f) continue;
    LONG type = -1;
    f->get_Type(&type);
    // String fields always qualify, and numeric types from small integer through double qualify
    // only when numeric is asked for. The item data keeps the field's index in the table, not its
    // position in the list.
    bool accepted =
        type == kFieldString || (numeric && type >= kFieldSmallInteger && type <= kFieldDouble);
    if (!accepted) continue;
    Bstr name;
    f->get_Name(&name);
    std::wstring text = name.str();
    LRESULT at = Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Send(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
  // The first entry is preselected, so a field is chosen whenever one fits; an empty list leaves
  // no selection, which ReadRecordLayout reports as missing.
  if (Send(combo, CB_GETCOUNT) > 0) Send(combo, CB_SETCURSEL, 0);
}

bool CnvCoordsDlg::SetInput(const ComPtr<ITable>& input) {
  EnableInputGroup(true);
  if (!input) return false;
  m_inputTable = input;
  ::CheckDlgButton(m_hWnd, cnv::kShapeField, BST_UNCHECKED);
  // The shape option is cleared and disabled first, so it becomes available only for a point
  // feature class.
  Enable(cnv::kShapeField, false);
  if (auto fc = QueryAs<IFeatureClass>(input.get())) {
    LONG shapeType = kGeometryNull;
    fc->get_ShapeType(&shapeType);
    // A feature class with a null shape type gives false, so callers skip InputChosen and the
    // output group stays as it was.
    if (shapeType == kGeometryNull) return false;
    Enable(cnv::kShapeField, shapeType == kGeometryPoint);
  }
  // The notation the user chose stays; its field pickers list the new input's fields.
  ApplyNotation();
  return true;
}

void CnvCoordsDlg::InputChosen() {
  EnableOutputGroup(true);
  ReevaluateOK();
}

void CnvCoordsDlg::TakeMapSource() {
  LRESULT i = Send(Item(cnv::kMapSources), CB_GETCURSEL);
  if (i < 0 || static_cast<std::size_t>(i) >= m_mapSources.size()) return;
  ComPtr<ITable> input;
  // Indexes below the layer count are feature layers, whose feature class serves as the table.
  if (static_cast<std::size_t>(i) < m_mapLayerCount) {
    ComPtr<IFeatureClass> fc;
    if (auto layer = QueryAs<IFeatureLayer>(m_mapSources[i].get()))
      layer->get_FeatureClass(fc.put());
    input = fc.As<ITable>();
  } else if (auto table = QueryAs<IStandaloneTable>(m_mapSources[i].get())) {
    table->get_Table(input.put());
  }
  if (SetInput(input)) InputChosen();
  // After each map pick the checker's input workspace follows m_inputTable.
  if (auto checker = Checker())
    checker->putref_InputWorkspace(WorkspaceOfTable(m_inputTable.get()).get());
  ReevaluateOK();
}

ComPtr<IFieldChecker> CnvCoordsDlg::Checker() {
  if (!m_fieldChecker) {
    // Created on first use and kept for later runs; a failed create leaves it null, and the checks
    // then skip the checker.
    CoCreateInstance(host::CLSID_FieldChecker, nullptr, kHostCreationContext,
                     IidOf<IFieldChecker>(), m_fieldChecker.put_void());
  }
  return m_fieldChecker;
}

// The checker judges names for the workspace the fields will be added to: the new output's
// when one is made, else the input's.
void CnvCoordsDlg::UpdateCheckerWorkspace() {
  if (!m_fieldChecker) return;
  ComPtr<IWorkspace> target;
  // A new file whose location is not a workspace leaves m_outputWorkspace null, so names are
  // judged for the input's workspace instead.
  if (Checked(cnv::kNewFile) && m_outputWorkspace)
    target = m_outputWorkspace;
  else if (m_inputTable)
    target = WorkspaceOfTable(m_inputTable.get());
  else
    target = m_inputWorkspace;
  m_fieldChecker->putref_ValidateWorkspace(target.get());
}

bool CnvCoordsDlg::CheckOutputName(ValidatedEditCtrl& edit) {
  std::wstring text = velk::win::WindowText(edit.m_hWnd);
  // An empty name is never valid; with no checker, any non-empty name passes.
  if (text.empty()) return false;
  if (!m_fieldChecker) return true;
  bool valid = false;
  try {
    // The name is tested as the only field, of type double, in a field collection. It is valid
    // only when the checker reports no errors and returns the name unchanged, so a name the
    // checker would alter counts as invalid.
    auto field = CreateHostObject<IFieldEdit>(host::CLSID_Field);
    field->put_Name(Bstr(text));
    field->put_Type(kFieldDouble);
    auto fields = CreateHostObject<IFieldsEdit>(host::CLSID_Fields);
    Check(fields->AddField(field.As<IField>().get()));
    UpdateCheckerWorkspace();
    ComPtr<IEnumFieldError> errors;
    ComPtr<IFields> fixed;
    if (SUCCEEDED(
            m_fieldChecker->Validate(fields.As<IFields>().get(), errors.put(), fixed.put())) &&
        fixed) {
      ComPtr<IField> f;
      fixed->get_Field(0, f.put());
      Bstr fixedName;
      if (f) f->get_Name(&fixedName);
      valid = !errors && fixedName.str() == text;
    }
  } catch (const ComError&) {
    valid = false;
  }
  // Invalid names are drawn in the invalid text colour, and the background keeps the default.
  if (valid)
    edit.SetNormalColors(kDefaultColor, kDefaultColor);
  else
    edit.SetNormalColors(kInvalidTextColor, kDefaultColor);
  return valid;
}

void CnvCoordsDlg::ReevaluateOK() {
  auto decide = [&]() {
    // Each ticked output needs valid names: both X and Y for the XY option, and its one edit for
    // UTM or MGRS.
    if (Checked(cnv::kXYCheck) && !(CheckOutputName(m_xEdit) && CheckOutputName(m_yEdit)))
      return false;
    if (Checked(cnv::kDmsCheck) && !CheckOutputName(m_dms1Edit)) {
      if (velk::win::WindowText(m_dms2Edit.m_hWnd).empty() || !CheckOutputName(m_dms2Edit))
        return false;
    }
    if (Checked(cnv::kUtmCheck) && !CheckOutputName(m_utmEdit)) return false;
    if (Checked(cnv::kMgrsCheck) && !CheckOutputName(m_mgrsEdit)) return false;
    // At least one output must be ticked, and a new file needs a non-blank output path.
    if (!Checked(cnv::kXYCheck) && !Checked(cnv::kDmsCheck) && !Checked(cnv::kUtmCheck) &&
        !Checked(cnv::kMgrsCheck))
      return false;
    if (Checked(cnv::kNewFile) && Trim(velk::win::WindowText(Item(cnv::kOutputPath))).empty())
      return false;
    return true;
  };
  Enable(IDOK, decide());
}

LRESULT CnvCoordsDlg::OnShapeFieldClicked(WORD, WORD, HWND, BOOL&) {
  bool shape = Checked(cnv::kShapeField);
  // In shape mode decimal degrees come from the point shape, so the notation and field controls
  // are disabled and the notation is reset to its first entry.
  for (int id : {cnv::kNotation, cnv::kNotationLabel, cnv::kFieldsHeading, cnv::kFirstFieldLabel,
                 cnv::kSecondFieldLabel, cnv::kFirstField, cnv::kSecondField})
    Enable(id, !shape);
  Send(Item(cnv::kNotation), CB_SETCURSEL, 0);
  ApplyNotation();
  return 0;
}

LRESULT CnvCoordsDlg::OnOutputCheckClicked(WORD, WORD, HWND, BOOL&) {
  FollowChecks();
  ReevaluateOK();
  return 0;
}

LRESULT CnvCoordsDlg::OnInputFromMapClicked(WORD, WORD, HWND, BOOL&) {
  // The map's selected source becomes the input at once, and the file controls are disabled while
  // map input is chosen.
  TakeMapSource();
  Enable(cnv::kMapSources, true);
  Enable(cnv::kUseSelection, true);
  Enable(cnv::kInputPath, false);
  Enable(cnv::kInputBrowse, false);
  return 0;
}

LRESULT CnvCoordsDlg::OnInputFromFileClicked(WORD, WORD, HWND, BOOL&) {
  Enable(cnv::kMapSources, false);
  Enable(cnv::kUseSelection, false);
  Enable(cnv::kInputPath, true);
  Enable(cnv::kInputBrowse, m_coordinateTool != nullptr);
  // Switching back to file input restores the workspace and table of the last browse pick; without
  // one, the output group and OK are disabled.
  if (m_inputWorkspace)
    if (auto checker = Checker()) checker->putref_InputWorkspace(m_inputWorkspace.get());
  if (m_inputLocation && SetInput(OpenTableOf(m_inputLocation.get()))) {
    InputChosen();
  } else {
    m_inputTable = nullptr;
    EnableOutputGroup(false);
    Enable(IDOK, false);
  }
  return 0;
}

LRESULT CnvCoordsDlg::OnInputBrowse(WORD, WORD, HWND, BOOL&) {
  try {
    auto dialog = CreateHostObject<IBrowseDialog>(host::CLSID_BrowseDialog);
    dialog->put_Title(Bstr(LoadResString(kInputBrowseTitle)));
    dialog->put_ButtonCaption(Bstr(LoadResString(kIdsOpenCaption)));
    ComPtr<IBrowseFilterCollection> filters;
    Check(dialog->get_ObjectFilters(filters.put()));
    if (!filters) ThrowComError(E_POINTER);
    // Feature classes are the default filter; tables can be picked as well.
    filters->AddFilter(Filter(host::CLSID_FilterFeatureClasses).get(), VARIANT_TRUE);
    filters->AddFilter(Filter(host::CLSID_FilterTables).get(), VARIANT_FALSE);
    ComPtr<IEnumBrowseObject> selection;
    VARIANT_BOOL ok = VARIANT_FALSE;
    Check(dialog->DoModalOpen(m_hWnd, selection.put(), &ok));
    // Cancelling, or an empty pick, leaves the current input unchanged.
    if (ok != VARIANT_TRUE || !selection) return 0;
    ComPtr<IBrowseObject> picked;
    if (selection->Next(picked.put()) != S_OK || !picked) return 0;

    // A path that cannot be a dataset is named as such, and never opened (a pipe would block).
    Bstr chosenPath;
    picked->get_FullName(&chosenPath);
    // A non-empty reason is shown inside the message; an empty one means the path may be opened.
    std::string why = host::WhyNotADataset(ToUtf8(chosenPath.str()));
    if (!why.empty()) {
      ShowFormattedMessage(kInputNotADataset, FromUtf8(why));
      return 0;
    }
    // The pick must be a table or feature class whose workspace opens.
    ComPtr<IName> name;
    picked->get_InternalObjectName(name.put());
    ComPtr<IWorkspaceName> wsName;
    if (auto datasetName = QueryAs<IDatasetName>(name.get()))
      datasetName->get_WorkspaceName(wsName.put());
    ComPtr<IWorkspace> workspace = WorkspaceOfName(wsName.As<IName>().get());
    // The table is opened only after its workspace opens, so the error text can say which of the
    // two failed.
    ComPtr<ITable> input = workspace ? OpenTableOf(picked.get()) : nullptr;
    if (!input) {
      SetLastErrorInfo(host::E_DATA_UNREADABLE,
                       Bstr(chosenPath.str() +
                            (workspace ? L": not a table kind the conversion reads (a shapefile, "
                                         L"a dBASE table, or a table or feature class of a "
                                         L"geodatabase)"
                                       : L": its folder or database cannot be opened")));
      PresentRunReport(m_hWnd, Hook(), ReportOf({false, ConversionMessage::kCannotOpenInput, {}}));
      return 0;
    }
    // The pick and its workspace are kept only once a table has opened, so a failed browse leaves
    // the previous input in place.
    m_inputLocation = picked;
    m_inputWorkspace = workspace;
    if (auto checker = Checker()) checker->putref_InputWorkspace(workspace.get());
    Bstr fullName;
    picked->get_FullName(&fullName);
    ::SetDlgItemTextW(m_hWnd, cnv::kInputPath, fullName.str().c_str());
    if (SetInput(input)) InputChosen();
  } catch (const ComError&) {
    // Without the host's browse dialog no input can be chosen from a file.
  }
  return 0;
}

LRESULT CnvCoordsDlg::OnOutputBrowse(WORD, WORD, HWND, BOOL&) {
  try {
    auto dialog = CreateHostObject<IBrowseDialog>(host::CLSID_BrowseDialog);
    dialog->put_Title(Bstr(LoadResString(kOutputBrowseTitle)));
    ComPtr<IBrowseFilterCollection> filters;
    Check(dialog->get_ObjectFilters(filters.put()));
    if (!filters) ThrowComError(E_POINTER);
    // The save filter follows shape mode: a feature class when locations come from the point
    // shape, otherwise a table.
    filters->AddFilter(Filter(Checked(cnv::kShapeField) ? host::CLSID_FilterFeatureClasses
                                                        : host::CLSID_FilterTables)
                           .get(),
                       VARIANT_TRUE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    Check(dialog->DoModalSave(m_hWnd, &ok));
    if (ok != VARIANT_TRUE) return 0;
    ComPtr<IBrowseObject> location;
    dialog->get_FinalLocation(location.put());
    Bstr name;
    dialog->get_Name(&name);
    m_outputLocation = location;
    m_outputName = name.str();
    // The output workspace is cleared and set again only when the chosen location names a
    // workspace; UpdateCheckerWorkspace then judges names for it.
    m_outputWorkspace = nullptr;
    Bstr locationName;
    if (location) {
      location->get_FullName(&locationName);
      ComPtr<IName> internal;
      location->get_InternalObjectName(internal.put());
      if (QueryAs<IWorkspaceName>(internal.get()))
        m_outputWorkspace = WorkspaceOfName(internal.get());
    }
    // For example, location L and name out show as L/out in the output path box, which
    // ReevaluateOK needs non-blank for a new file.
    std::wstring shown = locationName.str() + L"/" + m_outputName;
    ::SetDlgItemTextW(m_hWnd, cnv::kOutputPath, shown.c_str());
  } catch (const ComError&) {
    // Without the host's browse dialog the output location stays as it was.
  }
  ReevaluateOK();
  return 0;
}

LRESULT CnvCoordsDlg::OnNotationChanged(WORD, WORD, HWND, BOOL&) {
  ApplyNotation();
  return 0;
}

LRESULT CnvCoordsDlg::OnMapSourceChanged(WORD, WORD, HWND, BOOL&) {
  TakeMapSource();
  return 0;
}

LRESULT CnvCoordsDlg::OnNameChanged(WORD, WORD, HWND, BOOL&) {
  ReevaluateOK();
  return 0;
}

void CnvCoordsDlg::ShowFormattedMessage(UINT textId, const std::wstring& insert) {
  ShowFormattedMessageBox(m_hWnd, textId, insert);
}

bool CnvCoordsDlg::ReadOutputNames(OutputFieldNames& names) {
  // Starting empty means an early false return leaves no names from the previous read.
  names = OutputFieldNames{};
  struct Slot {
    int check, edit;
    const wchar_t* label;
    std::wstring* name;
  };
  // X and Y share the XY check, so ticking it requires both names. The DMS check reads the first
  // DMS edit, and the second is taken untrimmed and may be empty.
  const Slot slots[] = {{cnv::kXYCheck, cnv::kXName, L"X", &names.x},
                        {cnv::kXYCheck, cnv::kYName, L"Y", &names.y},
                        {cnv::kDmsCheck, cnv::kDms1Name, L"DMS", &names.dms1},
                        {cnv::kUtmCheck, cnv::kUtmName, L"UTM", &names.utm},
                        {cnv::kMgrsCheck, cnv::kMgrsName, L"MGRS", &names.mgrs}};
  for (const Slot& s : slots) {
    if (!Checked(s.check)) continue;
    // The whole name, as the field checker judged it.
    *s.name = Trim(velk::win::WindowText(Item(s.edit)));
    if (s.name->empty()) {
      ShowFormattedMessage(kSpecifyField, s.label);
      ::SetFocus(Item(s.edit));
      return false;
    }
    if (s.edit == cnv::kDms1Name) names.dms2 = velk::win::WindowText(Item(cnv::kDms2Name));
  }
  // Repeats show as a set smaller than the list: two requested names that are both equal give a
  // set of one, and the user is told the names repeat.
  std::vector<std::wstring> requested = names.Requested();
  std::set<std::wstring> distinct(requested.begin(), requested.end());
  if (distinct.size() < requested.size()) {
    ShowMessageBox(m_hWnd, kNamesRepeated, kErrorCaptionId, kExclamationOk);
    return false;
  }
  // An empty request means no output field would be written, and that is refused as well.
  if (requested.empty()) {
    ShowMessageBox(m_hWnd, kIdsNoOutputSpecified, kErrorCaptionId, kExclamationOk);
    return false;
  }
  return true;
}

bool CnvCoordsDlg::ReadConversionRequest(ConversionRequest& request) {
  const bool shapeField = Checked(cnv::kShapeField);
  HWND notation = Item(cnv::kNotation);
  LRESULT sel = Send(notation, CB_GETCURSEL);
  // With no notation selected, decimal degrees is assumed.
  const LPARAM n = sel >= 0 ? Send(notation, CB_GETITEMDATA, static_cast<WPARAM>(sel))
                            : kNotationItemDecimalDegrees;
  // The names are read and checked before anything is made.
  OutputFieldNames names;
  // Names are checked first, so a name error is reported before a missing input field.
  if (!ReadOutputNames(names)) return false;
  m_names = names;

  // The record layout.
  auto itemData = [&](int combo) -> LONG {
    LRESULT i = Send(Item(combo), CB_GETCURSEL);
    // The item data is the field's index in the input table, set in FillFieldCombo; no selection
    // gives -1, which ReadRecordLayout treats as never chosen.
    return i < 0 ? -1
                 : static_cast<LONG>(Send(Item(combo), CB_GETITEMDATA, static_cast<WPARAM>(i)));
  };
  LayoutChoices choices;
  choices.notation = n;
  choices.shapeField = shapeField;
  choices.firstField = itemData(cnv::kFirstField);
  choices.secondField = itemData(cnv::kSecondField);
  RecordLayout layout;
  std::wstring missingField;
  if (!ReadRecordLayout(choices, m_inputTable.get(), layout, missingField)) {
    ShowFormattedMessage(kSpecifyField, missingField);
    return false;
  }

  request.input = m_inputTable;
  request.newFile = Checked(cnv::kNewFile);
  request.shapeField = shapeField;
  request.outputLocation = m_outputLocation;
  request.outputName = m_outputName;
  request.names = names;
  request.layout = layout;
  // The selection and the standalone-table flag come only from map input; a file input leaves both
  // unset.
  if (Checked(cnv::kInputFromMap)) {
    LRESULT i = Send(Item(cnv::kMapSources), CB_GETCURSEL);
    IUnknown* source = i >= 0 && static_cast<std::size_t>(i) < m_mapSources.size()
                           ? m_mapSources[static_cast<std::size_t>(i)].get()
                           : nullptr;
    // A standalone table is shown beside the map, not drawn: its schema is not locked.
    request.standaloneTable = QueryAs<IStandaloneTable>(source) != nullptr;
    // A feature layer gives its feature selection and a standalone table its row selection; a
    // source that is neither leaves the selection null.
    if (Checked(cnv::kUseSelection)) {
      if (auto features = QueryAs<IFeatureSelection>(source))
        features->get_SelectionSet(request.selection.put());
      else if (auto rows = QueryAs<ITableSelection>(source))
        rows->get_SelectionSet(request.selection.put());
    }
  }
  // A missing datum selection (-1) is clamped to index 0.
  request.fromDatum =
      static_cast<LONG>(std::max<LRESULT>(0, Send(Item(cnv::kInputDatum), CB_GETCURSEL)));
  request.toDatum =
      static_cast<LONG>(std::max<LRESULT>(0, Send(Item(cnv::kOutputDatum), CB_GETCURSEL)));
  return true;
}

TableConversionOutcome CnvCoordsDlg::RunRecordsWithProgress(ConversionTransaction& conversion) {
  WaitCursor wait;
  // The reset keeps a run that fails early from showing the previous run's counts.
  m_counts = TableConversionCounts{};
  // Progress in the host's status bar; Esc stops the run through the host's cancel tracker.
  RunProgress progress(Hook());
  TableConversionOptions options;
  // The run calls this with the number of records so far; its return decides whether the run goes
  // on, which is how Esc stops it.
  options.keepGoing = [&progress](LONG records) {
    progress.Show(kConvertingRecords, {static_cast<long long>(records)});
    return progress.KeepGoing();
  };
  TableConversionOutcome outcome = conversion.Run(m_coordinateTool.get(), m_parsers, options);
  m_counts = outcome.counts;
  progress.Finish();
  return outcome;
}

void CnvCoordsDlg::ShowClosingMessage() {
  std::wstring text;
  // For example, 100 records with 3 failed give the inserts 97 and 100.
  velk::win::FormatInserts(LoadResString(kConverted),
                           {static_cast<long long>(m_counts.total - m_counts.failed),
                            static_cast<long long>(m_counts.total)},
                           &text);
  std::wstring caption = velk::win::WindowText(m_hWnd);
  // The same closing text either way; a run that converted none of its records warns.
  ::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(),
                MB_OK | (m_counts.NoneConverted() ? MB_ICONEXCLAMATION : 0U));
}

LRESULT CnvCoordsDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  // OK does nothing until an input is set.
  if (!m_inputTable) return 0;
  ConversionRequest request;
  if (!ReadConversionRequest(request)) return 0;
  const bool newFile = request.newFile, shapeField = request.shapeField;

  // std::optional lets the transaction, which cannot be copied, be rebuilt in place with the
  // replace answer.
  std::optional<ConversionTransaction> conversion;
  conversion.emplace(request);
  ConversionStepResult begun = conversion->Begin();
  // A dataset of the output's name is replaced only with the user's yes (No is the default);
  // the conversion then begins again with the answer.
  if (begun.message == ConversionMessage::kOutputExists) {
    if (AskMessageBox(m_hWnd, TextOf(begun.message).id, kErrorCaptionId, kQuestionYesNoDefaultNo) ==
        IDYES) {
      request.replaceExisting = true;
      conversion.emplace(request);
      begun = conversion->Begin();
    } else {
      // A No clears the message, so the report below does not put the overwrite question again.
      begun.message = ConversionMessage::kNone;
    }
  }
  // The transaction's output name replaces the dialog's, since the request drops a typed
  // extension.
  if (newFile) m_outputName = conversion->OutputName();
  if (!begun.ok) {
    PresentRunReport(m_hWnd, Hook(), ReportOf(begun));
    return 0;
  }
  TableConversionOutcome outcome = RunRecordsWithProgress(*conversion);
  conversion->End(outcome);
  // A failure, or a warning beside a complete output.
  if (!PresentRunReport(m_hWnd, Hook(), outcome.report)) return 0;
  // Kept after the dialog closes as the complete output.
  m_lastOutput = conversion->Output();

  // The dialog closes before the closing message and before a new output is added to the map.
  CloseDialog(IDOK);
  ShowClosingMessage();
  if (newFile) {
    try {
      // Only a new dataset is added; a conversion in place changed the input itself, so nothing is
      // added.
      AddOutputToMap(Hook(), conversion->Output().get(), shapeField);
    } catch (const ComError&) {
      // The output is complete on disk; a host that cannot show it leaves the map as it was.
    }
  }
  return 0;
}

LRESULT CnvCoordsDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(IDCANCEL);
  return 0;
}

}  // namespace velk::corvane
