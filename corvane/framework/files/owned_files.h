// Folders and files a run writes in the scratch folder, which others may be able to write into
// (a shared temporary folder): a work folder is used only when it is a real folder of this
// user's, never a link, and a file is made there without following a link at its name.
#pragma once

#include <string>

namespace velk::corvane {

// A ComError for a failed file call: the HRESULT of errno err and the text what, path, reason.
[[noreturn]] void ThrowFileError(int err, const std::wstring& what, const std::wstring& path);

// Makes the folder when missing (an existing one is fine) and checks that it is a folder, not a
// link to one, and that it belongs to this process's user. Throws a ComError naming the folder
// and why it is refused (E_ACCESSDENIED for a link or another user's folder; the creation's
// error otherwise).
void MakeOwnedFolder(const std::wstring& folder);

// Makes a new file name in an owned folder (MakeOwnedFolder's checks on the folder) for writing
// and returns its descriptor, the caller closes it. What stands at that name already is
// removed first (a link itself, never what it points to) when replace is set; otherwise it makes
// the call fail. The file is created exclusively and without following links, so it is always a
// new file of this user's. Throws a ComError naming the file and the reason.
int CreateOwnedFile(const std::wstring& folder, const std::wstring& name, bool replace);

}  // namespace velk::corvane
