/*
 * Drives the hillshade dialog: it lists surface layers, offers extent choices for catalog
 * (IZelDtedLayer) layers, and writes the default sun angles, output and z factor. Changing the
 * input or extent, or browsing to a surface, rebuilds the extent choices and the automatic z
 * factor, which stops updating once the user edits that field. OK reads and checks the fields and
 * calls RunHillshade; when the output already exists it asks, then runs again with replaceExisting
 * set. m_area, preset by SetInputs from a terrain tool, locks the input and extent controls and is
 * dropped when the dialog closes.
 */
#include "corvane/terrain/hillshade/hillshade_dlg.h"

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <optional>

#include "corvane/framework/files/browse_dialogs.h"
#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/raster_datasets.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/host_queries/map_lookups.h"
#include "corvane/framework/messages/dialog_fields.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/numeric_fields.h"
#include "corvane/framework/messages/wait_cursor.h"
#include "corvane/framework/resources/resource_ids.h"
#include "interfaces/zel_extension.h"
#include "interfaces/zel_layer_interfaces.h"
#include "interfaces/zel_settings.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/raster.h"
#include "platform/host/display/active_view.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/operations/surface_analysis.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/gdi.h"

namespace velk::corvane {

namespace {

constexpr UINT kChooseSurfaceTitle = 3617;

// Asks for the item's length first and allocates one extra wchar for the terminator CB_GETLBTEXT
// writes, then trims it off; a negative length (CB_ERR for a bad index) gives an empty string.
std::wstring ItemText(HWND combo, LRESULT index) {
  const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
  if (length < 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// CB_GETCURSEL returns CB_ERR, which is negative, when nothing is selected, and that gives an
// empty string.
std::wstring SelectedText(HWND combo) {
  const LRESULT sel = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return sel < 0 ? std::wstring() : ItemText(combo, sel);
}

// The extent of the data behind a raster layer (its dataset's extent).
ComPtr<IEnvelope> DatasetExtent(ILayer* layer) {
  ComPtr<IEnvelope> extent;
  auto raster = QueryAs<IRasterLayer>(layer);
  if (!raster) return extent;
  // Each step needs the one before it, so a missing raster or dataset gives a null extent rather
  // than an error.
  ComPtr<IRaster> r;
  raster->get_Raster(r.put());
  ComPtr<IRasterDataset> ds;
  if (r) r->get_RasterDataset(ds.put());
  if (auto geo = QueryAs<IGeoDataset>(ds.get())) geo->get_Extent(extent.put());
  return extent;
}

// The layer's area of interest; null when the layer has no ILayerExtent.
ComPtr<IEnvelope> LayerExtent(ILayer* layer) {
  ComPtr<IEnvelope> extent;
  if (auto e = QueryAs<ILayerExtent>(layer)) e->get_AreaOfInterest(extent.put());
  return extent;
}

}  // namespace

// The extent the active view shows.
ComPtr<IEnvelope> HillshadeDlg::VisibleExtent() { return corvane::VisibleExtent(Hook()); }

// The ids cover raster layers and catalog layers; the browse bitmap is loaded once here and freed
// in the destructor.
HillshadeDlg::HillshadeDlg() {
  m_interfaceIds = {IidOf<IRasterLayer>(), IidOf<IZelDtedLayer>()};
  m_browseBitmap = static_cast<HBITMAP>(
      ::LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(kBrowseBitmapId), IMAGE_BITMAP, 0, 0,
                   LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE | LR_LOADTRANSPARENT));
}

HillshadeDlg::~HillshadeDlg() {
  if (m_browseBitmap) ::DeleteObject(m_browseBitmap);
}

// Only stores the pointers: OnInitDialog reads them, so this must come before the dialog is shown.
void HillshadeDlg::SetInputs(ILayer* layer, IEnvelope* area) {
  m_area = area;
  m_inputLayer = layer;
}

void HillshadeDlg::ClearStatus() {
  try {
    ShowStatusText(Hook(), 0, Bstr(L""));
  } catch (...) {
    // Without a status bar there is nothing to clear.
  }
}

LRESULT HillshadeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  FillLayerCombo();
  for (int id : {hsd::kInputBrowse, hsd::kOutputBrowse})
    ::SendMessageW(Item(id), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_browseBitmap));
  // Angles are written with %f, so the defaults show as 315.000000 and 45.000000.
  wchar_t number[64];
  std::swprintf(number, 64, L"%f", 315.0);
  ::SetDlgItemTextW(m_hWnd, hsd::kAzimuth, number);
  std::swprintf(number, 64, L"%f", 45.0);
  ::SetDlgItemTextW(m_hWnd, hsd::kAltitude, number);
  ::CheckDlgButton(m_hWnd, hsd::kShadows, BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, hsd::kOverlay, BST_CHECKED);
  ::SetDlgItemTextW(m_hWnd, hsd::kOutput, L"<TEMPORARY>");

