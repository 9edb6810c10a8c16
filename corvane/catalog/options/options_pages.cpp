/*
 * Gives each page of the options sheet its settings area. InitFromSettings reads an area's values
 * into the controls and ApplySettings writes them back, both reached through OptionsPage's message
 * handling. Symbol pages keep their symbols in member arrays that run parallel to tables of button
 * ids and symbol kinds, and ChooseSymbol replaces an entry when the user picks one. Pages that
 * call RememberShown write a value only when its control changed. The General page also picks the
 * output workspace and saves or loads option files, then makes every page apply its values or read
 * them again.
 */
#include "corvane/catalog/options/options_pages.h"

#include <cmath>

#include "corvane/catalog/options/option_files.h"
#include "corvane/framework/files/browse_dialogs.h"
#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/resources/resource_ids.h"
#include "interfaces/zel_settings.h"
#include "platform/com/file_io.h"
#include "platform/host/data/dataset.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/win/file_dialog_impl.h"
#include "platform/win/file_system.h"
#include "platform/win/responder.h"

namespace velk::corvane {
namespace {

// Each entry pairs a string id with the value stored for it. FillList selects by value and
// SelectedData reads the value back, so the on-screen order need not follow the values: the third
// distance entry stores 99.
const std::vector<ListEntry> kDistanceUnits = {{3260, 9},  {3261, 3}, {3262, 99},
                                               {3263, 10}, {3264, 5}, {3265, 6}};
const std::vector<ListEntry> kAzimuthUnits = {{3266, 11}, {3267, 1}, {3268, 2}, {3269, 3}};
const std::vector<ListEntry> kLineTypes = {{3257, 0}, {3259, 1}, {3258, 2}};
// The Data Management page sets and reads these combos by position (CB_SETCURSEL with the stored
// mode, SelectedIndex on apply), so each entry's value must stay equal to its position.
const std::vector<ListEntry> kWireframes = {{3838, 0}, {3860, 1}, {3836, 2}};

// Display text and pattern, each NUL-terminated; the literal's own terminator supplies the second
// NUL that ends the filter list.
constexpr wchar_t kFilter[] = L"Zel Option Files (*.zelo)\0*.zelo\0";

// Copies SysStringLen characters, so the whole string is kept even if it holds a NUL; a null BSTR
// gives an empty string.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// The option files' dialog: the windowing library's file dialog with hook, explorer and sizing.
// The chosen path is kept in a buffer as long as the longest path this system opens, so a long
// folder and name still fit.
class CSSFileDialog : public WTL::CFileDialogImpl<CSSFileDialog> {
 public:
  // Counts the terminator, so at most 4095 characters of path fit; FailureReason reports that
  // figure.
  static constexpr DWORD kPathChars = 4096;
  CSSFileDialog(BOOL open, LPCWSTR ext, DWORD flags, LPCWSTR filter, HWND owner, LPCWSTR title)
      : WTL::CFileDialogImpl<CSSFileDialog>(
            open, ext, nullptr, flags | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING, filter,
            owner) {
    m_ofn.lpstrTitle = title;
    m_ofn.hInstance = ResourceInstance();
    // The dialog writes into the object's own buffer, which lives exactly as long as the dialog;
    // it starts empty, so no file name is filled in.
    m_ofn.lpstrFile = m_path;
    m_ofn.nMaxFile = kPathChars;
  }
  std::wstring Path() const { return m_path; }
  // Why the dialog gave no path although the user chose one; empty when the user cancelled.
  static std::wstring FailureReason() {
    // FNERR_BUFFERTOOSMALL means a path was chosen but did not fit in nMaxFile. Any other code,
    // including 0 after a cancel, gives an empty reason and the caller says nothing.
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
      return L"the chosen path is longer than the " + std::to_wstring(kPathChars - 1) +
             L" characters the file dialog takes";
    return {};
  }

 private:
  wchar_t m_path[kPathChars] = L"";
};

// Only the short text is shown here; callers first put the detailed reason in the error record
// with SetLastErrorInfo.
void Error(HWND owner, const wchar_t* text) {
  ::MessageBoxW(owner, text, LoadResString(kErrorCaptionId).c_str(), MB_ICONEXCLAMATION);
}

}  // namespace

// ---- General ----

OptionsDlgGeneralTab::OptionsDlgGeneralTab() {
  // Loaded once per page object and handed to the browse button in InitFromSettings. The button
  // does not take ownership, so the destructor deletes it.
  m_browseBitmap = static_cast<HBITMAP>(
      ::LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(kBrowseBitmapId), IMAGE_BITMAP, 0, 0,
                   LR_LOADTRANSPARENT | LR_DEFAULTSIZE | LR_LOADMAP3DCOLORS));
}

