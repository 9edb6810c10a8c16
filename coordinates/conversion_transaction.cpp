/*
 * Carries one coordinate conversion through Begin, Run and End, in that order. Begin picks the
 * output (a new file, an in-place working copy from IDatasetSwap, or the input itself) and adds
 * the output fields. Run writes records through the target Begin prepared, then releases it. End
 * saves the output on completion; otherwise it discards, abandons or strips it and maps the
 * outcome to a message. A set m_inPlace marks an in-place edit, which StopEdit closes.
 */
#include "coordinates/conversion_transaction.h"

#include <utility>

#include "platform/host/data/data_errors.h"

namespace velk::corvane {

ConversionTransaction::ConversionTransaction(HWND owner, ConversionRequest request)
    : m_owner(owner), m_request(std::move(request)) {}

// The output is dropped before StopEdit(false), so no reference to the working copy is held when
// the edit is thrown away.
void ConversionTransaction::Abandon() {
  if (m_inPlace) {
    m_output = nullptr;
    m_inPlace->StopEdit(VARIANT_FALSE);
  }
}

ConversionStepResult ConversionTransaction::Begin() {
  ConversionRequest& r = m_request;
  m_output = r.input;
  if (r.newFile) {
    if (!CreateOutput(m_owner, r.outputLocation.get(), r.outputName, r.input.get(), r.shapeField,
                      m_created))
      return {};
    m_output = m_created.table;
  } else if ((m_inPlace = QueryAs<IDatasetSwap>(r.input.get()))) {
    ComPtr<ITable> working;
    HRESULT hr = m_inPlace->StartEdit(working.put());
    // A schema lock gets its own message without dataset detail; other failures carry the input's
    // failure text.
    if (hr == host::E_DATA_SCHEMA_LOCKED) return {false, ConversionMessage::kSchemaLockRefused, {}};
    if (FAILED(hr) || !working)
      return {false, ConversionMessage::kCannotPrepare, DatasetFailure(r.input.get())};
    m_output = working;
  }
  if (!AddOutputFields(m_owner, m_output.get(), !r.standaloneTable, r.names,
                       m_inPlace ? static_cast<IUnknown*>(r.input.get()) : nullptr)) {
    // A new file is discarded and an in-place edit abandoned; when the fields went to the input
    // itself, no clean-up runs here.
    if (r.newFile) DiscardOutput(m_created);
    Abandon();
    return {};
  }

  // In place, records are both read from and written to the working copy.
  m_target.input = m_inPlace ? m_output : r.input;
  m_target.output = m_output;
  m_target.newFile = r.newFile;
  m_target.fieldMap = m_created.fieldMap;
  m_target.selection = r.selection;
  if (m_target.selection && m_inPlace) {
    // The selection names rows of the input, so it is mapped onto the working copy; if that fails,
    // the target is cleared and nothing runs.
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

RunOutcome ConversionTransaction::Run(ICoordinateTool* engine, ConversionParsers& parsers,
                                      RunCounts& counts, const RunOptions& options) {
  RunOutcome outcome = RunRecords(engine, parsers, m_target, m_request.names, m_request.layout,
                                  m_request.fromDatum, m_request.toDatum, counts, options);
  m_target = RecordTarget{};  // the cursors' tables are let go before the output is finished
  return outcome;
}

ConversionStepResult ConversionTransaction::End(RunOutcome outcome) {
  const bool newFile = m_request.newFile;
  if (outcome != RunOutcome::kCompleted) {
    // The failure text is read before the output is discarded or abandoned.
    std::wstring why = DatasetFailure(m_inPlace ? m_output.get() : m_created.table.get());
    if (newFile) {
      DiscardOutput(m_created);
    } else if (m_inPlace) {
      Abandon();
    } else if (outcome == RunOutcome::kNoCursor) {
      // Nothing was written: the input gets its schema back.
      RemoveOutputFields(m_output.get(), m_request.names);
    }
    m_output = nullptr;
    // Stopped by the user: the status says so, and nothing that looks complete is left.
    if (outcome == RunOutcome::kCancelled) return {};
    if (outcome == RunOutcome::kReadFailed) return {false, ConversionMessage::kInputUnreadable, {}};
    if (outcome == RunOutcome::kWriteFailed && newFile)
      return {false, ConversionMessage::kOutputIncomplete, why};
    if (outcome == RunOutcome::kWriteFailed && m_inPlace)
      return {false, ConversionMessage::kNotSaved, why};
    // For example, kWriteFailed with neither a new file nor an in-place edit ends here as
    // kRunStopped.
    return {false,
            outcome == RunOutcome::kNoCursor ? ConversionMessage::kNothingWritten
            : newFile                        ? ConversionMessage::kRunIncomplete
                                             : ConversionMessage::kRunStopped,
            {}};
  }
  if (newFile && !FinishOutput(m_owner, m_created)) {
    m_output = nullptr;
    return {};
  }
  if (m_inPlace) {
    // The working copy is released before StopEdit(true) saves it; on success the input, now
    // holding the result, becomes the output.
    m_output = nullptr;
    if (FAILED(m_inPlace->StopEdit(VARIANT_TRUE)))
      return {false, ConversionMessage::kNotSaved, DatasetFailure(m_request.input.get())};
    m_output = m_request.input;
  }
  return {true, ConversionMessage::kConverted, {}};
}

}  // namespace velk::corvane
