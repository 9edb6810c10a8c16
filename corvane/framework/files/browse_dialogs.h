// The host's browse dialogs: open one place, save a dataset of a kind.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/com/bstr.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/win/window_handle.h"

namespace velk::corvane {

// Dataset kinds of the save dialog.
constexpr LONG kSaveFeatures = 5;
constexpr LONG kSaveFile = 9;
constexpr LONG kSaveRaster = 13;
constexpr LONG kSaveTin = 14;

// What the user picked in the host's browse dialog: the place and its full name (its path).
struct BrowsePick {
  ComPtr<IBrowseObject> object;
  std::wstring path;
};
// The host's browse dialog to open one place: titled titleId, its button captioned captionId
// (0: the host's own caption), offering the filters in order, the first the default. Empty
// (no object) when the user cancels; a ComError when the host has no browse dialog.
BrowsePick BrowseToOpen(HWND owner, UINT titleId, UINT captionId,
                        std::initializer_list<CLSID> filters);

// The host's save-as browse dialog for a dataset kind (title and filters by kind), starting in
// location. On confirmation location becomes the chosen folder and path that folder, a
// separator and the typed name; on cancel both stay as they were.
bool ShowSaveDatasetDialog(BSTR* path, BSTR* location, LONG kind, HWND owner);

}  // namespace velk::corvane