OptionsDlgGeneralTab::~OptionsDlgGeneralTab() {
  if (m_browseBitmap) ::DeleteObject(m_browseBitmap);
}

void OptionsDlgGeneralTab::InitFromSettings() {
  // Runs at every init, including the re-init after an option file is loaded; setting the same
  // image again changes nothing.
  SendDlgItemMessage(opd::kWorkspaceBrowse, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_browseBitmap));
  auto general = Area<IGeneralSettings>();
  ComPtr<IUnknown> workspace;
  general->get_GeneralOutputWorkspace(workspace.put());
  m_workspacePath.clear();
  m_workspaceFactory.clear();
  // Path and factory come from the workspace name behind the stored output workspace. When it is
  // not a dataset or its name is not a workspace name, both stay empty.
  if (auto dataset = QueryAs<IDataset>(workspace.get())) {
    ComPtr<IName> name;
    dataset->get_FullName(name.put());
    if (auto wsName = QueryAs<IWorkspaceName>(name.get())) {
      Bstr path, factory;
      wsName->get_PathName(&path);
      wsName->get_WorkspaceFactoryProgID(&factory);
      m_workspacePath = Text(path.get());
      m_workspaceFactory = Text(factory.get());
    }
  }
  // Falls back to the stored path alone, and the factory stays empty. The same empty factory is
  // later passed to SetGeneralOutputWorkspace.
  if (m_workspacePath.empty()) {
    Bstr path;
    general->get_GeneralOutputWorkspacePath(&path);
    m_workspacePath = Text(path.get());
  }
  ShowText(3533, m_workspacePath);
  LONG azimuth = 0, distance = 0;
  general->get_GeneralAzimuthUnits(&azimuth);
  general->get_GeneralDistanceUnits(&distance);
  FillList(3750, kAzimuthUnits, azimuth);
  FillList(3751, kDistanceUnits, distance);
  // Kept as a member so ApplySettings can hold the value it last wrote.
  general->get_GeneralLogOperations(&m_log);
  ShowBool(3509, m_log);
}

void OptionsDlgGeneralTab::ApplySettings() {
  auto general = Area<IGeneralSettings>();
  general->put_GeneralDistanceUnits(SelectedData(3751));
  general->put_GeneralAzimuthUnits(SelectedData(3750));
  m_log = ReadBool(3509);
  general->put_GeneralLogOperations(m_log);
  // With no known path the stored workspace is left as it is rather than set to an empty path.
  if (!m_workspacePath.empty()) {
    Bstr factory(m_workspaceFactory), path(m_workspacePath);
    general->SetGeneralOutputWorkspace(factory.get(), path.get());
  }
}

// The picked folder or database becomes the output workspace, with the factory of its own
// kind (a folder's and a database's differ); it reaches the settings when the page applies.
LRESULT OptionsDlgGeneralTab::OnBrowseWorkspace(WORD, WORD, HWND, BOOL&) {
  try {
    // A null object means the user cancelled; nothing changes.
    const BrowsePick picked = BrowseToOpen(m_hWnd, 3270, kIdsOpenCaption, {host::CLSID_FilterWorkspaces});
    if (!picked.object) return 0;
    ComPtr<IName> name;
    picked.object->get_InternalObjectName(name.put());
    auto wsName = QueryAs<IWorkspaceName>(name.get());
    if (!wsName) return 0;  // a dataset, not a place outputs can go
    Bstr path, factory;
    wsName->get_PathName(&path);
    wsName->get_WorkspaceFactoryProgID(&factory);
    // A folder the runs cannot write under is refused now, not when the page applies.
    if (const std::wstring why = RefusedFolderReason(Text(path.get())); !why.empty()) {
      SetLastErrorInfo(E_INVALIDARG, Bstr(why));
      Error(m_hWnd, L"Cannot use this folder for outputs.");
      return 0;
    }
    // Only the members and the edit change here; the settings get the new workspace in
    // ApplySettings.
    m_workspacePath = Text(path.get());
    m_workspaceFactory = Text(factory.get());
    ShowText(3533, m_workspacePath);
  } catch (const ComError&) {
    // No browse dialog: nothing changes.
  }
  return 0;
}

