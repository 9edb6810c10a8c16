#include "corvane/coordinates/table_conversion/table_conversion_run.h"

#include <atomic>
#include <cmath>
#include <cwctype>
#include <memory>
#include <new>
#include <optional>

#include "platform/com/parallel.h"
#include "platform/com/plain_text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/field_rewrite_pass.h"
#include "platform/host/geometry/geometry.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

constexpr LCID kEnglishUs = 1033;

bool IsNullValue(const VARIANT& v) { return v.vt == VT_NULL || v.vt == VT_EMPTY; }

bool TextOf(const VARIANT& v, std::wstring& out) {
  Variant text;
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return false;
  out = BstrToWstring(text.bstrVal);
  return true;
}

// A coordinate number: numbers as they are, text in the user's locale and else in English.
// Blank text, NaN and infinities are not coordinates.
bool NumberOf(const VARIANT& v, double& out) {
  Variant number;
  VARTYPE vt = v.vt & ~VT_BYREF;
  if (vt == VT_BSTR) {
    std::wstring text;
    if (!TextOf(v, text)) return false;
    std::size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return false;
    Variant trimmed(text.substr(first, text.find_last_not_of(L" \t") - first + 1));
    if (FAILED(VariantChangeType(&number, &trimmed, 0, VT_R8)) &&
        FAILED(VariantChangeTypeEx(&number, &trimmed, kEnglishUs, 0, VT_R8)))
      return false;
  } else if (FAILED(VariantChangeType(&number, &v, 0, VT_R8))) {
    return false;
  }
  if (!std::isfinite(number.dblVal)) return false;
  out = number.dblVal;
  return true;
}

}  // namespace

std::vector<std::wstring> OutputFieldNames::Requested() const {
  std::vector<std::wstring> out;
  for (const std::wstring* n : {&x, &y, &dms1, &dms2, &utm, &mgrs})
    if (!n->empty()) out.push_back(*n);
  return out;
}

ConversionParsers::ConversionParsers()
    : dms(&dmsValidator, &dmsFormatter),
      utm(&utmValidator, &utmFormatter),
      mgrs(&mgrsValidator, &mgrsFormatter) {}

bool RecordLayout::ReadsSecondValue() const {
  if (format == productline::kFormatPoint) return !shapeField;
  return format != productline::kFormatUtm && format != productline::kFormatMgrs && twoFields;
}