  HWND extent = Item(hsd::kExtent);
  // With a preset area the given layer is selected and fixed. A catalog layer offers the selected
  // region first, a plain raster gets an empty extent combo, and either way input and extent are
  // disabled so the run keeps the tool's layer and area.
  if (m_area) {
    SelectLayer(m_inputLayer.get());
    ::SendMessageW(extent, CB_RESETCONTENT, 0, 0);
    if (QueryAs<IZelDtedLayer>(m_inputLayer.get())) {
      for (UINT id : {kIdsSelectedRegion, kIdsVisibleExtentDatasets, kIdsAllDatasets})
        ::SendMessageW(extent, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(LoadResString(id).c_str()));
      ::SendMessageW(extent, CB_SETCURSEL, 0, 0);
    }
    for (int id :
         {hsd::kExtent, hsd::kInput, hsd::kInputBrowse, hsd::kInputLabel, hsd::kExtentLabel})
      ::EnableWindow(Item(id), FALSE);
  } else {
    // The current layer is taken into m_inputLayer before the extent choices are built, because
    // those choices depend on its kind.
    SelectCurrentLayer();
    TakeSelectedInputLayer();
    FillExtentChoices();
  }
  UpdateOkButton();
  // Cleared right before UpdateZFactor, which returns early while it is set, so the opening value
  // is the automatic one.
  m_zFactorEdited = false;
  UpdateZFactor();
  return TRUE;
}

void HillshadeDlg::TakeSelectedInputLayer() {
  const LRESULT sel = ::SendMessageW(Item(hsd::kInput), CB_GETCURSEL, 0, 0);
  // m_selectedIndex keeps the raw combo index, CB_ERR included, and UpdateZFactor checks it
  // against m_layers. m_inputLayer changes only for an index inside m_layers, so an out-of-range
  // pick keeps the previous layer.
  m_selectedIndex = static_cast<LONG>(sel);
  if (!m_layers.empty() && sel >= 0 && static_cast<size_t>(sel) < m_layers.size())
    m_inputLayer = m_layers[static_cast<size_t>(sel)];
}

void HillshadeDlg::FillExtentChoices() {
  HWND extent = Item(hsd::kExtent);
  ::SendMessageW(extent, CB_RESETCONTENT, 0, 0);
  // Only catalog layers choose an extent; for any other layer the combo is emptied and disabled.
  if (!QueryAs<IZelDtedLayer>(m_inputLayer.get())) {
    ::EnableWindow(extent, FALSE);
    return;
  }
  ::EnableWindow(extent, TRUE);
  LONG selected = 0;
  try {
    selected = SelectedDatasetCount(m_inputLayer.get());
  } catch (...) {
    selected = 0;  // a layer without its catalog offers no selection
  }
  // Selected datasets is offered only when the layer has a selection, and it is added first. Index
  // 0 therefore picks it when present, and the visible extent otherwise.
  if (selected > 0)
    ::SendMessageW(extent, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(LoadResString(kIdsSelectedDatasets).c_str()));
  for (UINT id : {kIdsVisibleExtentDatasets, kIdsAllDatasets})
    ::SendMessageW(extent, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadResString(id).c_str()));
  ::SendMessageW(extent, CB_SETCURSEL, 0, 0);
}

