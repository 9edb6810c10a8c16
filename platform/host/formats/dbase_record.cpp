/*
 * Reads a dBASE header into a layout of record count, header length, record length and fields with
 * their offsets in the record, and checks that layout against the file. It also builds records
 * that follow the layout. ParseDbaseLayout works on bytes already read. ReadDbaseLayout and
 * CheckDbaseFile first read 32 bytes to learn the header length, then read the whole header again.
 * DbaseRecord builds its null record once and copies it back on Clear. Each setter writes one
 * field in place, and a setter that returns false leaves that field's bytes untouched.
 */
#include "platform/host/formats/dbase_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

#include "platform/host/formats/dataset_files.h"

namespace velk::host {

bool ParseDbaseLayout(const unsigned char* h, std::size_t size, DbaseLayout& out,
                      std::string& why, bool anyFieldType) {
  if (size < 32) {
    why = "the dBASE header cannot be read";
    return false;
  }
  // The count is little-endian in bytes 4 to 7; the top byte is widened to 32 bits before the
  // shift by 24, so it cannot reach an int's sign bit. The header length is in bytes 8 and 9, the
  // record length in bytes 10 and 11.
  out.records = h[4] | h[5] << 8 | h[6] << 16 | static_cast<std::uint32_t>(h[7]) << 24;
  out.headerLength = h[8] | h[9] << 8;
  out.recordLength = h[10] | h[11] << 8;
  out.fields.clear();
  // The header must hold the 32-byte file header plus at least the 0x0D terminator, and a record
  // must hold at least its deletion flag.
  if (out.headerLength < 33 || out.recordLength < 1) {
    why = "the dBASE header is not whole";
    return false;
  }
  if (static_cast<std::size_t>(out.headerLength) > size) {
    why = "the dBASE fields cannot be read";
    return false;
  }
  // The fields start at offset 1 because byte 0 of every record is the deletion flag.
  int offset = 1;  // after the deletion flag
  int at = 32;
  // Field descriptors are 32 bytes each, starting at byte 32. The walk stops at the terminator or
  // when the next descriptor would not fit. With a header length of 97 and two fields, the
  // descriptors sit at 32 and 64, and the walk stops at 96.
  for (; at + 32 <= out.headerLength && h[at] != 0x0D; at += 32) {
    const unsigned char* d = h + at;
    DbaseField f;
    f.type = static_cast<char>(d[11]);
    if (f.type == 'N' || f.type == 'F' || f.type == 'D') {
      f.width = d[16];
      f.decimals = d[17];
    } else if (f.type == 'C') {
      // A text field's width spans two bytes, with d[17] as the high byte, so d[16]=44 and d[17]=1
      // give 300. Its decimals stay 0.
      f.width = d[16] + d[17] * 256;
    } else if (anyFieldType) {
      f.width = d[16];
      f.decimals = d[17];
    } else {
      why = "a dBASE field of another type";
      return false;
    }
    f.offset = offset;
    offset += f.width;
    out.fields.push_back(f);
  }
  // The terminator must lie inside the header. With a header length of 96 and two fields, at ends
  // at 96 and this check fails.
  if (at >= out.headerLength || h[at] != 0x0D) {
    why = "the dBASE header's field list does not end where its length says";
    return false;
  }
  // The fields must fill the record exactly. Widths 10 and 5 give an offset of 16, so the record
  // length must be 16.
  if (offset != out.recordLength) {
    why = "the dBASE fields do not fill its records";
    return false;
  }
  return true;
}

bool ReadDbaseLayout(int fd, DbaseLayout& out, std::string& why, bool anyFieldType) {
  unsigned char h[32];
  if (::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) {
    why = "the dBASE header cannot be read";
    return false;
  }
  // At least 32 bytes are read even when the stored length is smaller, so ParseDbaseLayout
  // receives a whole header and reports the bad length itself.
  std::vector<unsigned char> header(std::max<std::size_t>(sizeof h, h[8] | h[9] << 8));
  if (::pread(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
    why = "the dBASE fields cannot be read";
    return false;
  }
  return ParseDbaseLayout(header.data(), header.size(), out, why, anyFieldType);
}

bool WriteDbaseUpdateDate(int fd) {
  // Years since 1900, month, day.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The last-update date is stored in header bytes 1 to 3 as years since 1900, month and day. The
  // year 1900+n is written as n.
  const unsigned char date[3] = {static_cast<unsigned char>(utc.tm_year),
                                 static_cast<unsigned char>(utc.tm_mon + 1),
                                 static_cast<unsigned char>(utc.tm_mday)};
  return WriteFileAt(fd, date, sizeof date, 1);
}

bool CheckDbaseFile(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = "the dBASE file cannot be opened";
    return false;
  }
  struct stat st {};
  std::vector<unsigned char> header(32);
  // Failing fstat, a path that is not a regular file, and a short read all end in the same message
  // below.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  if (ok) {
    header.resize(std::max<std::size_t>(32, header[8] | header[9] << 8));
    // The size check runs before the second read. It also guarantees st_size ≥ headerLength, so
    // the subtraction below cannot wrap.
    ok = static_cast<std::uintmax_t>(st.st_size) >= header.size() &&
         ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  }
  ::close(fd);
  if (!ok) {
    why = "the dBASE header cannot be read: it is longer than the file";
    return false;
  }
  DbaseLayout layout;
  // Any field type is accepted here, because this only checks that the header agrees with the
  // file.
  if (!ParseDbaseLayout(header.data(), header.size(), layout, why, true)) return false;
  // The records the header counts must fill the file, give or take the end-of-file mark.
  const std::uint64_t data = static_cast<std::uint64_t>(st.st_size) - layout.headerLength;
  const std::uint64_t counted = static_cast<std::uint64_t>(layout.records) * layout.recordLength;
  if (counted > data) {
    why = "the dBASE header counts " + std::to_string(layout.records) +
          " records but the file is cut short after " +
          std::to_string(data / static_cast<std::uint64_t>(layout.recordLength));
    return false;
  }
  // Up to one record length of extra bytes is accepted. With a record length of 16 and 100 records
  // counted, 1600 to 1616 data bytes pass. With 1617 bytes this check fails and the message
  // reports 101 records held.
  if (data - counted >= static_cast<std::uint64_t>(layout.recordLength) + 1) {
    why = "the dBASE header counts " + std::to_string(layout.records) +
          " records but the file holds " +
          std::to_string(data / static_cast<std::uint64_t>(layout.recordLength));
    return false;
  }
  return true;
}

