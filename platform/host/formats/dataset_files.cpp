/*
 * Helpers for the files of a file-based dataset on a POSIX system: renames undone as a group,
 * copies and flushes that report errno values, checks that a dBASE or shape file holds what its
 * header announces, and a rewrite that widens every dBASE record with new fields. The dBASE
 * helpers all take the record count, header length and record length from the same header bytes,
 * little-endian at offsets 4, 8 and 10, with the records starting at the header length. The text
 * helpers turn an errno value or a path's state into a reason for the user, using stat, access and
 * statvfs rather than opening the files in question.
 */
#include "platform/host/formats/dataset_files.h"
#include "platform/com/plain_text.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace velk::host {

namespace fs = std::filesystem;

namespace {

// Room under which a file system counts as full: less than a few blocks.
constexpr unsigned long long kNearlyFull = 64 * 1024;

// Both return 0 on success and the errno value otherwise, the convention FileOps expects.
int SystemRename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
int SystemRemove(const fs::path& file) { return ::unlink(file.c_str()) == 0 ? 0 : errno; }

// A short read, as when the file holds fewer than at plus n bytes, returns false.
bool ReadAt(std::ifstream& in, std::streamoff at, unsigned char* buf, std::size_t n) {
  in.seekg(at);
  in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

std::string LowerExtension(const fs::path& p) { return ToLower(p.extension().string()); }

}  // namespace

const FileOps& SystemFileOps() {
  static const FileOps ops{SystemRename, SystemRemove};
  return ops;
}

int MoveAll(const std::vector<std::pair<fs::path, fs::path>>& moves, fs::path& failed,
            const FileOps& ops) {
  // Renames run in order and stop at the first failure.
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (int err = ops.rename(moves[i].first, moves[i].second)) {
      failed = moves[i].first;
      // Only the pairs before i are undone, last first: if the third of three moves fails, the
      // second and then the first are renamed back. Failures of these undo renames are not
      // reported.
      for (std::size_t k = i; k-- > 0;) ops.rename(moves[k].second, moves[k].first);
      return err;
    }
  }
  return 0;
}

int CopyFileChecked(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  // On the heap, not thread-local: a thread-local buffer would be set up for every thread the
  // process starts.
  std::vector<char> buffer(std::size_t{1} << 16);
  char* const buf = buffer.data();
  for (;;) {
    // A read interrupted by a signal is retried; any other error ends the copy with its errno.
    ssize_t n = ::read(in, buf, buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    // Writes may be partial, so each chunk is written until every byte read has gone out or an
    // error other than EINTR occurs.
    for (ssize_t done = 0; done < n && !err;) {
      ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) done += w;
    }
    if (err) break;
  }
  // The data is flushed before the close, and a failing close is reported only when nothing failed
  // earlier, so the first error is the one returned.
  if (!err && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  // A copy that failed part-way is removed so no partial file stays at the destination.
  if (err) ::unlink(to.c_str());
  return err;
}

int SyncFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // EINVAL from fsync is treated as success.
  return err == EINVAL ? 0 : err;  // a file system without fsync keeps nothing to flush
}

void SyncFolder(const fs::path& folder) {
  // An empty folder means the current directory. Open and fsync failures are ignored, since the
  // call returns no result.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool SameContent(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  auto sa = fs::file_size(a, ec1), sb = fs::file_size(b, ec2);
  // Files of different sizes, or whose sizes cannot be read, count as different without reading
  // any bytes.
  if (ec1 || ec2 || sa != sb) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  constexpr std::streamsize kChunk = 1 << 16;
  std::vector<char> chunks(2 * kChunk);
  char* const ba = chunks.data();
  char* const bb = ba + kChunk;
  // Both streams read the same chunk size, so equal files reach their end on the same pass with
  // equal counts; the last partial chunk is compared by its gcount.
  while (fa && fb) {
    fa.read(ba, kChunk);
    fb.read(bb, kChunk);
    if (fa.gcount() != fb.gcount()) return false;
    if (std::memcmp(ba, bb, static_cast<std::size_t>(fa.gcount())) != 0) return false;
  }
  // Both streams must have reached their end; a read error on either stops the loop without eof
  // and counts as different.
  return fa.eof() && fb.eof();
}

