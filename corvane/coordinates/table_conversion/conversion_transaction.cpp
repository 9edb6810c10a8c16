/*
 * Carries one table conversion through its phases. Begin prepares the output: a new dataset, a
 * working copy from the input's IDatasetSwap edit, or else the input itself; it then adds the
 * output fields. Run hands the prepared target to RunRecords. End, through Finish, turns the run's
 * status into a report and finishes or discards the output. m_output, m_inPlace and m_created
 * carry state from one phase to the next, so the calls are expected in the order Begin, Run, End.
 */
#include "corvane/coordinates/table_conversion/conversion_transaction.h"

#include <utility>

#include "platform/host/data/data_errors.h"

namespace velk::corvane {

ConversionTransaction::ConversionTransaction(ConversionRequest request)
    : m_request(std::move(request)) {}

// Only an in-place edit has anything to roll back. The working copy is let go before its edit is
// ended without saving.
void ConversionTransaction::Abandon() {
  if (m_inPlace) {
    m_output = nullptr;
    m_inPlace->StopEdit(VARIANT_FALSE);
  }
}

ConversionStepResult ConversionTransaction::Begin() {
  ConversionRequest& r = m_request;
  // When there is neither a new file nor an input with IDatasetSwap, the conversion writes
  // straight into the input.
  m_output = r.input;
  if (r.newFile) {
    ConversionStepResult made = CreateOutput(r.outputLocation.get(), r.outputName, r.input.get(),
                                             r.shapeField, r.replaceExisting, m_created);
    if (!made.ok) return made;
    m_output = m_created.table;
  } else if ((m_inPlace = QueryAs<IDatasetSwap>(r.input.get()))) {
    ComPtr<ITable> working;
    HRESULT hr = m_inPlace->StartEdit(working.put());
    // A locked schema gets its own message. Any other failure carries the host's cause as the
    // detail.
    if (hr == host::E_DATA_SCHEMA_LOCKED) return {false, ConversionMessage::kSchemaLockRefused, {}};
    if (FAILED(hr) || !working)
      return {false, ConversionMessage::kCannotPrepare, DatasetFailure(r.input.get())};
    m_output = working;
  }
  // The schema lock is taken unless the output is a standalone table. shownAs names the input when
  // writing to its working copy. copiedFrom is passed only for a new file, whose fields were
  // copied from the input.
  ConversionStepResult added =
      AddOutputFields(m_output.get(), !r.standaloneTable, r.names,
                      m_inPlace ? static_cast<IUnknown*>(r.input.get()) : nullptr,
                      r.newFile ? r.input.get() : nullptr);
  if (!added.ok) {
    // AddOutputFields has already removed any fields it added. Here the new dataset is removed or
    // the in-place edit is dropped.
    if (r.newFile) DiscardOutput(m_created);
    Abandon();
    return added;
  }

  // For an in-place edit the working copy is both read and written.
  m_target.input = m_inPlace ? m_output : r.input;
  m_target.output = m_output;
  m_target.newFile = r.newFile;
  // Empty unless a new file was made, because CreateOutput resets m_created.
  m_target.fieldMap = m_created.fieldMap;
  m_target.selection = r.selection;
  // The selection's object ids must be remade as a selection set of the working copy, not of the
  // input.
  if (m_target.selection && m_inPlace) {
    try {
      m_target.selection = SameRowsIn(m_target.selection.get(), m_output.get());
    } catch (const ComError&) {
      m_target = RecordTarget{};
      Abandon();
      return {false, ConversionMessage::kNothingWritten, {}};
    }
  }
  return {true, ConversionMessage::kNone, {}};
}

TableConversionOutcome ConversionTransaction::Run(ICoordinateTool* engine,
                                                  ConversionParsers& parsers,
                                                  const TableConversionOptions& options) {
  // m_target is moved into the parameters.
  TableConversionParameters parameters{.target = std::move(m_target),
                                       .names = m_request.names,
                                       .layout = m_request.layout,
                                       .fromDatum = m_request.fromDatum,
                                       .toDatum = m_request.toDatum,
                                       .options = options};
  // The cursors' tables are let go (with the parameters) before the output is finished.
  m_target = RecordTarget{};
  return RunRecords(engine, parsers, parameters);
}

void ConversionTransaction::End(TableConversionOutcome& outcome) {
  outcome.report = ReportOf(Finish(outcome.status));
  outcome.report.cancelled = outcome.status == TableConversionStatus::kCancelled;
}

ConversionStepResult ConversionTransaction::Finish(TableConversionStatus status) {
  const bool newFile = m_request.newFile;
  if (status != TableConversionStatus::kCompleted) {
    // Read before discarding, because discarding drops the table whose failure text it reports.
    std::wstring why = DatasetFailure(m_inPlace ? m_output.get() : m_created.table.get());
    if (newFile) {
      DiscardOutput(m_created);
    } else if (m_inPlace) {
      Abandon();
    } else if (status == TableConversionStatus::kNoCursor) {
      // Nothing was written: the input gets its schema back.
      RemoveOutputFields(m_output.get(), m_request.names);
    }
    m_output = nullptr;
    // Stopped by the user: the status says so, and nothing that looks complete is left.
    if (status == TableConversionStatus::kCancelled) return {};
    // For example, kWriteFailed on an input written directly (no new file, no in-place edit)
    // passes both kWriteFailed checks and ends as kRunStopped.
    if (status == TableConversionStatus::kReadFailed)
      return {false, ConversionMessage::kInputUnreadable, {}};
    if (status == TableConversionStatus::kOutOfMemory)
      return {false, ConversionMessage::kOutOfMemory, {}};
    if (status == TableConversionStatus::kWriteFailed && newFile)
      return {false, ConversionMessage::kOutputIncomplete, why};
    if (status == TableConversionStatus::kWriteFailed && m_inPlace)
      return {false, ConversionMessage::kNotSaved, why};
    return {false,
            status == TableConversionStatus::kNoCursor ? ConversionMessage::kNothingWritten
            : newFile                                  ? ConversionMessage::kRunIncomplete
                                                       : ConversionMessage::kRunStopped,
            {}};
  }
  if (newFile) {
    ConversionStepResult finished = FinishOutput(m_created);
    if (!finished.ok) {
      m_output = nullptr;
      return finished;
    }
    // A new file never has m_inPlace set, so a plain success goes on to kConverted.
    if (finished.message != ConversionMessage::kNone) return finished;  // done, with a warning
  }
  if (m_inPlace) {
    // The output is let go before the edit is saved. On success it points at the input again,
    // which now holds the saved edit.
    m_output = nullptr;
    if (FAILED(m_inPlace->StopEdit(VARIANT_TRUE)))
      return {false, ConversionMessage::kNotSaved, DatasetFailure(m_request.input.get())};
    m_output = m_request.input;
  }
  // kConverted has text id 0, so the report shows no box.
  return {true, ConversionMessage::kConverted, {}};
}

}  // namespace velk::corvane