namespace {

// The geographic system a projected reference is based on; null for any other reference.
ComPtr<ISpatialReference> GeographicBase(ISpatialReference* sr) {
  auto projected = QueryAs<IProjectedCoordinateSystem>(sr);
  if (!projected) return nullptr;
  ComPtr<IGeographicCoordinateSystem> gcs;
  if (FAILED(projected->get_GeographicCoordinateSystem(gcs.put())) || !gcs) return nullptr;
  return gcs.As<ISpatialReference>();
}

bool BuildValue(const RecordLayout& layout, ISpatialReference* geographic,
                ConversionParsers& parsers, const VARIANT& first, const VARIANT& second,
                IPoint* scratchPoint, Variant& value) {
  value = Variant();
  if (IsNullValue(first)) return false;
  switch (layout.format) {
    case productline::kFormatPoint: {
      if (!scratchPoint) return false;
      double x = 0.0, y = 0.0;
      if (layout.shapeField) {
        VARTYPE vt = first.vt & ~VT_BYREF;
        if (vt != VT_UNKNOWN && vt != VT_DISPATCH) return false;
        Variant copy;
        if (FAILED(VariantCopyInd(&copy, &first))) return false;
        auto shape = QueryAs<IPoint>(copy.punkVal);
        if (!shape || FAILED(shape->QueryCoords(&x, &y)) || !std::isfinite(x) || !std::isfinite(y))
          return false;
        scratchPoint->put_SpatialReference(nullptr);
        scratchPoint->PutCoords(x, y);
        if (geographic) {
          scratchPoint->put_SpatialReference(layout.inputSpatialReference.get());
          if (FAILED(scratchPoint->Project(geographic))) return false;
        }
      } else {
        if (IsNullValue(second) || !NumberOf(first, x) || !NumberOf(second, y)) return false;
        scratchPoint->put_SpatialReference(nullptr);
        scratchPoint->PutCoords(x, y);
      }
      value = Variant(static_cast<IUnknown*>(scratchPoint));
      return true;
    }
    case productline::kFormatUtm:
    case productline::kFormatMgrs: {
      std::wstring text;
      if (!TextOf(first, text)) return false;
      Parser& parser = layout.format == productline::kFormatUtm ? parsers.utm : parsers.mgrs;
      // A text that fails its check becomes the notation's template, which is a location of
      // its own: such a record cannot be read.
      if (!parser.ParseText(&text)) return false;
      value = Variant(text);
      return true;
    }
    case productline::kFormatDms: {
      std::wstring text;
      if (!TextOf(first, text)) return false;
      if (layout.twoFields) {
        std::wstring longitude;
        if (IsNullValue(second) || !TextOf(second, longitude)) return false;
        text += L" " + longitude;
        text = ToUpper(std::move(text));
      }
      if (!parsers.dms.ParseText(&text)) return false;
      value = Variant(DmsTextForEngine(text, parsers.dmsFormatter.Symbols()));
      return true;
    }
    default: return false;
  }
}

// The output's files refused a write.
struct WriteFailure {};

// The run's fixed parts.
struct RunContext {
  ICoordinateTool* engine;
  const RecordTarget& target;
  const RecordLayout& layout;
  ComPtr<ISpatialReference> geographic{};
  Variant fromDatum{}, toDatum{};
  LONG xOut = -1, yOut = -1, dms1Out = -1, dms2Out = -1, utmOut = -1, mgrsOut = -1;
  bool second = false;
  bool writeFailed = false;  // the output refused a write: the run stops
  // Memory ran out somewhere (any thread): the run stops rather than count records as failed.
  mutable std::atomic<bool> outOfMemory{false};
  ComPtr<ICursor> write{};
  // In place, where the table offers it: rows are read and written field by field rather than
  // through the update cursor, and each row's new values are made ready on the workers.
  std::unique_ptr<host::FieldRewritePass> pass{};
  // New file: one row buffer for every record. Each record that is inserted sets the same
  // fields (the converted values and the copied ones), so nothing of one record reaches the
  // next.
  ComPtr<IRowBuffer> newRow{};
};

// What one worker converts with: its own parsers (they keep per-call state) and point.
struct WorkerTools {
  ConversionParsers* parsers;
  ComPtr<IPoint> scratch;
};

// One record on its way from the read cursor to the write cursor.
struct RecordWork {
  ComPtr<IRow> row;
  Variant first, second;
  bool readable = false;   // the values could be read
  bool converted = false;  // the values were converted into every requested text
  double x = 0.0, y = 0.0;
  std::wstring dms1, dms2, utm, mgrs;
  // Read and written by the run's field pass.
  host::FieldRewritePass::Row read;
  host::FieldRewritePass::Prepared prepared;
};

LONG OutputIndex(ITable* output, const std::wstring& name) {
  if (name.empty()) return -1;
  LONG index = -1;
  Check(output->FindField(Bstr(name), &index));
  return index;
}

void Put(IRowBuffer* buffer, LONG index, const Variant& value) {
  if (index >= 0) Check(buffer->put_Value(index, value));
}

// Reading: the record's coordinate values.
void ReadRecord(const RunContext& c, RecordWork& w) {
  w.readable = false;
  w.converted = false;
  w.first = Variant();
  w.second = Variant();
  try {
    Check(w.row->get_Value(c.layout.xIndex, &w.first));
    if (c.second) Check(w.row->get_Value(c.layout.yIndex, &w.second));
    w.readable = true;
  } catch (const std::bad_alloc&) {
    c.outOfMemory = true;
  } catch (const ComError& e) {
    if (e.Error() == E_OUTOFMEMORY) c.outOfMemory = true;
  } catch (...) {
    // A record whose values cannot be read counts as failed when it is written.
  }
}

// Converting: the engine's answer for the record, each text in its canonical form. Raises a
// COM error when the engine leaves out an object it should have supplied.
bool ConvertValues(const RunContext& c, WorkerTools& tools, RecordWork& w) {
  if (!w.readable) return false;
  if (IsNullValue(w.first) || (c.second && IsNullValue(w.second))) return false;
  ConversionParsers& parsers = *tools.parsers;
  Variant value;
  if (!BuildValue(c.layout, c.geographic.get(), parsers, w.first, w.second, tools.scratch.get(),
                  value))
    return false;

  ComPtr<IPoint> wgs84, onDatum;
  Bstr dms, utm, mgrs;
  const HRESULT converted =
      c.engine->ConvertLocation(value, c.layout.format, c.fromDatum, c.toDatum, wgs84.put(),
                                onDatum.put(), &dms, &utm, &mgrs);
  if (converted == E_OUTOFMEMORY) throw std::bad_alloc();  // no fault of the record
  if (FAILED(converted)) return false;
  if (!onDatum) ThrowComError(E_POINTER);
  Check(onDatum->QueryCoords(&w.x, &w.y));

  // Each text is brought into its canonical form; one that does not validate would be written
  // as the notation's template, a wrong location, so the record fails instead.
  if (c.dms1Out >= 0) {
    std::wstring dmsText = DmsTextForUser(dms.str(), parsers.dmsFormatter.Symbols());
    if (!parsers.dms.ParseText(&dmsText)) return false;
    if (c.dms2Out < 0) {
      w.dms1 = std::move(dmsText);
      w.dms2.clear();
    } else {
      std::size_t space = dmsText.find(L' ');
      w.dms1 = dmsText.substr(0, space);
      w.dms2 = space == std::wstring::npos ? std::wstring() : dmsText.substr(space + 1);
    }
  }
  if (c.utmOut >= 0) {
    w.utm = utm.str();
    if (!parsers.utm.ParseText(&w.utm)) return false;
  }
  if (c.mgrsOut >= 0) {
    w.mgrs = mgrs.str();
    if (!parsers.mgrs.ParseText(&w.mgrs)) return false;
  }
  return true;
}

// The field pass's values of the record, and its new values made ready for the pass.
void ReadFromPass(const RunContext& c, RecordWork& w) {
  Variant values[2];
  const HRESULT hr = c.pass->Values(w.read, values);
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  w.readable = SUCCEEDED(hr);
  w.first = std::move(values[0]);
  w.second = std::move(values[1]);
}

// The converted values in the order of the pass's written fields (as WriteRecord puts them).
bool PrepareForPass(const RunContext& c, RecordWork& w) {
  Variant values[6];
  std::size_t n = 0;
  if (c.xOut >= 0) values[n++] = Variant(w.x);
  if (c.yOut >= 0) values[n++] = Variant(w.y);
  if (c.dms1Out >= 0) {
    values[n++] = Variant(w.dms1);
    if (c.dms2Out >= 0) values[n++] = Variant(w.dms2);
  }
  if (c.utmOut >= 0) values[n++] = Variant(w.utm);
  if (c.mgrsOut >= 0) values[n++] = Variant(w.mgrs);
  const HRESULT hr = c.pass->Prepare(values, w.prepared);
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  return SUCCEEDED(hr);  // a value the output cannot take: the record fails
}

void Convert(const RunContext& c, WorkerTools& tools, RecordWork& w) {
  try {
    if (c.pass) ReadFromPass(c, w);
    w.converted = ConvertValues(c, tools, w);
    if (w.converted && c.pass) w.converted = PrepareForPass(c, w);
  } catch (const std::bad_alloc&) {
    w.converted = false;
    c.outOfMemory = true;  // no fault of the record: the run stops
  } catch (...) {
    w.converted = false;  // the engine left something out: the record fails
  }
}

// Writing: the record's target row, filled and stored. False when the record fails. Raises a
// COM error when the host leaves out an object it should have supplied.
bool WriteRecord(RunContext& c, RecordWork& w) {
  if (c.pass) {
    if (!w.converted) return false;
    const HRESULT stored = c.pass->Write(w.read.fid, w.prepared);
    if (stored == host::E_DATA_WRITE_FAILED) throw WriteFailure{};
    if (stored == E_OUTOFMEMORY) throw std::bad_alloc();
    Check(stored);
    return true;
  }
  ComPtr<IRowBuffer> buffer;
  ComPtr<IRow> targetRow;
  if (c.target.newFile) {
    if (!c.newRow) Check(c.target.output->CreateRowBuffer(c.newRow.put()));
    buffer = c.newRow;
  } else {
    targetRow = w.row;  // read by the update cursor itself
    buffer = targetRow.As<IRowBuffer>();
  }
  if (!buffer) ThrowComError(E_POINTER);
  if (!w.converted) return false;

  Put(buffer.get(), c.xOut, Variant(w.x));
  Put(buffer.get(), c.yOut, Variant(w.y));
  if (c.dms1Out >= 0) {
    Put(buffer.get(), c.dms1Out, Variant(w.dms1));
    Put(buffer.get(), c.dms2Out, Variant(w.dms2));
  }
  Put(buffer.get(), c.utmOut, Variant(w.utm));
  Put(buffer.get(), c.mgrsOut, Variant(w.mgrs));

  HRESULT stored = S_OK;
  if (c.target.newFile) {
    for (const auto& [from, to] : c.target.fieldMap) {
      if (to < 0) continue;
      Variant v;
      Check(w.row->get_Value(from, &v));
      Check(buffer->put_Value(to, v));
    }
    stored = c.write->InsertRow(buffer.get(), nullptr);
  } else {
    stored = c.write->UpdateRow(targetRow.get());
  }
  // The files refusing a write (a full disk) is no fault of the record: the run stops.
  if (stored == host::E_DATA_WRITE_FAILED) throw WriteFailure{};
  if (stored == E_OUTOFMEMORY) throw std::bad_alloc();
  Check(stored);
  return true;
}

void Count(RunContext& c, RecordWork& w, TableConversionCounts& counts) {
  bool written = false;
  if (c.writeFailed || c.outOfMemory) return;
  try {
    written = WriteRecord(c, w);
  } catch (const WriteFailure&) {
    c.writeFailed = true;  // the run stops; this record is not counted
    return;
  } catch (const std::bad_alloc&) {
    c.outOfMemory = true;  // likewise
    return;
  } catch (...) {
    // A record the host could not take counts as failed; the run goes on.
    written = false;
  }
  ++counts.total;
  if (!written) ++counts.failed;
  w.row = nullptr;
}

// Records read, converted and written a batch at a time.
constexpr std::size_t kBatch = 2048;

// Reads up to kBatch records into batch; false when the cursor failed.
bool ReadBatch(const RunContext& c, ICursor* read, std::vector<RecordWork>& batch,
               std::size_t& count, bool& end) {
  count = 0;
  while (c.pass && count < batch.size()) {
    RecordWork& w = batch[count];
    const HRESULT hr = c.pass->Next(w.read, end);
    if (hr == E_OUTOFMEMORY) c.outOfMemory = true;
    if (FAILED(hr)) return false;
    if (end) return true;
    ++count;
  }
  while (!c.pass && count < batch.size()) {
    RecordWork& w = batch[count];
    const HRESULT hr = read->NextRow(w.row.put());
    if (hr == E_OUTOFMEMORY) c.outOfMemory = true;
    if (FAILED(hr)) return false;
    if (!w.row) {
      end = true;
      return true;
    }
    ReadRecord(c, w);
    ++count;
  }
  return true;
}

// Whether parsers made now check and write texts as the caller's do (the worker threads need
// their own).
bool SameSymbols(const ConversionParsers& a, const ConversionParsers& b) {
  return a.dmsValidator.PatternText() == b.dmsValidator.PatternText() &&
         a.dmsFormatter.Template() == b.dmsFormatter.Template() &&
         a.dmsFormatter.Symbols().decimalSeparator == b.dmsFormatter.Symbols().decimalSeparator;
}

}  // namespace

