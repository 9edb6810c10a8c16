// The RPF frame headers' reader over any bytes: read or refused with a reason; what it reads is
// in range, and a file cut short is never taken as whole.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/productline/nitf_frame_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = velk::fuzz::AsFile(velk::fuzz::Bytes(data, size), "frame.ntf");
  velk::productline::NitfFrameHeader header;
  std::string reason;
  if (!velk::productline::ReadNitfFrameHeader(path, header, reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (header.fileSize != size) std::abort();
  if (velk::productline::NitfFrameWhole(header) && header.statedLength != size) std::abort();
  for (int c = 0; header.hasCorners && c < 4; ++c)
    if (!(header.cornerLat[c] >= -90 && header.cornerLat[c] <= 90) ||
        !(header.cornerLon[c] >= -180 && header.cornerLon[c] <= 180))
      std::abort();
  return 0;
}
