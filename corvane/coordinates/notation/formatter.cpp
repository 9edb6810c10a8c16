/*
 * Bounds-checked sub-match reading for formatters: a group past the list's end reads as empty
 * text.
 */
#include "corvane/coordinates/notation/formatter.h"

namespace velk::corvane {

const std::wstring& Formatter::Part(const std::vector<std::wstring>& subMatches, std::size_t i) {
  static const std::wstring empty;
  return i < subMatches.size() ? subMatches[i] : empty;
}

}  // namespace velk::corvane