LRESULT OptionsDlgGeneralTab::SaveOptionsToFile(WORD, WORD, HWND, BOOL&) {
  std::wstring title = LoadResString(kIdsSave);
  CSSFileDialog dlg(FALSE, L"zelo",
                    OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    kFilter, m_hWnd, title.c_str());
  if (dlg.DoModal(::GetActiveWindow()) != IDOK) {
    // A path the dialog could not hand over is no cancel: the user is told.
    if (const std::wstring why = CSSFileDialog::FailureReason(); !why.empty()) {
      SetLastErrorInfo(E_FAIL, Bstr(why));
      Error(m_hWnd, L"Cannot save settings to file.");
    }
    return 0;
  }
  const std::wstring path = dlg.Path();
  // Runs only after a path was chosen, so a cancel writes nothing. This page applies first, then
  // every page in the sheet is asked through kApplyNowMessage; pages whose kAppliesNow is false
  // leave it unhandled. Then RegisterAllSettings runs. Only after these steps does the saved key
  // hold what the controls show rather than the values stored before.
  Apply();
  SendMessageToDescendants(::GetParent(m_hWnd), kApplyNowMessage, 0, 0, true);
  if (m_settings) m_settings->RegisterAllSettings();
  std::wstring problem;
  // SaveSettingsToFile's reason becomes the error record's text beside the short message.
  if (velk::corvane::SaveSettingsToFile(path, &problem) != OptionFileResult::Done) {
    SetLastErrorInfo(E_FAIL, Bstr(problem));
    Error(m_hWnd, L"Cannot save settings to file.");
  }
  return 0;
}

LRESULT OptionsDlgGeneralTab::LoadOptionsFromFile(WORD, WORD, HWND, BOOL&) {
  std::wstring title = LoadResString(kIdsOpenCaption);
  CSSFileDialog dlg(TRUE, L"zelo", OFN_EXPLORER | OFN_FILEMUSTEXIST, kFilter, m_hWnd,
                    title.c_str());
  if (dlg.DoModal(::GetActiveWindow()) != IDOK) {
    if (const std::wstring why = CSSFileDialog::FailureReason(); !why.empty()) {
      SetLastErrorInfo(E_FAIL, Bstr(why));
      Error(m_hWnd, L"Cannot load settings from file.");
    }
    return 0;
  }
  const std::wstring path = dlg.Path();
  std::wstring question = LoadResString(kIdsReplaceAllSettings), caption = LoadResString(kIdsConfirmationCaption);
  // Asked only after a file was chosen; No leaves the settings and every page untouched.
  if (::MessageBoxW(m_hWnd, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONEXCLAMATION) ==
      IDNO)
    return 0;
  // The box says what failed; the failure record says why, for the host to show beside it.
  if (!::PathFileExistsW(path.c_str())) {
    // The dialog checked existence when the file was picked, but the file can be gone by the time
    // the question is answered.
    SetLastErrorInfo(E_FAIL, Bstr(path + L" does not exist"));
    Error(m_hWnd, L"Cannot load settings from file.");
    return 0;
  }
  // Nothing is reloaded unless the key was replaced whole.
  std::wstring problem;
  if (LoadSettingsFromFile(path, &problem) != OptionFileResult::Done) {
    // The record joins the path and the loader's reason with ": ", so the user sees which file was
    // refused and why.
    SetLastErrorInfo(E_FAIL, Bstr(path + L": " + problem));
    Error(m_hWnd, L"Cannot load settings from file.");
    return 0;
  }
  // Runs only after a whole replacement. LoadAllSettings runs first, then WM_INITDIALOG goes to
  // every page, so each fetches the settings again in OnInitDialog and shows the loaded values.
  if (m_settings) m_settings->LoadAllSettings();
  SendMessageToDescendants(::GetParent(m_hWnd), WM_INITDIALOG, 0, 0, true);
  return 0;
}

// ---- Coordinate Tool ----

