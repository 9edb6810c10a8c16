#include "platform/productline/rpf_toc.h"
#include "platform/com/plain_text.h"
#include "platform/host/formats/dataset_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace velk::productline {
namespace {

// Big-endian reading with bounds checks over a file read a few windows at a time (the frame
// records and the folder names they point to each keep a window, so a table of 100,000 frames is
// never held whole): a read past the end, or one the file refuses, marks the reader failed.
class Reader {
 public:
  Reader(int fd, std::size_t size) : fd_(fd), size_(size) {}
  bool Seek(std::size_t at) {
    if (at > size_) ok_ = false;
    pos_ = at;
    return ok_;
  }
  std::uint32_t U(int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | Byte();
    return v;
  }
  double F64() {
    std::uint64_t bits = static_cast<std::uint64_t>(U(4)) << 32;
    bits |= U(4);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::string Text(std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < width; ++i) s.push_back(static_cast<char>(Byte()));
    const std::size_t first = s.find_first_not_of(' ');
    const std::size_t last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
  }
  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t kWindow = 16384;
  struct Window {
    std::size_t start = 0;
    std::size_t length = 0;  // 0: empty
    std::vector<unsigned char> bytes;
  };
  unsigned Byte() {
    if (!ok_ || pos_ >= size_) {
      ok_ = false;
      return 0;
    }
    Window& w = WindowHolding(pos_);
    if (w.length == 0) return 0;
    return w.bytes[pos_++ - w.start];
  }
  Window& WindowHolding(std::size_t at) {
    for (std::size_t i = 0; i < 2; ++i)
      if (windows_[i].length && at >= windows_[i].start &&
          at < windows_[i].start + windows_[i].length) {
        last_ = i;
        return windows_[i];
      }
    // The window not used last is refilled.
    last_ = 1 - last_;
    Window& w = windows_[last_];
    w.start = at / kWindow * kWindow;
    w.length = std::min(kWindow, size_ - w.start);
    w.bytes.resize(kWindow);
    if (!velk::host::ReadFileAt(fd_, w.bytes.data(), w.length,
                                static_cast<std::int64_t>(w.start))) {
      w.length = 0;
      ok_ = false;
    }
    return w;
  }
  int fd_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
  Window windows_[2];
  std::size_t last_ = 0;
};

constexpr unsigned kBoundarySubheader = 148;
constexpr unsigned kFrameIndexTable = 151;

// Where the 48-byte RPF header starts: at 0, or inside the NITF file header's RPFHDR extension.
// head: the file's first 4096 bytes (all of a shorter file); size: the file's length.
bool FindHeader(const std::string& head, std::size_t size, std::size_t& at) {
  if (head.size() >= 4 && head.compare(0, 4, "NITF") == 0) {
    const std::size_t tre = head.find("RPFHDR00048");
    if (tre == std::string::npos) return false;
    at = tre + 11;
    return true;
  }
  at = 0;
  return size >= 48 && static_cast<unsigned char>(head[0]) <= 1;
}

std::string FrameFolder(const std::filesystem::path& tocFolder, std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  while (folder.rfind("./", 0) == 0) folder.erase(0, 2);
  while (!folder.empty() && folder.front() == '/' && !std::filesystem::path(folder).is_absolute())
    folder.erase(0, 1);
  if (folder.empty() || folder == ".") return tocFolder.string();
  std::filesystem::path p(folder);
  return (p.is_absolute() ? p : tocFolder / p).lexically_normal().string();
}

// The path of a frame as it lies on disk: names on media are often upper case while the copy
// on disk is lower case, or the other way round.
std::string ExistingPath(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exact = fs::path(folder) / name;
  if (fs::exists(exact, ec)) return exact.string();
  fs::path lowered = fs::path(folder) / ToLower(name);
  if (fs::exists(lowered, ec)) return lowered.string();
  return exact.string();
}

// The table's file, open for reading while it lives.
class TocFile {
 public:
  explicit TocFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
      size_ = static_cast<std::size_t>(st.st_size);
    else if (fd_ >= 0)
      Close();
  }
  ~TocFile() { Close(); }
  TocFile(const TocFile&) = delete;
  TocFile& operator=(const TocFile&) = delete;
  int fd() const { return fd_; }
  std::size_t size() const { return size_; }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
  std::size_t size_ = 0;
};

// Where the table's sections lie: the boundary rectangles' subheader and records, the frame
// index's subheader and records (offsets from the file's start).
struct TocSections {
  std::uint32_t boundaryHeader = 0, boundaryRecords = 0, frameHeader = 0, frameRecords = 0;
};

