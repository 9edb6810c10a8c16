// Reader of the headers of an RPF frame file (a NITF 2.0 or 2.1 file): the file's stated
// length, its first image's size, bands and corner coordinates, and whether the segments it
// states fit in the file. Reads at most the first few kilobytes; every field is checked against
// what was read. It lets a catalog load trust a frame that its table of contents places without
// opening it through GDAL.
#pragma once

#include <cstdint>
#include <string>

namespace velk::productline {

struct NitfFrameHeader {
  std::uint64_t fileSize = 0;      // on disk
  std::uint64_t statedLength = 0;  // the header's file length
  std::uint64_t segmentsEnd = 0;   // where the header and the stated image segments end
  int rows = 0;
  int columns = 0;
  int bands = 0;
  // The four corners of IGEOLO (upper left, upper right, lower right, lower left), degrees;
  // hasCorners false without them (no or unknown coordinates).
  bool hasCorners = false;
  double cornerLon[4] = {0, 0, 0, 0};
  double cornerLat[4] = {0, 0, 0, 0};
};

// Options of the reader.
struct NitfFrameHeaderOptions {
  std::size_t maxHeaderBytes = 16384;  // a header that needs more is not read
};

// Reads the headers; false with the reason when the file cannot be opened or its headers are
// not those of a NITF file with an image.
bool ReadNitfFrameHeader(const std::string& path, NitfFrameHeader& header, std::string& reason,
                         const NitfFrameHeaderOptions& options = {});

// Whether the file is whole as its header states: as long as stated, and its image segments
// inside that length.
inline bool NitfFrameWhole(const NitfFrameHeader& h) {
  return h.statedLength == h.fileSize && h.segmentsEnd <= h.fileSize && h.segmentsEnd > 0;
}

}  // namespace velk::productline
