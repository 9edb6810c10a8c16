// The table core's field changes: a field added or deleted under the schema locks; a dBASE file
// with records is widened in one copy of its records.
#include "platform/host/data/table_core.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

#include <ogrsf_frmts.h>

#include "platform/host/data/data_errors.h"
#include "platform/host/data/schema_locks.h"
#include "platform/host/formats/dataset_files.h"
#include "platform/host/formats/quiet_gdal.h"

namespace velk::host {

HRESULT TableCore::AddField(const FieldSpec& spec, const void* lockHolder) {
  Settle();
  OpenWhole();
  if (!layer_) return E_DATA_NO_ROW;
  if (FindField(spec.name) >= 0) return E_DATA_INVALID_NAME;
  HRESULT hr = CheckFieldForFormat(spec, dbase_);
  if (FAILED(hr)) return hr;
  if (LockedByOther(lockKey_, lockHolder)) return E_DATA_SCHEMA_LOCKED;
  if (!Writable()) return E_DATA_WRITE_FAILED;
  if (writer_) writer_->Release();
  if (dbase_ && !dbaseFile_.empty() && layer_->GetFeatureCount(FALSE) > 0)
    return AddDbaseField(spec);
  hr = CreateOgrField(layer_, spec, dbase_);
  if (FAILED(hr)) return hr;
  dbaseEndDirty_ = true;  // the records were written again, wider
  Sync();
  Reload();
  return S_OK;
}

HRESULT TableCore::AddDbaseField(const FieldSpec& spec) {
  Sync();
  // GDAL adds the field to the header alone (a copy without records, in memory), so the
  // descriptor, lengths and date are its own.
  std::string header;
  {
    std::ifstream in(dbaseFile_, std::ios::binary);
    header.resize(32);
    if (!in.read(header.data(), 32)) return E_DATA_WRITE_FAILED;
    header.resize(static_cast<unsigned char>(header[8]) |
                  static_cast<unsigned char>(header[9]) << 8);
    if (header.size() < 33 || !in.read(header.data() + 32, static_cast<std::streamsize>(header.size() - 32)))
      return E_DATA_WRITE_FAILED;
  }
  static std::atomic<unsigned> serial{0};
  const std::string scratch = "/vsimem/velk-dbase-header-" + std::to_string(++serial);
  std::fill_n(header.begin() + 4, 4, '\0');  // no records
  // In-memory files GDAL may grow (it owns their bytes).
  auto memoryFile = [](const std::string& path, const std::string& bytes) {
    auto* copy = static_cast<GByte*>(CPLMalloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), copy);
    VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), copy, bytes.size(), TRUE));
  };
  memoryFile(scratch + ".dbf", header);
  const std::string cpg = dbaseFile_.substr(0, dbaseFile_.size() - 4) + ".cpg";
  std::string encoding;
  if (std::ifstream c(cpg, std::ios::binary); c) {
    encoding.assign(std::istreambuf_iterator<char>(c), {});
    memoryFile(scratch + ".cpg", encoding);
  }
  HRESULT hr = E_DATA_WRITE_FAILED;
  {
    const char* const drivers[] = {"ESRI Shapefile", nullptr};
    GDALDatasetUniquePtr ds(Quietly([&] {
      return GDALDataset::Open((scratch + ".dbf").c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE,
                               drivers);
    }));
    if (ds && ds->GetLayerCount() == 1) hr = CreateOgrField(ds->GetLayer(0), spec, true);
  }
  vsi_l_offset size = 0;
  GByte* bytes = VSIGetMemFileBuffer((scratch + ".dbf").c_str(), &size, FALSE);
  std::string widened;
  if (SUCCEEDED(hr) && bytes && size >= 12)
    widened.assign(reinterpret_cast<const char*>(bytes),
                   std::min<std::size_t>(size, bytes[8] | bytes[9] << 8));
  VSIUnlink((scratch + ".dbf").c_str());
  if (!encoding.empty()) VSIUnlink((scratch + ".cpg").c_str());
  if (FAILED(hr)) return hr;

  // The records are then copied once into the wider file; GDAL would widen them one at a time
  // in place, a seek, a read and a write per record and field.
  return WriteFilesPastGdal(
      [&] { return !widened.empty() && AppendDbaseFields(dbaseFile_, widened) == 0; });
}

HRESULT TableCore::DeleteField(const std::wstring& name, const void* lockHolder) {
  Settle();
  OpenWhole();
  if (!layer_) return E_DATA_NO_ROW;
  LONG i = FindField(name);
  if (i < 0) return E_INVALIDARG;
  if (fields_[i].role != TableField::Role::kAttribute) return E_DATA_FIELD_NOT_EDITABLE;
  if (LockedByOther(lockKey_, lockHolder)) return E_DATA_SCHEMA_LOCKED;
  if (!Writable()) return E_DATA_WRITE_FAILED;
  if (writer_) writer_->Release();
  const OGRErr err = Quietly([&] { return layer_->DeleteField(fields_[i].ogrIndex); });
  if (err != OGRERR_NONE) return E_DATA_WRITE_FAILED;
  dbaseEndDirty_ = true;
  Sync();
  Reload();
  return S_OK;
}

}  // namespace velk::host
