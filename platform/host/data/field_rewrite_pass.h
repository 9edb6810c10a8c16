// One pass over every row of a table in an edit that reads one or two of its fields and writes
// new values into others, for runs that fill new fields from old ones (the table conversion in
// place). The table's own row path reads each row whole through GDAL and writes it whole back;
// this reads only the fields asked for, in one statement, and writes only the fields given, with
// one prepared statement inside the edit's transaction: the row's other columns and its shape
// stay as stored, and the spatial index is not touched. The work on each row that needs no file
// (turning what was read into row values, the new values into what is stored) may run on any
// thread; reading and writing stay on the table's thread.
//
// A GeoPackage table in an edit (the working table of IDatasetSwap) is read and written so when
// its triggers are the spatial index's and the feature count's and the written fields are
// integers, reals or texts. A row whose stored values the table would read otherwise (a value of
// another type than its column's, a shape other than a plain point) is read by the table's own
// path; the edit's first row is written by it (GDAL marks the table changed), its other columns
// then put back as they were stored, and so is a row the statement does not find.
//
// A dBASE table or shapefile of any shapes in an edit is read straight from its records (and a
// 2-D point shapefile's points from the shape records), a window of records at a time, and the
// written fields' bytes, encoded as GDAL's driver writes them, go into the records in large
// sequential writes; the records' other bytes and the shape and index files are not touched,
// so a spatial index beside them stays valid. Each window is read once: the rows are taken
// from it, the written fields' bytes go into it, and it is written back once the rows written
// have passed it. A field read of another kind (an integer of ten digits or more, a logical,
// the shape of lines) or a value that is not plain (text with bytes beyond ASCII, a number in
// another form than digits and a point, a shape other than a point) is read by the table's own
// path, so the fields only read keep their bytes whatever they hold. A new value the record
// cannot take exactly (a text longer than its field once recoded) is refused for its row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/host/data/table.h"
#include "platform/host/formats/dbase_record.h"

class OGRFieldDefn;

namespace velk::host {

class TableCore;
struct TableField;
class SqliteStatement;
class ShapefileRecords;

class FieldRewritePass {
 public:
  // A stored value as the file gives it.
  struct Stored {
    int type = 0;  // the storage class; 0 until read
    std::int64_t integer = 0;
    double real = 0.0, real2 = 0.0;  // a point shape: its x and y
    std::string bytes;               // text
  };
  struct Row {
    std::int64_t fid = -1;
    Stored stored[2];
    bool readWhole = false;  // the table's own path read the values below
    Variant values[2];
  };
  // A row's new values as the file stores them.
  struct Bound {
    enum class Kind { kNull, kInteger, kReal, kText } kind = Kind::kNull;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;
  };
  struct Prepared {
    std::vector<Variant> values;  // as the fields take them
    std::vector<Bound> bound;
    // A dBASE file: the record holding the written fields' bytes.
    std::optional<DbaseRecord> record;
  };

  // The pass over table (an edit's working table) reading the fields read (one or two host
  // field indexes; the shape may be one) and writing the fields written; null when the table is
  // not one this pass reads and writes (the caller then uses the table's cursors).
  static std::unique_ptr<FieldRewritePass> Open(ITable* table, const std::vector<LONG>& read,
                                                const std::vector<LONG>& written);
  // The same over a table's core, which the caller keeps open while the pass lives.
  static std::unique_ptr<FieldRewritePass> Open(TableCore& core, const std::vector<LONG>& read,
                                                const std::vector<LONG>& written);
  ~FieldRewritePass();
  FieldRewritePass(const FieldRewritePass&) = delete;
  // Limits the pass to the rows of these OIDs (a selection, in any order), before the first
  // Next; the others are passed over as they are.
  void OnlyRows(std::vector<std::int64_t> fids);
  FieldRewritePass& operator=(const FieldRewritePass&) = delete;