// Finds the RPF header (bare or inside the NITF wrapper) and the sections its location table
// names. False with the reason when the file is not a table of contents.
bool ReadSections(const TocFile& file, Reader& r, TocSections& sections, std::string& reason) {
  std::string head(std::min<std::size_t>(file.size(), 4096), '\0');
  std::size_t header = 0;
  if (!velk::host::ReadFileAt(file.fd(), head.data(), head.size(), 0) ||
      !FindHeader(head, file.size(), header)) {
    reason = "not an RPF table of contents";
    return false;
  }
  r.Seek(header + 44);
  const std::uint32_t location = r.U(4);
  if (!r.ok() || !r.Seek(location)) {
    reason = "not an RPF table of contents: its location section lies past its end";
    return false;
  }
  r.U(2);
  const std::uint32_t tableOffset = r.U(4);
  const std::uint32_t count = r.U(2);
  const std::uint32_t recordLength = r.U(2);
  if (!r.ok() || recordLength != 10 || !r.Seek(location + tableOffset)) {
    reason = "not an RPF table of contents: its location section is damaged";
    return false;
  }
  std::uint32_t where[4] = {0, 0, 0, 0};
  for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
    const std::uint32_t id = r.U(2);
    r.U(4);
    const std::uint32_t offset = r.U(4);
    if (id >= kBoundarySubheader && id <= kFrameIndexTable) where[id - kBoundarySubheader] = offset;
  }
  if (!r.ok() || !where[0] || !where[1] || !where[2] || !where[3]) {
    reason = "not an RPF table of contents: it has no boundary rectangles or frame index";
    return false;
  }
  sections = {where[0], where[1], where[2], where[3]};
  return true;
}

// The boundary rectangles, in the table's order.
void ReadBoundaries(Reader& r, const TocSections& sections, std::vector<RpfTocBoundaryInfo>& out) {
  r.Seek(sections.boundaryHeader);
  r.U(4);
  const std::uint32_t boundaries = r.U(2);
  const std::uint32_t boundaryLength = r.U(2);
  for (std::uint32_t i = 0; i < boundaries && r.ok(); ++i) {
    r.Seek(sections.boundaryRecords + static_cast<std::size_t>(i) * boundaryLength);
    RpfTocBoundaryInfo b;
    b.productType = r.Text(5);
    r.Text(5);
    b.scale = r.Text(12);
    b.zone = r.Text(1);
    // A shorter record (not of the standard's length) gives no place: its frames are opened.
    if (boundaryLength < 132) {
      out.push_back(b);
      continue;
    }
    r.Text(5);  // producer
    b.northWestLat = r.F64();
    b.northWestLon = r.F64();
    b.southWestLat = r.F64();
    b.southWestLon = r.F64();
    b.northEastLat = r.F64();
    b.northEastLon = r.F64();
    b.southEastLat = r.F64();
    b.southEastLon = r.F64();
    r.F64();  // resolutions in metres
    r.F64();
    b.latitudeInterval = r.F64();
    b.longitudeInterval = r.F64();
    b.frameRows = r.U(4);
    b.frameColumns = r.U(4);
    out.push_back(b);
  }
}

// The frame index: how many records and how long each is.
struct FrameIndex {
  std::uint32_t frames = 0, recordLength = 0;
};

bool ReadFrameIndex(Reader& r, const TocSections& sections, FrameIndex& index,
                    std::string& reason) {
  r.Seek(sections.frameHeader);
  r.U(1);
  r.U(4);
  index.frames = r.U(4);
  r.U(2);
  index.recordLength = r.U(2);
  if (!r.ok() || index.recordLength < 28) {
    reason = "the table of contents is cut short";
    return false;
  }
  return true;
}

// Walks the frame records; with frame, each is handed on with its path (looked for on disk),
// else they are only checked. Boundary numbers start at 0 in the tables the standard describes
// and at 1 in some others. False with the reason at the first damaged record.
bool WalkFrames(Reader& r, const TocSections& sections, const FrameIndex& index,
                const RpfToc& toc, const std::filesystem::path& tocFolder,
                const std::function<void(RpfTocFrameInfo&& frame)>* frame, std::string& reason) {
  bool fromOne = false;
  for (std::uint32_t i = 0; i < index.frames && r.ok(); ++i) {
    if (!r.Seek(sections.frameRecords + static_cast<std::size_t>(i) * index.recordLength)) break;
    std::uint32_t boundary = r.U(2);
    if (i == 0 && boundary != 0) fromOne = true;
    if (fromOne) --boundary;
    RpfTocFrameInfo f;
    f.boundary = boundary;
    f.row = static_cast<int>(r.U(2));
    f.column = static_cast<int>(r.U(2));
    const std::uint32_t pathOffset = r.U(4);
    f.fileName = r.Text(12);
    if (!r.ok()) break;
    if (boundary >= toc.boundaries.size() || f.fileName.empty()) {
      reason = "frame record " + std::to_string(i + 1) + " of the table of contents is damaged";
      return false;
    }
    r.Seek(sections.frameRecords + static_cast<std::size_t>(pathOffset));
    const std::uint32_t length = r.U(2);
    if (!r.ok() || length == 0 || length > 256) {
      reason = "frame record " + std::to_string(i + 1) + " of the table of contents has no folder";
      return false;
    }
    const std::string folder = r.Text(length);
    if (!frame || !r.ok()) continue;
    f.path = ExistingPath(FrameFolder(tocFolder, folder), f.fileName);
    (*frame)(std::move(f));
  }
  if (!r.ok()) {
    reason = "the table of contents is cut short";
    return false;
  }
  return true;
}

}  // namespace

