/*
 * Reads a VRT mosaic by copying its rasters' cells straight into each requested window, when every
 * source of every band is placed cell for cell with the band's data type and nothing changes the
 * values. AlignedMosaicReader checks each band through Placements and returns null at the first
 * that fails. Compose fills the window with no-data or zero, then copies each source's overlap in
 * source order, later over earlier, keeping a chunk of each source's rows read ahead. Reads in
 * whole rows from the top feed CellStatistics for AlignedMosaicStatistics. The VRT is held by
 * plain pointer and must outlive the reader.
 */
#include "platform/host/analysis/aligned_mosaic_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cpl_minixml.h>
#include <vrtdataset.h>

namespace velk::host::analysis {

namespace {

// A raster's window in the mosaic, and the rows of it read so far.
struct Placed {
  // Owned by the VRT's source, not by this struct.
  GDALRasterBand* band = nullptr;
  int srcX = 0, srcY = 0;  // the window's corner in the raster
  int dstX = 0, dstY = 0;  // and in the mosaic
  int width = 0, height = 0;
  // Set only for Byte, Int16 and UInt16 bands; Placements refuses any other type that has one.
  std::optional<double> skip;  // cells of this value leave what lies beneath
  std::unique_ptr<unsigned char[]> rows;  // the window's rows [first, first + count)
  // The bytes allocated at rows; zero after the buffer was handed to spare_.
  std::size_t capacity = 0;
  int first = 0, count = 0;
};

// A raster's rows read at a time, at most: a raster of a few megabytes is read at once.
constexpr long long kChunkBytes = 16LL << 20;

// These are the only types Put's switch handles; their cells are compared with skip as doubles,
// which hold them exactly.
bool IntegerCells(GDALDataType t) {
  return t == GDT_Byte || t == GDT_Int16 || t == GDT_UInt16;
}

// Whether a source takes its raster's cells unchanged (no scaling, lookup table, palette
// component or mask), its no-data value (cells it does not write) in skip.
bool TakesCellsUnchanged(VRTSimpleSource* s, std::optional<double>& skip) {
  // A SimpleSource copies its cells as they are; any type other than ComplexSource is refused.
  const std::string type = s->GetType();
  if (type == "SimpleSource") return true;
  if (type != "ComplexSource") return false;
  auto* complex = static_cast<VRTComplexSource*>(s);
  if (!complex->AreValuesUnchanged()) return false;
  // The XML form shows the elements that AreValuesUnchanged does not cover. ok is kept rather than
  // returning early, so the node is freed on every path.
  CPLXMLNode* xml = complex->SerializeToXML("");
  if (!xml) return false;
  bool ok = true;
  for (const char* changing :
       {"UseMaskBand", "ColorTableComponent", "LUT", "Exponent", "ScaleOffset", "ScaleRatio"})
    if (CPLGetXMLNode(xml, changing)) ok = false;
  if (const char* nd = CPLGetXMLValue(xml, "NODATA", nullptr)) {
    const double v = CPLAtof(nd);
    // A NaN no-data value is not kept, since no integer cell could equal it.
    if (!std::isnan(v)) skip = v;
  }
  CPLDestroyXMLNode(xml);
  return ok;
}

// Where each raster of the band lands, when all are taken cell for cell; nothing otherwise.
std::optional<std::vector<Placed>> Placements(VRTSourcedRasterBand* band, int width, int height) {
  std::vector<Placed> out;
  const GDALDataType type = band->GetRasterDataType();
  for (int i = 0; i < band->nSources; ++i) {
    // One source that is not simple, changes cells or has another data type refuses the whole
    // band.
    if (!band->papoSources[i]->IsSimpleSource()) return std::nullopt;
    auto* s = static_cast<VRTSimpleSource*>(band->papoSources[i]);
    Placed p;
    if (!TakesCellsUnchanged(s, p.skip)) return std::nullopt;
    p.band = s->GetRasterBand();
    if (!p.band || p.band->GetRasterDataType() != type) return std::nullopt;
    // A no-data value on a floating-point source is refused, since Put compares only integer
    // types.
    if (p.skip && !IntegerCells(type)) return std::nullopt;
    double rx = 0, ry = 0, rw = 0, rh = 0;
    int reqX = 0, reqY = 0, reqW = 0, reqH = 0, outX = 0, outY = 0, outW = 0, outH = 0;
    bool error = false;
    // These are the source's windows for a read of the whole mosaic at full size; false without
    // error means the source misses the mosaic.
    if (!s->GetSrcDstWindow(0, 0, width, height, width, height, &rx, &ry, &rw, &rh, &reqX, &reqY,
                            &reqW, &reqH, &outX, &outY, &outW, &outH, error)) {
      if (error) return std::nullopt;
      continue;  // outside the mosaic
    }
    // Cell for cell: the window read is the window written, at whole cells.
    if (rx != reqX || ry != reqY || rw != reqW || rh != reqH || reqW != outW || reqH != outH)
      return std::nullopt;
    // Reaching here, the double window equals the integer one and the read size equals the written
    // size. A source stretched from 100 to 200 cells wide would have reqW 100 and outW 200 and is
    // refused.
    p.srcX = reqX;
    p.srcY = reqY;
    p.dstX = outX;
    p.dstY = outY;
    p.width = outW;
    p.height = outH;
    out.push_back(std::move(p));
  }
  // Empty when no source touches the mosaic; every read then gives the background alone.
  return out;
}

// Cells equal to skip leave the destination as it was, so the mosaic beneath shows through.
template <typename T>
void PutSkipping(const T* from, T* to, int n, double skip) {
  for (int i = 0; i < n; ++i)
    if (static_cast<double>(from[i]) != skip) to[i] = from[i];
}

void Put(const unsigned char* from, unsigned char* to, int n, GDALDataType type,
         const std::optional<double>& skip) {
  if (!skip) {
    std::memcpy(to, from, static_cast<std::size_t>(n) * GDALGetDataTypeSizeBytes(type));
    return;
  }
  switch (type) {
    case GDT_Byte: PutSkipping(from, to, n, *skip); break;
    case GDT_Int16:
      PutSkipping(reinterpret_cast<const std::int16_t*>(from), reinterpret_cast<std::int16_t*>(to),
                  n, *skip);
      break;
    // GDT_UInt16, the last type that IntegerCells allows.
    default:
      PutSkipping(reinterpret_cast<const std::uint16_t*>(from),
                  reinterpret_cast<std::uint16_t*>(to), n, *skip);
      break;
  }
}

class AlignedBand final : public GDALRasterBand {
 public:
  // Blocks are whole rows of the mosaic, so GDAL's block reads reach Compose one row at a time.
  AlignedBand(GDALDataset* owner, int number, GDALRasterBand* vrt, std::vector<Placed> placed)
      : vrt_(vrt), placed_(std::move(placed)) {
    poDS = owner;
    nBand = number;
    nRasterXSize = owner->GetRasterXSize();
    nRasterYSize = owner->GetRasterYSize();
    eDataType = vrt->GetRasterDataType();
    nBlockXSize = nRasterXSize;
    nBlockYSize = 1;
    SetDescription(vrt->GetDescription());
  }