bool FileComplete(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return false;
  const std::string ext = LowerExtension(file);
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  if (ext == ".dbf") {
    unsigned char h[12];
    if (!ReadAt(in, 0, h, sizeof h)) return false;
    // The top byte is widened to 64 bits before its shift so the 32-bit record count cannot
    // overflow int.
    const std::uint64_t records = h[4] | h[5] << 8 | h[6] << 16 | std::uint64_t(h[7]) << 24;
    const std::uint64_t headerLength = h[8] | h[9] << 8;
    const std::uint64_t recordLength = h[10] | h[11] << 8;
    // The file may be longer than its records need, so a trailing end mark passes: with a header
    // of 97 bytes and 10 records of 51 bytes, a file of 607 or 608 bytes is complete and one of
    // 600 is not.
    return headerLength >= 33 && recordLength > 0 && size >= headerLength + records * recordLength;
  }
  if (ext == ".shp" || ext == ".shx") {
    unsigned char h[28];
    if (!ReadAt(in, 0, h, sizeof h)) return false;
    // The length here is big-endian in bytes 24 to 27 and counts 16-bit words, hence the doubling:
    // 50 words means a file of exactly 100 bytes.
    const std::uint64_t words =
        std::uint64_t(h[24]) << 24 | std::uint64_t(h[25]) << 16 | h[26] << 8 | h[27];
    return h[0] == 0 && h[1] == 0 && h[2] == 0x27 && h[3] == 0x0A && words * 2 == size;
  }
  // Extensions other than these three are not checked.
  return true;
}

int MarkDbaseEnd(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  unsigned char h[12];
  struct stat st {};
  int err = 0;
  // A header that cannot be read, or a failed fstat, leaves the file alone and returns 0.
  if (::pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && ::fstat(fd, &st) == 0) {
    const std::uint64_t records = h[4] | h[5] << 8 | h[6] << 16 | std::uint64_t(h[7]) << 24;
    const std::uint64_t headerLength = h[8] | h[9] << 8;
    const std::uint64_t recordLength = h[10] | h[11] << 8;
    const std::uint64_t end = headerLength + records * recordLength;
    const unsigned char mark = 0x1A;
    // The mark goes in only when the file ends exactly at the last record, so a file that already
    // has the mark, or holds anything after its records, is left unchanged; calling this twice
    // writes the mark once. A failed write without errno gives EIO.
    if (headerLength >= 33 && static_cast<std::uint64_t>(st.st_size) == end &&
        ::pwrite(fd, &mark, 1, static_cast<off_t>(end)) != 1)
      err = errno ? errno : EIO;
  }
  ::close(fd);
  return err;
}

char DbaseNullMark(char type) {
  switch (type) {
    case 'N':
    case 'F': return '*';
    case 'D': return '0';
    case 'L': return '?';
    default: return ' ';
  }
}

namespace {

// A dBASE header's record count, header length and record length, and the null marks of the
// fields it describes from field `from` on.
struct DbaseLayout {
  std::uint64_t records = 0;
  std::size_t headerLength = 0, recordLength = 0, fields = 0;
  std::string nullMarks;
};

// Works on a header already in memory; a header length beyond size fails rather than reading past
// the buffer.
bool ReadLayout(const unsigned char* h, std::size_t size, std::size_t from, DbaseLayout& out) {
  if (size < 33) return false;
  out.records = h[4] | h[5] << 8 | h[6] << 16 | std::uint64_t(h[7]) << 24;
  out.headerLength = h[8] | h[9] << 8;
  out.recordLength = h[10] | h[11] << 8;
  if (out.headerLength < 33 || out.headerLength > size) return false;
  out.fields = 0;
  out.nullMarks.clear();
  // Field descriptors are 32 bytes each from offset 32, up to a 0x0D byte or the end of the
  // header; fields before from are counted but give no marks.
  for (std::size_t at = 32; at + 32 <= out.headerLength && h[at] != 0x0D; at += 32, ++out.fields) {
    if (out.fields < from) continue;
    const char type = static_cast<char>(h[at + 11]);
    // Character fields take a two-byte width from bytes 16 and 17, so bytes 44 and 1 give 300;
    // other types use byte 16 alone.
    const std::size_t width = type == 'C' ? h[at + 16] + h[at + 17] * 256u : h[at + 16];
    out.nullMarks.append(width, DbaseNullMark(type));
  }
  return true;
}

}  // namespace

