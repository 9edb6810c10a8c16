// Whole files on disk: read at once, written so that a crash leaves the old or the new text
// (the registry file, saved keys, exported animations, session logs), the one way a writer makes
// a new file beside its output, and locks between processes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/com/base_types.h"

namespace velk {

// Returns 0 or an errno value (ENOENT when the file is missing).
int ReadWholeFile(const std::string& path, std::string& out);

// A new file beside an output, which takes the output's name only when whole. It is made in the
// output's folder unnamed (O_TMPFILE) where the file system can, else under a name no one can
// guess, never through a link nor over anything already there (O_CREAT | O_EXCL | O_NOFOLLOW),
// so another user of a shared folder cannot plant a link that makes the writer fill a file of
// their choosing; an unnamed file gets its random name only when whole, and a process that
// dies before leaves nothing. Every write and the sync are checked;
// Commit renames the file over the output and syncs the folder. Until then the output stays as it
// was, and a file not committed is removed when the object goes.
class NewFileBeside {
 public:
  // mode: the new file's permissions before the umask.
  explicit NewFileBeside(std::string output, mode_t mode = 0666);
  ~NewFileBeside();
  NewFileBeside(const NewFileBeside&) = delete;
  NewFileBeside& operator=(const NewFileBeside&) = delete;

  // Makes the file; 0 or an errno value.
  int Open();
  // Appends bytes; 0 or an errno value. After one failure every later write and Commit fail
  // with it.
  int Write(const void* data, std::size_t size);
  int Write(const std::string& text) { return Write(text.data(), text.size()); }
  // A name through which a library that opens files only by name reaches this very file, not
  // whatever the folder holds under its working name by then. The library may truncate and
  // rewrite it.
  std::string OpenedPath() const;
  // Syncs and closes the file and renames it over the output, then syncs the folder; 0 or an
  // errno value. On failure the file is gone and the output is as it was. EEXIST: the working
  // name was taken away and something else put there, which is neither renamed nor removed.
  int Commit();

  const std::string& output() const { return output_; }

 private:
  bool StillOurs(const std::string& name) const;
  void Discard();

  std::string output_;
  mode_t mode_;
  std::string working_;
  int fd_ = -1;
  bool named_ = false;  // the file has its working name in the folder
  int error_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Writes the text to a new file beside path and renames it over path (NewFileBeside, with
// permissions 0644), so the file is always either the old or the new text. Returns 0 or an errno
// value; on failure the old file is untouched.
int WriteFileAtomically(const std::string& path, const std::string& text);

// Why a folder the user hands over for the runs' files (the host's root, an output workspace)
// cannot serve, or empty when it can: a back slash in it is refused, as paths made from it take
// the back slash for a folder separator along the way.
std::wstring RefusedFolderReason(const std::wstring& folder);

// Creates a new file; never replaces an existing one (EEXIST). On failure no file is left.
int WriteNewFile(const std::string& path, const std::string& text);

// An exclusive lock on a file (flock: between processes, and between two locks of one
// process), let go when the object goes.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  // Waits for the lock on the file, made first when create is set; 0 or an errno value.
  int Acquire(const std::string& path, bool create);

 private:
  int fd_ = -1;
};
}  // namespace velk
