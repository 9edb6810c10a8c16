/*
 * Runs the VPF feature export dialog and a datasets dialog that only shows its buttons.
 * OnInitDialog reads the add-to-map setting, fills the feature combo and builds a checkbox tree
 * from entries collected by FillTree from m_layers. Check changes are posted back as kPropagate,
 * so Propagate runs after the tree has toggled the box. OnOK reads the leaf check states into a
 * copy of the entries, runs RunVpfExport, and closes only when PresentRunReport agrees. The dialog
 * stays registered with the modeless keyboard hook from OnInitDialog until OnDestroy.
 */
#include "corvane/catalog/vpf_export/vpf_export_dlg.h"

#include "corvane/framework/commands/modeless_dialog_set.h"

#include "corvane/catalog/vpf_export/export_names.h"

#include "corvane/framework/files/browse_dialogs.h"
#include "corvane/framework/files/datasets.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/resources/resource_ids.h"
#include "interfaces/zel_extension.h"
#include "interfaces/zel_layer_interfaces.h"
#include "interfaces/zel_settings.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/host/data/dataset.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/gdi.h"

namespace velk::corvane {

namespace {

// LR_LOADMAP3DCOLORS and LR_LOADTRANSPARENT map the bitmap's background to the current button
// colours. The dialog owns the handle and deletes it in its destructor.
HBITMAP LoadBrowseBitmap() {
  return static_cast<HBITMAP>(::LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(kBrowseBitmapId),
                                           IMAGE_BITMAP, 0, 0,
                                           LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE | LR_LOADTRANSPARENT));
}

// The child of parent (null: the roots) with the text, or null.
HTREEITEM FindChild(WTL::CTreeViewCtrl& tree, HTREEITEM parent, const std::wstring& text) {
  // A null parent searches the root level.
  HTREEITEM item = parent ? tree.GetChildItem(parent) : tree.GetRootItem();
  for (; item; item = tree.GetNextSiblingItem(item))
    if (tree.GetItemText(item) == text) return item;
  return nullptr;
}

}  // namespace

ExportVpfFeaturesDlg::ExportVpfFeaturesDlg() {
  m_interfaceIds = {IidOf<IZelVectorLayer>()};
  m_browseBitmap = LoadBrowseBitmap();
  // The texts are loaded in this order, which matches the item data 0, 1 and 2 that OnInitDialog
  // attaches and OnOK casts to VpfExportFeatures.
  const UINT ids[] = {kIdsVpfAllFeatures, kIdsVpfSelectedFeatures, kIdsVpfFeaturesInView};
  for (int i = 0; i < 3; ++i) m_featureTexts[i] = LoadResString(ids[i]);
}

ExportVpfFeaturesDlg::~ExportVpfFeaturesDlg() {
  if (m_browseBitmap) ::DeleteObject(m_browseBitmap);
}