bool BuildEngineValue(const RecordLayout& layout, ConversionParsers& parsers, const VARIANT& first,
                      const VARIANT& second, IPoint* scratchPoint, Variant& value) {
  ComPtr<ISpatialReference> geographic =
      layout.shapeField ? GeographicBase(layout.inputSpatialReference.get()) : nullptr;
  return BuildValue(layout, geographic.get(), parsers, first, second, scratchPoint, value);
}

namespace {

// The cursors of a run. A new file: a search cursor reads and an insert cursor writes. In place
// one update cursor does both, so each row is read once and written back as it was read, with
// its new values. Nothing when both are open, else why not.
std::optional<TableConversionStatus> OpenCursors(RunContext& c, ComPtr<ICursor>& read) {
  const RecordTarget& target = c.target;
  HRESULT hr = S_OK;
  if (target.newFile) {
    hr = target.selection ? target.selection->Search(nullptr, VARIANT_FALSE, read.put())
                          : target.input->Search(nullptr, VARIANT_FALSE, read.put());
    if (hr == host::E_DATA_UNREADABLE) return TableConversionStatus::kReadFailed;
    if (FAILED(hr) || !read) return TableConversionStatus::kNoCursor;
    hr = target.output->Insert(VARIANT_FALSE, c.write.put());
  } else {
    hr = target.selection ? target.selection->Update(nullptr, VARIANT_FALSE, c.write.put())
                          : target.input->Update(nullptr, VARIANT_FALSE, c.write.put());
    if (hr == host::E_DATA_UNREADABLE) return TableConversionStatus::kReadFailed;
    read = c.write;
  }
  if (FAILED(hr) || !c.write) return TableConversionStatus::kNoCursor;
  return std::nullopt;
}

// In place: the output table's field pass over the fields read and written (the selected rows
// alone over a selection), where it has one.
std::unique_ptr<host::FieldRewritePass> OpenFieldPass(const RunContext& c) {
  std::vector<LONG> read{c.layout.xIndex};
  if (c.second) read.push_back(c.layout.yIndex);
  std::vector<LONG> written;
  for (LONG index :
       {c.xOut, c.yOut, c.dms1Out, c.dms1Out >= 0 ? c.dms2Out : -1, c.utmOut, c.mgrsOut})
    if (index >= 0) written.push_back(index);
  std::unique_ptr<host::FieldRewritePass> pass =
      host::FieldRewritePass::Open(c.target.output.get(), read, written);
  if (pass && c.target.selection) {
    // Over a selection: its rows alone, as its update cursor walks them.
    std::vector<std::int64_t> fids;
    ComPtr<IEnumIDs> ids;
    if (FAILED(c.target.selection->get_IDs(ids.put())) || !ids) return nullptr;
    for (LONG id = -1; ids->Next(&id) == S_OK && id >= 0;) fids.push_back(id);
    pass->OnlyRows(std::move(fids));
  }
  return pass;
}

void FindOutputFields(RunContext& c, const OutputFieldNames& names) {
  ITable* output = c.target.output.get();
  c.xOut = OutputIndex(output, names.x);
  c.yOut = OutputIndex(output, names.y);
  c.dms1Out = OutputIndex(output, names.dms1);
  c.dms2Out = OutputIndex(output, names.dms2);
  c.utmOut = OutputIndex(output, names.utm);
  c.mgrsOut = OutputIndex(output, names.mgrs);
}

// The workers' tools: the caller's parsers for the first, parsers of the same symbols for the
// others (owned by own). Points projected between references stay on one thread (the
// projection library shares its state).
std::vector<WorkerTools> MakeWorkerTools(const RunContext& c, ConversionParsers& parsers,
                                         unsigned requestedThreads,
                                         std::vector<std::unique_ptr<ConversionParsers>>& own) {
  unsigned threads = WorkerThreads(requestedThreads);
  if (c.geographic) threads = 1;
  std::vector<WorkerTools> tools;
  tools.push_back({&parsers, nullptr});
  for (unsigned t = 1; t < threads; ++t) {
    auto p = std::make_unique<ConversionParsers>();
    if (!SameSymbols(*p, parsers)) break;
    tools.push_back({p.get(), nullptr});
    own.push_back(std::move(p));
  }
  if (c.layout.format == productline::kFormatPoint)
    for (auto& t : tools) t.scratch = CreateHostObject<IPoint>(host::CLSID_Point);
  return tools;
}

// One thread reads, converts and writes a batch at a time.
TableConversionStatus RunOnOneThread(RunContext& c, ICursor* read, WorkerTools& worker,
                                     TableConversionCounts& counts,
                                     const TableConversionOptions& options) {
  std::vector<RecordWork> batch(kBatch);
  std::size_t size = 0;
  bool end = false;
  bool readOk = ReadBatch(c, read, batch, size, end);
  for (;;) {
    for (std::size_t i = 0; i < size; ++i) Convert(c, worker, batch[i]);
    for (std::size_t i = 0; i < size; ++i) Count(c, batch[i], counts);
    if (c.outOfMemory) return TableConversionStatus::kOutOfMemory;
    if (c.writeFailed) return TableConversionStatus::kWriteFailed;
    if (!readOk) return TableConversionStatus::kReadFailed;
    if (options.keepGoing && !options.keepGoing(counts.total))
      return TableConversionStatus::kCancelled;
    if (end) return TableConversionStatus::kCompleted;
    readOk = ReadBatch(c, read, batch, size, end);
  }
}

// Three batches go round: this thread reads one while the workers convert the one read before
// and the one before that is written. A new output is written on a thread of its own; in place
// the update cursor (or the table's field pass) both reads and writes, so it is written here.
TableConversionStatus RunPipelined(RunContext& c, ICursor* read, std::vector<WorkerTools>& tools,
                                   TableConversionCounts& counts,
                                   const TableConversionOptions& options) {
  std::vector<RecordWork> batches[3] = {std::vector<RecordWork>(kBatch),
                                        std::vector<RecordWork>(kBatch),
                                        std::vector<RecordWork>(kBatch)};
  std::size_t sizes[3] = {0, 0, 0};
  std::size_t reading = 0, writing = 1, converting = 2;
  bool end = false;
  bool readOk = ReadBatch(c, read, batches[converting], sizes[converting], end);
  WorkerPool pool(static_cast<unsigned>(tools.size()));
  std::unique_ptr<WorkerPool> writer;
  if (c.target.newFile) writer = std::make_unique<WorkerPool>(1);
  // The jobs hold the batch's records themselves: the batches go round afterwards.
  auto convertJob = [&](std::vector<RecordWork>& batch) {
    return [&c, &tools, records = batch.data()](unsigned worker, std::size_t i) {
      Convert(c, tools[worker], records[i]);
    };
  };
  auto writeJob = [&](std::vector<RecordWork>& batch) {
    return [&c, &counts, records = batch.data()](unsigned, std::size_t i) {
      Count(c, records[i], counts);
    };
  };
  auto waitAll = [&] {
    pool.Wait();
    if (writer) writer->Wait();
  };
  pool.Start(sizes[converting], convertJob(batches[converting]));
  for (;;) {
    sizes[reading] = 0;
    if (readOk && !end) readOk = ReadBatch(c, read, batches[reading], sizes[reading], end);
    waitAll();
    if (c.outOfMemory) return TableConversionStatus::kOutOfMemory;
    if (c.writeFailed) return TableConversionStatus::kWriteFailed;
    if (options.keepGoing && !options.keepGoing(counts.total))
      return TableConversionStatus::kCancelled;
    const std::size_t written = writing;
    writing = converting;
    converting = reading;
    reading = written;
    if (sizes[converting] > 0) pool.Start(sizes[converting], convertJob(batches[converting]));
    if (writer) {
      writer->Start(sizes[writing], writeJob(batches[writing]));
    } else {
      for (std::size_t i = 0; i < sizes[writing]; ++i) Count(c, batches[writing][i], counts);
    }
    if (sizes[converting] == 0) {
      waitAll();
      if (c.outOfMemory) return TableConversionStatus::kOutOfMemory;
      if (c.writeFailed) return TableConversionStatus::kWriteFailed;
      return readOk ? TableConversionStatus::kCompleted : TableConversionStatus::kReadFailed;
    }
    if (c.writeFailed || c.outOfMemory) {
      waitAll();
      return c.outOfMemory ? TableConversionStatus::kOutOfMemory
                           : TableConversionStatus::kWriteFailed;
    }
  }
}

// The run itself; the counts grow as records are written.
TableConversionStatus ConvertAll(ICoordinateTool* engine, ConversionParsers& parsers,
                                 const TableConversionParameters& parameters,
                                 TableConversionCounts& counts) {
  const RecordTarget& target = parameters.target;
  const RecordLayout& layout = parameters.layout;
  const TableConversionOptions& options = parameters.options;
  if (!engine || !target.input || !target.output) return TableConversionStatus::kNoCursor;
  RunContext c{engine, target, layout};
  c.fromDatum = Variant(parameters.fromDatum);
  c.toDatum = Variant(parameters.toDatum);
  try {
    ComPtr<ICursor> read;
    FindOutputFields(c, parameters.names);
    c.second = layout.ReadsSecondValue();
    if (!target.newFile) c.pass = OpenFieldPass(c);
    if (!c.pass)
      if (const std::optional<TableConversionStatus> refused = OpenCursors(c, read))
        return *refused;
    if (layout.shapeField) c.geographic = GeographicBase(layout.inputSpatialReference.get());

    // Records are read on this thread and written in the input's order; a batch at a time.
    std::vector<std::unique_ptr<ConversionParsers>> ownParsers;
    std::vector<WorkerTools> tools = MakeWorkerTools(c, parsers, options.threads, ownParsers);
    const TableConversionStatus outcome =
        tools.size() == 1 ? RunOnOneThread(c, read.get(), tools[0], counts, options)
                          : RunPipelined(c, read.get(), tools, counts, options);
    if (outcome != TableConversionStatus::kCompleted) return outcome;
    if (target.newFile && FAILED(c.write->Flush())) return TableConversionStatus::kWriteFailed;
    if (c.pass) {
      const HRESULT finished = c.pass->Finish();
      if (finished == E_OUTOFMEMORY) return TableConversionStatus::kOutOfMemory;
      if (FAILED(finished)) return TableConversionStatus::kWriteFailed;
    }
  } catch (const WriteFailure&) {
    return TableConversionStatus::kWriteFailed;
  } catch (const std::bad_alloc&) {
    return TableConversionStatus::kOutOfMemory;
  } catch (...) {
    if (c.outOfMemory) return TableConversionStatus::kOutOfMemory;
    // The input stopped answering: before the first record, nothing could be read.
    return counts.total == 0 ? TableConversionStatus::kNoCursor
                             : TableConversionStatus::kReadFailed;
  }
  return TableConversionStatus::kCompleted;
}

}  // namespace

TableConversionOutcome RunRecords(ICoordinateTool* engine, ConversionParsers& parsers,
                                  const TableConversionParameters& parameters) {
  TableConversionOutcome outcome;
  outcome.status = ConvertAll(engine, parsers, parameters, outcome.counts);
  return outcome;
}

}  // namespace velk::corvane
