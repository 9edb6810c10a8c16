/*
 * Builds the MGRS display text and the notation's edit mask, and keeps the parts for the
 * accessors.
 */
#include "corvane/coordinates/notation/mgrs_formatter.h"

namespace velk::corvane {

MGRSFormatter::MGRSFormatter() { template_ = L"00I II 0000000000"; }

bool MGRSFormatter::Format(std::wstring& out, const std::vector<std::wstring>& subMatches) {
  const std::wstring& digits = Part(subMatches, 4);
  // Checked before any member changes, so a refusal keeps the previous parts.
  if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 10) return false;
  zone_ = Part(subMatches, 1);
  band_ = Part(subMatches, 2);
  squares_ = Part(subMatches, 3);
  digits_ = digits;
  out = zone_ + band_ + L" " + squares_ + L" " + digits_;
  return true;
}

}  // namespace velk::corvane