void OptionsDlgCoordToolTab::InitFromSettings() {
  auto s = Area<ICoordToolSettings>();
  ComPtr<IUnknown> symbol;
  s->get_CoordToolSymbol(symbol.put());
  // A null stored symbol keeps whatever m_symbol already held.
  if (symbol) m_symbol = symbol;
  Bstr delimiter;
  s->get_CoordToolDMSDelimiter(&delimiter);
  ShowText(3535, Text(delimiter.get()));
  // prec stays 4 if the getter does not write it.
  LONG hemi = 0, prec = 4;
  s->get_CoordToolDMSHemiNSEW(&hemi);
  // Two fixed entries, and the stored value is used directly as the index. A value outside 0–1
  // makes CB_SETCURSEL select nothing. RememberShown records that empty selection, so Changed
  // stays false and the stored value is kept unless the user picks an entry.
  HWND combo = GetDlgItem(3728);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"N/S/E/W"));
  ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"+/-"));
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(hemi), 0);
  s->get_CoordToolMGRSPrec(&prec);
  ShowText(3530, std::to_wstring(prec));
  VARIANT_BOOL spaces = 0, edit = 0, status = 0;
  s->get_CoordToolMGRSSpaces(&spaces);
  s->get_CoordToolEditSession(&edit);
  s->get_MGRSStatusBar(&status);
  ShowBool(3727, spaces);
  ShowBool(3507, edit);
  ShowBool(kIdcMgrsCheck, status);
  // Subclasses only once; the re-init after a load finds the button already attached.
  if (!m_button.m_hWnd) m_button.Subclass(GetDlgItem(opd::kCoordSymbol));
  m_button.SetSymbol(m_symbol.get());
  // Taken after every control is filled, so the snapshot is exactly what the page showed.
  RememberShown({3535, 3728, 3530, 3727, 3507, kIdcMgrsCheck});
}

void OptionsDlgCoordToolTab::ApplySettings() {
  auto s = Area<ICoordToolSettings>();
  // The symbol is written on every apply; only the controls go through Changed.
  s->PutSymbol(m_symbol.get());
  if (Changed(3535)) s->put_CoordToolDMSDelimiter(Bstr(ReadText(3535)).get());
  if (Changed(3728)) s->put_CoordToolDMSHemiNSEW(SelectedIndex(3728));
  // atoi reads the leading number: "5x" gives 5, and empty or non-numeric text gives 0.
  if (Changed(3530)) s->put_CoordToolMGRSPrec(ReadInt(3530));
  if (Changed(3727)) s->put_CoordToolMGRSSpaces(ReadBool(3727));
  if (Changed(3507)) s->put_CoordToolEditSession(ReadBool(3507));
  if (Changed(kIdcMgrsCheck)) s->put_MGRSStatusBar(ReadBool(kIdcMgrsCheck));
}

LRESULT OptionsDlgCoordToolTab::OnSymbol(WORD, WORD, HWND, BOOL&) {
  ChooseSymbol(m_hWnd, m_button, SymbolKind::Marker, m_symbol);
  return 0;
}

// ---- Geodesy Tools ----

namespace {
// Index i ties together button, default kind and m_symbols[i]. The order also matches the four
// getters in InitFromSettings and the four PutSymbol calls in ApplySettings.
constexpr int kGeodesyButtons[] = {3730, 3731, 3732, 3733};
constexpr SymbolKind kGeodesyKinds[] = {SymbolKind::Line, SymbolKind::Fill, SymbolKind::Line,
                                        SymbolKind::Text};
}  // namespace

OptionsDlgGeodesyTab::OptionsDlgGeodesyTab() {
  // Each entry starts as a default of its kind; InitFromSettings replaces only those the settings
  // return non-null.
  for (int i = 0; i < 4; ++i) m_symbols[i] = NewDefaultSymbol(kGeodesyKinds[i]);
}