bool ReadRpfTocFrames(const std::string& path, RpfToc& toc,
                      const std::function<void(RpfTocFrameInfo&& frame)>& frame,
                      std::string& reason) {
  toc = RpfToc{};
  const TocFile file(path);
  if (file.fd() < 0) {
    reason = "the file cannot be opened";
    return false;
  }
  Reader r(file.fd(), file.size());
  TocSections sections;
  if (!ReadSections(file, r, sections, reason)) return false;
  ReadBoundaries(r, sections, toc.boundaries);
  FrameIndex index;
  if (!ReadFrameIndex(r, sections, index, reason)) return false;
  // The whole index is checked before the first frame is handed on, so a table damaged anywhere
  // gives no frames at all; only the second pass looks for the files on disk.
  const std::filesystem::path tocFolder = std::filesystem::path(path).parent_path();
  if (!WalkFrames(r, sections, index, toc, tocFolder, nullptr, reason)) return false;
  toc.listed = index.frames;
  return WalkFrames(r, sections, index, toc, tocFolder, &frame, reason);
}

bool ReadRpfToc(const std::string& path, RpfToc& toc, std::string& reason) {
  std::vector<RpfTocFrameInfo> frames;
  const bool ok = ReadRpfTocFrames(
      path, toc, [&](RpfTocFrameInfo&& f) { frames.push_back(std::move(f)); }, reason);
  toc.frames = ok ? std::move(frames) : std::vector<RpfTocFrameInfo>{};
  return ok;
}

bool RpfTocFrameExtent(const RpfToc& toc, const RpfTocFrameInfo& frame, RpfTocFramePlace& place) {
  constexpr double kSide = 1536;
  if (frame.boundary >= toc.boundaries.size()) return false;
  const RpfTocBoundaryInfo& b = toc.boundaries[frame.boundary];
  // Zones 9 and J lie around the poles, in a plane projection.
  if (b.zone == "9" || b.zone == "J" || b.zone == "j") return false;
  const double numbers[] = {b.northWestLat,     b.northWestLon,     b.southWestLat, b.southWestLon,
                            b.northEastLat,     b.northEastLon,     b.southEastLat, b.southEastLon,
                            b.latitudeInterval, b.longitudeInterval};
  for (double v : numbers)
    if (!std::isfinite(v) || std::fabs(v) > 360) return false;
  const double dy = b.latitudeInterval, dx = b.longitudeInterval;
  if (!(dy > 0) || !(dx > 0) || b.frameRows == 0 || b.frameColumns == 0 || b.frameRows > 100000 ||
      b.frameColumns > 100000 || frame.row < 0 || frame.column < 0 ||
      static_cast<std::uint32_t>(frame.row) >= b.frameRows ||
      static_cast<std::uint32_t>(frame.column) >= b.frameColumns)
    return false;
  // North-up, and the corners span the rectangle's frames, to half a pixel.
  const double north = b.northWestLat, south = b.southWestLat;
  const double west = b.northWestLon, east = b.northEastLon;
  auto near = [](double a, double c, double tolerance) { return std::fabs(a - c) <= tolerance; };
  if (!near(b.northEastLat, north, dy / 2) || !near(b.southEastLat, south, dy / 2) ||
      !near(b.southWestLon, west, dx / 2) || !near(b.southEastLon, east, dx / 2) ||
      !near(north - south, b.frameRows * kSide * dy, dy / 2) ||
      !near(east - west, b.frameColumns * kSide * dx, dx / 2) || north > 90 || south < -90)
    return false;
  place.pixelWidth = dx;
  place.pixelHeight = dy;
  place.west = west + frame.column * (kSide * dx);
  place.east = place.west + kSide * dx;
  place.north = north - (b.frameRows - 1 - static_cast<std::uint32_t>(frame.row)) * (kSide * dy);
  place.south = place.north - kSide * dy;
  return true;
}

}  // namespace velk::productline