DbaseRecord::DbaseRecord(std::vector<DbaseField> fields, int recordLength)
    : fields_(std::move(fields)), nullRecord_(static_cast<std::size_t>(recordLength), ' ') {
  for (const DbaseField& f : fields_)
    std::fill_n(nullRecord_.begin() + f.offset, f.width, DbaseNullMark(f.type));
  record_ = nullRecord_;
}

void DbaseRecord::Clear() { std::memcpy(record_.data(), nullRecord_.data(), record_.size()); }

bool DbaseRecord::SetText(int field, std::string_view bytes) {
  const DbaseField& f = fields_[static_cast<std::size_t>(field)];
  // The width is checked before the cut at the first NUL. A 12-byte view with a NUL at index 3
  // fails for a 10-byte field, even though only 3 bytes would be written.
  if (f.type != 'C' || bytes.size() > static_cast<std::size_t>(f.width)) return false;
  bytes = bytes.substr(0, bytes.find('\0'));
  char* at = record_.data() + f.offset;
  std::memcpy(at, bytes.data(), bytes.size());
  // Text is left-aligned, and the rest of the field is padded with spaces.
  std::fill_n(at + bytes.size(), f.width - static_cast<int>(bytes.size()), ' ');
  return true;
}

bool DbaseRecord::SetNumber(int field, double value) {
  const DbaseField& f = fields_[static_cast<std::size_t>(field)];
  if (f.type == 'C') return false;
  // "%*.*f": the digits right-aligned in the field's width.
  char text[400];
  // The value is written in fixed notation with the field's decimals. In a field of width 10 with
  // 2 decimals, 3.14159 becomes "3.14" (4 characters) after six spaces. Text longer than the width
  // is refused.
  auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, f.decimals);
  const int length = static_cast<int>(r.ptr - text);
  if (r.ec != std::errc() || length > f.width) return false;
  char* at = record_.data() + f.offset;
  std::fill_n(at, f.width - length, ' ');
  std::memcpy(at + f.width - length, text, static_cast<std::size_t>(length));
  return true;
}

bool DbaseRecord::SetDate(int field, int year, int month, int day) {
  const DbaseField& f = fields_[static_cast<std::size_t>(field)];
  // Only the year's range and an all-zero date are checked. Year 5, month 3, day 7 gives the
  // number 50307, right-aligned through SetNumber.
  if (f.type != 'D' || year < 0 || year > 9999 || (year == 0 && month == 0 && day == 0))
    return false;
  return SetNumber(field, year * 10000.0 + month * 100.0 + day);
}

}  // namespace velk::host
