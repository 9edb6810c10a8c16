// Byte order of shapefile headers, indexes and records: file codes, lengths and offsets are
// big-endian, shape types and coordinates little-endian (as this host is). Platform-internal.
#pragma once

#include <cstdint>
#include <cstring>

namespace velk::host {

inline std::uint32_t ShpBig32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

inline void PutShpBig32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

template <typename T>
T ShpLittle(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace velk::host
