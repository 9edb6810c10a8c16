/*
 * Reads the start of a NITF 2.0 or 2.1 file and fills NitfFrameHeader from it without decoding any
 * image. ReadNitfFrameHeader reads up to 4096 bytes. It then peeks at the file header's length so
 * the read also covers the first image subheader, still within maxHeaderBytes. It walks fixed
 * offsets through Fields, which latches any out-of-range or non-digit field into one flag that is
 * checked after each group of reads. The subheader's coordinate letter picks DegreesMinutesSeconds
 * or DecimalDegrees for the four corners.
 */
#include "platform/productline/nitf_frame_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velk::productline {
namespace {

// Fields by offset in the bytes read; a field past them or not of its kind fails the reader.
class Fields {
 public:
  explicit Fields(const std::vector<char>& bytes) : bytes_(bytes) {}
  // Written as width <= size - at, so at + width cannot overflow. With size 10, at 8 and width 3,
  // it gives 3 > 2 and false.
  bool Has(std::size_t at, std::size_t width) const {
    return at <= bytes_.size() && width <= bytes_.size() - at;
  }
  // A failed read returns an empty string and clears ok_, and later reads still run. So callers
  // read several fields, then test ok() once.
  std::string Text(std::size_t at, std::size_t width) {
    if (!Has(at, width)) {
      ok_ = false;
      return {};
    }
    return std::string(bytes_.data() + at, width);
  }
  // Only ASCII digits pass: "012" gives 12, while a space or sign fails. At most 12 digits are
  // asked for, which fits in 64 bits.
  std::uint64_t Number(std::size_t at, std::size_t width) {
    const std::string t = Text(at, width);
    std::uint64_t v = 0;
    for (char c : t) {
      if (c < '0' || c > '9') {
        ok_ = false;
        return 0;
      }
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
  }
  bool ok() const { return ok_; }

 private:
  // Held by reference, so the vector must outlive the Fields.
  const std::vector<char>& bytes_;
  bool ok_ = true;
};

bool Digits(const std::string& t, std::size_t at, std::size_t width, double& v) {
  if (at + width > t.size()) return false;
  double out = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  v = out;
  return true;
}

// "ddmmssXdddmmssY" (X N or S, Y E or W).
bool DegreesMinutesSeconds(const std::string& t, double& lat, double& lon) {
  double d, m, s, ld, lm, ls;
  // Minutes and seconds must stay below 60. For example, "453015N0751230W" gives latitude 45.50417
  // and longitude -75.20833.
  if (!Digits(t, 0, 2, d) || !Digits(t, 2, 2, m) || !Digits(t, 4, 2, s) || !Digits(t, 7, 3, ld) ||
      !Digits(t, 10, 2, lm) || !Digits(t, 12, 2, ls) || m >= 60 || s >= 60 || lm >= 60 || ls >= 60)
    return false;
  const char ns = t[6], ew = t[14];
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return false;
  lat = (d + m / 60 + s / 3600) * (ns == 'S' ? -1 : 1);
  lon = (ld + lm / 60 + ls / 3600) * (ew == 'W' ? -1 : 1);
  return lat <= 90 && lon <= 180;
}

// "+dd.ddd+ddd.ddd".
bool DecimalDegrees(const std::string& t, double& lat, double& lon) {
  // A sign is required, then only digits or dots, and strtod must consume every character. So
  // "+45.500" gives 45.5, while "+45.5.1" stops at the second dot and fails.
  auto parse = [](const std::string& s, double& v) {
    if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
    for (std::size_t i = 1; i < s.size(); ++i)
      if ((s[i] < '0' || s[i] > '9') && s[i] != '.') return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
  };
  // The 7 latitude characters plus the 8 longitude characters fill one 15-character corner.
  return parse(t.substr(0, 7), lat) && parse(t.substr(7, 8), lon) && lat >= -90 && lat <= 90 &&
         lon >= -180 && lon <= 180;
}

}  // namespace

bool ReadNitfFrameHeader(const std::string& path, NitfFrameHeader& header, std::string& reason,
                         const NitfFrameHeaderOptions& options) {
  header = NitfFrameHeader{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::string("the file cannot be opened (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  // Directories, devices and other non-regular files are refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    reason = "not a file";
    return false;
  }
  header.fileSize = static_cast<std::uint64_t>(st.st_size);
  // Only the headers are wanted: no read-ahead of the pixels behind them.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  std::vector<char> bytes;
  // The first kilobytes hold the headers of a frame; a longer file header is read as far as
  // the options allow.
  auto readUpTo = [&](std::uint64_t wanted) {
    // Capped by the wanted size, the file size and maxHeaderBytes. Bytes already read are kept and
    // only the rest is read. A short read leaves bytes as long as what arrived.
    const std::size_t size = static_cast<std::size_t>(
        std::min<std::uint64_t>({wanted, header.fileSize, options.maxHeaderBytes}));
    std::size_t got = bytes.size();
    bytes.resize(size);
    while (got < size) {
      const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  };
  readUpTo(4096);
  // 400 bytes reach the header-length field at its farthest place, 394 + 6.
  if (bytes.size() >= 360 + 40) {
    // The file header's length, to read the first image subheader (about 1 KB) behind it.
    std::uint64_t length = 0;
    // The 6-digit header length follows the 12-digit file length at 342. A NITF 2.0 downgrade
    // pushes it from 354 to 394.
    const std::size_t at = (bytes.size() > 286 && std::string(bytes.data() + 280, 6) == "999998" &&
                            std::string(bytes.data(), 9) == "NITF02.00")
                               ? 394
                               : 354;
    for (std::size_t i = at; i < at + 6 && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
      length = length * 10 + static_cast<unsigned>(bytes[i] - '0');
    // Asks for 2048 bytes past the file header for the image subheader. A header of 3000 bytes
    // asks for 5048, while one of 404 is already covered by the first 4096.
    if (length + 2048 > bytes.size()) readUpTo(length + 2048);
  }
  ::close(fd);
  Fields f(bytes);
  const std::string version = f.Text(0, 9);
  const bool v21 = version == "NITF02.10";
  if (!v21 && version != "NITF02.00") {
    reason = "not a NITF 2.0 or 2.1 file";
    return false;
  }
  // NITF 2.0 has a 40-character downgrade event after the downgrade "999998".
  const std::size_t shift = !v21 && f.Text(280, 6) == "999998" ? 40 : 0;
  const std::size_t lengthAt = 342 + shift;
  // A 12-digit file length, a 6-digit header length and a 3-digit image count follow in turn.
  header.statedLength = f.Number(lengthAt, 12);
  const std::uint64_t headerLength = f.Number(lengthAt + 12, 6);
  const std::uint64_t images = f.Number(lengthAt + 18, 3);
  if (!f.ok() || images == 0) {
    reason = "its file header holds no image";
    return false;
  }
  std::uint64_t end = headerLength;
  // Each image adds a 6-digit subheader length and a 10-digit image length. A 404-byte header with
  // one image of 439 + 2359296 ends at 2360139.
  for (std::uint64_t i = 0; i < images; ++i) {
    const std::size_t at = lengthAt + 21 + static_cast<std::size_t>(i) * 16;
    end += f.Number(at, 6) + f.Number(at + 6, 10);
  }
  // The first image subheader must start inside what was read.
  if (!f.ok() || headerLength > bytes.size()) {
    reason = "its file header is damaged or too long";
    return false;
  }
  header.segmentsEnd = end;
  const std::size_t image = static_cast<std::size_t>(headerLength);
  if (f.Text(image, 2) != "IM") {
    reason = "its image subheader is missing";
    return false;
  }
  // A NITF 2.0 subheader moves its later fields 40 bytes on when its own downgrade is "999998".
  const std::size_t s = image + (!v21 && f.Text(image + 284, 6) == "999998" ? 40 : 0);
  header.rows = static_cast<int>(f.Number(s + 333, 8));
  header.columns = static_cast<int>(f.Number(s + 341, 8));
  const std::string coordinates = f.Text(s + 371, 1);
  // No coordinates is a blank in 2.1 and 'N' in 2.0.
  const bool hasGeolo = v21 ? coordinates != " " : coordinates != "N";
  std::size_t next = s + 372;
  if (hasGeolo) {
    const std::string geolo = f.Text(next, 60);
    next += 60;
    // Only 'G' and 'D' are decoded. Other letters still skip the 60 bytes but leave hasCorners
    // false.
    bool corners = f.ok() && (coordinates == "G" || coordinates == "D");
    // Stops at the first corner that fails. Corners parsed before it stay written, though
    // hasCorners is false.
    for (int c = 0; c < 4 && corners; ++c) {
      const std::string corner = geolo.substr(static_cast<std::size_t>(c) * 15, 15);
      corners = coordinates == "G"
                    ? DegreesMinutesSeconds(corner, header.cornerLat[c], header.cornerLon[c])
                    : DecimalDegrees(corner, header.cornerLat[c], header.cornerLon[c]);
    }
    header.hasCorners = corners;
  }
  const std::uint64_t comments = f.Number(next, 1);
  // Each comment is 80 bytes.
  next += 1 + static_cast<std::size_t>(comments) * 80;
  const std::string compression = f.Text(next, 2);
  next += 2;
  // Compression codes other than NC and NM carry a 4-character rate.
  if (compression != "NC" && compression != "NM") next += 4;
  header.bands = static_cast<int>(f.Number(next, 1));
  // In 2.1 a band count of 0 means the count follows in 5 digits, so "0" then "00012" gives 12.
  if (v21 && header.bands == 0) header.bands = static_cast<int>(f.Number(next + 1, 5));
  if (!f.ok()) {
    reason = "its image subheader is damaged or cut short";
    return false;
  }
  return true;
}

}  // namespace velk::productline