int AppendDbaseFields(const fs::path& file, const std::string& header) {
  constexpr std::size_t kBufferBytes = 1 << 20;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rbe"), std::fclose);
  if (!in) return errno;
  std::setvbuf(in.get(), nullptr, _IOFBF, kBufferBytes);
  std::vector<unsigned char> oldHeader(32);
  DbaseLayout before, after;
  // The first 32 bytes give the header length, which sizes the second read of the rest of the
  // header; a header length under 32 still reads 32 bytes and then fails ReadLayout.
  if (std::fread(oldHeader.data(), 1, 32, in.get()) != 32) return EINVAL;
  oldHeader.resize(std::max<std::size_t>(32, oldHeader[8] | oldHeader[9] << 8));
  if (std::fread(oldHeader.data() + 32, 1, oldHeader.size() - 32, in.get()) !=
          oldHeader.size() - 32 ||
      !ReadLayout(oldHeader.data(), oldHeader.size(), 0, before))
    return EINVAL;
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());
  // The new header must describe the old fields followed by new ones, be exactly its own size, and
  // lengthen each record by exactly the new fields' widths: with old records of 50 bytes, a new
  // character field of 10 and a numeric field of 5 give 15 mark bytes and records of 65.
  if (!ReadLayout(h, header.size(), before.fields, after) || after.headerLength != header.size() ||
      before.recordLength + after.nullMarks.size() != after.recordLength)
    return EINVAL;

  // The widened copy is written beside the file and renamed over it only after every write and the
  // close succeeded, so the original stays whole on failure.
  const fs::path working = fs::path(file).concat(".widening");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(working.c_str(), "wbe"),
                                                      std::fclose);
  if (!out) return errno;
  std::setvbuf(out.get(), nullptr, _IOFBF, kBufferBytes);
  std::string head = header;
  // The record count in bytes 4 to 7 is taken from the old file, little-endian, whatever the new
  // header holds there.
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<char>(before.records >> (8 * i));
  int err = 0;
  auto put = [&](const void* data, std::size_t size) {
    if (!err && std::fwrite(data, 1, size, out.get()) != size) err = errno ? errno : EIO;
  };
  put(head.data(), head.size());
  // A block of records at a time: one read and one write for a megabyte of records, each record
  // followed by the new fields' null marks (filled in once).
  const std::size_t oldLength = before.recordLength, newLength = after.recordLength;
  // About one megabyte of widened records per block, at least one record: records of 65 bytes give
  // 16131 per block.
  const std::size_t perBlock = std::max<std::size_t>(1, kBufferBytes / newLength);
  std::vector<char> records(perBlock * oldLength), widened(perBlock * newLength);
  // The mark bytes sit at the same place in every slot of the block buffer, so they are filled in
  // once here and each block copies only the old record bytes.
  for (std::size_t k = 0; k < perBlock; ++k)
    std::copy(after.nullMarks.begin(), after.nullMarks.end(),
              widened.begin() + static_cast<std::ptrdiff_t>(k * newLength + oldLength));
  for (std::uint64_t r = 0; r < before.records && !err;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(perBlock, before.records - r));
    // A short read sets EIO; the block is still passed to put, which writes nothing once err is
    // set.
    if (std::fread(records.data(), oldLength, n, in.get()) != n) err = EIO;
    for (std::size_t k = 0; k < n; ++k)
      std::memcpy(widened.data() + k * newLength, records.data() + k * oldLength, oldLength);
    put(widened.data(), n * newLength);
    r += n;
  }
  // The end mark is added after the records whatever the old file ended with.
  const char end = 0x1A;
  put(&end, 1);
  if (!err && std::fflush(out.get()) != 0) err = errno ? errno : EIO;
  // release hands the stream to fclose here, so the unique_ptr does not close it a second time.
  if (std::fclose(out.release()) != 0 && !err) err = errno ? errno : EIO;
  if (!err) err = SystemRename(working, file);
  if (err) ::unlink(working.c_str());
  return err;
}

