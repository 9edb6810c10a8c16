/*
 * Turns the dialog's notation and field picks into a RecordLayout without reading the dialog. The
 * notation sets the format, whether one or two fields are read, and the label reported when a
 * needed field is missing. Decimal degrees may instead come from the input's point shape, whose
 * field index and spatial reference the input supplies.
 */
#include "corvane/coordinates/table_conversion/record_layout_choice.h"

#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/geometry/geometry.h"

namespace velk::corvane {

bool ReadRecordLayout(const LayoutChoices& choices, ITable* input, RecordLayout& layout,
                      std::wstring& missingField) {
  // Starting from a default layout and an empty name means a false return never carries picks from
  // an earlier call.
  layout = RecordLayout{};
  missingField.clear();
  const std::intptr_t n = choices.notation;
  const wchar_t* firstLabel = L"X";
  const wchar_t* secondLabel = L"Y";
  switch (n) {
    case kNotationItemDecimalDegrees:
      layout.format = productline::kFormatPoint;
      if (choices.shapeField) {
        layout.shapeField = true;
        Bstr shapeName;
        if (auto fc = QueryAs<IFeatureClass>(input)) fc->get_ShapeFieldName(&shapeName);
        // The shape field's index stands in for xIndex, and goes through the same missing-field
        // check below as a chosen field.
        if (input) input->FindField(shapeName.get(), &layout.xIndex);
        if (auto geo = QueryAs<IGeoDataset>(input))
          geo->get_SpatialReference(layout.inputSpatialReference.put());
      } else {
        layout.xIndex = choices.firstField;
        layout.yIndex = choices.secondField;
      }
      break;
    case kNotationItemDmsTwoFields:
      layout.format = productline::kFormatDms;
      layout.twoFields = true;
      layout.xIndex = choices.firstField;
      layout.yIndex = choices.secondField;
      firstLabel = L"Latitude";
      secondLabel = L"Longitude";
      break;
    // UTM, MGRS and one-field DMS read a single field, so only xIndex is set; kNotationItemMgrs,
    // for example, gives kFormatMgrs and the label "MGRS".
    default:
      layout.format = n == kNotationItemUtm    ? productline::kFormatUtm
                      : n == kNotationItemMgrs ? productline::kFormatMgrs
                                               : productline::kFormatDms;
      layout.xIndex = choices.firstField;
      firstLabel = n == kNotationItemUtm ? L"UTM" : n == kNotationItemMgrs ? L"MGRS" : L"DMS";
      break;
  }
  // An input field that was never chosen would fail every record.
  if (layout.xIndex < 0) {
    missingField = firstLabel;
    return false;
  }
  // yIndex is checked only when the layout reads a second value, so one-field notations pass
  // whatever yIndex holds.
  if (layout.ReadsSecondValue() && layout.yIndex < 0) {
    missingField = secondLabel;
    return false;
  }
  return true;
}

}  // namespace velk::corvane
