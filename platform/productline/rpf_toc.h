// Reader of an RPF table of contents (A.TOC, with or without its NITF wrapper): its boundary
// rectangles and the frame files it lists, with the frames' full paths. Plain bytes in, plain
// data out; every length and offset is checked against the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velk::productline {

struct RpfTocBoundaryInfo {
  std::string productType;  // "CADRG", "CIB", ...
  std::string scale;        // as written: "1:1M"
  std::string zone;
  // The rectangle's corners (degrees), the size of a pixel (degrees of latitude and longitude)
  // and how many frames it holds each way, as written.
  double northWestLat = 0, northWestLon = 0, southWestLat = 0, southWestLon = 0;
  double northEastLat = 0, northEastLon = 0, southEastLat = 0, southEastLon = 0;
  double latitudeInterval = 0, longitudeInterval = 0;
  std::uint32_t frameRows = 0, frameColumns = 0;
};

struct RpfTocFrameInfo {
  std::size_t boundary = 0;  // index into the boundaries
  int row = 0;
  int column = 0;
  std::string fileName;
  std::string path;  // the folder it names, joined to the table's folder
};

struct RpfToc {
  std::vector<RpfTocBoundaryInfo> boundaries;
  std::vector<RpfTocFrameInfo> frames;
  std::size_t listed = 0;  // the frames its index lists
};

// Reads the table; false with the reason when the file is not one or is cut short.
bool ReadRpfToc(const std::string& path, RpfToc& toc, std::string& reason);
// The same, handing each frame to frame in the table's order instead of keeping it (toc gets
// the boundary rectangles only). The whole table is checked first: when it is refused, no frame
// has been handed on.
bool ReadRpfTocFrames(const std::string& path, RpfToc& toc,
                      const std::function<void(RpfTocFrameInfo&& frame)>& frame,
                      std::string& reason);

// Where a frame lies (degrees, WGS 84), by its rectangle and its row (0 the southernmost) and
// column. False where the table cannot say: a polar zone (its rectangles are not in degrees), a
// rectangle that is not north-up, whose corners do not span its frames, or whose numbers are
// out of range, or a frame outside its rectangle.
struct RpfTocFramePlace {
  double west = 0, south = 0, east = 0, north = 0;
  double pixelWidth = 0, pixelHeight = 0;  // degrees
};
bool RpfTocFrameExtent(const RpfToc& toc, const RpfTocFrameInfo& frame, RpfTocFramePlace& place);

}  // namespace velk::productline