void HillshadeDlg::UpdateOkButton() {
  // OK needs both an input layer and some output text.
  const bool enabled = m_inputLayer && ::GetWindowTextLengthW(Item(hsd::kOutput)) > 0;
  ::EnableWindow(Item(IDOK), enabled ? TRUE : FALSE);
  // While OK can be pressed, Cancel carries the default style; otherwise OK does.
  ::SendMessageW(Item(enabled ? IDCANCEL : IDOK), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  ::SendMessageW(Item(enabled ? IDOK : IDCANCEL), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

void HillshadeDlg::MakeHillshadeLayerName() {
  m_layerName.clear();
  HWND combo = Item(hsd::kInput);
  const LRESULT sel = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // The name stays empty without a selection, with an unreadable item, or without an input layer.
  if (sel < 0 || ::SendMessageW(combo, CB_GETLBTEXTLEN, sel, 0) < 0 || !m_inputLayer) return;
  Bstr name;
  m_inputLayer->get_Name(&name);
  std::vector<std::wstring> listed;
  const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) listed.push_back(ItemText(combo, i));
  // The candidate is checked against every item text in the combo. When the first form is already
  // listed, the numbered form is tried with 2, then 3, until one is free.
  m_layerName = corvane::MakeHillshadeLayerName(name.str(), listed);
}

void HillshadeDlg::UpdateZFactor() {
  if (m_zFactorEdited) return;
  // The fixed default, formatted by %lf as 0.000030, is kept when the settings do not ask for a
  // computed factor or cannot be read.
  std::wstring text = DefaultZFactorText();
  bool compute = false;
  try {
    if (auto zel = FindZelExtension()) {
      ComPtr<IZelSettings> settings;
      zel->get_Settings(settings.put());
      if (auto terrain = QueryAs<ITerrainSettings>(settings.get())) {
        VARIANT_BOOL on = VARIANT_FALSE;
        terrain->get_TerrainCalculateZ(&on);
        compute = on != VARIANT_FALSE;
      }
    }
  } catch (...) {
    // No settings to read: the factor is not computed.
    compute = false;
  }
  if (compute) {
    ComPtr<ILayer> layer;
    if (m_selectedIndex >= 0 && static_cast<size_t>(m_selectedIndex) < m_layers.size())
      layer = m_layers[static_cast<size_t>(m_selectedIndex)];
    // The layer comes from m_selectedIndex, not m_inputLayer. No layer, or a surface layer,
    // returns without writing, so the field keeps its text.
    if (!layer || QueryAs<ISurfaceLayer>(layer.get())) return;
    ComPtr<IEnvelope> extent;
    // For catalog layers the extent follows the extent combo. All datasets uses the layer's area
    // of interest, and selected datasets uses their union. Otherwise a preset area is tried before
    // the visible extent; any other choice leaves the extent null.
    if (QueryAs<IZelDtedLayer>(layer.get())) {
      const std::wstring choice = SelectedText(Item(hsd::kExtent));
      if (choice == LoadResString(kIdsAllDatasets)) {
        extent = LayerExtent(layer.get());
      } else if (choice == LoadResString(kIdsSelectedDatasets)) {
        // The selected datasets' own area; the layer's when their union stays empty.
        try {
          extent = SelectedDatasetsExtent(layer.get());
        } catch (...) {
          // No selection to read: the layer's extent below.
          extent.Reset();
        }
        if (!extent) extent = LayerExtent(layer.get());
      } else if (m_area) {
        extent = m_area;
      } else if (choice == LoadResString(kIdsVisibleExtentDatasets)) {
        extent = VisibleExtent();
      }
    } else {
      // A plain raster layer uses its dataset's extent.
      extent = DatasetExtent(layer.get());
    }
    // ZFactorForExtent gives 1 for a null or non-geographic extent, else 1/(cos(mid-latitude) ×
    // 111320). For example, an extent centred on the equator gives 0.00000898, which %08.6f writes
    // as 0.000009; at latitude 60 it gives 0.000018.
    text = FormatZFactor(ZFactorForExtent(extent.get()));
  }
  // Writing the field raises EN_CHANGE. m_writingZFactor makes OnZFactorChanged ignore that write,
  // and the saved flag is restored after it. The text is cut to 20 characters.
  const bool edited = m_zFactorEdited;
  m_writingZFactor = true;
  ::SetDlgItemTextW(m_hWnd, hsd::kZFactor, text.substr(0, 20).c_str());
  m_writingZFactor = false;
  m_zFactorEdited = edited;
}

double HillshadeDlg::ReadNumber(int id) const {
  wchar_t buffer[256] = {};
  ::GetDlgItemTextW(m_hWnd, id, buffer, 256);
  // The result starts as NaN, which TypedNumbersAreValid takes as a field holding no number.
  double value = std::numeric_limits<double>::quiet_NaN();
  ParseFieldNumber(buffer, &value);
  return value;
}

bool HillshadeDlg::TypedNumbersAreValid(double azimuth, double altitude, double zFactor) {
  // A text that is no number (or beyond the double range, "1e999") would shade as 0: the
  // range messages of the sun's angles are said for it, the z factor is named; no run.
  if (std::isnan(azimuth))
    ShowMessageBox(m_hWnd, kIdsAzimuthOutOfRange, kErrorCaptionId, MB_ICONWARNING);
  if (std::isnan(altitude))
    ShowMessageBox(m_hWnd, kIdsAltitudeOutOfRange, kErrorCaptionId, MB_ICONWARNING);
  // Both angle messages can show, but only one field flashes: the azimuth when it is bad, else the
  // altitude.
  if (std::isnan(azimuth) || std::isnan(altitude)) {
    FlashInputError(Item(std::isnan(azimuth) ? hsd::kAzimuth : hsd::kAltitude), true);
    return false;
  }
  // The z factor is checked only once both angles are numbers.
  if (std::isnan(zFactor)) {
    FlashInputError(Item(hsd::kZFactor), true);
    ShowFormattedMessageBox(m_hWnd, kIdsFieldNotANumber, L"Z factor");
    return false;
  }
  return true;
}

LRESULT HillshadeDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  MakeHillshadeLayerName();
  ClearStatus();
  // Without an input layer OK does nothing and the dialog stays open.
  if (!m_inputLayer) return 0;
  HillshadeRunParameters p;
  p.input = m_inputLayer;
  wchar_t output[512] = {};
  ::GetDlgItemTextW(m_hWnd, hsd::kOutput, output, 512);
  p.output = output;
  p.azimuth = ReadNumber(hsd::kAzimuth);
  p.altitude = ReadNumber(hsd::kAltitude);
  p.zFactor = ReadNumber(hsd::kZFactor);
  // The ranges of the angles (azimuth 0 to 360, altitude 0 to 90) are reported by the run, and
  // only when no relief comes out.
  if (!TypedNumbersAreValid(p.azimuth, p.altitude, p.zFactor)) return 0;
  p.shadows = ::IsDlgButtonChecked(m_hWnd, hsd::kShadows) == BST_CHECKED;
  p.overlay = ::IsDlgButtonChecked(m_hWnd, hsd::kOverlay) == BST_CHECKED;
  p.layerName = m_layerName;
  if (QueryAs<IZelDtedLayer>(m_inputLayer.get())) {
    // The visible extent is this run's alone: a later run (or "All datasets") must not
    // inherit it, and it must not turn the dialog into the terrain tool's preset.
    p.area = m_area;
    if (!p.area && SelectedText(Item(hsd::kExtent)) == LoadResString(kIdsVisibleExtentDatasets))
      p.area = VisibleExtent();
    p.selectedDatasetsOnly = ComboShowsItem(Item(hsd::kExtent), kIdsSelectedDatasets);
  }
  {
    // The wait cursor is held in an optional so it can be dropped while the question is shown and
    // restored for the second run.
    std::optional<WaitCursor> wait(std::in_place);
    m_lastOutcome = RunHillshade(Hook(), p);
    // A raster of the output's name is replaced only with the user's yes (No is the default).
    if (m_lastOutcome.outputExists) {
      wait.reset();
      if (AskMessageBox(m_hWnd, kIdsOverwriteQuestion, kIdsConfirmationCaption,
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return 0;
      wait.emplace();
      // The second run takes the same parameters except that an existing output is now replaced.
      p.replaceExisting = true;
      m_lastOutcome = RunHillshade(Hook(), p);
    }
  }
  // The dialog closes only when PresentRunReport returns true; otherwise it stays open with its
  // fields as typed.
  if (PresentRunReport(m_hWnd, Hook(), m_lastOutcome.report)) {
    m_area.Reset();
    CloseDialog(IDOK);
  }
  return 0;
}

LRESULT HillshadeDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  ClearStatus();
  // The terrain tool's area was for this opening only; it presets the dialog again when used.
  m_area.Reset();
  CloseDialog(IDCANCEL);
  return 0;
}

// Order matters: the extent choices depend on the newly taken layer, and the z factor needs both
// the index and the extent choice.
LRESULT HillshadeDlg::OnInputChanged(WORD, WORD, HWND, BOOL&) {
  TakeSelectedInputLayer();
  FillExtentChoices();
  UpdateZFactor();
  return 0;
}

LRESULT HillshadeDlg::OnExtentChanged(WORD, WORD, HWND, BOOL&) {
  UpdateZFactor();
  return 0;
}

LRESULT HillshadeDlg::OnZFactorChanged(WORD, WORD, HWND, BOOL&) {
  // Any change not written by UpdateZFactor counts as typed and stops automatic updates until
  // OnInitDialog runs again.
  if (!m_writingZFactor) m_zFactorEdited = true;
  return 0;
}

LRESULT HillshadeDlg::OnBrowseSurface(WORD, WORD, HWND, BOOL&) {
  ClearStatus();
  try {
    const BrowsePick picked =
        BrowseToOpen(m_hWnd, kChooseSurfaceTitle, kIdsOpenCaption, {host::CLSID_FilterRasterDatasets});
    if (!picked.object) return 0;
    // The picked file is loaded as a new raster layer. A failed load shows a message and changes
    // nothing else in the dialog.
    auto raster = CreateHostObject<IRasterLayer>(host::CLSID_RasterLayer);
    if (FAILED(raster->CreateFromFilePath(Bstr(picked.path)))) {
      ShowMessageBox(m_hWnd, kIdsCannotHillshade, kErrorCaptionId, MB_ICONWARNING);
      return 0;
    }
    auto layer = RequireInterface<ILayer>(raster.get());
    m_layers.push_back(layer);
    m_selectedIndex = static_cast<LONG>(m_layers.size() - 1);
    m_inputLayer = layer;
    Bstr name;
    layer->get_Name(&name);
    HWND combo = Item(hsd::kInput);
    // The combo position inserted at equals the layer's index in m_layers, so the selection index
    // leads TakeSelectedInputLayer and UpdateZFactor to this layer.
    const LRESULT at = ::SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(m_selectedIndex),
                                      reinterpret_cast<LPARAM>(name.get() ? name.get() : L""));
    ::SendMessageW(combo, CB_SETCURSEL, at, 0);
    FillExtentChoices();
    UpdateZFactor();
    UpdateOkButton();
  } catch (...) {
    // The input could not be taken: say so, the dialog stays.
    ShowMessageBox(m_hWnd, kIdsCannotHillshade, kErrorCaptionId, MB_ICONWARNING);
  }
  return 0;
}

LRESULT HillshadeDlg::OnBrowseOutput(WORD, WORD, HWND, BOOL&) {
  ClearStatus();
  wchar_t text[512] = {};
  ::GetDlgItemTextW(m_hWnd, hsd::kOutput, text, 512);
  // Path and location both start from the typed text; only a confirmed save dialog replaces the
  // field.
  Bstr path(text), location(text);
  try {
    if (ShowSaveDatasetDialog(&path, &location, kSaveRaster, m_hWnd))
      ::SetDlgItemTextW(m_hWnd, hsd::kOutput, path.get() ? path.get() : L"");
  } catch (...) {
    // No save dialog: the output stays as typed.
  }
  // The caret goes to the end of the output text, whether or not it changed.
  HWND edit = Item(hsd::kOutput);
  const int length = ::GetWindowTextLengthW(edit);
  ::SendMessageW(edit, EM_SETSEL, length, length);
  return 0;
}

}  // namespace velk::corvane
