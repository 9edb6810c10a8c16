// MGRS display text: zone and band, square letters, then the easting and northing digits as
// typed ("18T WL 8562811322", "18T WL 856113").
#pragma once

#include "corvane/coordinates/notation/formatter.h"

namespace velk::corvane {

class MGRSFormatter : public Formatter {
 public:
  MGRSFormatter();
  // Reads groups 1-4 of MGRSValidator. The digits keep their number: a reference of fewer than
  // five pairs names a larger cell, and whoever reads the text takes that cell's centre, as for
  // five pairs (where the cell is a metre). Padding the digits would move the reading to the
  // cell's south-west corner. An empty or odd digit count, or more than ten digits, cannot be
  // split into an easting and a northing half and is refused.
  bool Format(std::wstring& out, const std::vector<std::wstring>& subMatches) override;

  const std::wstring& Zone() const { return zone_; }
  const std::wstring& Band() const { return band_; }
  const std::wstring& Squares() const { return squares_; }
  const std::wstring& Digits() const { return digits_; }

 private:
  std::wstring zone_, band_, squares_, digits_;
};

}  // namespace velk::corvane