LRESULT ExportVpfFeaturesDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  FillLayerCombo();
  // Dialog keys reach the dialog through the keyboard hook while it is open.
  RegisterModelessDialog(m_hWnd);
  ::ShowWindow(Item(vxd::kLayers), SW_HIDE);
  ::ShowWindow(Item(vxd::kList), SW_HIDE);
  // The setting starts false, so a missing extension, settings object or conversion interface
  // leaves add-to-map unchecked.
  m_addToMap = false;
  try {
    if (auto zel = FindZelExtension()) {
      ComPtr<IZelSettings> settings;
      zel->get_Settings(settings.put());
      if (auto conversion = QueryAs<IConversionFieldsSettings>(settings.get())) {
        VARIANT_BOOL add = VARIANT_FALSE;
        conversion->get_AddExportedVPFDataToMap(&add);
        m_addToMap = add != VARIANT_FALSE;
      }
    }
  } catch (...) {
    // Without the extension's settings nothing is added to the map unless the user asks.
  }
  ::CheckDlgButton(m_hWnd, vxd::kAddToMap, m_addToMap ? BST_CHECKED : BST_UNCHECKED);
  // The output location starts empty each time the dialog opens and is set only by OnBrowseOutput.
  m_location.clear();
  ::SetDlgItemTextW(m_hWnd, vxd::kOutput, L"");
  ::SendMessageW(Item(vxd::kOutputBrowse), BM_SETIMAGE, IMAGE_BITMAP,
                 reinterpret_cast<LPARAM>(m_browseBitmap));
  HWND features = Item(vxd::kFeatures);
  ::SendMessageW(features, CB_RESETCONTENT, 0, 0);
  // Item data keeps each entry tied to its VpfExportFeatures value, wherever CB_ADDSTRING places
  // the text.
  const LPARAM data[] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    const LRESULT at = ::SendMessageW(features, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(m_featureTexts[i].c_str()));
    ::SendMessageW(features, CB_SETITEMDATA, static_cast<WPARAM>(at), data[i]);
  }
  ::SendMessageW(features, CB_SETCURSEL, 0, 0);
  ::CheckRadioButton(m_hWnd, vxd::kMapSystem, vxd::kSourceSystem, vxd::kSourceSystem);
  ::SetWindowLongPtrW(Item(vxd::kTree), GWL_STYLE,
                      ::GetWindowLongPtrW(Item(vxd::kTree), GWL_STYLE) | TVS_CHECKBOXES);
  // FillTree sets check states, so it runs after TVS_CHECKBOXES is turned on.
  FillTree();
  // With no entries, every listed control including OK is disabled, and only Cancel stays usable.
  const BOOL any = m_entries.empty() ? FALSE : TRUE;
  for (int id : {vxd::kTreeLabel, vxd::kFeaturesLabel, vxd::kSelectAll, vxd::kTree, vxd::kLayers,
                 vxd::kFeatures, vxd::kSourceSystem, vxd::kMapSystem, vxd::kOutput,
                 vxd::kOutputBrowse, IDOK, vxd::kAddToMap})
    ::EnableWindow(Item(id), any);
  return TRUE;
}

// Example: entry 0 with path "V|P|C|L" creates four nested items, each with data 0. Entry 1 with
// "V|P|C|M" reuses V, P and C and adds only M, with data 1. So every leaf carries its own entry's
// index.
void ExportVpfFeaturesDlg::FillTree() {
  m_entries.clear();
  for (const auto& layer : m_layers)
    for (auto& e : CollectVpfEntries(layer.get())) m_entries.push_back(std::move(e));
  WTL::CTreeViewCtrl tree(Item(vxd::kTree));
  tree.DeleteAllItems();
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    HTREEITEM parent = nullptr;
    for (std::size_t k = 0;; ++k) {
      const std::wstring field = SplitField(m_entries[i].path, L'|', k);
      // An empty field, whether at the end of the path or from "||", ends the walk for this entry.
      if (field.empty()) break;
      HTREEITEM item = FindChild(tree, parent, field);
      if (!item) {
        item = tree.InsertItem(field.c_str(), parent ? parent : TVI_ROOT, TVI_LAST);
        tree.SetItemData(item, i);
        tree.SetCheckState(item, m_entries[i].checked ? TRUE : FALSE);
        // A checked entry checks every ancestor, so a parent shows as checked when any entry below
        // it is checked.
        if (m_entries[i].checked)
          for (HTREEITEM up = parent; up; up = tree.GetParentItem(up)) tree.SetCheckState(up, TRUE);
      }
      parent = item;
    }
  }
  // Only the roots are expanded; deeper levels stay collapsed.
  for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root))
    if (tree.GetChildItem(root)) tree.Expand(root);
}

void ExportVpfFeaturesDlg::SetSubtree(HTREEITEM item, bool checked) {
  WTL::CTreeViewCtrl tree(Item(vxd::kTree));
  tree.SetCheckState(item, checked ? TRUE : FALSE);
  for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) SetSubtree(c, checked);
}

// Only descendants are examined, not the item itself.
bool ExportVpfFeaturesDlg::AnyChecked(HTREEITEM item) {
  WTL::CTreeViewCtrl tree(Item(vxd::kTree));
  for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c))
    if (tree.GetCheckState(c) || AnyChecked(c)) return true;
  return false;
}

