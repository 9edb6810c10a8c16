// The record conversion of a table or feature class: every row of the input is read in its
// notation, converted by the coordinate engine between two datums into every notation, and the
// requested results are written into the output, either into new fields of the input itself or
// into rows of a new dataset. Rows whose coordinates cannot be read are counted as failed and
// left without values; the run goes on with the next row.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corvane/coordinates/notation/dms_formatter.h"
#include "corvane/coordinates/notation/dms_validator.h"
#include "corvane/coordinates/notation/mgrs_formatter.h"
#include "corvane/coordinates/notation/mgrs_validator.h"
#include "corvane/coordinates/notation/parser.h"
#include "corvane/coordinates/notation/utm_formatter.h"
#include "corvane/coordinates/notation/utm_validator.h"
#include "corvane/framework/messages/run_report.h"
#include "platform/com/variant.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/data/table.h"
#include "platform/productline/coordinate_engine.h"
#include "platform/productline/coordinate_tool.h"

namespace velk::corvane {

// The six output field names; an empty name is not wanted.
struct OutputFieldNames {
  std::wstring x, y, dms1, dms2, utm, mgrs;
  // The non-empty names in the order the fields are added.
  std::vector<std::wstring> Requested() const;
};

// The DMS, UTM and MGRS parsers with their validators and formatters.
class ConversionParsers {
 public:
  ConversionParsers();
  ConversionParsers(const ConversionParsers&) = delete;
  ConversionParsers& operator=(const ConversionParsers&) = delete;

  DMSValidator dmsValidator;
  DMSFormatter dmsFormatter;
  UTMValidator utmValidator;
  UTMFormatter utmFormatter;
  MGRSValidator mgrsValidator;
  MGRSFormatter mgrsFormatter;
  Parser dms;
  Parser utm;
  Parser mgrs;
};

// How the records hold their coordinates.
struct RecordLayout {
  int format = productline::kFormatPoint;
  LONG xIndex = -1;        // the first field (X, the DMS text or latitude, UTM, MGRS, or the shape)
  LONG yIndex = -1;        // the second field (Y or longitude), when one is read
  bool twoFields = false;  // DMS in two fields
  bool shapeField = false;  // format 1 read from the point shape
  // Shape-field mode: the input's spatial reference; a projected one is taken back to its
  // geographic system before conversion.
  ComPtr<ISpatialReference> inputSpatialReference;

  // Whether each record reads a second value.
  bool ReadsSecondValue() const;
};

// The engine's input for one record: a host point (format 1) or a text. False when the
// record's values cannot be read as a location (the record then fails).
bool BuildEngineValue(const RecordLayout& layout, ConversionParsers& parsers, const VARIANT& first,
                      const VARIANT& second, IPoint* scratchPoint, Variant& value);

// What the run walks and where it writes.
struct RecordTarget {
  ComPtr<ITable> input;
  ComPtr<ITable> output;  // the input itself when converting in place
  bool newFile = false;
  // Only these rows of the input, when given.
  ComPtr<ISelectionSet> selection;
  // New file: input field index to output field index (-1: not copied).
  std::map<LONG, LONG> fieldMap;
};

struct TableConversionCounts {
  LONG total = 0;   // every record read
  LONG failed = 0;  // records left without converted values

  // Records were read and none of them converted: the run failed, though it went to its end
  // (an empty input converted nothing and did not fail).
  bool NoneConverted() const { return total > 0 && failed >= total; }
};

enum class TableConversionStatus {
  kCompleted,    // every record was read (some may have failed)
  kNoCursor,     // the data could not be opened for reading or writing; nothing was written
  kReadFailed,   // the input stopped answering part-way
  kWriteFailed,  // the written rows could not be made final
  kCancelled,    // the caller's progress check said stop; the written rows are not final
  kOutOfMemory   // memory ran out part-way; the written rows are not final
};

struct TableConversionOptions {
  // Threads converting records (reading stays on the caller's thread; a new output is written
  // on one thread of its own, in the input's order); 0: one per core. The result is the same
  // for any number.
  unsigned threads = 0;
  // Asked on the caller's thread after each batch of records is written, with the number of
  // records so far; false stops the run (kCancelled). None: the run goes to its end.
  std::function<bool(LONG records)> keepGoing;
};

// What a run converts and where it writes. fromDatum and toDatum are positions in the engine's
// datum list.
struct TableConversionParameters {
  RecordTarget target{};
  OutputFieldNames names{};
  RecordLayout layout{};
  LONG fromDatum = 0;
  LONG toDatum = 0;
  TableConversionOptions options{};
};

struct TableConversionOutcome {
  TableConversionStatus status = TableConversionStatus::kCompleted;
  TableConversionCounts counts;
  // What the dialog shows once the output is committed or abandoned (left empty by the records'
  // run): the message the ending names, done when the output is complete, cancelled after Esc.
  RunReport report;
};

// Converts every record. The engine is called from several threads at once unless the options
// say one.
TableConversionOutcome RunRecords(ICoordinateTool* engine, ConversionParsers& parsers,
                                  const TableConversionParameters& parameters);

}  // namespace velk::corvane