  // Reads the next row in the table's order; end is set (and row left alone) after the last.
  // E_DATA_UNREADABLE when the file cannot be read. The table's thread.
  HRESULT Next(Row& row, bool& end);
  // The row's values of the read fields, as the table's rows give them. Any thread.
  HRESULT Values(const Row& row, Variant* values) const;
  // The new values (in the order of the written fields; null where none) as the fields store
  // them; the error a row's Store would give for a value a field cannot take. Any thread.
  HRESULT Prepare(const Variant* values, Prepared& out) const;
  // Writes the prepared values to row fid. E_DATA_WRITE_FAILED when the file refused, the
  // table's error for a row it cannot take. The table's thread.
  HRESULT Write(std::int64_t fid, const Prepared& values);
  // Puts what waits into the file; E_DATA_WRITE_FAILED when it could not be. After the last
  // Write, before the edit stops. The table's thread.
  HRESULT Finish();

 private:
  // kOther: a field of a dBASE file read through the table's own path (a 64-bit integer, a
  // logical, a shape other than a 2-D point); never written here.
  enum class Kind { kShape, kInteger, kReal, kText, kOther };
  // A run of neighbouring records of the dBASE file, as read (and patched) here.
  struct Records {
    std::int64_t first = 0, count = 0;
    std::string bytes;
    bool changed = false;
  };
  FieldRewritePass() = default;
  // The kind of an attribute field this pass reads and writes; false for any other.
  static bool AttributeKind(const TableField& field, const OGRFieldDefn& defn, Kind& kind);
  static std::unique_ptr<FieldRewritePass> OpenDbase(TableCore& core, const std::vector<LONG>& read,
                                                     const std::vector<LONG>& written);
  // The row read by the table's own path.
  HRESULT ReadWhole(Row& row);
  HRESULT NextRecord(Row& row, bool& end);
  // The window holding record fid, else one read from fid on (up to the next window held); null
  // when the file cannot be read.
  Records* WindowOf(std::int64_t fid);
  // Record fid's bytes in window w, which holds it.
  char* RecordIn(Records& w, std::int64_t fid) const;
  // Field i of the read fields from record bytes; false when the table would read it otherwise.
  bool TakeRecord(std::size_t i, std::int64_t fid, const char* record, Stored& stored);
  // Writes window w's records when changed; false when the file refused.
  bool Flush(Records& w);
  // Writes the windows before record fid when changed and lets them go; false when the file
  // refused.
  bool DropBefore(std::int64_t fid);
  // The row written by the table's own path.
  HRESULT WriteWhole(std::int64_t fid, const Prepared& values);
  // A GeoPackage's first row: by the table's own path (GDAL marks the table changed), its
  // columns not written then put back as they were stored.
  HRESULT WriteFirst(std::int64_t fid, const Prepared& values);
  // Takes column i of the current row of the read statement; false when the table would read
  // it otherwise.
  bool Take(int column, Kind kind, Stored& stored) const;

  ComPtr<ITable> table_;
  TableCore* core_ = nullptr;
  std::vector<LONG> read_, written_;
  std::vector<Kind> readKinds_, writtenKinds_;
  std::vector<int> widths_;  // of the written text fields (0: any)
  std::unique_ptr<SqliteStatement> select_, update_;
  // A GeoPackage table's columns not written: read and put back around the first row.
  std::unique_ptr<SqliteStatement> keepSelect_, keepUpdate_;
  int keptColumns_ = 0;
  // OnlyRows's OIDs in order, and the next of them not yet passed; empty for every row.
  std::vector<std::int64_t> only_;
  std::size_t nextOnly_ = 0;
  bool limited_ = false;
  // Whether row fid is one of the pass's; moves past the rows before it.
  bool Takes(std::int64_t fid);
  bool wroteFirst_ = false;
  // A dBASE file.
  bool dbase_ = false;
  DbaseLayout layout_;
  std::vector<int> readOgr_, writtenOgr_;  // the fields' places among the record's
  std::string encoding_;
  int dbf_ = -1;
  std::unique_ptr<ShapefileRecords> shapes_;
  std::vector<unsigned char> shape_;
  std::int64_t records_ = 0, next_ = 0;
  // The windows held, in the file's order and apart: the rows written come a few thousand
  // behind the rows read.
  std::vector<Records> windows_;
  std::string spare_;  // a let-go window's bytes, for the next one
  bool wroteRecords_ = false;
  bool writeFailed_ = false;
};

}  // namespace velk::host