  // Value metadata comes from the VRT band unchanged.
  double GetNoDataValue(int* has) override { return vrt_->GetNoDataValue(has); }
  GDALColorTable* GetColorTable() override { return vrt_->GetColorTable(); }
  GDALColorInterp GetColorInterpretation() override { return vrt_->GetColorInterpretation(); }
  double GetOffset(int* has) override { return vrt_->GetOffset(has); }
  double GetScale(int* has) override { return vrt_->GetScale(has); }
  const char* GetUnitType() override { return vrt_->GetUnitType(); }
  char** GetCategoryNames() override { return vrt_->GetCategoryNames(); }
  GDALRasterAttributeTable* GetDefaultRAT() override { return vrt_->GetDefaultRAT(); }
  bool Statistics(CellStatistics& stats) const {
    // Holds only after reads covered rows 0 to the last, each once and in order; any other read
    // pattern leaves false.
    if (!inOrder_ || nextRow_ != nRasterYSize) return false;
    stats = seen_;
    return true;
  }
  char** GetMetadataDomainList() override { return vrt_->GetMetadataDomainList(); }
  char** GetMetadata(const char* domain) override { return vrt_->GetMetadata(domain); }
  const char* GetMetadataItem(const char* name, const char* domain) override {
    return vrt_->GetMetadataItem(name, domain);
  }