// A checked item checks its whole subtree and every ancestor. An unchecked item clears its
// subtree, then clears each ancestor, bottom up, that has no checked descendant left. Example:
// unchecking the only checked layer under coverage C clears C. P stays checked if another coverage
// under P is still checked.
void ExportVpfFeaturesDlg::Propagate(HTREEITEM item) {
  if (!item) return;
  WTL::CTreeViewCtrl tree(Item(vxd::kTree));
  if (tree.GetCheckState(item)) {
    SetSubtree(item, true);
    for (HTREEITEM up = tree.GetParentItem(item); up; up = tree.GetParentItem(up))
      tree.SetCheckState(up, TRUE);
    return;
  }
  SetSubtree(item, false);
  for (HTREEITEM up = tree.GetParentItem(item); up; up = tree.GetParentItem(up))
    if (!AnyChecked(up)) tree.SetCheckState(up, FALSE);
}

LRESULT ExportVpfFeaturesDlg::OnPropagate(UINT, WPARAM, LPARAM lParam, BOOL&) {
  // lParam is the item posted by OnTreeClick or OnTreeKeyDown; Propagate ignores a null item.
  Propagate(reinterpret_cast<HTREEITEM>(lParam));
  return 0;
}

LRESULT ExportVpfFeaturesDlg::OnTreeClick(int, LPNMHDR, BOOL&) {
  TVHITTESTINFO hit{};
  DWORD pos = ::GetMessagePos();
  // GetMessagePos gives screen coordinates. The short casts keep negative coordinates from
  // monitors left of or above the primary one.
  hit.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
  ::ScreenToClient(Item(vxd::kTree), &hit.pt);
  auto item = reinterpret_cast<HTREEITEM>(
      ::SendMessageW(Item(vxd::kTree), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // Only a click on the checkbox (the state icon) changes checks. The message is posted rather
  // than handled now, so the tree has toggled the box by the time Propagate reads it.
  if (item && (hit.flags & TVHT_ONITEMSTATEICON))
    ::PostMessageW(m_hWnd, vxd::kPropagate, vxd::kTree, reinterpret_cast<LPARAM>(item));
  return 0;
}

LRESULT ExportVpfFeaturesDlg::OnTreeKeyDown(int, LPNMHDR header, BOOL&) {
  auto* key = reinterpret_cast<NMTVKEYDOWN*>(header);
  // Space toggles the selected item's checkbox, so it is posted for the same reason. With no
  // selection, the null item is ignored.
  if (key->wVKey == VK_SPACE) {
    WTL::CTreeViewCtrl tree(Item(vxd::kTree));
    ::PostMessageW(m_hWnd, vxd::kPropagate, vxd::kTree,
                   reinterpret_cast<LPARAM>(tree.GetSelectedItem()));
  }
  return 0;
}

LRESULT ExportVpfFeaturesDlg::OnSelectAll(WORD, WORD, HWND, BOOL&) {
  const bool on = ::IsDlgButtonChecked(m_hWnd, vxd::kSelectAll) == BST_CHECKED;
  WTL::CTreeViewCtrl tree(Item(vxd::kTree));
  // Every root's subtree is set, which covers the whole tree, so no ancestor fix-up is needed.
  for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root))
    SetSubtree(root, on);
  return 0;
}

LRESULT ExportVpfFeaturesDlg::OnAddToMap(WORD, WORD, HWND, BOOL&) {
  m_addToMap = ::IsDlgButtonChecked(m_hWnd, vxd::kAddToMap) == BST_CHECKED;
  return 0;
}

