// One conversion of a table from its output's start to its end: the output is made (a new
// dataset) or opened for editing (the input itself), the output fields are added, the records are
// converted, and the output is then committed or abandoned. The caller reads the choices, asks
// the overwrite question when a step says the answer is needed, and shows the message each step
// names; nothing here shows a box.
#pragma once

#include <string>

#include "corvane/coordinates/table_conversion/conversion_message.h"
#include "corvane/coordinates/table_conversion/conversion_output.h"
#include "corvane/coordinates/table_conversion/table_conversion_run.h"
#include "platform/host/data/dataset.h"
#include "platform/productline/coordinate_tool.h"

namespace velk::corvane {

struct ConversionRequest {
  ComPtr<ITable> input;
  bool newFile = false;     // write a new dataset; otherwise the input gets the output fields
  bool shapeField = false;  // the locations are read from the shape field
  ComPtr<IBrowseObject> outputLocation;  // new dataset only
  std::wstring outputName;               // new dataset only; loses a typed extension
  bool replaceExisting = false;  // new dataset only: the user agreed to overwrite one of the name
  OutputFieldNames names;
  RecordLayout layout;
  ComPtr<ISelectionSet> selection;  // only these rows of the input, when given
  bool standaloneTable = false;     // the input is a standalone table of the map: no schema lock
  LONG fromDatum = 0;
  LONG toDatum = 0;
};

class ConversionTransaction {
 public:
  explicit ConversionTransaction(ConversionRequest request);
  ConversionTransaction(const ConversionTransaction&) = delete;
  ConversionTransaction& operator=(const ConversionTransaction&) = delete;

  // Makes or opens the output and adds the output fields. Not ok: nothing is left changed;
  // kOutputExists when a dataset of the output's name needs the user's yes (replaceExisting).
  ConversionStepResult Begin();
  // Converts the records (after a successful Begin). The cursors' tables are let go on return.
  TableConversionOutcome Run(ICoordinateTool* engine, ConversionParsers& parsers,
                             const TableConversionOptions& options);
  // Commits the output after a completed run, or abandons it (nothing that looks complete is
  // left) after any other status, and fills the run's report: the message the ending names,
  // done when the output is complete (a warning may still come with it: kOldDataLeft),
  // cancelled when the user stopped the run.
  void End(TableConversionOutcome& outcome);

  // The complete output after a successful End (the input itself when converted in place).
  const ComPtr<ITable>& Output() const { return m_output; }
  const std::wstring& OutputName() const { return m_request.outputName; }

 private:
  // Leaves the input as it was, after a failure in place.
  void Abandon();
  // End's step: commits or abandons the output after a run that ended with status.
  ConversionStepResult Finish(TableConversionStatus status);

  ConversionRequest m_request;
  NewOutput m_created;
  ComPtr<ITable> m_output;
  ComPtr<IDatasetSwap> m_inPlace;
  RecordTarget m_target;
};

}  // namespace velk::corvane