 protected:
  // The block's column is always 0, since a block spans the whole row.
  CPLErr IReadBlock(int, int row, void* data) override {
    return Compose(0, row, nRasterXSize, 1, static_cast<unsigned char*>(data));
  }

  CPLErr IRasterIO(GDALRWFlag rw, int x, int y, int w, int h, void* buffer, int bw, int bh,
                   GDALDataType bufferType, GSpacing pixelSpace, GSpacing lineSpace,
                   GDALRasterIOExtraArg* extra) override {
    // Writes and reads at another size go through GDAL's generic path, which reads via IReadBlock.
    if (rw != GF_Read || bw != w || bh != h)
      return GDALRasterBand::IRasterIO(rw, x, y, w, h, buffer, bw, bh, bufferType, pixelSpace,
                                       lineSpace, extra);
    const int size = GDALGetDataTypeSizeBytes(eDataType);
    // A buffer of packed rows in the band's own type is composed in place.
    if (bufferType == eDataType && pixelSpace == size && lineSpace == pixelSpace * w)
      return Compose(x, y, w, h, static_cast<unsigned char*>(buffer));
    // Otherwise the cells are composed into scratch_ and converted row by row, for example Int16
    // cells into a Float64 buffer with its own strides.
    scratch_.resize(static_cast<std::size_t>(w) * h * size);
    if (const CPLErr e = Compose(x, y, w, h, scratch_.data()); e != CE_None) return e;
    for (int r = 0; r < h; ++r)
      GDALCopyWords(scratch_.data() + static_cast<std::size_t>(r) * w * size, eDataType, size,
                    static_cast<unsigned char*>(buffer) + r * lineSpace, bufferType,
                    static_cast<int>(pixelSpace), w);
    return CE_None;
  }

 private:
  // The window's rows [from, to) held in p.rows, read from the raster when they are not.
  CPLErr Hold(Placed& p, int from, int to) {
    if (p.first <= from && to <= p.first + p.count) return CE_None;
    const long long rowBytes =
        static_cast<long long>(p.width) * GDALGetDataTypeSizeBytes(eDataType);
    // Reads at least the rows asked for, up to a chunk, never past the window's foot. With height
    // 5000, from 0, to 1 and 8000-byte rows, 2097 rows are read.
    const int count = static_cast<int>(std::min<long long>(
        p.height - from, std::max<long long>(to - from, kChunkBytes / std::max(1LL, rowBytes))));
    const std::size_t bytes = static_cast<std::size_t>(rowBytes) * count;
    // A buffer only grows; one already large enough is reused.
    if (p.capacity < bytes) {
      // A buffer a passed window left, else a new one; neither is cleared (every byte is read
      // into).
      auto spare = std::find_if(spare_.begin(), spare_.end(),
                                [bytes](const auto& b) { return b.second >= bytes; });
      if (spare != spare_.end()) {
        p.rows = std::move(spare->first);
        p.capacity = spare->second;
        spare_.erase(spare);
      } else {
        p.rows.reset(new unsigned char[bytes]);
        p.capacity = bytes;
      }
    }
    p.first = from;
    // Nothing counts as held until the read succeeds.
    p.count = 0;
    if (ReadWindow(p.band, p.srcX, p.srcY + from, p.width, count, p.rows.get()) != CE_None)
      return CE_Failure;
    p.count = count;
    return CE_None;
  }

