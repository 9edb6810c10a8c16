/*
 * Makes folders and files inside a folder that other users may be able to write into, refusing
 * links and folders owned by someone else. OpenOwnedFolder opens the folder without following a
 * link at its last part and checks the owner on the open descriptor. MakeOwnedFolder creates the
 * folder and then runs that check. CreateOwnedFile keeps the checked descriptor and removes or
 * creates the file relative to it with unlinkat and openat, so the file lands in the folder that
 * was checked. Every failure becomes a ComError through Refuse, with errno turned into an HRESULT
 * by HresultOf.
 */
#include "corvane/framework/files/owned_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/com/text.h"
#include "platform/com/unknown.h"

namespace velk::corvane {

namespace {

constexpr LONG kErrorDiskFull = 112;  // the platform's "disk full"

// ELOOP is grouped with the refusals because an open with O_NOFOLLOW reports a link at the last
// part that way. Any errno not listed becomes E_FAIL.
HRESULT HresultOf(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case ENOMEM: return E_OUTOFMEMORY;
    case EEXIST: return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    case ENOSPC: return HRESULT_FROM_WIN32(kErrorDiskFull);
    default: return E_FAIL;
  }
}

// The message reads "what path: why", for example "Cannot create /tmp/w/a.shp: Permission denied".
[[noreturn]] void Refuse(HRESULT hr, const std::wstring& what, const std::wstring& path,
                         const std::wstring& why) {
  ThrowComError(hr, what + L" " + path + L": " + why);
}


// A lone "/" is kept so the root stays a path: "/data/out//" gives "/data/out" and "/" stays "/".
// Without this, a trailing separator would make the last part of the path empty.
std::wstring WithoutTrailingSeparators(std::wstring folder) {
  while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  return folder;
}

// The folder opened without following a link at its last part, checked to be a folder of this
// user's. The caller closes the descriptor.
int OpenOwnedFolder(const std::wstring& folder) {
  const std::string path = ToUtf8(folder);
  // O_NOFOLLOW refuses a link only at the last part, and O_DIRECTORY makes the open fail on
  // anything that is not a folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved before lstat, which may overwrite it. The lstat only chooses which message is
    // given.
    const int err = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      Refuse(E_ACCESSDENIED, L"Refused the folder", folder, L"it is a link, not a folder");
    if (err == ENOTDIR)
      Refuse(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), L"Refused the folder", folder,
             L"it is not a folder");
    ThrowFileError(err, L"Cannot open the folder", folder);
  }
  struct stat st {};
  // The owner is read from the open descriptor, so the check applies to the folder that was opened
  // even if the name is swapped afterwards.
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    ThrowFileError(err, L"Cannot open the folder", folder);
  }
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    Refuse(E_ACCESSDENIED, L"Refused the folder", folder,
           L"it belongs to another user (uid " + std::to_wstring(st.st_uid) + L")");
  }
  return fd;
}

}  // namespace

void ThrowFileError(int err, const std::wstring& what, const std::wstring& path) {
  Refuse(HresultOf(err), what, path, FromUtf8(std::strerror(err)));
}

void MakeOwnedFolder(const std::wstring& folder) {
  const std::wstring path = WithoutTrailingSeparators(folder);
  // EEXIST is accepted here because OpenOwnedFolder then refuses whatever kind of thing already
  // stands at the name. The mode 0777 is reduced by the process umask.
  if (::mkdir(ToUtf8(path).c_str(), 0777) != 0 && errno != EEXIST)
    ThrowFileError(errno, L"Cannot create folder", path);
  ::close(OpenOwnedFolder(path));
}

int CreateOwnedFile(const std::wstring& folder, const std::wstring& name, bool replace) {
  const std::wstring path = WithoutTrailingSeparators(folder);
  // This descriptor stays open until the file is created, so both unlinkat and openat resolve the
  // name in this checked folder.
  const int dir = OpenOwnedFolder(path);
  const std::string file = ToUtf8(name);
  // Removing the name takes away a link or an old file, never what a link points to.
  if (replace && ::unlinkat(dir, file.c_str(), 0) != 0 && errno != ENOENT) {
    const int err = errno;
    ::close(dir);
    ThrowFileError(err, L"Cannot replace", path + L"/" + name);
  }
  // O_EXCL together with O_NOFOLLOW makes the create fail with EEXIST on anything already at the
  // name, a dangling link included. When replace is set, the unlinkat above has just cleared the
  // name.
  const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644);
  // errno is read before close so that the close cannot replace the reason for the failed openat.
  const int err = errno;
  ::close(dir);
  if (fd < 0) ThrowFileError(err, L"Cannot create", path + L"/" + name);
  return fd;
}

}  // namespace velk::corvane