LRESULT ExportVpfFeaturesDlg::OnBrowseOutput(WORD, WORD, HWND, BOOL&) {
  try {
    const BrowsePick picked =
        BrowseToOpen(m_hWnd, kIdsVpfChooseOutput, kIdsSave,
                     {host::CLSID_FilterWorkspaces, host::CLSID_FilterDatabaseClasses});
    // A cancelled browse returns with no object and leaves the output unchanged.
    if (!picked.object) return 0;
    ComPtr<IName> name;
    picked.object->get_InternalObjectName(name.put());
    Bstr progId;
    if (auto ws = QueryAs<IWorkspaceName>(name.get())) ws->get_WorkspaceFactoryProgID(&progId);
    // A folder (its category "Folder") takes shapefiles; anything else is a geodatabase.
    m_locationIsFolder = progId.str().find(L"Shapefile") != std::wstring::npos;
    m_location = picked.path;
    ::SetDlgItemTextW(m_hWnd, vxd::kOutput, m_location.c_str());
  } catch (...) {
    // No browse dialog: the output stays as it was.
  }
  return 0;
}

LRESULT ExportVpfFeaturesDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  VpfExportParameters p;
  // Each entry's check state is that of the leaf item carrying its index.
  WTL::CTreeViewCtrl tree(Item(vxd::kTree));
  p.entries = m_entries;
  // Entries start unchecked and only leaves write their state, so an entry whose index sits on no
  // leaf is not exported.
  for (auto& e : p.entries) e.checked = false;
  std::vector<HTREEITEM> stack;
  for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root))
    stack.push_back(root);
  while (!stack.empty()) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    HTREEITEM child = tree.GetChildItem(item);
    // Items with children are skipped; their data is the index of the first entry below them, not
    // their own.
    if (!child) {
      const auto index = static_cast<std::size_t>(tree.GetItemData(item));
      // The bounds check guards against item data that is not a valid entry index.
      if (index < p.entries.size()) p.entries[index].checked = tree.GetCheckState(item) != FALSE;
    }
    for (; child; child = tree.GetNextSiblingItem(child)) stack.push_back(child);
  }
  HWND features = Item(vxd::kFeatures);
  const LRESULT sel = ::SendMessageW(features, CB_GETCURSEL, 0, 0);
  // With no selection, 0 is used, which is the data of the all-features item.
  p.features = static_cast<VpfExportFeatures>(
      sel < 0 ? 0 : ::SendMessageW(features, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
  p.mapCoordinateSystem = ::IsDlgButtonChecked(m_hWnd, vxd::kMapSystem) == BST_CHECKED;
  p.location = m_location;
  p.folder = m_locationIsFolder;
  p.addToMap = m_addToMap;
  m_lastOutcome = RunVpfExport(Hook(), p);
  // The outcome is kept in m_lastOutcome. If PresentRunReport returns false, the dialog stays open
  // so the user can change choices and run again.
  if (PresentRunReport(m_hWnd, Hook(), m_lastOutcome.report)) CloseDialog(IDOK);
  return 0;
}

// However the dialog closes (OK, Cancel, the host), it leaves the keyboard hook.
LRESULT ExportVpfFeaturesDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  UnregisterModelessDialog(m_hWnd);
  // handled is left FALSE so the default WM_DESTROY processing still runs.
  handled = FALSE;
  return 0;
}

LRESULT ExportVpfFeaturesDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(IDCANCEL);
  return 0;
}

ExportVpfDatasetsDlg::ExportVpfDatasetsDlg() { m_browseBitmap = LoadBrowseBitmap(); }

ExportVpfDatasetsDlg::~ExportVpfDatasetsDlg() {
  if (m_browseBitmap) ::DeleteObject(m_browseBitmap);
}

LRESULT ExportVpfDatasetsDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  // Both browse buttons show the same bitmap handle, which the dialog deletes only once, in its
  // destructor.
  for (int id : {kIdcFolderBrowse, vxd::kOutputBrowse})
    ::SendDlgItemMessageW(m_hWnd, id, BM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(m_browseBitmap));
  return TRUE;
}

LRESULT ExportVpfDatasetsDlg::OnClose(WORD, WORD id, HWND, BOOL&) {
  // The id of the command that was clicked becomes the dialog's result.
  CloseDialog(id);
  return 0;
}

}  // namespace velk::corvane