std::string WriteFailureText(int err, const fs::path& folder) {
  struct statvfs vfs {};
  // Disk full is reported for ENOSPC, and for any error, or none, when the folder's file system
  // has less than kNearlyFull bytes free for unprivileged users.
  if (err == ENOSPC || (::statvfs(folder.empty() ? "." : folder.c_str(), &vfs) == 0 &&
                        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < kNearlyFull))
    return "disk full";
  // An unwritable folder is given as the reason only when no errno was given.
  if (err == 0 && ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
    return "the folder cannot be written";
  rlimit limit{};
  // EFBIG, or no errno together with a finite RLIMIT_FSIZE, is reported as the size limit.
  if (err == EFBIG ||
      (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && err == 0))
    return "file size limit reached";
  if (err) return std::strerror(err);
  return "the data could not be written";
}

std::string WhyNotPlainFiles(const std::string& path) {
  auto kind = [](const std::string& file) -> const char* {
    struct stat st {};
    // A missing path or a regular file gives no reason: missing files are left to other checks.
    if (::stat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    return "a device or socket";
  };
  if (const char* what = kind(path)) return std::string("it is ") + what + ", not a file";
  const fs::path p(path);
  // The companion names are built from the path without its last extension, in lower and in upper
  // case: for /d/roads.shp they include /d/roads.dbf and /d/roads.DBF.
  const std::string stem = (p.parent_path() / p.stem()).string();
  static const char* const kBeside[] = {".shp", ".shx", ".dbf", ".prj", ".cpg",
                                        ".qix", ".sbn", ".sbx", ".tfw", ".wld",
                                        ".aux", ".rrd", ".ovr", ".hdr", ".aux.xml"};
  std::vector<std::string> parts;
  for (const char* ext : kBeside) {
    parts.push_back(stem + ext);
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    parts.push_back(stem + upper);
  }
  // These are added to the full name: /d/roads.shp.aux.xml, /d/roads.shp.ovr and /d/roads.shp.msk.
  for (const char* ext : {".aux.xml", ".ovr", ".msk"}) parts.push_back(path + ext);
  for (const std::string& part : parts) {
    // The path itself was already checked above.
    if (part == path) continue;
    if (const char* what = kind(part))
      return fs::path(part).filename().string() + " beside it is " + what + ", not a file";
  }
  return {};
}

std::string WhyNotADataset(const std::string& path) {
  if (path.empty()) return "no path was given";
  if (path.size() >= PATH_MAX) return "the path is too long";
  const fs::path p(path);
  // Each component of the path is checked, not only the file name, and a long one is shown cut to
  // 40 characters.
  for (const auto& part : p)
    if (part.string().size() > NAME_MAX)
      return "the name " + part.string().substr(0, 40) + "... is too long";
  const std::string name = p.filename().string();
  // Only the file name is checked for these characters; folder names may hold them.
  for (char c : std::string("\"|*?:<>"))
    if (name.find(c) != std::string::npos)
      return std::string("the name holds the character '") + c +
             "', which dataset names cannot have";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    // A table inside a database file: the database decides.
    struct stat parent {};
    // When the parent exists as a regular file, the path is taken as a table inside it and no
    // reason is given.
    if (::stat(p.parent_path().c_str(), &parent) == 0 && S_ISREG(parent.st_mode)) return {};
    const std::string ext = LowerExtension(p);
    auto sibling = [&](const char* e) {
      fs::path other = p;
      other.replace_extension(e);
      std::error_code ec;
      return fs::exists(other, ec);
    };
    // This case is checked before the errno mapping so a shapefile with only its .dbf present gets
    // the specific text.
    if (ext == ".shp" && sibling(".dbf"))
      return "the shapefile's .shp file is missing (only its .dbf is there)";
    if (err == ENAMETOOLONG) return "the path is too long";
    if (err == EACCES) return "a folder on the path cannot be entered";
    if (err == ENOENT || err == ENOTDIR) return "there is no such file";
    return std::strerror(err);
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder, not a table or feature class";
  if (std::string why = WhyNotPlainFiles(path); !why.empty()) return why;
  if (::access(path.c_str(), R_OK) != 0) return "the file cannot be read";
  // The .dbf is looked for by exact stem and any case of extension, so roads.shp finds roads.DBF
  // but not Roads.dbf.
  if (LowerExtension(p) == ".shp") {
    bool dbf = false;
    std::error_code ec;
    // A folder that cannot be listed sets ec and yields no entries, so no .dbf is found.
    for (const auto& e :
         fs::directory_iterator(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec))
      if (e.path().stem() == p.stem() && LowerExtension(e.path()) == ".dbf") dbf = true;
    if (!dbf) return "the shapefile's attribute file (.dbf) is missing";
  }
  return {};
}

namespace {

// size bytes at a file offset through io (pread or pwrite), call after call until all are done.
template <typename Byte, typename Io>
bool WholeAt(Io io, int fd, Byte* p, std::size_t size, std::int64_t at) {
  // A zero return, which pread gives at the end of the file, ends with false so the loop cannot
  // spin.
  while (size > 0) {
    const ssize_t n = io(fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The offset is passed on through WholeAt, which casts it to off_t for each call.
bool ReadFileAt(int fd, void* data, std::size_t size, std::int64_t at) {
  return WholeAt(::pread, fd, static_cast<char*>(data), size, at);
}

bool WriteFileAt(int fd, const void* data, std::size_t size, std::int64_t at) {
  return WholeAt(::pwrite, fd, static_cast<const char*>(data), size, at);
}

}  // namespace velk::host
