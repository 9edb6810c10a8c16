// Shape records over any shapefile and index bytes (the input's two parts): read or not, never
// past the files, a record's content never longer than the .shp holds, and a point only from a
// record long enough for one.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/host/formats/shapefile_records.h"

using namespace velk::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [shx, shp] = velk::fuzz::TwoParts(velk::fuzz::Bytes(data, size));
  const std::string shpPath = velk::fuzz::AsFile(shp, "records.shp");
  const std::string shxPath = velk::fuzz::AsFile(shx, "records.shx");
  std::string why;
  auto records = ShapefileRecords::Open(shpPath, shxPath, why);
  if (!records) return 0;
  std::vector<unsigned char> content;
  for (std::int64_t index : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, std::int64_t{2},
                             records->Count() - 1, records->Count()}) {
    const ShapeRecordStatus status = records->Read(index, content);
    if (status != ShapeRecordStatus::kOk && !content.empty()) std::abort();
    if (content.size() + 8 > shp.size() && status == ShapeRecordStatus::kOk) std::abort();
    double x = 0, y = 0;
    if (PointOfRecord(content, x, y) && content.size() < 20) std::abort();
  }
  return 0;
}