void OptionsDlgGeodesyTab::InitFromSettings() {
  auto s = Area<IGeodesySettings>();
  ComPtr<IUnknown> read[4];
  s->get_GeodesyLineSymbol(read[0].put());
  s->get_GeodesyRangeRingSymbol(read[1].put());
  s->get_GeodesyRadialLineSymbol(read[2].put());
  s->get_GeodesyLabelSymbol(read[3].put());
  for (int i = 0; i < 4; ++i)
    if (read[i]) m_symbols[i] = read[i];
  for (int i = 0; i < 4; ++i) {
    if (!m_buttons[i].m_hWnd) m_buttons[i].Subclass(GetDlgItem(kGeodesyButtons[i]));
    m_buttons[i].SetSymbol(m_symbols[i].get());
  }
  LONG type = 0;
  s->get_GeodesyLineType(&type);
  FillList(3729, kLineTypes, type);
  // Only the line-type combo is tracked; the symbols are written on every apply.
  RememberShown({3729});
  ::InvalidateRect(GetDlgItem(3730), nullptr, TRUE);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void OptionsDlgGeodesyTab::ApplySettings() {
  auto s = Area<IGeodesySettings>();
  if (Changed(3729)) s->put_GeodesyLineType(SelectedData(3729));
  s->PutSymbol(velkZelGeodesyLineSymbol, m_symbols[0].get());
  s->PutSymbol(velkZelGeodesyRingsSymbol, m_symbols[1].get());
  s->PutSymbol(velkZelGeodesyRadialLineSymbol, m_symbols[2].get());
  s->PutSymbol(velkZelGeodesyTextSymbol, m_symbols[3].get());
}

// One handler for all four symbol buttons. Any other id clears bHandled so the message map keeps
// looking.
LRESULT OptionsDlgGeodesyTab::OnSymbol(WORD, WORD id, HWND, BOOL& bHandled) {
  for (int i = 0; i < 4; ++i)
    if (kGeodesyButtons[i] == id) {
      ChooseSymbol(m_hWnd, m_buttons[i], kGeodesyKinds[i], m_symbols[i]);
      return 0;
    }
  bHandled = FALSE;
  return 0;
}

// ---- Data Management ----

void OptionsDlgDataManTab::InitFromSettings() {
  auto s = Area<IDataManSettings>();
  LONG dted = 0, rpf = 0, vpf = 0;
  VARIANT_BOOL dtedRasters = 0, uniform = 0, rpfRasters = 0, best = 0, geosym = 0, scale = 0,
               show = 0;
  s->get_DataManDTEDWireframe(&dted);
  s->get_DataManDTEDDisplayRasters(&dtedRasters);
  s->get_DataManDTEDUseUniformRenderer(&uniform);
  s->get_DataManRPFWireframe(&rpf);
  s->get_DataManRPFDisplayRasters(&rpfRasters);
  s->get_DataManRPFUseBestMapSet(&best);
  s->get_DataManVPFWireframe(&vpf);
  s->get_DataManVPFUseGeosym(&geosym);
  s->get_DataManVPFUseScaleDependency(&scale);
  s->get_DataManVPFShowData(&show);
  ShowBool(2148, dtedRasters);
  ShowBool(2161, uniform);
  ShowBool(2149, rpfRasters);
  ShowBool(3761, geosym);
  ShowBool(3762, scale);
  ShowBool(3763, show);
  ::CheckRadioButton(m_hWnd, 2101, 2136, best ? 2101 : 2136);
  // Records whether the radio shows the stored value exactly. For a stored 1 this is false, so
  // ApplySettings writes the radio's value, VARIANT_TRUE, even when the user changed nothing.
  m_bestMapShownAsStored = best == VARIANT_TRUE || best == VARIANT_FALSE;
  const std::pair<int, LONG> combos[] = {{3764, dted}, {3765, rpf}, {3766, vpf}};
  for (const auto& [id, mode] : combos) {
    // Passing -1 matches no entry, so FillList selects the first. The stored mode is then set as
    // an index; a mode outside 0–2 leaves nothing selected, and Changed keeps it from being
    // written back.
    FillList(id, kWireframes, -1);
    SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
  }
  RememberShown({3764, 2148, 2161, 3765, 2149, 2101, 3766, 3761, 3762, 3763});
}

void OptionsDlgDataManTab::ApplySettings() {
  auto s = Area<IDataManSettings>();
  if (Changed(3764)) s->put_DataManDTEDWireframe(SelectedIndex(3764));
  if (Changed(2148)) s->put_DataManDTEDDisplayRasters(ReadBool(2148));
  if (Changed(2161)) s->put_DataManDTEDUseUniformRenderer(ReadBool(2161));
  if (Changed(3765)) s->put_DataManRPFWireframe(SelectedIndex(3765));
  if (Changed(2149)) s->put_DataManRPFDisplayRasters(ReadBool(2149));
  if (Changed(2101) || !m_bestMapShownAsStored)
    s->put_DataManRPFUseBestMapSet(ReadBool(2101));
  if (Changed(3766)) s->put_DataManVPFWireframe(SelectedIndex(3766));
  if (Changed(3761)) s->put_DataManVPFUseGeosym(ReadBool(3761));
  if (Changed(3762)) s->put_DataManVPFUseScaleDependency(ReadBool(3762));
  if (Changed(3763)) s->put_DataManVPFShowData(ReadBool(3763));
}

// ---- Terrain Analysis ----

namespace {
// The eight buttons run parallel to the first eight entries of kTerrainKinds, kTerrainSymbolKinds
// and m_symbols; entries 8 and 9 have no button.
constexpr int kTerrainButtons[] = {3740, 3741, 3742, 3743, 4757, 3746, 3753, 3745};
constexpr SymbolKind kTerrainKinds[] = {SymbolKind::Marker, SymbolKind::Fill,   SymbolKind::Fill,
                                        SymbolKind::Fill,   SymbolKind::Marker, SymbolKind::Marker,
                                        SymbolKind::Line,   SymbolKind::Line};
// The settings' kind of each button's symbol, then of the two start-point symbols that have no
// button (each is written back to the kind it was read from).
constexpr LONG kTerrainSymbolKinds[] = {velkZelTerrainRLOSObserverSym,
                                        velkZelTerrainRLOSExtentSym,
                                        velkZelTerrainRLOSVisSym,
                                        velkZelTerrainRLOSInVisSym,
                                        velkZelTerrainLLOSStartPointSymbol,
                                        velkZelTerrainLLOSEndPointSymbol,
                                        velkZelTerrainLLOSVisibleSymbol,
                                        velkZelTerrainLLOSInVisibleSymbol,
                                        velkZelTerrainLLOSStartPointSymbol2,
                                        velkZelTerrainLLOSStartPointSymbol1};
}  // namespace

void OptionsDlgTerrainTab::InitFromSettings() {
  auto s = Area<ITerrainSettings>();
  // If a getter writes nothing, -1 (VARIANT_TRUE) stays and the box shows checked.
  VARIANT_BOOL z = -1, profile = -1, curve = -1;
  s->get_TerrainCalculateZ(&z);
  s->get_TerrainDisplayLOSProfile(&profile);
  s->get_TerrainUseCurveRefraction(&curve);
  ShowBool(3508, z);
  ShowBool(3737, profile);
  ShowBool(3738, curve);
  s->get_TerrainRefraction(&m_refraction);
  // The slider counts thousandths: a refraction of 0.13 puts it at 130. The cast drops any
  // fraction of a thousandth.
  SendDlgItemMessage(3739, TBM_SETRANGE, TRUE, MAKELONG(0, 1000));
  SendDlgItemMessage(3739, TBM_SETPOS, TRUE, static_cast<LPARAM>(m_refraction * 1000));
  ShowFormatted(opd::kRefraction, L"%.4f", m_refraction);
  // Reads all entries of m_symbols, including the two without a button; a null result keeps the
  // entry it had.
  for (std::size_t i = 0; i < m_symbols.size(); ++i) {
    ComPtr<IUnknown> symbol;
    s->GetSymbol(kTerrainSymbolKinds[i], symbol.put());
    if (symbol) m_symbols[i] = symbol;
  }
  for (int i = 0; i < 8; ++i) {
    if (!m_buttons[i].m_hWnd) m_buttons[i].Subclass(GetDlgItem(kTerrainButtons[i]));
    m_buttons[i].SetSymbol(m_symbols[i].get());
  }
}

void OptionsDlgTerrainTab::ApplySettings() {
  auto s = Area<ITerrainSettings>();
  // This page keeps no RememberShown snapshot, so every value is written on each apply.
  s->put_TerrainCalculateZ(ReadBool(3508));
  s->put_TerrainDisplayLOSProfile(ReadBool(3737));
  s->put_TerrainUseCurveRefraction(ReadBool(3738));
  // The member, not the edit, is written: it holds the last value typed inside 0–1, or the stored
  // one.
  s->put_TerrainRefraction(m_refraction);
  WriteTerrainSymbols(s.get(), m_symbols);
}

void WriteTerrainSymbols(ITerrainSettings* settings,
                         const std::array<ComPtr<IUnknown>, 10>& symbols) {
  // The buttons' symbols by kind: the radial ones (5-8), the line's visible and hidden parts
  // (0, 1), its start and end points (9, 4); then the two start-point symbols without a button
  // (kinds 2 and 3, each under the kind it was read from).
  constexpr std::size_t kWriteOrder[] = {0, 1, 2, 3, 6, 7, 4, 5, 9, 8};
  // A null entry writes nothing, so the kind keeps its stored symbol.
  for (std::size_t i : kWriteOrder)
    if (symbols[i]) settings->PutSymbol(kTerrainSymbolKinds[i], symbols[i].get());
}

LRESULT OptionsDlgTerrainTab::OnRefractionTyped(WORD, WORD, HWND, BOOL&) {
  // atof gives 0 for empty or non-numeric text, which lies inside the range and is taken. Values
  // outside 0–1 leave the member and slider as they were.
  double v = ReadReal(opd::kRefraction);
  if (v >= 0 && v <= 1) {
    m_refraction = v;
    SendDlgItemMessage(3739, TBM_SETPOS, TRUE, static_cast<LPARAM>(v * 1000));
  }
  return 0;
}

LRESULT OptionsDlgTerrainTab::OnSlider(UINT, WPARAM, LPARAM, BOOL&) {
  LRESULT pos = SendDlgItemMessage(3739, TBM_GETPOS, 0, 0);
  // The position is shown as a fraction with four places: 250 shows as "0.2500". The member itself
  // is not changed here.
  ShowFormatted(opd::kRefraction, L"%.4f", static_cast<double>(pos) / 1000);
  return 0;
}

LRESULT OptionsDlgTerrainTab::OnSymbol(WORD, WORD id, HWND, BOOL& bHandled) {
  for (int i = 0; i < 8; ++i)
    if (kTerrainButtons[i] == id) {
      ChooseSymbol(m_hWnd, m_buttons[i], kTerrainKinds[i], m_symbols[i]);
      return 0;
    }
  bHandled = FALSE;
  return 0;
}

// ---- 3D ----

namespace {
// Index i ties together button, settings kind passed to DDDGetSymbol and DDDPutSymbol, default
// kind for ChooseSymbol and m_symbols[i].
constexpr int k3DButtons[] = {3747, 3876, 3885};
constexpr LONG k3DKinds[] = {9, 3, 13};
constexpr SymbolKind k3DDefaults[] = {SymbolKind::Fill, SymbolKind::ThreeD, SymbolKind::ThreeD};
}  // namespace

void OptionsDlg3DTab::InitFromSettings() {
  auto s = Area<IDDDSettings>();
  for (int i = 0; i < 3; ++i) {
    ComPtr<IUnknown> symbol;
    s->DDDGetSymbol(k3DKinds[i], symbol.put());
    if (symbol) m_symbols[i] = symbol;
    if (!m_buttons[i].m_hWnd) m_buttons[i].Subclass(GetDlgItem(k3DButtons[i]));
    m_buttons[i].SetSymbol(m_symbols[i].get());
  }
  s->get_DDDRadials(&m_radials);
  // Radials run 0–90 and wireframe 0–360. The sliders reach their top values, but typed values are
  // accepted only below them.
  SendDlgItemMessage(3879, TBM_SETRANGE, TRUE, MAKELONG(0, 90));
  // The cast drops the fraction: 45.7 puts the slider at 45 while the member keeps 45.7.
  SendDlgItemMessage(3879, TBM_SETPOS, TRUE, static_cast<LPARAM>(m_radials));
  ShowFormatted(opd::kRadials, L"%.4f", m_radials);
  s->get_DDDWireframe(&m_wireframe);
  SendDlgItemMessage(3880, TBM_SETRANGE, TRUE, MAKELONG(0, 360));
  SendDlgItemMessage(3880, TBM_SETPOS, TRUE, static_cast<LPARAM>(m_wireframe));
  ShowFormatted(opd::kWireframe, L"%.4f", m_wireframe);
  LONG height = 0, incl = 0;
  s->get_DDDFlyThruDefaultHt(&height);
  s->get_DDDFlyThruDefaultIncl(&incl);
  ShowText(3529, std::to_wstring(height));
  ShowText(opd::kFlyThroughInclination, std::to_wstring(incl));
}

void OptionsDlg3DTab::ApplySettings() {
  auto s = Area<IDDDSettings>();
  for (int i = 0; i < 3; ++i)
    if (m_symbols[i]) s->DDDPutSymbol(k3DKinds[i], m_symbols[i].get());
  s->put_DDDWireframe(m_wireframe);
  s->put_DDDRadials(m_radials);
  // Read with atoi when applied, so non-numeric text writes 0.
  s->put_DDDFlyThruDefaultHt(ReadInt(3529));
  s->put_DDDFlyThruDefaultIncl(ReadInt(opd::kFlyThroughInclination));
}

LRESULT OptionsDlg3DTab::OnWireframeTyped(WORD, WORD, HWND, BOOL&) {
  double v = ReadReal(opd::kWireframe);
  // 360 itself and anything outside the range leave the member and slider unchanged; empty text
  // reads as 0 and is taken.
  if (v >= 0 && v < 360) {
    m_wireframe = v;
    SendDlgItemMessage(3880, TBM_SETPOS, TRUE, static_cast<LPARAM>(v));
  }
  return 0;
}

LRESULT OptionsDlg3DTab::OnRadialsTyped(WORD, WORD, HWND, BOOL&) {
  double v = ReadReal(opd::kRadials);
  // Same rule as the wireframe edit, with 90 excluded.
  if (v >= 0 && v < 90) {
    m_radials = v;
    SendDlgItemMessage(3879, TBM_SETPOS, TRUE, static_cast<LPARAM>(v));
  }
  return 0;
}

LRESULT OptionsDlg3DTab::OnSlider(UINT, WPARAM, LPARAM, BOOL&) {
  // Both members are rewritten from both sliders whichever one moved, so a typed 45.5 for radials
  // becomes 45 once either slider moves.
  m_wireframe = static_cast<double>(SendDlgItemMessage(3880, TBM_GETPOS, 0, 0));
  m_radials = static_cast<double>(SendDlgItemMessage(3879, TBM_GETPOS, 0, 0));
  ShowFormatted(opd::kWireframe, L"%.4f", m_wireframe);
  ShowFormatted(opd::kRadials, L"%.4f", m_radials);
  return 0;
}

// Unknown ids clear bHandled so other handlers can take the command.
LRESULT OptionsDlg3DTab::OnSymbol(WORD, WORD id, HWND, BOOL& bHandled) {
  for (int i = 0; i < 3; ++i)
    if (k3DButtons[i] == id) {
      ChooseSymbol(m_hWnd, m_buttons[i], k3DDefaults[i], m_symbols[i]);
      return 0;
    }
  bHandled = FALSE;
  return 0;
}

// ---- Conversion ----

void OptionsDlgConversionTab::InitFromSettings() {
  auto s = Area<IConversionFieldsSettings>();
  Bstr x, y, dms, utm, mgrs;
  s->get_ConversionFieldsXField(&x);
  s->get_ConversionFieldsYField(&y);
  s->get_ConversionFieldsDMSField(&dms);
  s->get_ConversionFieldsUTMField(&utm);
  s->get_ConversionFieldsMGRSField(&mgrs);
  ShowText(3532, Text(x.get()));
  ShowText(3748, Text(y.get()));
  ShowText(3536, Text(dms.get()));
  ShowText(3538, Text(utm.get()));
  ShowText(3749, Text(mgrs.get()));
  VARIANT_BOOL add = 0;
  s->get_AddExportedVPFDataToMap(&add);
  ShowBool(3510, add);
  // All six controls are tracked, so a field text the user did not touch is never rewritten.
  RememberShown({3532, 3748, 3536, 3538, 3749, 3510});
}

void OptionsDlgConversionTab::ApplySettings() {
  auto s = Area<IConversionFieldsSettings>();
  // Only a field whose text changed is written, so stored text stays exactly as it was otherwise.
  if (Changed(3532)) s->put_ConversionFieldsXField(Bstr(ReadText(3532)).get());
  if (Changed(3748)) s->put_ConversionFieldsYField(Bstr(ReadText(3748)).get());
  if (Changed(3536)) s->put_ConversionFieldsDMSField(Bstr(ReadText(3536)).get());
  if (Changed(3538)) s->put_ConversionFieldsUTMField(Bstr(ReadText(3538)).get());
  if (Changed(3749)) s->put_ConversionFieldsMGRSField(Bstr(ReadText(3749)).get());
  if (Changed(3510)) s->put_AddExportedVPFDataToMap(ReadBool(3510));
}

}  // namespace velk::corvane