  // The raster's cells [x, x + w) x [y, y + h) into out, rows of w cells, block by block
  // straight from the format: each block is read once, so GDAL's block cache would only add a
  // copy and an allocation a block.
  CPLErr ReadWindow(GDALRasterBand* band, int x, int y, int w, int h, unsigned char* out) {
    const int size = GDALGetDataTypeSizeBytes(eDataType);
    int bw = 0, bh = 0;
    band->GetBlockSize(&bw, &bh);
    // A band with no block size is read through RasterIO.
    if (bw <= 0 || bh <= 0)
      return band->RasterIO(GF_Read, x, y, w, h, out, w, h, eDataType, 0, 0, nullptr);
    block_.resize(static_cast<std::size_t>(bw) * bh * size);
    // Runs from the block holding row y to the last block touching row y + h - 1. The product is
    // taken in long long so it cannot overflow int.
    for (int by = y / bh; static_cast<long long>(by) * bh < y + h; ++by) {
      for (int bx = x / bw; static_cast<long long>(bx) * bw < x + w; ++bx) {
        if (band->ReadBlock(bx, by, block_.data()) != CE_None) return CE_Failure;
        // The part of the block inside the request: for x 100, w 300 and 256-wide blocks, block 0
        // gives columns 100..256 and block 1 gives 256..400.
        const int c0 = std::max(x, bx * bw), c1 = std::min(x + w, bx * bw + bw);
        const int r0 = std::max(y, by * bh), r1 = std::min(y + h, by * bh + bh);
        const std::size_t bytes = static_cast<std::size_t>(c1 - c0) * size;
        const unsigned char* from =
            block_.data() + (static_cast<std::size_t>(r0 - by * bh) * bw + (c0 - bx * bw)) * size;
        unsigned char* to = out + (static_cast<std::size_t>(r0 - y) * w + (c0 - x)) * size;
        const std::size_t fromRow = static_cast<std::size_t>(bw) * size;
        const std::size_t toRow = static_cast<std::size_t>(w) * size;
        if (bytes == 2) {  // a column of 16-bit cells (formats stored by columns)
          for (int r = r0; r < r1; ++r, from += fromRow, to += toRow) {
            to[0] = from[0];
            to[1] = from[1];
          }
        } else {
          for (int r = r0; r < r1; ++r, from += fromRow, to += toRow) std::memcpy(to, from, bytes);
        }
      }
    }
    return CE_None;
  }

  CPLErr Compose(int x, int y, int w, int h, unsigned char* out) {
    const int size = GDALGetDataTypeSizeBytes(eDataType);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * size;
    int hasNoData = FALSE;
    const double noData = vrt_->GetNoDataValue(&hasNoData);
    // A no-data value of zero takes the memset path as well.
    if (hasNoData && noData != 0) {
      // Source stride 0 repeats the one no-data value over all w * h cells, converted to the
      // band's type.
      GDALCopyWords64(&noData, GDT_Float64, 0, out, eDataType, size,
                      static_cast<GPtrDiff_t>(w) * h);
    } else {
      std::memset(out, 0, rowBytes * h);
    }
    // Sources go in VRT order, so a later source overwrites an earlier one where they overlap,
    // except at its skip cells.
    for (Placed& p : placed_) {
      const int left = std::max(x, p.dstX), right = std::min(x + w, p.dstX + p.width);
      const int top = std::max(y, p.dstY), bottom = std::min(y + h, p.dstY + p.height);
      if (left >= right || top >= bottom) continue;
      // Window rows, counted from the window's top.
      if (Hold(p, top - p.dstY, bottom - p.dstY) != CE_None) return CE_Failure;
      const std::size_t srcRow = static_cast<std::size_t>(p.width) * size;
      for (int r = top; r < bottom; ++r) {
        // Row r sits r - dstY - first rows into the held chunk.
        const unsigned char* from = p.rows.get() + (r - p.dstY - p.first) * srcRow +
                                    static_cast<std::size_t>(left - p.dstX) * size;
        unsigned char* to = out + (r - y) * rowBytes + static_cast<std::size_t>(left - x) * size;
        Put(from, to, right - left, eDataType, p.skip);
      }
      // Copied top to bottom, left to right: a window passed gives its buffer to the next.
      if (bottom == p.dstY + p.height && right == p.dstX + p.width && p.rows) {
        spare_.emplace_back(std::move(p.rows), p.capacity);
        p.capacity = 0;
        p.first = p.count = 0;
      }
    }
    // The cells given out, while they come in whole rows, in order, once each.
    if (inOrder_ && x == 0 && w == nRasterXSize && y == nextRow_) {
      // Background cells count too; the band's no-data value goes along when there is one.
      seen_.Add(out, eDataType, static_cast<std::size_t>(w) * h,
                hasNoData ? std::optional<double>(noData) : std::nullopt);
      nextRow_ += h;
    } else {
      // Once out of order it never returns to order, and Statistics stays false.
      inOrder_ = false;
    }
    return CE_None;
  }

