#include "platform/com/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>


namespace velk {
namespace {

int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Makes a rename in the folder survive a crash.
void SyncFolder(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = std::filesystem::path(".");
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A working name beside the output that no one can guess: the output's name (cut so the whole
// stays within a folder entry's limit) hidden behind a dot, with 72 random bits.
std::string WorkingName(const std::string& output) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bits[12];
  std::size_t got = 0;
  while (got < sizeof bits) {
    const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      std::random_device device;
      for (unsigned char& b : bits) b = static_cast<unsigned char>(device());
      break;
    }
  }
  std::string random;
  for (unsigned char b : bits) random += kLetters[b % (sizeof kLetters - 1)];
  const std::filesystem::path out(output);
  std::string leaf = out.filename().string().substr(0, 200);
  const std::string name = "." + leaf + "." + random + ".part";
  return out.has_parent_path() ? (out.parent_path() / name).string() : name;
}

}  // namespace

NewFileBeside::NewFileBeside(std::string output, mode_t mode)
    : output_(std::move(output)), mode_(mode) {}

NewFileBeside::~NewFileBeside() { Discard(); }

int NewFileBeside::Open() {
  if (fd_ >= 0) return 0;
  // Unnamed until whole where the file system can (a process that dies leaves nothing), else
  // under a random name; taken names are tried again, anything planted is left alone.
  const std::filesystem::path out(output_);
  const std::string folder = out.has_parent_path() ? out.parent_path().string() : ".";
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_);
  if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return error_ = errno;
  for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
    working_ = WorkingName(output_);
    fd_ = ::open(working_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
    if (fd_ >= 0) named_ = true;
    if (fd_ < 0 && errno != EEXIST) return error_ = errno;
  }
  if (fd_ < 0) return error_ = EEXIST;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
    Discard();
    return error_;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  error_ = 0;
  return 0;
}

int NewFileBeside::Write(const void* data, std::size_t size) {
  if (error_ != 0) return error_;
  if (fd_ < 0) return error_ = EBADF;
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_ = errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::string NewFileBeside::OpenedPath() const {
  return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_);
}

bool NewFileBeside::StillOurs(const std::string& name) const {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
         st.st_ino == inode_;
}

void NewFileBeside::Discard() {
  if (fd_ < 0) return;
  if (named_ && StillOurs(working_)) ::unlink(working_.c_str());
  named_ = false;
  ::close(fd_);
  fd_ = -1;
}

int NewFileBeside::Commit() {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
  // An unnamed file takes a random name beside the output only now (a link is never followed
  // at the new name).
  for (int attempt = 0; error_ == 0 && !named_ && attempt < 100; ++attempt) {
    working_ = WorkingName(output_);
    if (::linkat(AT_FDCWD, OpenedPath().c_str(), AT_FDCWD, working_.c_str(), AT_SYMLINK_FOLLOW) ==
        0)
      named_ = true;
    else if (errno != EEXIST)
      error_ = errno;
  }
  if (error_ == 0 && !named_) error_ = EEXIST;
  if (error_ != 0) {
    Discard();
    return error_;
  }
  if (!StillOurs(working_)) {
    // Someone put something else at the working name: not ours to move or remove.
    ::close(fd_);
    fd_ = -1;
    return error_ = EEXIST;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) error_ = errno;
  if (error_ == 0 && ::rename(working_.c_str(), output_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    if (StillOurs(working_)) ::unlink(working_.c_str());
    return error_;
  }
  SyncFolder(output_);
  return StillOurs(output_) ? 0 : (error_ = EEXIST);
}

std::wstring RefusedFolderReason(const std::wstring& folder) {
  if (folder.find(L'\\') == std::wstring::npos) return {};
  return L"the folder \"" + folder +
         L"\" holds a back slash, which would be taken for a folder separator; choose a folder "
         L"whose path has none";
}

int ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  // Not blocking on open, so a FIFO or device under the name is refused instead of waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return err;
  }
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

int WriteFileAtomically(const std::string& path, const std::string& text) {
  NewFileBeside file(path, 0644);
  int err = file.Open();
  if (err == 0) err = file.Write(text);
  return err != 0 ? err : file.Commit();
}

int WriteNewFile(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = WriteAll(fd, text);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    return err;
  }
  SyncFolder(path);
  return 0;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

int FileLock::Acquire(const std::string& path, bool create) {
  fd_ = create ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)
               : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  while (::flock(fd_, LOCK_EX) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

}  // namespace velk
