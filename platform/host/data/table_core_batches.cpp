// The table core's batches of writes (a transaction where the format has them) and the sync
// that puts what was written on file.
#include "platform/host/data/table_core.h"

#include <ogrsf_frmts.h>

#include "platform/host/data/data_errors.h"
#include "platform/host/formats/dataset_files.h"
#include "platform/host/formats/light_shapefile.h"
#include "platform/host/formats/quiet_gdal.h"

namespace velk::host {

void TableCore::Sync() {
  Settle();
  if (!layer_ || !Writable() || light_) return;  // read light, nothing was written
  RepairExtent();
  layer_->SyncToDisk();
  if (writer_) writer_->Release();  // GDAL's own writes are on file now
  if (dbaseEndDirty_ && !dbaseFile_.empty()) {
    MarkDbaseEnd(dbaseFile_);  // without the mark GDAL still reads every record
    dbaseEndDirty_ = false;
  }
}

void TableCore::BeginBatch() {
  if (inBatch_ || !layer_ || !Writable()) return;
  DropWriter();
  inBatch_ = true;
  if (dbase_) return;
  GDALDataset* ds = source_->get();
  // SQLite keeps a journal of each statement of a transaction that a trigger extends (every
  // update of a row with a shape, through the spatial index's triggers); in a temporary file it
  // costs a write per page of every statement, in memory nothing. A transaction that changes
  // more pages than the page cache holds writes them out and reads them back again: the cache
  // gets 64 MiB (a bound, whatever the number of rows).
  if (const GDALDriver* driver = ds->GetDriver();
      driver && (EQUAL(driver->GetDescription(), "GPKG") ||
                 EQUAL(driver->GetDescription(), "SQLite"))) {
    const QuietGdalErrors quiet;
    for (const char* pragma : {"PRAGMA temp_store = MEMORY", "PRAGMA cache_size = -65536"})
      if (OGRLayer* result = ds->ExecuteSQL(pragma, nullptr, nullptr)) ds->ReleaseResultSet(result);
  }
  ds->StartTransaction();
}

void TableCore::EndBatch() {
  if (writer_) writer_->Release();
  if (!inBatch_) return;
  inBatch_ = false;
  if (!dbase_) source_->get()->CommitTransaction();
  Sync();
  DropWriter();
}

HRESULT TableCore::CommitBatch() {
  if (writer_) writer_->Release();
  if (!inBatch_) return S_OK;
  inBatch_ = false;
  if (dbase_) {
    Sync();
    DropWriter();
    if (writeFailed_) {
      writeFailed_ = false;
      return E_DATA_WRITE_FAILED;
    }
    return S_OK;
  }
  CPLErrorReset();
  const OGRErr err = Quietly([&] { return source_->get()->CommitTransaction(); });
  if (err != OGRERR_NONE || CPLGetLastErrorType() >= CE_Failure) {
    AbandonBatch();
    return E_DATA_WRITE_FAILED;
  }
  Sync();
  DropWriter();
  return S_OK;
}

void TableCore::AbandonBatch() {
  if (writer_) writer_->Release();
  DropWriter();
  inBatch_ = false;
  if (dbase_ || !layer_) return;
  Quietly([&] { source_->get()->RollbackTransaction(); });
  Reload();
}

}  // namespace velk::host