  GDALRasterBand* vrt_;
  std::vector<Placed> placed_;
  std::vector<unsigned char> scratch_, block_;
  CellStatistics seen_;
  int nextRow_ = 0;
  bool inOrder_ = true;
  // Buffers freed by passed windows, with their sizes.
  std::vector<std::pair<std::unique_ptr<unsigned char[]>, std::size_t>> spare_;
};

class AlignedMosaic final : public GDALDataset {
 public:
  explicit AlignedMosaic(GDALDataset* vrt) : vrt_(vrt) {
    nRasterXSize = vrt->GetRasterXSize();
    nRasterYSize = vrt->GetRasterYSize();
    SetDescription(vrt->GetDescription());
  }

  CPLErr GetGeoTransform(double* gt) override { return vrt_->GetGeoTransform(gt); }
  const OGRSpatialReference* GetSpatialRef() const override { return vrt_->GetSpatialRef(); }
  char** GetMetadataDomainList() override { return vrt_->GetMetadataDomainList(); }
  char** GetMetadata(const char* domain) override { return vrt_->GetMetadata(domain); }
  const char* GetMetadataItem(const char* name, const char* domain) override {
    return vrt_->GetMetadataItem(name, domain);
  }
  // SetBand gives the band to this dataset, which deletes it when closed.
  void PlaceBand(int number, std::vector<Placed> placed) {
    SetBand(number,
            new AlignedBand(this, number, vrt_->GetRasterBand(number), std::move(placed)));
  }

 protected:
  CPLErr IRasterIO(GDALRWFlag rw, int x, int y, int w, int h, void* buffer, int bw, int bh,
                   GDALDataType bufferType, int bandCount, int* bands, GSpacing pixelSpace,
                   GSpacing lineSpace, GSpacing bandSpace, GDALRasterIOExtraArg* extra) override {
    // Each band is read on its own, its part of the buffer bandSpace bytes after the last; the
    // first error stops the rest.
    for (int i = 0; i < bandCount; ++i) {
      const CPLErr e = GetRasterBand(bands[i])->RasterIO(
          rw, x, y, w, h, static_cast<unsigned char*>(buffer) + i * bandSpace, bw, bh, bufferType,
          pixelSpace, lineSpace, extra);
      if (e != CE_None) return e;
    }
    return CE_None;
  }

 private:
  GDALDataset* vrt_;
};

}  // namespace

bool AlignedMosaicStatistics(GDALDataset* reader, int band, CellStatistics& stats) {
  // Null when the band is not an AlignedBand, so a dataset from any other source gives false.
  auto* b = dynamic_cast<AlignedBand*>(reader ? reader->GetRasterBand(band) : nullptr);
  return b && b->Statistics(stats);
}

GDALDatasetUniquePtr AlignedMosaicReader(GDALDataset* vrt) {
  if (!vrt || vrt->GetRasterCount() == 0) return nullptr;
  double gt[6] = {};
  // Terms 2 and 4 are rotation, so a rotated or sheared mosaic, or one without a geotransform, is
  // refused.
  if (vrt->GetGeoTransform(gt) != CE_None || gt[2] != 0 || gt[4] != 0) return nullptr;
  auto reader = std::make_unique<AlignedMosaic>(vrt);
  for (int b = 1; b <= vrt->GetRasterCount(); ++b) {
    auto* band = dynamic_cast<VRTSourcedRasterBand*>(vrt->GetRasterBand(b));
    // Any mask other than all-valid or no-data based is refused.
    if (!band || (band->GetMaskFlags() != GMF_ALL_VALID && band->GetMaskFlags() != GMF_NODATA))
      return nullptr;
    auto placed = Placements(band, vrt->GetRasterXSize(), vrt->GetRasterYSize());
    // A refusal drops the partly built reader with its bands.
    if (!placed) return nullptr;
    reader->PlaceBand(b, std::move(*placed));
  }
  // GDALDatasetUniquePtr closes it through GDALClose.
  return GDALDatasetUniquePtr(reader.release());
}

}  // namespace velk::host::analysis
